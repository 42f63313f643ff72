// The fast CIELab conversion of eight pixels with AVX-512, every table in registers: the scheme
// of lab_scheme.h lane by lane (its argument covers the fused multiply-adds used here). For the
// runs of RGBToLab (lab_kernel.cpp) and the Delta E of MeanDeltaE (delta_e.cpp).
#pragma once

#include <cstdint>

#include "metrics/cielab/lab_scheme.h"
#include "metrics/numerics/midpoint.h"
#include "simd/targets.h"

namespace lab_scheme {

struct TRegisters {
  __m512d exponent_root, centre_root_lo, centre_root_hi, inverse_lo, inverse_hi;
};

MOSAICLAB_AVX512 inline TRegisters LoadRegisters() {
  const TTables& tables = Tables();
  TRegisters r;
  r.exponent_root = _mm512_load_pd(tables.exponent_root);
  r.centre_root_lo = _mm512_load_pd(tables.centre_root);
  r.centre_root_hi = _mm512_load_pd(tables.centre_root + 8);
  r.inverse_lo = _mm512_load_pd(tables.inverse);
  r.inverse_hi = _mm512_load_pd(tables.inverse + 8);
  return r;
}

MOSAICLAB_AVX512 inline __m512d ToSingle(__m512d v) {
  return _mm512_cvtps_pd(_mm512_cvtpd_ps(v));
}

// cr R + cg G + cb B of non-negative terms.
MOSAICLAB_AVX512 inline __m512d Row(double cr, double cg, double cb, __m512d R, __m512d G,
                                    __m512d B) {
  return _mm512_fmadd_pd(
      _mm512_set1_pd(cb), B,
      _mm512_fmadd_pd(_mm512_set1_pd(cg), G, _mm512_mul_pd(_mm512_set1_pd(cr), R)));
}

// f(t) of eight floats t (as doubles) before the rounding to single; lanes near a midpoint added
// to *near. The cube root is formed for the lanes at or below the threshold too, from whatever
// table entries their bits select, and discarded; the straight line only when there are such
// lanes (rarely: channels of a few levels).
MOSAICLAB_AVX512 inline __m512d Compand(__m512d t, const TRegisters& r, __mmask8* near) {
  const __mmask8 above = _mm512_cmp_pd_mask(t, _mm512_set1_pd(cielab::kThreshold), _CMP_GT_OQ);
  const __m512i bits = _mm512_castpd_si512(t);
  const __m512i exponent = _mm512_srli_epi64(bits, 52);  // low 3 bits: e + 7
  const __m512i interval = _mm512_srli_epi64(bits, 48);  // low 4 bits: the interval of m
  const __m512d within = _mm512_castsi512_pd(
      _mm512_ternarylogic_epi64(bits, _mm512_set1_epi64((std::int64_t{1} << 48) - 1),
                                _mm512_set1_epi64(std::int64_t{1023} << 52),
                                0xEA));  // (bits & low) | one
  const __m512d inverse = _mm512_permutex2var_pd(r.inverse_lo, interval, r.inverse_hi);
  const __m512d h =
      _mm512_mul_pd(_mm512_sub_pd(within, _mm512_set1_pd(1.0 + kHalfInterval)), inverse);
  __m512d series = _mm512_set1_pd(kBinomial[kDegree]);
  for (int k = kDegree - 1; k >= 0; --k)
    series = _mm512_fmadd_pd(h, series, _mm512_set1_pd(kBinomial[k]));
  const __m512d root0 =
      _mm512_mul_pd(_mm512_permutexvar_pd(exponent, r.exponent_root),
                    _mm512_permutex2var_pd(r.centre_root_lo, interval, r.centre_root_hi));
  __m512d value = _mm512_mul_pd(root0, series);
  if (above != 0xFF) {
    const __m512d line =
        _mm512_fmadd_pd(_mm512_set1_pd(cielab::kSlope), t, _mm512_set1_pd(cielab::kOffset));
    value = _mm512_mask_blend_pd(above, line, value);
  }
  *near |= NearFloatMidpoint(value, kMarginBits);
  return value;
}

struct TLanes {
  __m256 L, a, b;
};

// L, a, b of eight pixels with channels R, G, B (doubles holding integers in 0..255); returns
// the lanes with a value near a midpoint (the caller converts them by the definition).
MOSAICLAB_AVX512 inline __mmask8 LabOfLanes(__m512d R, __m512d G, __m512d B, const TRegisters& r,
                                            TLanes* out) {
  const __m512d X = Row(cielab::kXR, cielab::kXG, cielab::kXB, R, G, B);
  const __m512d Y = Row(cielab::kYR, cielab::kYG, cielab::kYB, R, G, B);
  const __m512d Z = Row(cielab::kZR, cielab::kZG, cielab::kZB, R, G, B);
  const __m512d x = _mm512_mul_pd(ToSingle(X), _mm512_set1_pd(kXScale));
  const __m512d y = _mm512_mul_pd(ToSingle(Y), _mm512_set1_pd(kYScale));
  const __m512d z = _mm512_mul_pd(ToSingle(Z), _mm512_set1_pd(kZScale));
  __mmask8 near = NearFloatMidpoint(X, kMarginBits) | NearFloatMidpoint(Y, kMarginBits) |
                  NearFloatMidpoint(Z, kMarginBits) | NearFloatMidpoint(x, kMarginBits) |
                  NearFloatMidpoint(y, kMarginBits) | NearFloatMidpoint(z, kMarginBits);
  const __m512d ty = ToSingle(y);
  const __m512d fx = ToSingle(Compand(ToSingle(x), r, &near));
  const __m512d fy = ToSingle(Compand(ty, r, &near));
  const __m512d fz = ToSingle(Compand(ToSingle(z), r, &near));
  const __mmask8 light = _mm512_cmp_pd_mask(ty, _mm512_set1_pd(cielab::kThreshold), _CMP_GT_OQ);
  __m512d lightness = _mm512_fmsub_pd(_mm512_set1_pd(116.0), fy, _mm512_set1_pd(16.0));  // exact
  if (light != 0xFF) {
    const __m512d dark = _mm512_mul_pd(_mm512_set1_pd(cielab::kDarkLightness), ty);
    near |= NearFloatMidpoint(dark, kMarginBits) & static_cast<__mmask8>(~light);
    lightness = _mm512_mask_blend_pd(light, dark, lightness);
  }
  out->L = _mm512_cvtpd_ps(lightness);
  out->a = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(500.0), _mm512_sub_pd(fx, fy)));
  out->b = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(200.0), _mm512_sub_pd(fy, fz)));
  return near;
}

}  // namespace lab_scheme
