// The row kernel at the baseline level (SSE4.1), and the choice of level. Four lanes of doubles
// as two 128-bit halves, so that every value, the running sums' lanes included, goes through the
// operations of ssim_rows.h exactly as in the AVX2 kernel (ssim_rows_avx2.cpp); the integers
// eight columns at a time. See the AVX2 kernel for the steps.
#include "metrics/ssim/ssim_rows.h"

#include <cassert>

#include "simd/targets.h"

namespace {

// Four doubles.
struct V {
  // lo holds lanes 0 and 1 and hi lanes 2 and 3, so each lane gets the same single double
  // operation as a lane of a 256-bit vector and rounds the same way.
  __m128d lo, hi;
};

inline V Add(V a, V b) {
  return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
inline V Sub(V a, V b) {
  return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
inline V Mul(V a, V b) {
  return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}
inline V Div(V a, V b) {
  return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)};
}
inline V Set(double a) {
  return {_mm_set1_pd(a), _mm_set1_pd(a)};
}
inline V Load(const double* p) {
  return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)};
}
inline void Store(double* p, V a) {
  _mm_storeu_pd(p, a.lo);
  _mm_storeu_pd(p + 2, a.hi);
}

// Eight samples from p, widened to 16-bit lanes.
inline __m128i Samples(const std::uint8_t* p) {
  // Reads exactly eight bytes from p, so every row must be readable up to column c + 15 of each
  // Vertical16 call; the row padding covers the columns past the row.
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Four pair sums from at + 64 a, converted.
inline V Term(const std::int32_t* at, std::int32_t a) {
  // pairs[a] is 4 quantities × 16 columns = 64 ints, so at + 64 a is the same quantity and columns
  // in tap a; the int32 to double conversion is exact.
  const std::int32_t* p = at + a * 4 * 16;
  return {_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
          _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2)))};
}

// The vertical sums of sixteen columns from column c into v[q][i ..]: pairs[a][q][0..15] in
// column order.
void Vertical16(const std::uint8_t* const* x, const std::uint8_t* const* y, std::int32_t c,
                double* const* v, std::int32_t i) {
  alignas(16) std::int32_t pairs[kSSIMRadius + 1][4][16];
  const __m128i ones = _mm_set1_epi16(1);
  // At a = 0 both rows are the centre row, so each pair sum is twice the centre value; w0 = g[0] /
  // 2 halves it exactly.
  for (std::int32_t a = 0; a <= kSSIMRadius; ++a) {
    for (std::int32_t eight = 0; eight < 16; eight += 8) {
      const __m128i xp = Samples(x[kSSIMRadius + a] + c + eight);
      const __m128i xm = Samples(x[kSSIMRadius - a] + c + eight);
      const __m128i yp = Samples(y[kSSIMRadius + a] + c + eight);
      const __m128i ym = Samples(y[kSSIMRadius - a] + c + eight);
      for (int half = 0; half < 2; ++half) {
        // Interleaving the rows r + a and r - a puts each column's two samples in one 32-bit lane,
        // so pmaddwd with ones, with itself and with uy gives the pair sums of x, x² (plus y²) and
        // x y; at most 4 × 255² = 260100, exact in int32.
        const __m128i ux = half == 0 ? _mm_unpacklo_epi16(xp, xm) : _mm_unpackhi_epi16(xp, xm);
        const __m128i uy = half == 0 ? _mm_unpacklo_epi16(yp, ym) : _mm_unpackhi_epi16(yp, ym);
        const __m128i sums[4] = {_mm_madd_epi16(ux, ones), _mm_madd_epi16(uy, ones),
                                 _mm_add_epi32(_mm_madd_epi16(ux, ux), _mm_madd_epi16(uy, uy)),
                                 _mm_madd_epi16(ux, uy)};
        for (int q = 0; q < 4; ++q) {
          // The low unpack holds columns 0..3 of these eight and the high one 4..7, so eight + 4
          // half keeps pairs in column order.
          _mm_store_si128(reinterpret_cast<__m128i*>(pairs[a][q] + eight + 4 * half), sums[q]);
        }
      }
    }
  }
  const V w0 = Set(kSSIMWeights[0] / 2), w1 = Set(kSSIMWeights[1]), w2 = Set(kSSIMWeights[2]);
  const V w3 = Set(kSSIMWeights[3]), w4 = Set(kSSIMWeights[4]), w5 = Set(kSSIMWeights[5]);
  for (int q = 0; q < 4; ++q) {
    for (int g = 0; g < 4; ++g) {
      const std::int32_t* at = &pairs[0][q][4 * g];
      V sum = Mul(w0, Term(at, 0));
      sum = Add(sum, Mul(w1, Term(at, 1)));
      sum = Add(sum, Mul(w2, Term(at, 2)));
      sum = Add(sum, Mul(w3, Term(at, 3)));
      sum = Add(sum, Mul(w4, Term(at, 4)));
      sum = Add(sum, Mul(w5, Term(at, 5)));
      Store(v[q] + i + 4 * g, sum);
    }
  }
}

void Vertical(const std::uint8_t* const* x, const std::uint8_t* const* y, std::int32_t column,
              std::int32_t n, double* const* v, std::int32_t i) {
  // Works sixteen columns a call, so it writes v[q][i .. i + n rounded up to 16 - 1]. Example: n =
  // 256 + 10 in the first block writes v[q][0..271], within the stride of 288.
  for (std::int32_t k = 0; k < n; k += 16)
    Vertical16(x, y, column + k, v, i + k);
}

// The two columns are added before weighting, as the header's order requires.
inline V Pair(const double* c, std::int32_t b) {
  return Add(Load(c - b), Load(c + b));
}

void Horizontal(const double* v, std::int32_t n, double* h) {
  const V g0 = Set(kSSIMWeights[0]), g1 = Set(kSSIMWeights[1]), g2 = Set(kSSIMWeights[2]);
  const V g3 = Set(kSSIMWeights[3]), g4 = Set(kSSIMWeights[4]), g5 = Set(kSSIMWeights[5]);
  for (std::int32_t k = 0; k < n; k += 4) {
    const double* c = v + k + kSSIMRadius;
    V sum = Mul(g0, Load(c));
    sum = Add(sum, Mul(g1, Pair(c, 1)));
    sum = Add(sum, Mul(g2, Pair(c, 2)));
    sum = Add(sum, Mul(g3, Pair(c, 3)));
    sum = Add(sum, Mul(g4, Pair(c, 4)));
    sum = Add(sum, Mul(g5, Pair(c, 5)));
    Store(h + k, sum);
  }
}

// eq - s is vx + vy and ep - m is the covariance, both about the weighted means.
inline V Value(V mx, V my, V eq, V ep) {
  const V m = Mul(mx, my);
  const V s = Add(Mul(mx, mx), Mul(my, my));
  const V a = Add(Add(m, m), Set(kSSIMC1));
  const V b = Add(Add(Sub(ep, m), Sub(ep, m)), Set(kSSIMC2));
  const V c = Add(s, Set(kSSIMC1));
  const V d = Add(Sub(eq, s), Set(kSSIMC2));
  return Div(Mul(a, b), Mul(c, d));
}

double Baseline(const std::uint8_t* const* x, const std::uint8_t* const* y, std::int32_t columns,
                double* scratch) {
  double* v[4];
  double* h[4];
  for (int q = 0; q < 4; ++q) {
    v[q] = scratch + q * kSSIMScratchStride;
    h[q] = scratch + (4 + q) * kSSIMScratchStride;
  }
  // Example: columns = 11 gives one position, centred on column 5.
  const std::int32_t positions = columns - 2 * kSSIMRadius;
  V lanes = Set(0);
  for (std::int32_t p = 0; p < positions; p += kSSIMBlock) {
    const std::int32_t n = positions - p < kSSIMBlock ? positions - p : kSSIMBlock;
    // Example: n = 5 rounds to 8, and Vertical rounds further to 16 columns.
    const std::int32_t rounded = (n + 7) / 8 * 8;
    if (p == 0) {
      Vertical(x, y, 0, rounded + 2 * kSSIMRadius, v, 0);
    } else {
      // The block before computed columns up to p + 9 at v[q][256..265]; these become v[q][0..9],
      // and only columns from p + 10 are computed afresh.
      for (int q = 0; q < 4; ++q) {
        for (std::int32_t i = 0; i < 2 * kSSIMRadius; ++i)
          v[q][i] = v[q][kSSIMBlock + i];
      }
      Vertical(x, y, p + 2 * kSSIMRadius, rounded, v, 2 * kSSIMRadius);
    }
    for (int q = 0; q < 4; ++q)
      Horizontal(v[q], n, h[q]);
    for (std::int32_t k = 0; k < n; k += 4) {
      V value = Value(Load(h[0] + k), Load(h[1] + k), Load(h[2] + k), Load(h[3] + k));
      // Lanes past n hold values from the zero padding; they are zeroed so that only the row's n
      // positions enter the sums.
      if (n - k < 4) {  // the lanes past the row add nothing
        alignas(16) double lane[4];
        Store(lane, value);
        for (std::int32_t j = n - k; j < 4; ++j)
          lane[j] = 0;
        value = Load(lane);
      }
      // Since p is a multiple of 256 and k of 4, lane j collects positions j, j + 4, and so on:
      // the header's sum by position mod 4.
      lanes = Add(lanes, value);
    }
  }
  alignas(16) double sums[4];
  Store(sums, lanes);
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

}  // namespace

double SSIMRowSum(const std::uint8_t* const* x, const std::uint8_t* const* y, std::int32_t columns,
                  double* scratch, TSimdLevel level) {
  assert(columns >= kSSIMSize);
  // Both kernels do the same operations on every value, so the level changes only speed, not the
  // bits returned.
  return level >= TSimdLevel::Avx2 ? SSIMRowSumAvx2(x, y, columns, scratch)
                                   : Baseline(x, y, columns, scratch);
}

double SSIMRowSum(const std::uint8_t* const* x, const std::uint8_t* const* y, std::int32_t columns,
                  double* scratch) {
  return SSIMRowSum(x, y, columns, scratch, SimdLevel());
}
