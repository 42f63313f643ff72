// Distances of a run of pixel pairs with channels in 0..255.
//
// A pair that differs in one channel at most (as after Demosaic, which changes only the
// interpolated channel) has q = d^2, and its root is s = |dR| + |dG| + |dB| exactly, with no
// square root taken; that is the case exactly when s^2 = q (s^2 - q is twice the sum of the
// products of the |d|). The others take the square root.
//
// Baseline: a pair at a time, without branches on the data but for that choice. AVX-512:
// sixteen pairs a step, the 48 channels of each image in three vectors; a step of sixteen equal
// pairs ends at once; the differences' non-zero lanes show which pixel differs in two channels or
// more (two of its three bits set), and the step sums per pixel either the |d| (none does) or
// the d^2 and takes the vector square root; the non-zero ones are compressed out. AVX2: the same
// eight pairs a step (24 channels in three vectors), the non-zero distances packed by a permute
// from a table of masks, four doubles at a time. The total of a run of whole distances is the
// sum of the |d| of all its lanes, in any order.
#include "metrics/distance/distances.h"

#include <cmath>
#include <cstdlib>

#include "metrics/numerics/pixel_lanes.h"
#include "simd/targets.h"

namespace {

bool Inside(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n) {
  std::uint32_t all = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    all |= static_cast<std::uint32_t>(first[k].R | first[k].G | first[k].B | second[k].R |
                                      second[k].G | second[k].B);
  }
  return all <= 255;
}

std::int64_t WholeBaseline(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n) {
  if (!Inside(first, second, n)) return -1;
  std::int64_t total = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t dR = first[k].R - second[k].R;
    const std::int32_t dG = first[k].G - second[k].G;
    const std::int32_t dB = first[k].B - second[k].B;
    if ((dR != 0) + (dG != 0) + (dB != 0) > 1) return -1;
    total += std::abs(dR) + std::abs(dG) + std::abs(dB);
  }
  return total;
}

std::int32_t Baseline(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                      double* roots, std::int32_t* where) {
  if (!Inside(first, second, n)) return -1;
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t dR = first[k].R - second[k].R;
    const std::int32_t dG = first[k].G - second[k].G;
    const std::int32_t dB = first[k].B - second[k].B;
    const std::int32_t s = std::abs(dR) + std::abs(dG) + std::abs(dB);
    const std::int32_t q = dR * dR + dG * dG + dB * dB;
    roots[m] = s * s == q ? static_cast<double>(s) : std::sqrt(static_cast<double>(q));
    where[m] = k;
    m += q != 0;
  }
  return m;
}

// The bits 3k (first channel of pixel k) and 3k + 1 (second) of a 48-bit mask.
constexpr std::uint64_t kFirstChannels = 0x249249249249;  // bits 0, 3, 6, ..., 45
constexpr std::uint64_t kFirstTwo = kFirstChannels | (kFirstChannels << 1);

// Whether some pixel has two or more of its bits set in a 48-bit mask of its channels.
inline bool SomePixelDiffersTwice(std::uint64_t differ) {
  return ((differ & (differ >> 1) & kFirstTwo) | (differ & (differ >> 2) & kFirstChannels)) != 0;
}

// The sum over c of channel c of pixel i, in lane i.
MOSAICLAB_AVX512 inline __m512i PerPixelSum(const __m512i (&v)[3]) {
  return _mm512_add_epi32(_mm512_add_epi32(ChannelOfPixels(v, 0), ChannelOfPixels(v, 1)),
                          ChannelOfPixels(v, 2));
}

MOSAICLAB_AVX512 std::int64_t WholeAvx512(const TRGBPixel* first, const TRGBPixel* second,
                                          std::int32_t n) {
  const __m512i limit = _mm512_set1_epi32(255);
  __m512i total = _mm512_setzero_si512();  // below 255 n / 16 a lane
  for (std::int32_t k = 0; k < n; k += 16) {
    const int pixels = n - k < 16 ? n - k : 16;
    __m512i x[3], y[3];
    LoadPixels(first + k, pixels, x);
    LoadPixels(second + k, pixels, y);
    __mmask16 outside = 0;
    std::uint64_t differ = 0;
    for (int part = 0; part < 3; ++part) {
      outside |= _mm512_cmpgt_epu32_mask(_mm512_or_si512(x[part], y[part]), limit);
      const __m512i d = _mm512_sub_epi32(x[part], y[part]);
      differ |= static_cast<std::uint64_t>(_mm512_test_epi32_mask(d, d)) << (16 * part);
      total = _mm512_add_epi32(total, _mm512_abs_epi32(d));
    }
    if (outside != 0 || SomePixelDiffersTwice(differ)) return -1;
  }
  return _mm512_reduce_add_epi32(total);
}

MOSAICLAB_AVX512 std::int32_t Avx512(const TRGBPixel* first, const TRGBPixel* second,
                                     std::int32_t n, double* roots, std::int32_t* where) {
  const __m512i limit = _mm512_set1_epi32(255);
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; k += 16) {
    const int pixels = n - k < 16 ? n - k : 16;
    __m512i x[3], y[3];
    LoadPixels(first + k, pixels, x);
    LoadPixels(second + k, pixels, y);
    __m512i d[3];  // the differences of the 48 channels of the sixteen pixels, in memory order
    __mmask16 outside = 0;
    std::uint64_t differ = 0;  // bit 3 i + c: channel c of pixel i differs
    for (int part = 0; part < 3; ++part) {
      outside |= _mm512_cmpgt_epu32_mask(_mm512_or_si512(x[part], y[part]), limit);
      d[part] = _mm512_sub_epi32(x[part], y[part]);
      differ |= static_cast<std::uint64_t>(_mm512_test_epi32_mask(d[part], d[part])) << (16 * part);
    }
    if (outside != 0) return -1;
    if (differ == 0) continue;  // sixteen equal pairs
    __m512d low, high;
    __m512i sum;
    if (!SomePixelDiffersTwice(differ)) {
      const __m512i magnitude[3] = {_mm512_abs_epi32(d[0]), _mm512_abs_epi32(d[1]),
                                    _mm512_abs_epi32(d[2])};
      sum = PerPixelSum(magnitude);  // |d| of the one channel: the root of q
      low = _mm512_cvtepi32_pd(_mm512_castsi512_si256(sum));
      high = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(sum, 1));
    } else {
      const __m512i squares[3] = {_mm512_mullo_epi32(d[0], d[0]), _mm512_mullo_epi32(d[1], d[1]),
                                  _mm512_mullo_epi32(d[2], d[2])};
      sum = PerPixelSum(squares);  // q
      low = _mm512_sqrt_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(sum)));
      high = _mm512_sqrt_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(sum, 1)));
    }
    const __mmask16 non_zero = _mm512_test_epi32_mask(sum, sum);  // 0 in the lanes past n
    _mm512_storeu_pd(roots + m, _mm512_maskz_compress_pd(static_cast<__mmask8>(non_zero), low));
    _mm512_storeu_si512(where + m, _mm512_maskz_compress_epi32(
                                       non_zero, _mm512_add_epi32(lanes, _mm512_set1_epi32(k))));
    const int low_count = __builtin_popcount(non_zero & 0xFF);
    _mm512_storeu_pd(roots + m + low_count,
                     _mm512_maskz_compress_pd(static_cast<__mmask8>(non_zero >> 8), high));
    m += __builtin_popcount(non_zero);
  }
  return m;
}

// AVX2: eight pairs a step, the 24 channels of each image in three vectors; the differing
// channels as a 24-bit mask (bit 3 i + c) from the three vectors' comparisons.
MOSAICLAB_AVX2 inline std::uint64_t DifferingChannels(const __m256i (&d)[3]) {
  std::uint64_t equal = 0;
  for (int part = 0; part < 3; ++part) {
    equal |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(
                 _mm256_castsi256_ps(_mm256_cmpeq_epi32(d[part], _mm256_setzero_si256())))))
             << (8 * part);
  }
  return ~equal & 0xFFFFFF;
}

// The sum over c of channel c of pixel i, in lane i.
MOSAICLAB_AVX2 inline __m256i PerPixelSum(const __m256i (&v)[3]) {
  return _mm256_add_epi32(_mm256_add_epi32(ChannelOfPixels<0>(v), ChannelOfPixels<1>(v)),
                          ChannelOfPixels<2>(v));
}

MOSAICLAB_AVX2 bool InsideAvx2(__m256i all) {
  return _mm256_testz_si256(all, _mm256_set1_epi32(~255)) != 0;
}

MOSAICLAB_AVX2 std::int64_t WholeAvx2(const TRGBPixel* first, const TRGBPixel* second,
                                      std::int32_t n) {
  __m256i total = _mm256_setzero_si256();  // below 3 255 n / 8 a lane
  __m256i all = _mm256_setzero_si256();
  for (std::int32_t k = 0; k < n; k += 8) {
    const int pixels = n - k < 8 ? n - k : 8;
    __m256i x[3], y[3], d[3];
    LoadPixels(first + k, pixels, x);
    LoadPixels(second + k, pixels, y);
    for (int part = 0; part < 3; ++part) {
      all = _mm256_or_si256(all, _mm256_or_si256(x[part], y[part]));
      d[part] = _mm256_sub_epi32(x[part], y[part]);
      total = _mm256_add_epi32(total, _mm256_abs_epi32(d[part]));
    }
    if (SomePixelDiffersTwice(DifferingChannels(d))) return -1;
  }
  if (!InsideAvx2(all)) return -1;
  const __m128i half =
      _mm_add_epi32(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  return static_cast<std::int64_t>(_mm_cvtsi128_si32(half)) + _mm_extract_epi32(half, 1) +
         _mm_extract_epi32(half, 2) + _mm_extract_epi32(half, 3);
}

MOSAICLAB_AVX2 std::int32_t Avx2(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                                 double* roots, std::int32_t* where) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; k += 8) {
    const int pixels = n - k < 8 ? n - k : 8;
    __m256i x[3], y[3], d[3];
    LoadPixels(first + k, pixels, x);
    LoadPixels(second + k, pixels, y);
    __m256i all = _mm256_setzero_si256();
    for (int part = 0; part < 3; ++part) {
      all = _mm256_or_si256(all, _mm256_or_si256(x[part], y[part]));
      d[part] = _mm256_sub_epi32(x[part], y[part]);
    }
    if (!InsideAvx2(all)) return -1;  // before a square could overflow
    const std::uint64_t differ = DifferingChannels(d);
    if (differ == 0) continue;  // eight equal pairs
    __m256i sum;
    __m256d low, high;
    if (!SomePixelDiffersTwice(differ)) {
      const __m256i magnitude[3] = {_mm256_abs_epi32(d[0]), _mm256_abs_epi32(d[1]),
                                    _mm256_abs_epi32(d[2])};
      sum = PerPixelSum(magnitude);  // |d| of the one channel: the root of q
      low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(sum));
      high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(sum, 1));
    } else {
      const __m256i squares[3] = {_mm256_mullo_epi32(d[0], d[0]), _mm256_mullo_epi32(d[1], d[1]),
                                  _mm256_mullo_epi32(d[2], d[2])};
      sum = PerPixelSum(squares);  // q
      low = _mm256_sqrt_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(sum)));
      high = _mm256_sqrt_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(sum, 1)));
    }
    const unsigned non_zero =  // 0 in the lanes past n
        ~static_cast<unsigned>(_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(sum, _mm256_setzero_si256())))) &
        0xFF;
    const unsigned low_count = static_cast<unsigned>(__builtin_popcount(non_zero & 0xF));
    _mm256_storeu_pd(roots + m,
                     _mm256_castps_pd(_mm256_permutevar8x32_ps(
                         _mm256_castpd_ps(low), PackLanes(SpreadLanes(non_zero & 0xF)))));
    _mm256_storeu_pd(roots + m + low_count,
                     _mm256_castps_pd(_mm256_permutevar8x32_ps(
                         _mm256_castpd_ps(high), PackLanes(SpreadLanes(non_zero >> 4)))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(where + m),
                        _mm256_permutevar8x32_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(k)),
                                                    PackLanes(non_zero)));
    m += __builtin_popcount(non_zero);
  }
  return m;
}

}  // namespace

std::int64_t WholeDistanceTotal(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                                TSimdLevel level) {
  if (level == TSimdLevel::Avx512) return WholeAvx512(first, second, n);
  if (level == TSimdLevel::Avx2) return WholeAvx2(first, second, n);
  return WholeBaseline(first, second, n);
}

std::int64_t WholeDistanceTotal(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n) {
  return WholeDistanceTotal(first, second, n, SimdLevel());
}

std::int32_t NonZeroDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              double* roots, std::int32_t* where, TSimdLevel level) {
  if (level == TSimdLevel::Avx512) return Avx512(first, second, n, roots, where);
  if (level == TSimdLevel::Avx2) return Avx2(first, second, n, roots, where);
  return Baseline(first, second, n, roots, where);
}

std::int32_t NonZeroDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              double* roots, std::int32_t* where) {
  return NonZeroDistances(first, second, n, roots, where, SimdLevel());
}
