#include "cfa/demosaic_rows.h"

#include <cstdlib>

#include "cfa/interpolate.h"
#include "simd/simd_level.h"

// Why double precision gives the reference's result here (the fast path runs only on mosaics
// whose samples all lie in 0..255, so |D| <= 255, every gradient <= 4080 and every denominator
// den = 1 + c + 2n + f <= 16321 < 2^14):
//  - each weight w is a single in [2^-14, 1], so a multiple of 2^-37; D * w needs at most
//    8 + 24 bits and is exact; N and S are multiples of 2^-37 below 2^11 and 6, at most 48 bits:
//    both are exact in double and in extended precision alike, whatever the order of the sums.
//  - q = N / S = a / b with integers a, b, 0 < b <= 6 * 2^37. If q is not a half-integer h, then
//    |q - h| = |2a - (2m + 1) b| / 2b >= 1 / 2b > 2^-41.
//  - with |q| <= 255 and 0 <= G <= 255, the double path (e = q rounded, G - e rounded, + 0.5
//    rounded) errs by at most 2^-46 + 2^-45 + 2^-45 < 2^-43 from x* = G - q + 0.5, and the
//    extended path by far less. x* is then more than 2^-41 from every integer, so both values lie
//    strictly between the same two integers and truncate alike.
//  - if q is a half-integer, it is exact in both formats, x is an exact integer in both, and the
//    truncations agree.
// The differential tests compare this against the extended-precision reference.

namespace {

std::int32_t Abs(std::int32_t x) {
  return x >= 0 ? x : -x;
}

void Gradient5(const std::int16_t* up, const std::int16_t* mid, const std::int16_t* down,
               TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t across = mid[k + 1] - mid[k - 1];
    out.horizontal[k] = static_cast<std::int16_t>(
        Abs((up[k + 1] - up[k - 1]) + (down[k + 1] - down[k - 1]) + 2 * across));
    out.antiDiagonal[k] = static_cast<std::int16_t>(
        Abs(across + 2 * (up[k + 1] - down[k - 1]) + 4 * (up[k] - down[k])));
    out.diagonal[k] = static_cast<std::int16_t>(
        Abs(across + 2 * (down[k + 1] - up[k - 1]) + 4 * (down[k] - up[k])));
  }
}

void Gradient3(const std::int16_t* up, const std::int16_t* mid, const std::int16_t* down,
               TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t across = mid[k + 1] - mid[k];
    out.horizontal[k] = static_cast<std::int16_t>(
        Abs(2 * (up[k + 1] - up[k]) + 2 * (down[k + 1] - down[k]) + 4 * across));
    out.antiDiagonal[k] = static_cast<std::int16_t>(
        Abs((up[k] - down[k + 1]) + 2 * across + 5 * (up[k + 1] - down[k])));
    out.diagonal[k] = static_cast<std::int16_t>(
        Abs((down[k] - up[k + 1]) + 2 * across + 5 * (down[k + 1] - up[k])));
  }
}

void Weights(const std::int16_t* c, const std::int16_t* n, const std::int16_t* f, float* out,
             std::int32_t count) {
  const float* weight = WeightTable();
  for (std::int32_t k = 0; k < count; ++k)
    out[k] = weight[1 + c[k] + 2 * n[k] + f[k]];
}

void Estimate(const TEstimateRows& r, std::int32_t* missing, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const double wUL = r.upperLeft[k], wL = r.left[k], wLL = r.lowerLeft[k];
    const double wUR = r.upperRight[k], wR = r.right[k], wLR = r.lowerRight[k];
    double N = r.d[0][k] * wUL;
    N += r.d[1][k] * wL;
    N += r.d[2][k] * wLL;
    N += r.d[0][k + 1] * wUR;
    N += r.d[1][k + 1] * wR;
    N += r.d[2][k + 1] * wLR;
    double S = wUL;
    S += wL;
    S += wLL;
    S += wUR;
    S += wR;
    S += wLR;
    const double e = N / S;
    missing[k] = static_cast<std::int32_t>((r.g[k] - e) + 0.5);
  }
}

}  // namespace

std::int32_t SplitRow(const TCFASample* cfa, std::int32_t width, TSplitRows out) {
  std::int32_t bits = 0;
  for (std::int32_t c = 0; c < width; ++c) {
    const TCFASample sample = cfa[c];
    bits |= sample.G | sample.C;
    // Wrapped rather than overflowed for samples far outside 0..255 (refused by the caller).
    const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(sample.G) -
                                             static_cast<std::uint32_t>(sample.C));
    if (c % 2 == 0) {
      out.dEven[c / 2] = static_cast<float>(d), out.gEven[c / 2] = static_cast<float>(sample.G);
      out.dEven16[c / 2] = static_cast<std::int16_t>(d);
    } else {
      out.dOdd[c / 2] = static_cast<float>(d), out.gOdd[c / 2] = static_cast<float>(sample.G);
      out.dOdd16[c / 2] = static_cast<std::int16_t>(d);
    }
  }
  return bits;
}

void MergeRow(const TMergeRows& in, TRGBPixel* out, std::int32_t width, bool /*stream*/) {
  for (std::int32_t c = 0; c < width; ++c) {
    const std::int32_t k = c / 2;
    if (c % 2 == 0) {
      const auto g = static_cast<std::int32_t>(in.gEven[k]);
      out[c] = {in.missingEven[k], g, g - static_cast<std::int32_t>(in.dEven[k])};
    } else {
      const auto g = static_cast<std::int32_t>(in.gOdd[k]);
      out[c] = {g - static_cast<std::int32_t>(in.dOdd[k]), g, in.missingOdd[k]};
    }
  }
}

const TRowKernels kBaselineRowKernels = {.split = SplitRow,
                                         .merge = MergeRow,
                                         .gradient5 = Gradient5,
                                         .gradient3 = Gradient3,
                                         .weights = Weights,
                                         .estimate = Estimate};

const TRowKernels& SelectRowKernels() {
  return SimdLevel() >= TSimdLevel::Avx2 ? kAvx2RowKernels : kBaselineRowKernels;
}

const float* WeightTable() {
  struct Table {
    float w[kWeightTableSize];
    Table() {
      w[0] = 0.0f;  // never a denominator
      for (std::int32_t den = 1; den < kWeightTableSize; ++den)
        w[den] = NeighbourWeight(den);
    }
  };
  static const Table table;
  return table.w;
}
