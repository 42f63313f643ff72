// The Delta E of eight Lab pairs with AVX-512, and which of them are settled: exactly, or within
// 2^-50 of the definition's value.
//
// The definition (lab_pixel.cpp) rounds five times in extended (dL^2, da^2, their sum, db^2 and
// the last sum; each term passes three of them, all non-negative: within 2^-62 of the exact sum
// S of squares), then to double, and takes the square root in double. Here S is formed in
// double-double and its double kept when S lies more than 2^-60 S from every midpoint between
// doubles: then both roundings to double give the same double, and the square root is the same
// IEEE one. The other lanes (about one in sixty) go by the definition.
//
// The double-double S is exact up to 2^-100 S: for Lab values from channels in 0..255 the
// differences are exact in double. The f values are floats in [0.13, 2), multiples of 2^-26;
// L is 0 or at least 903.3 y_min > 0.25 and below 128, a multiple of 2^-25; a = 500 (fx - fy)
// and b = 200 (fy - fz) are 0 or at least 200 2^-26 in magnitude and below 512, multiples of
// 2^-42. A difference of two such is a multiple of the same power below 2^10: at most 52 bits.
// The squares are exact as a product and its fused-multiply-add error, and the six parts are
// summed with error-free additions but for the small parts.
#pragma once

#include "simd/targets.h"

namespace delta_e_avx512 {

// (sum, error) with sum + error == a + b exactly.
MOSAICLAB_AVX512 inline __m512d TwoSum(__m512d a, __m512d b, __m512d* error) {
  const __m512d sum = _mm512_add_pd(a, b);
  const __m512d b_part = _mm512_sub_pd(sum, a);
  const __m512d a_part = _mm512_sub_pd(sum, b_part);
  *error = _mm512_add_pd(_mm512_sub_pd(a, a_part), _mm512_sub_pd(b, b_part));
  return sum;
}

// *e = sqrt of the sum of squares of the three differences (exact doubles) rounded to double;
// returns the lanes where that is the definition's value.
MOSAICLAB_AVX512 inline __mmask8 DeltaEOfLanes(const __m512d (&d)[3], __m512d* e) {
  __m512d squares[3], errors[3];
  for (int c = 0; c < 3; ++c) {
    squares[c] = _mm512_mul_pd(d[c], d[c]);
    errors[c] = _mm512_fmsub_pd(d[c], d[c], squares[c]);  // exact: d^2 = square + error
  }
  __m512d t1, t2;
  const __m512d s1 = TwoSum(squares[0], squares[1], &t1);
  const __m512d s2 = TwoSum(s1, squares[2], &t2);
  const __m512d small = _mm512_add_pd(
      _mm512_add_pd(t1, t2), _mm512_add_pd(_mm512_add_pd(errors[0], errors[1]), errors[2]));
  const __m512d hi = _mm512_add_pd(s2, small);  // |s2| >= |small|: fast two-sum
  const __m512d lo = _mm512_sub_pd(small, _mm512_sub_pd(hi, s2));
  // Settled: S = 0, or |lo| below (1/2 - 2^-7) ulp(hi) and hi not a power of two (where the
  // midpoint below lies a quarter ulp away).
  const __m512i bits = _mm512_castpd_si512(hi);
  const __m512d power = _mm512_castsi512_pd(
      _mm512_and_si512(bits, _mm512_set1_epi64(0x7FF0000000000000)));  // 2^exponent of hi
  const __m512d scaled_lo = _mm512_mul_pd(_mm512_abs_pd(lo), _mm512_set1_pd(0x1p52));
  const __mmask8 far =
      _mm512_cmp_pd_mask(scaled_lo, _mm512_mul_pd(power, _mm512_set1_pd(0.5 - 0x1p-7)), _CMP_LT_OQ);
  const __mmask8 not_power = _mm512_test_epi64_mask(bits, _mm512_set1_epi64(0x000FFFFFFFFFFFFF));
  const __mmask8 zero = _mm512_cmp_pd_mask(hi, _mm512_setzero_pd(), _CMP_EQ_OQ);
  *e = _mm512_sqrt_pd(hi);
  return (far & not_power) | zero;
}

// *e within 2^-50 (relative) of the definition's Delta E of the three differences (exact
// doubles), every lane (the mask of all settled). The definition's value lies within 1.5 2^-53
// of sqrt(S): S rounded in extended within 3 2^-64, to double within 2^-53, the root halving
// those and rounding within 2^-53 again. Here S from a product and two fused multiply-adds of
// non-negative terms, within 3 2^-53, and the root within 2.5 2^-53 of sqrt(S): together within
// 4 2^-53 (1 + 2^-50) of the root, less than 2^-50 of either.
MOSAICLAB_AVX512 inline __mmask8 ApproximateDeltaEOfLanes(const __m512d (&d)[3], __m512d* e) {
  *e = _mm512_sqrt_pd(
      _mm512_fmadd_pd(d[0], d[0], _mm512_fmadd_pd(d[1], d[1], _mm512_mul_pd(d[2], d[2]))));
  return 0xFF;
}

}  // namespace delta_e_avx512
