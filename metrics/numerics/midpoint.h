// The one test of the fast kernels whether a double lies near a midpoint between two floats.
//
// A kernel that forms in double a value the definition stores in single, with an error it
// bounds, keeps float(v) only when v lies farther from every midpoint than that error: then the
// exact value lies on the same side of every midpoint and rounds to the same float. The margin
// is counted in units of the last place of v (a relative distance of 2^-52 to 2^-53 each).
//
// The floats of v's binade [2^e, 2^(e+1)) are the multiples of 2^(e-23), their midpoints the odd
// multiples of 2^(e-24); v is a multiple of 2^(e-52). So the 29 bits of v below single precision
// are 1000...0 (2^28) exactly at a midpoint, and v lies within `margin` units of one when they
// are within `margin` of 2^28. The nearest midpoint outside the binade lies 2^(e-25) or more
// away, far beyond any margin used here (below 2^20).
#pragma once

#include <bit>
#include <cstdint>

#include "metrics/numerics/simd.h"

inline bool NearFloatMidpoint(double v, std::uint64_t margin) {
  const std::uint64_t low = std::bit_cast<std::uint64_t>(v) & ((std::uint64_t{1} << 29) - 1);
  return low - ((std::uint64_t{1} << 28) - margin) <= 2 * margin;  // wraps below: false
}

// The same test on four lanes (all ones where near).
METRICS_AVX2 inline __m256i NearFloatMidpoint(__m256d v, std::uint64_t margin) {
  const __m256i low =
      _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x((std::int64_t{1} << 29) - 1));
  const __m256i offset = _mm256_sub_epi64(
      low, _mm256_set1_epi64x(static_cast<std::int64_t>((std::uint64_t{1} << 28) - margin)));
  // offset in 0 .. 2 margin; low is below 2^29, so offset is above -2^29 and the signed
  // comparisons of AVX2 serve.
  return _mm256_andnot_si256(
      _mm256_cmpgt_epi64(offset, _mm256_set1_epi64x(static_cast<std::int64_t>(2 * margin))),
      _mm256_cmpgt_epi64(offset, _mm256_set1_epi64x(-1)));
}

// The same test on eight lanes.
METRICS_AVX512 inline __mmask8 NearFloatMidpoint(__m512d v, std::uint64_t margin) {
  const __m512i low =
      _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64((std::int64_t{1} << 29) - 1));
  const __m512i offset = _mm512_sub_epi64(
      low, _mm512_set1_epi64(static_cast<std::int64_t>((std::uint64_t{1} << 28) - margin)));
  return _mm512_cmple_epu64_mask(offset, _mm512_set1_epi64(static_cast<std::int64_t>(2 * margin)));
}
