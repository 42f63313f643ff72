// Eight doubles as one value, at two levels: TAvx2Lanes in two AVX2 registers, TSseLanes in
// four SSE registers (the baseline). Each operation is one IEEE operation per lane (or a
// lane-wise selection, or an exact bit manipulation), the same at both levels, so that a kernel
// written once over either type (srgb_lanes.h) gives the same bits at both. Eight lanes rather
// than one register's four: the kernels' chains are long, and two or four independent chains
// side by side keep the processor's units busy. No fused multiply-adds.
//
// Masks: a comparison gives all ones in a lane where it holds, zero elsewhere.
#pragma once

#include <cstdint>

#include "simd/targets.h"

// Lanes in one value at both levels: two four-lane AVX2 registers or four two-lane SSE registers.
constexpr int kLanes = 8;

// ---- AVX2 ----------------------------------------------------------------------------------

struct TAvx2Lanes {
  // Lanes 0..3 are in lo and 4..7 in hi, the order that LoadLanes and StoreLanes keep in memory.
  __m256d lo, hi;
};
// Laid out like TAvx2Lanes, with each lane all ones or all zeros. The lanes are held as doubles so
// that the bitwise operations and blends take them directly.
struct TAvx2Mask {
  __m256d lo, hi;
};

// Defines one element-wise operation as the intrinsic applied to the lo halves and to the hi
// halves separately.
#define MOSAICLAB_AVX2_BINARY(Result, name, Operand, intrinsic) \
  MOSAICLAB_AVX2 inline Result name(Operand a, Operand b) {     \
    return {intrinsic(a.lo, b.lo), intrinsic(a.hi, b.hi)};      \
  }
// Ordered predicates: a lane holding a NaN compares false, as the SSE level's comparisons do.
#define MOSAICLAB_AVX2_COMPARE(name, predicate)                                          \
  MOSAICLAB_AVX2 inline TAvx2Mask name(TAvx2Lanes a, TAvx2Lanes b) {                     \
    return {_mm256_cmp_pd(a.lo, b.lo, predicate), _mm256_cmp_pd(a.hi, b.hi, predicate)}; \
  }

// The first argument only picks the level by its type; its value is never read.
MOSAICLAB_AVX2 inline TAvx2Lanes Splat(TAvx2Lanes, double x) {
  return {_mm256_set1_pd(x), _mm256_set1_pd(x)};
}
// Unaligned loads of p[0..7], so p needs eight readable doubles. The first argument only selects
// the level, as in Splat.
MOSAICLAB_AVX2 inline TAvx2Lanes LoadLanes(TAvx2Lanes, const double* p) {
  return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)};
}
// Unaligned stores of all eight lanes into p[0..7].
MOSAICLAB_AVX2 inline void StoreLanes(double* p, TAvx2Lanes a) {
  _mm256_storeu_pd(p, a.lo);
  _mm256_storeu_pd(p + 4, a.hi);
}
// Each arithmetic operator is one correctly rounded IEEE operation per lane. Min and Max return
// the second operand where both lanes are zeros of either sign, at both levels alike.
MOSAICLAB_AVX2_BINARY(TAvx2Lanes, operator+, TAvx2Lanes, _mm256_add_pd)
MOSAICLAB_AVX2_BINARY(TAvx2Lanes, operator-, TAvx2Lanes, _mm256_sub_pd)
MOSAICLAB_AVX2_BINARY(TAvx2Lanes, operator*, TAvx2Lanes, _mm256_mul_pd)
MOSAICLAB_AVX2_BINARY(TAvx2Lanes, operator/, TAvx2Lanes, _mm256_div_pd)
// Minimum and maximum of ordered values (no NaN reaches them).
MOSAICLAB_AVX2_BINARY(TAvx2Lanes, Min, TAvx2Lanes, _mm256_min_pd)
MOSAICLAB_AVX2_BINARY(TAvx2Lanes, Max, TAvx2Lanes, _mm256_max_pd)
MOSAICLAB_AVX2_BINARY(TAvx2Mask, operator&, TAvx2Mask, _mm256_and_pd)
MOSAICLAB_AVX2_BINARY(TAvx2Mask, operator|, TAvx2Mask, _mm256_or_pd)
MOSAICLAB_AVX2_COMPARE(operator<, _CMP_LT_OQ)
MOSAICLAB_AVX2_COMPARE(operator<=, _CMP_LE_OQ)
MOSAICLAB_AVX2_COMPARE(operator>, _CMP_GT_OQ)
MOSAICLAB_AVX2_COMPARE(operator>=, _CMP_GE_OQ)
MOSAICLAB_AVX2_COMPARE(operator==, _CMP_EQ_OQ)
#undef MOSAICLAB_AVX2_BINARY
#undef MOSAICLAB_AVX2_COMPARE

MOSAICLAB_AVX2 inline TAvx2Lanes operator-(TAvx2Lanes a) {
  // XOR with -0.0 flips only the sign bit, so +0 becomes -0, which 0 - a would not give.
  const __m256d sign = _mm256_set1_pd(-0.0);
  return {_mm256_xor_pd(a.lo, sign), _mm256_xor_pd(a.hi, sign)};
}
MOSAICLAB_AVX2 inline TAvx2Mask operator~(TAvx2Mask a) {
  // All 64 bits are set in each lane, so the XOR inverts every bit, turning an all-ones lane into
  // zero and back.
  const __m256d ones = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  return {_mm256_xor_pd(a.lo, ones), _mm256_xor_pd(a.hi, ones)};
}
MOSAICLAB_AVX2 inline TAvx2Lanes Sqrt(TAvx2Lanes a) {
  // A correctly rounded square root per lane, as _mm_sqrt_pd gives at the SSE level.
  return {_mm256_sqrt_pd(a.lo), _mm256_sqrt_pd(a.hi)};
}
MOSAICLAB_AVX2 inline TAvx2Lanes Abs(TAvx2Lanes a) {
  // andnot clears only the sign bit: -3.5 becomes 3.5, and -0 becomes +0.
  const __m256d sign = _mm256_set1_pd(-0.0);
  return {_mm256_andnot_pd(sign, a.lo), _mm256_andnot_pd(sign, a.hi)};
}
// a with the sign of s.
MOSAICLAB_AVX2 inline TAvx2Lanes CopySign(TAvx2Lanes a, TAvx2Lanes s) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  // Takes the magnitude bits from a and the sign bit from s, so CopySign(2, -0) is -2.
  return {_mm256_or_pd(_mm256_andnot_pd(sign, a.lo), _mm256_and_pd(sign, s.lo)),
          _mm256_or_pd(_mm256_andnot_pd(sign, a.hi), _mm256_and_pd(sign, s.hi))};
}
// The nearest integer, ties to even.
MOSAICLAB_AVX2 inline TAvx2Lanes RoundToInteger(TAvx2Lanes a) {
  // NO_EXC suppresses the inexact flag; 2.5 rounds to 2 and 3.5 to 4.
  constexpr int kMode = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  return {_mm256_round_pd(a.lo, kMode), _mm256_round_pd(a.hi, kMode)};
}
// a where the mask holds, b elsewhere.
MOSAICLAB_AVX2 inline TAvx2Lanes Select(TAvx2Mask m, TAvx2Lanes a, TAvx2Lanes b) {
  // blendv takes a where the sign bit of the mask's lane is set. Comparison masks set every bit,
  // so whole lanes choose.
  return {_mm256_blendv_pd(b.lo, a.lo, m.lo), _mm256_blendv_pd(b.hi, a.hi, m.hi)};
}
// Bit k set where lane k's mask holds.
MOSAICLAB_AVX2 inline int LaneBits(TAvx2Mask m) {
  // movemask takes one bit per lane from its sign bit, and hi's four bits move to bits 4..7. A
  // mask holding only in lane 5 gives 32.
  return _mm256_movemask_pd(m.lo) | (_mm256_movemask_pd(m.hi) << 4);
}
// 2^n for whole n in -1022 .. 1023, exactly: n as an integer (by the 1.5 * 2^52 shift, exact
// below 2^51), biased and moved into the exponent field.
MOSAICLAB_AVX2 inline __m256d PowerOfTwo(__m256d n) {
  // Adding the shift leaves n as an integer in the low mantissa bits. Subtracting the shift's own
  // bits as 64-bit integers recovers that integer in two's complement.
  const __m256d shift = _mm256_set1_pd(6755399441055744.0);
  const __m256i whole =
      _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(n, shift)), _mm256_castpd_si256(shift));
  // For n = 3, whole is 3, biased to 1026 and moved into the exponent field, giving 8.0. For n =
  // -1, whole is -1, biased to 1022, giving 0.5.
  return _mm256_castsi256_pd(
      _mm256_slli_epi64(_mm256_add_epi64(whole, _mm256_set1_epi64x(1023)), 52));
}
// The four-lane version applied to each half.
MOSAICLAB_AVX2 inline TAvx2Lanes PowerOfTwo(TAvx2Lanes n) {
  return {PowerOfTwo(n.lo), PowerOfTwo(n.hi)};
}

// The single-precision first steps of Rsqrt and InverseCubeRoot (srgb_lanes.h), on the lanes
// as eight floats: the bit estimate K - bits / 2 (or K - bits / 3, the division in single, its
// rounding far below the estimate's error) and two Newton steps.
MOSAICLAB_AVX2 inline __m256 ToSingle(TAvx2Lanes a) {
  // set_m128 takes the high half first, so lo's four floats stay in lanes 0..3.
  return _mm256_set_m128(_mm256_cvtpd_ps(a.hi), _mm256_cvtpd_ps(a.lo));
}
MOSAICLAB_AVX2 inline TAvx2Lanes FromSingle(__m256 a) {
  // The low four floats widen into lo and the upper four into hi; widening single to double is
  // exact.
  return {_mm256_cvtps_pd(_mm256_castps256_ps128(a)), _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1))};
}
MOSAICLAB_AVX2 inline TAvx2Lanes RsqrtEstimate(TAvx2Lanes x) {
  const __m256 xs = ToSingle(x);
  // x / 2, used in each Newton step y * (1.5 - x/2 * y^2), which moves y toward 1/sqrt(x).
  const __m256 half = _mm256_mul_ps(xs, _mm256_set1_ps(0.5f));
  // The float's bits, halved by a logical shift and subtracted from the constant, give the first
  // guess.
  __m256 y = _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_set1_epi32(0x5f375a86),
                                                  _mm256_srli_epi32(_mm256_castps_si256(xs), 1)));
  // Each Newton step roughly doubles the number of correct bits.
  for (int step = 0; step < 2; ++step) {
    y = _mm256_mul_ps(
        y, _mm256_sub_ps(_mm256_set1_ps(1.5f), _mm256_mul_ps(half, _mm256_mul_ps(y, y))));
  }
  return FromSingle(y);
}
MOSAICLAB_AVX2 inline TAvx2Lanes InverseCubeRootEstimate(TAvx2Lanes t) {
  const __m256 ts = ToSingle(t);
  // The float's bits are read as an integer, and a third of that is truncated toward zero.
  const __m256i third = _mm256_cvttps_epi32(
      _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_castps_si256(ts)), _mm256_set1_ps(1.0f / 3)));
  __m256 r = _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_set1_epi32(0x54a21e40), third));
  // t/3 is computed once. Each step r * (4/3 - t/3 * r^3) is Newton's step for r^-3 = t, moving r
  // toward t^(-1/3).
  const __m256 t3 = _mm256_mul_ps(ts, _mm256_set1_ps(1.0f / 3));
  for (int step = 0; step < 2; ++step) {
    const __m256 r3 = _mm256_mul_ps(_mm256_mul_ps(r, r), r);
    r = _mm256_mul_ps(r, _mm256_sub_ps(_mm256_set1_ps(4.0f / 3), _mm256_mul_ps(t3, r3)));
  }
  return FromSingle(r);
}

// ---- SSE (the baseline) --------------------------------------------------------------------

struct TSseLanes {
  // v0 holds lanes 0 and 1, v1 lanes 2 and 3, v2 lanes 4 and 5, and v3 lanes 6 and 7, in memory
  // order.
  __m128d v0, v1, v2, v3;
};
// Same layout as TSseLanes, with each lane all ones or all zeros.
struct TSseMask {
  __m128d v0, v1, v2, v3;
};

// Element-wise over the four registers. The comparisons use it too, with TSseMask as Result.
#define MOSAICLAB_SSE_BINARY(Result, name, Operand, intrinsic)                   \
  inline Result name(Operand a, Operand b) {                                     \
    return {intrinsic(a.v0, b.v0), intrinsic(a.v1, b.v1), intrinsic(a.v2, b.v2), \
            intrinsic(a.v3, b.v3)};                                              \
  }
// Applies a one-register function to each of the four registers.
#define MOSAICLAB_SSE_UNARY(name, function)                                  \
  inline TSseLanes name(TSseLanes a) {                                       \
    return {function(a.v0), function(a.v1), function(a.v2), function(a.v3)}; \
  }

// As at the AVX2 level, the first argument only selects the level.
inline TSseLanes Splat(TSseLanes, double x) {
  const __m128d v = _mm_set1_pd(x);
  return {v, v, v, v};
}
inline TSseLanes LoadLanes(TSseLanes, const double* p) {
  // Four unaligned two-double loads covering p[0..7].
  return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2), _mm_loadu_pd(p + 4), _mm_loadu_pd(p + 6)};
}
inline void StoreLanes(double* p, TSseLanes a) {
  _mm_storeu_pd(p, a.v0);
  _mm_storeu_pd(p + 2, a.v1);
  _mm_storeu_pd(p + 4, a.v2);
  _mm_storeu_pd(p + 6, a.v3);
}
// Each is the same IEEE operation as its AVX2 twin; the SSE comparisons also give false where a
// NaN is present.
MOSAICLAB_SSE_BINARY(TSseLanes, operator+, TSseLanes, _mm_add_pd)
MOSAICLAB_SSE_BINARY(TSseLanes, operator-, TSseLanes, _mm_sub_pd)
MOSAICLAB_SSE_BINARY(TSseLanes, operator*, TSseLanes, _mm_mul_pd)
MOSAICLAB_SSE_BINARY(TSseLanes, operator/, TSseLanes, _mm_div_pd)
MOSAICLAB_SSE_BINARY(TSseLanes, Min, TSseLanes, _mm_min_pd)
MOSAICLAB_SSE_BINARY(TSseLanes, Max, TSseLanes, _mm_max_pd)
MOSAICLAB_SSE_BINARY(TSseMask, operator&, TSseMask, _mm_and_pd)
MOSAICLAB_SSE_BINARY(TSseMask, operator|, TSseMask, _mm_or_pd)
MOSAICLAB_SSE_BINARY(TSseMask, operator<, TSseLanes, _mm_cmplt_pd)
MOSAICLAB_SSE_BINARY(TSseMask, operator<=, TSseLanes, _mm_cmple_pd)
MOSAICLAB_SSE_BINARY(TSseMask, operator>, TSseLanes, _mm_cmpgt_pd)
MOSAICLAB_SSE_BINARY(TSseMask, operator>=, TSseLanes, _mm_cmpge_pd)
MOSAICLAB_SSE_BINARY(TSseMask, operator==, TSseLanes, _mm_cmpeq_pd)

inline __m128d SseNegate(__m128d a) {
  // Flips only the sign bit, as the AVX2 operator- does.
  return _mm_xor_pd(a, _mm_set1_pd(-0.0));
}
inline __m128d SseAbs(__m128d a) {
  return _mm_andnot_pd(_mm_set1_pd(-0.0), a);
}
inline __m128d SseRound(__m128d a) {
  return _mm_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
inline __m128d SseCopySign(__m128d a, __m128d s) {
  const __m128d sign = _mm_set1_pd(-0.0);
  return _mm_or_pd(_mm_andnot_pd(sign, a), _mm_and_pd(sign, s));
}
// The argument order is a, b, mask, unlike Select(m, a, b). blendv takes a where the mask's sign
// bit is set.
inline __m128d SseSelect(__m128d a, __m128d b, __m128d m) {
  return _mm_blendv_pd(b, a, m);
}
// The AVX2 PowerOfTwo on two lanes, with the same steps and range.
inline __m128d PowerOfTwo(__m128d n) {
  const __m128d shift = _mm_set1_pd(6755399441055744.0);
  const __m128i whole =
      _mm_sub_epi64(_mm_castpd_si128(_mm_add_pd(n, shift)), _mm_castpd_si128(shift));
  return _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(whole, _mm_set1_epi64x(1023)), 52));
}
// Inside the unary macro, PowerOfTwo resolves to the __m128d overload above for each register.
MOSAICLAB_SSE_UNARY(operator-, SseNegate)
MOSAICLAB_SSE_UNARY(Sqrt, _mm_sqrt_pd)
MOSAICLAB_SSE_UNARY(Abs, SseAbs)
MOSAICLAB_SSE_UNARY(RoundToInteger, SseRound)
MOSAICLAB_SSE_UNARY(PowerOfTwo, PowerOfTwo)
MOSAICLAB_SSE_BINARY(TSseLanes, CopySign, TSseLanes, SseCopySign)
#undef MOSAICLAB_SSE_BINARY
#undef MOSAICLAB_SSE_UNARY

inline TSseMask operator~(TSseMask a) {
  // All 64 bits set in each lane, so the XOR inverts every bit.
  const __m128d ones = _mm_castsi128_pd(_mm_set1_epi64x(-1));
  return {_mm_xor_pd(a.v0, ones), _mm_xor_pd(a.v1, ones), _mm_xor_pd(a.v2, ones),
          _mm_xor_pd(a.v3, ones)};
}
inline TSseLanes Select(TSseMask m, TSseLanes a, TSseLanes b) {
  // Passes the mask last, as SseSelect takes it.
  return {SseSelect(a.v0, b.v0, m.v0), SseSelect(a.v1, b.v1, m.v1), SseSelect(a.v2, b.v2, m.v2),
          SseSelect(a.v3, b.v3, m.v3)};
}
inline int LaneBits(TSseMask m) {
  // v0's two bits go to bits 0..1, v1's to 2..3, and so on up to bit 7.
  return _mm_movemask_pd(m.v0) | (_mm_movemask_pd(m.v1) << 2) | (_mm_movemask_pd(m.v2) << 4) |
         (_mm_movemask_pd(m.v3) << 6);
}

// Four lanes as four floats and back.
inline __m128 SseToSingle(__m128d a, __m128d b) {
  // cvtpd_ps leaves two floats in the low half and zeros above. movelh puts b's two above a's,
  // keeping the lanes in order.
  return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
}
// The same guess and two Newton steps as the AVX2 RsqrtEstimate, on four floats.
inline __m128 SseRsqrtEstimate(__m128 xs) {
  const __m128 half = _mm_mul_ps(xs, _mm_set1_ps(0.5f));
  __m128 y = _mm_castsi128_ps(
      _mm_sub_epi32(_mm_set1_epi32(0x5f375a86), _mm_srli_epi32(_mm_castps_si128(xs), 1)));
  for (int step = 0; step < 2; ++step)
    y = _mm_mul_ps(y, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(half, _mm_mul_ps(y, y))));
  return y;
}
// The same steps as the AVX2 InverseCubeRootEstimate, on four floats.
inline __m128 SseInverseCubeRootEstimate(__m128 ts) {
  const __m128i third =
      _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(ts)), _mm_set1_ps(1.0f / 3)));
  __m128 r = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x54a21e40), third));
  const __m128 t3 = _mm_mul_ps(ts, _mm_set1_ps(1.0f / 3));
  for (int step = 0; step < 2; ++step) {
    const __m128 r3 = _mm_mul_ps(_mm_mul_ps(r, r), r);
    r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(4.0f / 3), _mm_mul_ps(t3, r3)));
  }
  return r;
}
// Narrows the eight lanes to two four-float vectors, applies estimate to each, and widens the
// results back in lane order.
template <class TEstimate>
inline TSseLanes SseEstimate(TSseLanes x, TEstimate estimate) {
  const __m128 lo = estimate(SseToSingle(x.v0, x.v1));
  const __m128 hi = estimate(SseToSingle(x.v2, x.v3));
  // movehl(lo, lo) brings lanes 2 and 3 down, so that cvtps_pd widens them into v1; hi is handled
  // the same way for v3.
  return {_mm_cvtps_pd(lo), _mm_cvtps_pd(_mm_movehl_ps(lo, lo)), _mm_cvtps_pd(hi),
          _mm_cvtps_pd(_mm_movehl_ps(hi, hi))};
}
inline TSseLanes RsqrtEstimate(TSseLanes x) {
  return SseEstimate(x, SseRsqrtEstimate);
}
inline TSseLanes InverseCubeRootEstimate(TSseLanes t) {
  return SseEstimate(t, SseInverseCubeRootEstimate);
}

// ---- Both ------------------------------------------------------------------------------------

// The operations with a double on either side, for formulas that read as written.
#define MOSAICLAB_LANES_SCALAR_OPERATORS(Lanes, TARGET) \
  TARGET inline Lanes operator+(Lanes a, double b) {    \
    return a + Splat(a, b);                             \
  }                                                     \
  TARGET inline Lanes operator+(double a, Lanes b) {    \
    return Splat(b, a) + b;                             \
  }                                                     \
  TARGET inline Lanes operator-(Lanes a, double b) {    \
    return a - Splat(a, b);                             \
  }                                                     \
  TARGET inline Lanes operator-(double a, Lanes b) {    \
    return Splat(b, a) - b;                             \
  }                                                     \
  TARGET inline Lanes operator*(Lanes a, double b) {    \
    return a * Splat(a, b);                             \
  }                                                     \
  TARGET inline Lanes operator*(double a, Lanes b) {    \
    return Splat(b, a) * b;                             \
  }                                                     \
  TARGET inline Lanes operator/(Lanes a, double b) {    \
    return a / Splat(a, b);                             \
  }                                                     \
  TARGET inline Lanes operator/(double a, Lanes b) {    \
    return Splat(b, a) / b;                             \
  }                                                     \
  TARGET inline auto operator<(Lanes a, double b) {     \
    return a < Splat(a, b);                             \
  }                                                     \
  TARGET inline auto operator<=(Lanes a, double b) {    \
    return a <= Splat(a, b);                            \
  }                                                     \
  TARGET inline auto operator>(Lanes a, double b) {     \
    return a > Splat(a, b);                             \
  }                                                     \
  TARGET inline auto operator>=(Lanes a, double b) {    \
    return a >= Splat(a, b);                            \
  }                                                     \
  TARGET inline auto operator==(Lanes a, double b) {    \
    return a == Splat(a, b);                            \
  }

// The same operators at both levels; the SSE instantiation passes an empty target marking.
MOSAICLAB_LANES_SCALAR_OPERATORS(TAvx2Lanes, MOSAICLAB_AVX2)
MOSAICLAB_LANES_SCALAR_OPERATORS(TSseLanes, )
#undef MOSAICLAB_LANES_SCALAR_OPERATORS
