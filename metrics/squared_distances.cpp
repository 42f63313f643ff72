// Non-zero squared distances of a run. The AVX-512 kernel takes eight pixel pairs at a time:
// the 24 channel differences in 32-bit lanes (|d| <= 255, else the run goes to the plain loop),
// squared, summed per pixel after a transposing permute, compressed to the non-zero ones and
// stored with their square roots (IEEE, the plain loop's).
#include "metrics/squared_distances.h"

#include <immintrin.h>

#include <cmath>

#include "metrics/simd_level.h"

// GCC 12's intrinsic headers leave the "undefined" source of an extract uninitialised on
// purpose, and note the ABI of 512-bit values in functions of another target.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

std::int32_t NonZeroSquaredDistancesPlain(const TRGBPixel* first, const TRGBPixel* second,
                                          std::int32_t n, std::int64_t* q, double* roots) {
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int64_t dR = static_cast<std::int64_t>(first[k].R) - second[k].R;
    const std::int64_t dG = static_cast<std::int64_t>(first[k].G) - second[k].G;
    const std::int64_t dB = static_cast<std::int64_t>(first[k].B) - second[k].B;
    const std::int64_t squares = dR * dR + dG * dG + dB * dB;
    q[m] = squares;  // every q is written; the count moves on only when it is not 0
    m += squares != 0;
  }
  for (std::int32_t k = 0; k < m; ++k)
    roots[k] = std::sqrt(static_cast<double>(q[k]));
  return m;
}

namespace {

// -1 when a difference is beyond +-255 (values outside 0..255; the plain loop takes those).
[[gnu::target("avx512f")]] std::int32_t Avx512(const TRGBPixel* first, const TRGBPixel* second,
                                               std::int32_t n, std::int64_t* q, double* roots) {
  const __m512i pick_r = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i pick_g = _mm512_add_epi32(pick_r, _mm512_set1_epi32(1));
  const __m512i pick_b = _mm512_add_epi32(pick_r, _mm512_set1_epi32(2));
  const __m512i limit = _mm512_set1_epi32(255);
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; k += 8) {
    const int lanes = n - k < 8 ? n - k : 8;
    const int ints = 3 * lanes;
    const __mmask16 low_mask = static_cast<__mmask16>(ints >= 16 ? 0xFFFF : (1u << ints) - 1);
    const __mmask16 high_mask = static_cast<__mmask16>(ints > 16 ? (1u << (ints - 16)) - 1 : 0);
    const std::int32_t* a = &first[k].R;
    const std::int32_t* b = &second[k].R;
    const __m512i d_low = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(low_mask, a),
                                           _mm512_maskz_loadu_epi32(low_mask, b));
    const __m512i d_high = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(high_mask, a + 16),
                                            _mm512_maskz_loadu_epi32(high_mask, b + 16));
    if ((_mm512_cmpgt_epi32_mask(_mm512_abs_epi32(d_low), limit) |
         _mm512_cmpgt_epi32_mask(_mm512_abs_epi32(d_high), limit)) != 0) {
      return -1;
    }
    const __m512i s_low = _mm512_mullo_epi32(d_low, d_low);
    const __m512i s_high = _mm512_mullo_epi32(d_high, d_high);
    const __m512i sum =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_permutex2var_epi32(s_low, pick_r, s_high),
                                          _mm512_permutex2var_epi32(s_low, pick_g, s_high)),
                         _mm512_permutex2var_epi32(s_low, pick_b, s_high));
    const __m256i squares = _mm512_castsi512_si256(sum);  // 0..195075
    const __mmask8 non_zero =
        static_cast<__mmask8>(_mm512_test_epi32_mask(sum, sum) & ((1u << lanes) - 1));
    const __m512i wide = _mm512_maskz_compress_epi64(non_zero, _mm512_cvtepi32_epi64(squares));
    _mm512_storeu_si512(q + m, wide);
    m += __builtin_popcount(non_zero);
  }
  for (std::int32_t k = 0; k < m; k += 8) {  // the square roots of the non-zero ones only
    const __mmask8 valid = static_cast<__mmask8>(m - k < 8 ? (1u << (m - k)) - 1 : 0xFF);
    const __m256i squares = _mm512_cvtepi64_epi32(_mm512_maskz_loadu_epi64(valid, q + k));
    _mm512_storeu_pd(roots + k, _mm512_sqrt_pd(_mm512_cvtepi32_pd(squares)));
  }
  return m;
}

}  // namespace

std::int32_t NonZeroSquaredDistances(const TRGBPixel* first, const TRGBPixel* second,
                                     std::int32_t n, std::int64_t* q, double* roots) {
  if (MetricsSimdLevel() == TSimdLevel::Avx512) {
    const std::int32_t m = Avx512(first, second, n, q, roots);
    if (m >= 0) return m;
  }
  return NonZeroSquaredDistancesPlain(first, second, n, q, roots);
}
