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
// the d^2 and takes the vector square root; the non-zero ones are compressed out. The total of a
// run of whole distances is the sum of the |d| of all its lanes, in any order.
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

}  // namespace

std::int64_t WholeDistanceTotal(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                                TSimdLevel level) {
  if (level == TSimdLevel::Avx512) return WholeAvx512(first, second, n);
  return WholeBaseline(first, second, n);
}

std::int64_t WholeDistanceTotal(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n) {
  return WholeDistanceTotal(first, second, n, SimdLevel());
}

std::int32_t NonZeroDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              double* roots, std::int32_t* where, TSimdLevel level) {
  if (level == TSimdLevel::Avx512) return Avx512(first, second, n, roots, where);
  return Baseline(first, second, n, roots, where);
}

std::int32_t NonZeroDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              double* roots, std::int32_t* where) {
  return NonZeroDistances(first, second, n, roots, where, SimdLevel());
}
