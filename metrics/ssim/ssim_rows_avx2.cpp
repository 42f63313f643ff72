// The row kernel with 256-bit vectors: the vertical sums sixteen columns at a time (the integer
// pairs in 16-bit lanes, their squares and products by pmaddwd, exact), the horizontal sums and
// the value four positions at a time: on every value exactly the operations of ssim_rows.h, as
// the baseline kernel (ssim_rows.cpp) does them.
#include <cstdint>

#include "metrics/ssim/ssim_rows.h"
#include "simd/targets.h"

namespace {

using V = __m256d;

MOSAICLAB_AVX2 inline V Add(V a, V b) {
  return _mm256_add_pd(a, b);
}
MOSAICLAB_AVX2 inline V Sub(V a, V b) {
  return _mm256_sub_pd(a, b);
}
MOSAICLAB_AVX2 inline V Mul(V a, V b) {
  return _mm256_mul_pd(a, b);
}
MOSAICLAB_AVX2 inline V Set(double a) {
  return _mm256_set1_pd(a);
}

// Sixteen samples from p, widened to 16-bit lanes.
MOSAICLAB_AVX2 inline __m256i Samples(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The integer pairs of sixteen columns from column c, in two steps:
//  - integers: for each a, the pairs (x(r + a), x(r - a)) in the 32-bit lanes of two vectors
//    (unpack: the low one holds columns 0..3 and 8..11, the high one 4..7 and 12..15), and by
//    pmaddwd the pair sums of x, y, x^2 + y^2 and x y, stored as they lie: pairs[a][q][0..7] the
//    low vector's, [8..15] the high one's;
//  - doubles: four columns at a time, each column group g read from where it lies (kGroup),
//    converted, weighted and added in the order of the taps.
constexpr std::int32_t kGroup[4] = {0, 8, 4, 12};

// Pair sums from where they lie in pairs[a][q], converted.
MOSAICLAB_AVX2 inline V Term(const std::int32_t* at, std::int32_t a) {
  return _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(at + a * 4 * 16)));
}

MOSAICLAB_AVX2 void Vertical16(const std::uint8_t* const* x, const std::uint8_t* const* y,
                               std::int32_t c, double* const* v, std::int32_t i) {
  alignas(32) std::int32_t pairs[kSSIMRadius + 1][4][16];
  const __m256i ones = _mm256_set1_epi16(1);
  for (std::int32_t a = 0; a <= kSSIMRadius; ++a) {
    const __m256i xp = Samples(x[kSSIMRadius + a] + c), xm = Samples(x[kSSIMRadius - a] + c);
    const __m256i yp = Samples(y[kSSIMRadius + a] + c), ym = Samples(y[kSSIMRadius - a] + c);
    for (int half = 0; half < 2; ++half) {
      const __m256i ux = half == 0 ? _mm256_unpacklo_epi16(xp, xm) : _mm256_unpackhi_epi16(xp, xm);
      const __m256i uy = half == 0 ? _mm256_unpacklo_epi16(yp, ym) : _mm256_unpackhi_epi16(yp, ym);
      const __m256i sums[4] = {
          _mm256_madd_epi16(ux, ones), _mm256_madd_epi16(uy, ones),
          _mm256_add_epi32(_mm256_madd_epi16(ux, ux), _mm256_madd_epi16(uy, uy)),
          _mm256_madd_epi16(ux, uy)};
      for (int q = 0; q < 4; ++q)
        _mm256_store_si256(reinterpret_cast<__m256i*>(pairs[a][q] + 8 * half), sums[q]);
    }
  }
  const V w0 = Set(kSSIMWeights[0] / 2), w1 = Set(kSSIMWeights[1]), w2 = Set(kSSIMWeights[2]);
  const V w3 = Set(kSSIMWeights[3]), w4 = Set(kSSIMWeights[4]), w5 = Set(kSSIMWeights[5]);
  for (int q = 0; q < 4; ++q) {
    for (int g = 0; g < 4; ++g) {
      const std::int32_t* at = &pairs[0][q][kGroup[g]];
      V sum = Mul(w0, Term(at, 0));
      sum = Add(sum, Mul(w1, Term(at, 1)));
      sum = Add(sum, Mul(w2, Term(at, 2)));
      sum = Add(sum, Mul(w3, Term(at, 3)));
      sum = Add(sum, Mul(w4, Term(at, 4)));
      sum = Add(sum, Mul(w5, Term(at, 5)));
      _mm256_storeu_pd(v[q] + i + 4 * g, sum);
    }
  }
}

// The vertical sums of columns column .. column + n - 1 rounded up to sixteen into v[q][i ..].
MOSAICLAB_AVX2 void Vertical(const std::uint8_t* const* x, const std::uint8_t* const* y,
                             std::int32_t column, std::int32_t n, double* const* v,
                             std::int32_t i) {
  for (std::int32_t k = 0; k < n; k += 16)
    Vertical16(x, y, column + k, v, i + k);
}

MOSAICLAB_AVX2 inline V Pair(const double* c, std::int32_t b) {
  return Add(_mm256_loadu_pd(c - b), _mm256_loadu_pd(c + b));
}

// The horizontal sums of one quantity centred on v[k + 5] for k = 0 .. n - 1 rounded up to four,
// into h[k].
MOSAICLAB_AVX2 void Horizontal(const double* v, std::int32_t n, double* h) {
  const V g0 = Set(kSSIMWeights[0]), g1 = Set(kSSIMWeights[1]), g2 = Set(kSSIMWeights[2]);
  const V g3 = Set(kSSIMWeights[3]), g4 = Set(kSSIMWeights[4]), g5 = Set(kSSIMWeights[5]);
  for (std::int32_t k = 0; k < n; k += 4) {
    const double* c = v + k + kSSIMRadius;
    V sum = Mul(g0, _mm256_loadu_pd(c));
    sum = Add(sum, Mul(g1, Pair(c, 1)));
    sum = Add(sum, Mul(g2, Pair(c, 2)));
    sum = Add(sum, Mul(g3, Pair(c, 3)));
    sum = Add(sum, Mul(g4, Pair(c, 4)));
    sum = Add(sum, Mul(g5, Pair(c, 5)));
    _mm256_storeu_pd(h + k, sum);
  }
}

MOSAICLAB_AVX2 inline V Value(V mx, V my, V eq, V ep) {
  const V m = Mul(mx, my);
  const V s = Add(Mul(mx, mx), Mul(my, my));
  const V a = Add(Add(m, m), Set(kSSIMC1));
  const V b = Add(Add(Sub(ep, m), Sub(ep, m)), Set(kSSIMC2));
  const V c = Add(s, Set(kSSIMC1));
  const V d = Add(Sub(eq, s), Set(kSSIMC2));
  return _mm256_div_pd(Mul(a, b), Mul(c, d));
}

}  // namespace

MOSAICLAB_AVX2 double SSIMRowSumAvx2(const std::uint8_t* const* x, const std::uint8_t* const* y,
                                     std::int32_t columns, double* scratch) {
  double* v[4];
  double* h[4];
  for (int q = 0; q < 4; ++q) {
    v[q] = scratch + q * kSSIMScratchStride;
    h[q] = scratch + (4 + q) * kSSIMScratchStride;
  }
  const std::int32_t positions = columns - 2 * kSSIMRadius;
  V lanes = _mm256_setzero_pd();
  for (std::int32_t p = 0; p < positions; p += kSSIMBlock) {
    const std::int32_t n = positions - p < kSSIMBlock ? positions - p : kSSIMBlock;
    const std::int32_t rounded = (n + 7) / 8 * 8;
    // v[q][i] is column p + i; the first 10 come over from the block before. Every value the
    // positions below read (up to column p + rounded + 9) is computed, past the row from its
    // zeros, so that no lane divides by anything but a true window's denominator.
    if (p == 0) {
      Vertical(x, y, 0, rounded + 2 * kSSIMRadius, v, 0);
    } else {
      for (int q = 0; q < 4; ++q) {
        for (std::int32_t i = 0; i < 2 * kSSIMRadius; ++i)
          v[q][i] = v[q][kSSIMBlock + i];
      }
      Vertical(x, y, p + 2 * kSSIMRadius, rounded, v, 2 * kSSIMRadius);
    }
    for (int q = 0; q < 4; ++q)
      Horizontal(v[q], n, h[q]);
    for (std::int32_t k = 0; k < n; k += 4) {
      V value = Value(_mm256_loadu_pd(h[0] + k), _mm256_loadu_pd(h[1] + k),
                      _mm256_loadu_pd(h[2] + k), _mm256_loadu_pd(h[3] + k));
      if (n - k < 4) {  // the lanes past the row add nothing
        const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
        value = _mm256_and_pd(
            value, _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(n - k), lane)));
      }
      lanes = Add(lanes, value);
    }
  }
  alignas(32) double sums[4];
  _mm256_store_pd(sums, lanes);
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
