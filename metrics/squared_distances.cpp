// Non-zero squared distances of a run. The AVX-512 kernel takes sixteen pixel pairs at a time:
// the 48 channels of each in three vectors (all in 0..255, else the run goes to the plain
// loop), the differences squared, summed per pixel after transposing permutes, compressed to
// the non-zero ones and stored; then their square roots, from a table of the IEEE roots of
// every possible q (the plain loop's values, looked up rather than computed).
#include "metrics/squared_distances.h"

#include <immintrin.h>

#include <cmath>
#include <vector>

#include "metrics/lane_mask.h"
#include "simd/simd_level.h"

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

constexpr std::int32_t kLargest = 3 * 255 * 255;  // the largest q of channels in 0..255

// sqrt((double)q) for every q in 0..kLargest, the same IEEE roots as the plain loop's.
const double* RootTable() {
  static const std::vector<double> table = [] {
    std::vector<double> roots(kLargest + 1);
    for (std::int32_t q = 0; q <= kLargest; ++q)
      roots[q] = std::sqrt(static_cast<double>(q));
    return roots;
  }();
  return table.data();
}

// -1 when a channel lies outside 0..255 (the plain loop takes those).
[[gnu::target("avx512f")]] std::int32_t Avx512(const TRGBPixel* first, const TRGBPixel* second,
                                               std::int32_t n, std::int64_t* q, double* roots) {
  const __m512i channel_r =
      _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45);
  const __m512i limit = _mm512_set1_epi32(255);
  const double* root_table = RootTable();
  std::int32_t m = 0;
  __mmask16 outside = 0;
  for (std::int32_t k = 0; k < n; k += 16) {
    const int pixels = n - k < 16 ? n - k : 16;
    const std::int32_t* a = &first[k].R;
    const std::int32_t* b = &second[k].R;
    __m512i squares[3];  // of the 48 channels of the sixteen pixels, in memory order
    for (int part = 0; part < 3; ++part) {
      const int lanes = 3 * pixels - 16 * part;
      const __mmask16 valid = FirstLanes(lanes);
      const __m512i x = _mm512_maskz_loadu_epi32(valid, a + 16 * part);
      const __m512i y = _mm512_maskz_loadu_epi32(valid, b + 16 * part);
      outside |= _mm512_cmpgt_epu32_mask(_mm512_or_si512(x, y), limit);
      const __m512i d = _mm512_sub_epi32(x, y);
      squares[part] = _mm512_mullo_epi32(d, d);
    }
    __m512i sum = _mm512_setzero_si512();  // dR^2 + dG^2 + dB^2 of pixel i in lane i
    for (int c = 0; c < 3; ++c) {
      const __m512i index = _mm512_add_epi32(channel_r, _mm512_set1_epi32(c));  // 3 i + c
      const __mmask16 last_part = _mm512_cmpge_epi32_mask(index, _mm512_set1_epi32(32));
      const __m512i first_parts = _mm512_permutex2var_epi32(squares[0], index, squares[1]);
      sum = _mm512_add_epi32(
          sum, _mm512_mask_permutexvar_epi32(first_parts, last_part, index, squares[2]));
    }
    const __mmask16 non_zero =
        static_cast<__mmask16>(_mm512_test_epi32_mask(sum, sum) & ((1u << pixels) - 1));
    const __mmask8 low = static_cast<__mmask8>(non_zero);
    const __mmask8 high = static_cast<__mmask8>(non_zero >> 8);
    _mm512_storeu_si512(q + m, _mm512_maskz_compress_epi64(
                                   low, _mm512_cvtepi32_epi64(_mm512_castsi512_si256(sum))));
    m += __builtin_popcount(low);
    _mm512_storeu_si512(q + m, _mm512_maskz_compress_epi64(
                                   high, _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(sum, 1))));
    m += __builtin_popcount(high);
  }
  if (outside != 0) return -1;
  for (std::int32_t k = 0; k < m;
       k += 8) {  // the roots of the non-zero ones only, 0 < q[k] <= kLargest
    const __mmask8 valid = static_cast<__mmask8>(m - k < 8 ? (1u << (m - k)) - 1 : 0xFF);
    const __m512i squares = _mm512_maskz_loadu_epi64(valid, q + k);  // 0 past the end
    _mm512_storeu_pd(roots + k, _mm512_i64gather_pd(squares, root_table, 8));
  }
  return m;
}

}  // namespace

std::int32_t NonZeroSquaredDistances(const TRGBPixel* first, const TRGBPixel* second,
                                     std::int32_t n, std::int64_t* q, double* roots) {
  if (SimdLevel() == TSimdLevel::Avx512) {
    const std::int32_t m = Avx512(first, second, n, q, roots);
    if (m >= 0) return m;
  }
  return NonZeroSquaredDistancesPlain(first, second, n, q, roots);
}
