// The fast CIELab conversion of four pixels with AVX2: the scheme of lab_scheme.h lane by lane
// with its AVX2 parameters (64 intervals, the series to h^5 by Estrin's scheme, the rounding to
// single by integer operations; the argument is there), in two halves, x, y, z from the
// channels and L, a, b from x, y, z, which the Delta E of MeanDeltaE (delta_e.cpp) runs as
// passes over a whole run. Each lane of a cube root reads its table entry (the root and 1 / m0,
// 16 bytes) from the place its own bits give, found with integer operations on x, y, z in
// memory: AVX2 has no permute across more than four doubles, and the table is 8 KB. The
// near-midpoint tests of a pixel's values go two at a time (midpoint.h). For the runs of
// RGBToLab (lab_kernel.cpp) too.
#pragma once

#include <cstdint>
#include <cstring>

#include "metrics/cielab/lab_scheme.h"
#include "metrics/numerics/midpoint.h"
#include "simd/targets.h"

namespace lab_scheme::avx2 {

// The double holding the float nearest v, for v >= 0 not near a midpoint between floats (every
// value rounded so is tested): v's significand rounded to 24 bits half up, a carry going into
// the exponent; ties, where that differs from the conversion, lie at midpoints. Two integer
// operations, where the conversions to single and back take twice as many.
MOSAICLAB_AVX2 inline __m256d ToSingle(__m256d v) {
  return _mm256_castsi256_pd(
      _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(v), _mm256_set1_epi64x(1 << 28)),
                       _mm256_set1_epi64x(~std::int64_t{(1 << 29) - 1})));
}

// cr R + cg G + cb B of non-negative terms.
MOSAICLAB_AVX2 inline __m256d Row(double cr, double cg, double cb, __m256d R, __m256d G,
                                  __m256d B) {
  return _mm256_fmadd_pd(
      _mm256_set1_pd(cb), B,
      _mm256_fmadd_pd(_mm256_set1_pd(cg), G, _mm256_mul_pd(_mm256_set1_pd(cr), R)));
}

// The near-midpoint tests of a pixel's values (margin kMarginBits), two values a step, combined.
struct TNear {
  __m256i bits;
};

MOSAICLAB_AVX2 inline void AddNear(TNear& near, __m256d first, __m256d second) {
  near.bits = _mm256_min_epu32(near.bits, FloatMidpointBits(first, second, kMarginBits));
}

// The entry of a float t (as a double) in tables.fine: (e + 7) 64 + interval, bits 46..54 of t;
// read from memory with integer operations (no vector lane moves to the integer registers).
inline const double* FineEntry(const TTables& tables, const double* t) {
  std::uint64_t bits;
  std::memcpy(&bits, t, sizeof bits);
  return tables.fine[(bits >> 46) & 511];
}

// t^(1/3) of four floats t (as doubles, in memory) in (0.008856, 2); other lanes get whatever
// the entries their bits select give.
MOSAICLAB_AVX2 inline __m256d CubeRoot(const double* t, const TTables& tables) {
  const __m256i bits = _mm256_castpd_si256(_mm256_load_pd(t));
  // (root, inverse) of lanes 0 and 2, and of lanes 1 and 3.
  const __m256d even =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(FineEntry(tables, t))),
                           _mm_load_pd(FineEntry(tables, t + 2)), 1);
  const __m256d odd =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(FineEntry(tables, t + 1))),
                           _mm_load_pd(FineEntry(tables, t + 3)), 1);
  const __m256d root0 = _mm256_unpacklo_pd(even, odd);
  const __m256d inverse = _mm256_unpackhi_pd(even, odd);
  const __m256d within = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x((std::int64_t{1} << 46) - 1)),
                      _mm256_set1_epi64x(std::int64_t{1023} << 52)));  // m without its top six bits
  const __m256d h =
      _mm256_mul_pd(_mm256_sub_pd(within, _mm256_set1_pd(1.0 + kFineHalfInterval)), inverse);
  // Estrin's scheme: (c0 + c1 h) + h^2 ((c2 + c3 h) + h^2 (c4 + c5 h)).
  const __m256d h2 = _mm256_mul_pd(h, h);
  const __m256d p01 =
      _mm256_fmadd_pd(h, _mm256_set1_pd(kBinomial[1]), _mm256_set1_pd(kBinomial[0]));
  const __m256d p23 =
      _mm256_fmadd_pd(h, _mm256_set1_pd(kBinomial[3]), _mm256_set1_pd(kBinomial[2]));
  const __m256d p45 =
      _mm256_fmadd_pd(h, _mm256_set1_pd(kBinomial[5]), _mm256_set1_pd(kBinomial[4]));
  const __m256d series = _mm256_fmadd_pd(h2, _mm256_fmadd_pd(h2, p45, p23), p01);
  return _mm256_mul_pd(root0, series);
}

MOSAICLAB_AVX2 inline __m256d Line(__m256d t) {
  return _mm256_fmadd_pd(_mm256_set1_pd(cielab::kSlope), t, _mm256_set1_pd(cielab::kOffset));
}

struct TLanes {
  __m128 L, a, b;
};

// The first half of the conversion: x, y, z of four pixels with channels R, G, B (doubles holding
// integers in 0..255), rounded to single; returns the lanes (bits 0..3) with a value near a
// midpoint (the caller converts them by the definition).
MOSAICLAB_AVX2 inline unsigned ScaledTristimulus(__m256d R, __m256d G, __m256d B, __m256d (&t)[3]) {
  const __m256d X = Row(cielab::kXR, cielab::kXG, cielab::kXB, R, G, B);
  const __m256d Y = Row(cielab::kYR, cielab::kYG, cielab::kYB, R, G, B);
  const __m256d Z = Row(cielab::kZR, cielab::kZG, cielab::kZB, R, G, B);
  const __m256d x = _mm256_mul_pd(ToSingle(X), _mm256_set1_pd(kXScale));
  const __m256d y = _mm256_mul_pd(ToSingle(Y), _mm256_set1_pd(kYScale));
  const __m256d z = _mm256_mul_pd(ToSingle(Z), _mm256_set1_pd(kZScale));
  TNear near{_mm256_set1_epi32(-1)};
  AddNear(near, X, Y);
  AddNear(near, Z, x);
  AddNear(near, y, z);
  t[0] = ToSingle(x);
  t[1] = ToSingle(y);
  t[2] = ToSingle(z);
  return NearLanes(near.bits);
}

// The second half: L, a, b from x, y, z as ScaledTristimulus gives them; returns the lanes with a
// value near a midpoint. The straight lines and L = 903.3 y only when a lane has x, y or z at or
// below the threshold (rarely: channels of a few levels).
MOSAICLAB_AVX2 inline unsigned LabOfScaled(const double* const (&scaled)[3], const TTables& tables,
                                           TLanes* out) {
  const __m256d t[3] = {_mm256_load_pd(scaled[0]), _mm256_load_pd(scaled[1]),
                        _mm256_load_pd(scaled[2])};
  __m256d cx = CubeRoot(scaled[0], tables), cy = CubeRoot(scaled[1], tables),
          cz = CubeRoot(scaled[2], tables);
  const __m256d threshold = _mm256_set1_pd(cielab::kThreshold);
  const __m256d above_x = _mm256_cmp_pd(t[0], threshold, _CMP_GT_OQ);
  const __m256d light = _mm256_cmp_pd(t[1], threshold, _CMP_GT_OQ);
  const __m256d above_z = _mm256_cmp_pd(t[2], threshold, _CMP_GT_OQ);
  const bool some_dark =
      _mm256_movemask_pd(_mm256_and_pd(_mm256_and_pd(above_x, above_z), light)) != 0xF;
  __m256d dark = cz;  // tested again below unless some lane is dark
  if (some_dark) {
    cx = _mm256_blendv_pd(Line(t[0]), cx, above_x);
    cy = _mm256_blendv_pd(Line(t[1]), cy, light);
    cz = _mm256_blendv_pd(Line(t[2]), cz, above_z);
    // Only the dark lanes' L is 903.3 y: the light lanes test cz again.
    dark = _mm256_blendv_pd(_mm256_mul_pd(_mm256_set1_pd(cielab::kDarkLightness), t[1]), cz, light);
  }
  TNear near{_mm256_set1_epi32(-1)};
  AddNear(near, cx, cy);
  AddNear(near, cz, dark);
  const __m256d fx = ToSingle(cx), fy = ToSingle(cy), fz = ToSingle(cz);
  __m256d lightness = _mm256_fmsub_pd(_mm256_set1_pd(116.0), fy, _mm256_set1_pd(16.0));  // exact
  if (some_dark) lightness = _mm256_blendv_pd(dark, lightness, light);
  out->L = _mm256_cvtpd_ps(lightness);
  out->a = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(500.0), _mm256_sub_pd(fx, fy)));
  out->b = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(200.0), _mm256_sub_pd(fy, fz)));
  return NearLanes(near.bits);
}

// Both halves: L, a, b of four pixels and the lanes with a value near a midpoint.
MOSAICLAB_AVX2 inline unsigned LabOfLanes(__m256d R, __m256d G, __m256d B, const TTables& tables,
                                          TLanes* out) {
  __m256d t[3];
  const unsigned near = ScaledTristimulus(R, G, B, t);
  alignas(32) double scaled[3][4];
  for (int c = 0; c < 3; ++c)
    _mm256_store_pd(scaled[c], t[c]);
  return near | LabOfScaled({scaled[0], scaled[1], scaled[2]}, tables, out);
}

}  // namespace lab_scheme::avx2
