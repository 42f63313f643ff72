// The AVX-512 core of the fast CIELab conversion, shared by the conversion of runs of pixels
// (lab_fast_avx512.cpp) and the fused Delta E of MeanDeltaE (delta_e_avx512.cpp).
//
// Eight pixels at a time in double, every table in registers. The same rounding argument as
// lab_fast_kernel.h, with a finer-grained cube root: t = 2^e m, m in [1, 2) split into 16 intervals
// of centre m0,
//   t^(1/3) = (2^e)^(1/3) m0^(1/3) (1 + h)^(1/3),  h = (m - m0) / m0, |h| < 2^-5,
// the last factor from its binomial series up to h^8 (truncation below 0.0116 |h|^9 < 2^-51).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "metrics/cielab_constants.h"

namespace lab_fast {

constexpr int kFineIntervals = 16;

struct TFineTables {
  alignas(64) double exponent_root[8];  // (2^e)^(1/3), e = -7..0
  alignas(64) double centre_root[kFineIntervals];
  alignas(64) double inverse[kFineIntervals];
  alignas(64) double binomial[9];  // (1/3 choose k)
};

const TFineTables& FineTables();

// Lanes of v within about 2^-43 (relative) of a float midpoint.
[[gnu::target("avx512f,fma")]] inline __mmask8 NearMidpoints(__m512d v) {
  // The 29 bits below single precision, less 2^28 - 2^10, are below 2^11: none of the bits
  // 11..28 of the difference is set (a borrow out of those bits sets them too).
  const __m512i shifted = _mm512_sub_epi64(
      _mm512_castpd_si512(v), _mm512_set1_epi64((std::int64_t{1} << 28) - (std::int64_t{1} << 10)));
  return _mm512_testn_epi64_mask(
      shifted, _mm512_set1_epi64((std::int64_t{1} << 29) - (std::int64_t{1} << 11)));
}

// The double holding the float nearest v.
[[gnu::target("avx512f,fma")]] inline __m512d ToSingle(__m512d v) {
  return _mm512_cvtps_pd(_mm512_cvtpd_ps(v));
}

// cr R + cg G + cb B, in fused multiply-adds (within 2^-52 of the exact sum: every term is
// non-negative).
[[gnu::target("avx512f,fma")]] inline __m512d Row(double cr, double cg, double cb, __m512d R,
                                                  __m512d G, __m512d B) {
  return _mm512_fmadd_pd(
      _mm512_set1_pd(cb), B,
      _mm512_fmadd_pd(_mm512_set1_pd(cg), G, _mm512_mul_pd(_mm512_set1_pd(cr), R)));
}

struct TRegisters {
  __m512d exponent_root, centre_root_lo, centre_root_hi, inverse_lo, inverse_hi;
  __m512d binomial[9];
};

// f(t) of eight values (doubles holding floats); undecided lanes added to *flags. Lanes at or
// below the threshold take the straight line; the cube root is formed for them too, from
// whatever table entries their bits select, and discarded. Values of 2 or more come only from
// channels outside 0..255, whose pixels are already undecided.
[[gnu::target("avx512f,fma")]] inline __m512d Compand(__m512d v, const TRegisters& r,
                                                      __mmask8* flags) {
  const __mmask8 above = _mm512_cmp_pd_mask(v, _mm512_set1_pd(cielab::kThreshold), _CMP_GT_OQ);
  const __m512i bits = _mm512_castpd_si512(v);
  // The biased exponent 1023 + e is 1016 + (e + 7): its low 3 bits index e = -7..0.
  const __m512i exponent = _mm512_srli_epi64(bits, 52);
  const __m512i interval = _mm512_srli_epi64(bits, 48);  // low 4 bits: the interval of m
  // 1 + (m - 1 - interval / 16): the mantissa without its top 4 bits; less 1 + 1/32 it is
  // m - m0, exactly.
  const __m512d within = _mm512_castsi512_pd(
      _mm512_ternarylogic_epi64(bits, _mm512_set1_epi64((std::int64_t{1} << 48) - 1),
                                _mm512_set1_epi64(std::int64_t{1023} << 52),
                                0xEA));  // (bits & low) | one
  const __m512d inverse = _mm512_permutex2var_pd(r.inverse_lo, interval, r.inverse_hi);
  const __m512d h =
      _mm512_mul_pd(_mm512_sub_pd(within, _mm512_set1_pd(1.0 + 0.5 / kFineIntervals)), inverse);
  __m512d series = r.binomial[8];
  for (int k = 7; k >= 0; --k)
    series = _mm512_fmadd_pd(h, series, r.binomial[k]);
  const __m512d root0 =
      _mm512_mul_pd(_mm512_permutexvar_pd(exponent, r.exponent_root),
                    _mm512_permutex2var_pd(r.centre_root_lo, interval, r.centre_root_hi));
  const __m512d root = _mm512_mul_pd(root0, series);
  const __m512d line =
      _mm512_fmadd_pd(_mm512_set1_pd(cielab::kSlope), v, _mm512_set1_pd(cielab::kOffset));
  const __m512d value = _mm512_mask_blend_pd(above, line, root);
  *flags |= NearMidpoints(value);
  return ToSingle(value);
}

struct TLanes {
  __m256 L, a, b;
};

[[gnu::target("avx512f,fma")]] inline TRegisters LoadRegisters() {
  const TFineTables& tables = FineTables();
  TRegisters r;
  r.exponent_root = _mm512_load_pd(tables.exponent_root);
  r.centre_root_lo = _mm512_load_pd(tables.centre_root);
  r.centre_root_hi = _mm512_load_pd(tables.centre_root + 8);
  r.inverse_lo = _mm512_load_pd(tables.inverse);
  r.inverse_hi = _mm512_load_pd(tables.inverse + 8);
  for (int k = 0; k < 9; ++k)
    r.binomial[k] = _mm512_set1_pd(tables.binomial[k]);
  return r;
}

// L, a, b of eight pixels with channels R, G, B (doubles holding integers in 0..255); the
// lanes whose rounding is not settled are returned (the caller converts them the plain way).
[[gnu::target("avx512f,fma")]] inline __mmask8 LabOfLanes(__m512d R, __m512d G, __m512d B,
                                                          const TRegisters& r, TLanes* out) {
  const double x_scale = static_cast<double>(cielab::kXScale);
  const double y_scale = static_cast<double>(cielab::kYScale);
  const double z_scale = static_cast<double>(cielab::kZScale);
  const __m512d threshold = _mm512_set1_pd(cielab::kThreshold);
  __mmask8 flag = 0;
  const __m512d X = Row(cielab::kXR, cielab::kXG, cielab::kXB, R, G, B);
  const __m512d Y = Row(cielab::kYR, cielab::kYG, cielab::kYB, R, G, B);
  const __m512d Z = Row(cielab::kZR, cielab::kZG, cielab::kZB, R, G, B);
  const __m512d x = _mm512_mul_pd(ToSingle(X), _mm512_set1_pd(x_scale));
  const __m512d y = _mm512_mul_pd(ToSingle(Y), _mm512_set1_pd(y_scale));
  const __m512d z = _mm512_mul_pd(ToSingle(Z), _mm512_set1_pd(z_scale));
  flag |= NearMidpoints(X) | NearMidpoints(Y) | NearMidpoints(Z) | NearMidpoints(x) |
          NearMidpoints(y) | NearMidpoints(z);
  const __m512d ty = ToSingle(y);
  const __m512d fx = Compand(ToSingle(x), r, &flag);
  const __m512d fy = Compand(ty, r, &flag);
  const __m512d fz = Compand(ToSingle(z), r, &flag);
  const __mmask8 light = _mm512_cmp_pd_mask(ty, threshold, _CMP_GT_OQ);
  const __m512d dark = _mm512_mul_pd(_mm512_set1_pd(cielab::kDarkLightness), ty);
  flag |= NearMidpoints(dark) & static_cast<__mmask8>(~light);
  const __m512d lightness = _mm512_mask_blend_pd(
      light, dark, _mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(116.0), fy), _mm512_set1_pd(16.0)));
  out->L = _mm512_cvtpd_ps(lightness);
  out->a = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(500.0), _mm512_sub_pd(fx, fy)));
  out->b = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(200.0), _mm512_sub_pd(fy, fz)));
  return flag;
}

}  // namespace lab_fast
