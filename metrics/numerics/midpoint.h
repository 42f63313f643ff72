// The one test of the fast kernels whether a double lies near a midpoint between two floats.
//
// A kernel that forms in double a value the definition stores in single, with an error it
// bounds, keeps float(v) only when v lies farther from every midpoint than that error: then the
// exact value lies on the same side of every midpoint and rounds to the same float. The margin
// is 2^margin_bits units of the last place of v (each a relative distance of 2^-52 to 2^-53):
// near means within [midpoint - 2^margin_bits units, midpoint + 2^margin_bits units).
//
// The floats of v's binade [2^e, 2^(e+1)) are the multiples of 2^(e-23), their midpoints the odd
// multiples of 2^(e-24); v is a multiple of 2^(e-52). So the 29 bits of v below single precision
// are 1000...0 (2^28) exactly at a midpoint, and v is near one when those bits, less
// 2^28 - 2^margin_bits, lie below 2^(margin_bits + 1): when bits margin_bits + 1 .. 28 of
// v - (2^28 - 2^margin_bits) are all 0 (a borrow out of the low 29 bits sets some of them). The
// nearest midpoint outside the binade lies 2^(e-25) or more away, far beyond any margin here.
#pragma once

#include <bit>
#include <cstdint>

#include "simd/targets.h"

namespace midpoint_detail {

constexpr std::uint64_t Offset(int margin_bits) {
  return (std::uint64_t{1} << 28) - (std::uint64_t{1} << margin_bits);
}
constexpr std::uint64_t Bits(int margin_bits) {
  return (std::uint64_t{1} << 29) - (std::uint64_t{2} << margin_bits);
}

}  // namespace midpoint_detail

// margin_bits in 0..20.
inline bool NearFloatMidpoint(double v, int margin_bits) {
  return ((std::bit_cast<std::uint64_t>(v) - midpoint_detail::Offset(margin_bits)) &
          midpoint_detail::Bits(margin_bits)) == 0;
}

// The same test on eight lanes.
MOSAICLAB_AVX512 inline __mmask8 NearFloatMidpoint(__m512d v, int margin_bits) {
  const __m512i shifted = _mm512_sub_epi64(
      _mm512_castpd_si512(v),
      _mm512_set1_epi64(static_cast<std::int64_t>(midpoint_detail::Offset(margin_bits))));
  return _mm512_testn_epi64_mask(
      shifted, _mm512_set1_epi64(static_cast<std::int64_t>(midpoint_detail::Bits(margin_bits))));
}

// The same test on four lanes of two values at once, for a kernel that tests many values of each
// lane: the low halves of the values' lanes (which hold every bit tested) packed into eight
// 32-bit integers, places 0, 1, 4, 5 from the first value's lanes 0..3 and places 2, 3, 6, 7 from
// the second's, each 0 exactly where its value is near (the borrow of the subtraction above
// bit 28 does not matter). The tests of many values combine by the unsigned 32-bit minimum
// (_mm256_min_epu32); NearLanes gives the lanes near for some value.
MOSAICLAB_AVX2 inline __m256i FloatMidpointBits(__m256d first, __m256d second, int margin_bits) {
  const __m256i low_halves = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castpd_ps(first), _mm256_castpd_ps(second), 0x88));
  return _mm256_and_si256(
      _mm256_sub_epi32(low_halves, _mm256_set1_epi32(static_cast<std::int32_t>(
                                       midpoint_detail::Offset(margin_bits)))),
      _mm256_set1_epi32(static_cast<std::int32_t>(midpoint_detail::Bits(margin_bits))));
}

// Bits 0..3: the lanes whose two places hold 0 in either.
MOSAICLAB_AVX2 inline unsigned NearLanes(__m256i bits) {
  const __m256i both = _mm256_min_epu32(bits, _mm256_shuffle_epi32(bits, 0x4E));
  const unsigned places = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(both, _mm256_setzero_si256()))));
  return (places & 3) | ((places >> 2) & 0xC);
}
