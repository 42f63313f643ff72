// Whole distances of a run, sixteen pixel pairs at a time. The channels of sixteen pixels are
// 48 consecutive integers: three vectors of sixteen lanes, no transposing needed. The lanes'
// differences that are not 0 form a 48-bit mask, with the bits of pixel k at 3k, 3k + 1 and
// 3k + 2; a pixel differs in two channels or more exactly when two of its bits are set, which
// three shifts of the mask show at once. The sum of the |d| of all lanes is the run's total,
// in any order (whole numbers).
#include "metrics/whole_distances.h"

#include <immintrin.h>

#include <cassert>

#include "metrics/lane_mask.h"
#include "simd/simd_level.h"

// GCC 12's intrinsic headers leave the "undefined" source of an extract uninitialised on
// purpose, and note the ABI of 512-bit values in functions of another target.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

constexpr std::int32_t kBlock = 16;

// The bits 3k (first channel of pixel k) and 3k + 1 (second) of a 48-bit mask.
constexpr std::uint64_t kFirstChannels = 0x249249249249;  // bits 0, 3, 6, ..., 45
constexpr std::uint64_t kFirstTwo = kFirstChannels | (kFirstChannels << 1);

// Whether some pixel has two or more bits of the mask of non-zero differences set.
inline bool SomePixelDiffersTwice(std::uint64_t differ) {
  return ((differ & (differ >> 1) & kFirstTwo) | (differ & (differ >> 2) & kFirstChannels)) != 0;
}

[[gnu::target("avx512f")]] bool Avx512(const TRGBPixel* first, const TRGBPixel* second,
                                       std::int32_t n, std::int64_t& total) {
  const __m512i limit = _mm512_set1_epi32(255);
  __m512i sum = _mm512_setzero_si512();
  for (std::int32_t k = 0; k < n; k += kBlock) {
    const int ints = 3 * (n - k < kBlock ? n - k : kBlock);  // 3..48
    const std::int32_t* a = &first[k].R;
    const std::int32_t* b = &second[k].R;
    std::uint64_t differ = 0;
    __mmask16 outside = 0;
    for (int part = 0; part < 3; ++part) {
      const int lanes = ints - 16 * part;
      const __mmask16 valid = FirstLanes(lanes);
      const __m512i x = _mm512_maskz_loadu_epi32(valid, a + 16 * part);
      const __m512i y = _mm512_maskz_loadu_epi32(valid, b + 16 * part);
      outside |= _mm512_cmpgt_epu32_mask(_mm512_or_si512(x, y), limit);
      const __m512i d = _mm512_sub_epi32(x, y);
      differ |= static_cast<std::uint64_t>(_mm512_test_epi32_mask(d, d)) << (16 * part);
      sum = _mm512_add_epi32(sum, _mm512_abs_epi32(d));
    }
    if (outside != 0 || SomePixelDiffersTwice(differ)) return false;
  }
  total = _mm512_reduce_add_epi32(sum);  // at most 765 n in all
  return true;
}

}  // namespace

bool SumOfWholeDistancesPlain(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              std::int64_t& total) {
  std::int64_t sum = 0;
  for (std::int32_t start = 0; start < n; start += kBlock) {
    const std::int32_t end = n - start < kBlock ? n : start + kBlock;
    bool bad = false;
    for (std::int32_t k = start; k < end; ++k) {
      const TRGBPixel& p = first[k];
      const TRGBPixel& q = second[k];
      bad |= static_cast<std::uint32_t>(p.R | p.G | p.B | q.R | q.G | q.B) > 255;
      const std::int64_t dR = static_cast<std::int64_t>(p.R) - q.R;
      const std::int64_t dG = static_cast<std::int64_t>(p.G) - q.G;
      const std::int64_t dB = static_cast<std::int64_t>(p.B) - q.B;
      bad |= (dR != 0) + (dG != 0) + (dB != 0) > 1;
      sum += (dR < 0 ? -dR : dR) + (dG < 0 ? -dG : dG) + (dB < 0 ? -dB : dB);
    }
    if (bad) return false;
  }
  total = sum;
  return true;
}

bool SumOfWholeDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                         std::int64_t& total) {
  assert(n <= kMaxWholeDistancesRun);
  if (SimdLevel() == TSimdLevel::Avx512) return Avx512(first, second, n, total);
  return SumOfWholeDistancesPlain(first, second, n, total);
}
