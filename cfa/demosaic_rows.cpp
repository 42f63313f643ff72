#include "cfa/demosaic_rows.h"

#include <cstdlib>

#include "cfa/interpolate.h"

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

void Gradient5(const std::int32_t* up, const std::int32_t* mid, const std::int32_t* down,
               TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t across = mid[k + 1] - mid[k - 1];
    out.horizontal[k] = Abs((up[k + 1] - up[k - 1]) + (down[k + 1] - down[k - 1]) + 2 * across);
    out.antiDiagonal[k] = Abs(across + 2 * (up[k + 1] - down[k - 1]) + 4 * (up[k] - down[k]));
    out.diagonal[k] = Abs(across + 2 * (down[k + 1] - up[k - 1]) + 4 * (down[k] - up[k]));
  }
}

void Gradient3(const std::int32_t* up, const std::int32_t* mid, const std::int32_t* down,
               TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t across = mid[k + 1] - mid[k];
    out.horizontal[k] = Abs(2 * (up[k + 1] - up[k]) + 2 * (down[k + 1] - down[k]) + 4 * across);
    out.antiDiagonal[k] = Abs((up[k] - down[k + 1]) + 2 * across + 5 * (up[k + 1] - down[k]));
    out.diagonal[k] = Abs((down[k] - up[k + 1]) + 2 * across + 5 * (down[k + 1] - up[k]));
  }
}

void Interpolate(const TInterpolationRows& rows, std::int32_t* missing, std::int32_t count) {
  const float* weight = WeightTable();
  const TInterpolationRows& r = rows;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t ch = r.centreH[k], ca = r.centreA[2][k], cd = r.centreD[2][k];
    const double wUL = weight[1 + cd + 2 * r.nearD[1][k] + r.centreD[0][k - 1]];
    const double wL = weight[1 + ch + 2 * r.nearH[k] + r.centreH[k - 1]];
    const double wLL = weight[1 + ca + 2 * r.nearA[3][k] + r.centreA[4][k - 1]];
    const double wUR = weight[1 + ca + 2 * r.nearA[1][k + 1] + r.centreA[0][k + 1]];
    const double wR = weight[1 + ch + 2 * r.nearH[k + 1] + r.centreH[k + 1]];
    const double wLR = weight[1 + cd + 2 * r.nearD[3][k + 1] + r.centreD[4][k + 1]];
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

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

const TRowKernels kBaselineRowKernels = {Gradient5, Gradient3, Interpolate};

const TRowKernels& SelectRowKernels() {
  static const bool avx2 = HasAvx2();
  return avx2 ? kAvx2RowKernels : kBaselineRowKernels;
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
