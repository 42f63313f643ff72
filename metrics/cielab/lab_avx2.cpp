// The fast CIELab conversion with AVX2: four pixels at a time in double, the scheme of
// lab_scheme.h lane by lane (products and sums, no fused multiply-adds), the tables gathered.
#include "metrics/cielab/lab_kernel.h"
#include "metrics/cielab/lab_pixel.h"
#include "metrics/cielab/lab_scheme.h"
#include "metrics/numerics/midpoint.h"
#include "metrics/numerics/simd.h"

namespace lab_scheme {

namespace {

// Rounds each lane to the nearest float and widens it back, so later steps see the value the
// definition stores in single.
METRICS_AVX2 inline __m256d ToSingle(__m256d v) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// Forms (cr R + cg G) + cb B, with each product and sum rounded to double rather than kept
// extended; the midpoint tests of X, Y and Z flag the lanes where that could matter.
METRICS_AVX2 inline __m256d Row(double cr, double cg, double cb, __m256d R, __m256d G, __m256d B) {
  return _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(cr), R), _mm256_mul_pd(_mm256_set1_pd(cg), G)),
      _mm256_mul_pd(_mm256_set1_pd(cb), B));
}

// f(t) of four floats t before the rounding to single; lanes near a midpoint added to *near.
METRICS_AVX2 inline __m256d Compand(__m256d t, const TTables& tables, __m256i* near) {
  const __m256d above = _mm256_cmp_pd(t, _mm256_set1_pd(cielab::kThreshold), _CMP_GT_OQ);
  const __m256i bits = _mm256_castpd_si256(t);
  // The low three bits of the biased exponent give e + 7 for t = 2^e m with e in -7..0: t = 0.5
  // has biased exponent 1022, and 1022 & 7 = 6.
  const __m256i exponent = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(7));
  // The mantissa bits from bit 48 up pick the interval k whose centre m0 the tables serve.
  const __m256i interval =
      _mm256_and_si256(_mm256_srli_epi64(bits, 48), _mm256_set1_epi64x(kIntervals - 1));
  // The mantissa bits below the interval, under exponent 0; less 1 + kHalfInterval and times 1 /
  // m0 this is h, with m = m0 (1 + h).
  const __m256d within = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x((std::int64_t{1} << 48) - 1)),
                      _mm256_set1_epi64x(std::int64_t{1023} << 52)));
  const __m256d h = _mm256_mul_pd(_mm256_sub_pd(within, _mm256_set1_pd(1.0 + kHalfInterval)),
                                  _mm256_i64gather_pd(tables.inverse, interval, 8));
  // The binomial series of (1 + h)^(1/3) by Horner's rule, one product and one sum a step.
  __m256d series = _mm256_set1_pd(kBinomial[kDegree]);
  for (int k = kDegree - 1; k >= 0; --k)
    series = _mm256_add_pd(_mm256_mul_pd(series, h), _mm256_set1_pd(kBinomial[k]));
  // t^(1/3) = 2^(e/3) m0^(1/3) (1 + h)^(1/3): two table entries times the series.
  const __m256d root =
      _mm256_mul_pd(_mm256_mul_pd(_mm256_i64gather_pd(tables.exponent_root, exponent, 8),
                                  _mm256_i64gather_pd(tables.centre_root, interval, 8)),
                    series);
  // Both forms are computed for every lane; lanes at or below the threshold take the line, and
  // their root, from whatever entries their bits select, is dropped.
  const __m256d line = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(cielab::kSlope), t),
                                     _mm256_set1_pd(cielab::kOffset));
  const __m256d value = _mm256_blendv_pd(line, root, above);
  *near = _mm256_or_si256(*near, NearFloatMidpoint(value, kMarginBits));
  return value;
}

// Four pixels with channels in 0..255; the lanes with a value near a midpoint as a bit mask.
METRICS_AVX2 int FourPixels(const TRGBPixel* p, const TTables& tables, TLabPixel* out) {
  // Channel c of pixel k is int 3 k + c from &p->R, so three gathers of stride three pull R, G and
  // B.
  const __m128i pick = _mm_setr_epi32(0, 3, 6, 9);
  const int* in = &p->R;
  const __m256d R = _mm256_cvtepi32_pd(_mm_i32gather_epi32(in, pick, 4));
  const __m256d G = _mm256_cvtepi32_pd(_mm_i32gather_epi32(in + 1, pick, 4));
  const __m256d B = _mm256_cvtepi32_pd(_mm_i32gather_epi32(in + 2, pick, 4));
  const __m256d X = Row(cielab::kXR, cielab::kXG, cielab::kXB, R, G, B);
  const __m256d Y = Row(cielab::kYR, cielab::kYG, cielab::kYB, R, G, B);
  const __m256d Z = Row(cielab::kZR, cielab::kZG, cielab::kZB, R, G, B);
  const __m256d x = _mm256_mul_pd(ToSingle(X), _mm256_set1_pd(kXScale));
  const __m256d y = _mm256_mul_pd(ToSingle(Y), _mm256_set1_pd(kYScale));
  const __m256d z = _mm256_mul_pd(ToSingle(Z), _mm256_set1_pd(kZScale));
  // A lane near a midpoint at any of the six rounded values goes to the definition.
  __m256i near = _mm256_or_si256(
      _mm256_or_si256(
          _mm256_or_si256(NearFloatMidpoint(X, kMarginBits), NearFloatMidpoint(Y, kMarginBits)),
          _mm256_or_si256(NearFloatMidpoint(Z, kMarginBits), NearFloatMidpoint(x, kMarginBits))),
      _mm256_or_si256(NearFloatMidpoint(y, kMarginBits), NearFloatMidpoint(z, kMarginBits)));
  // The rounded y chooses light or dark and scales the dark lightness, as the float y does in the
  // definition.
  const __m256d ty = ToSingle(y);
  const __m256d fx = ToSingle(Compand(ToSingle(x), tables, &near));
  const __m256d fy = ToSingle(Compand(ty, tables, &near));
  const __m256d fz = ToSingle(Compand(ToSingle(z), tables, &near));
  const __m256d light = _mm256_cmp_pd(ty, _mm256_set1_pd(cielab::kThreshold), _CMP_GT_OQ);
  const __m256d dark = _mm256_mul_pd(_mm256_set1_pd(cielab::kDarkLightness), ty);
  // The dark value is tested only in the lanes that use it.
  near = _mm256_or_si256(
      near, _mm256_andnot_si256(_mm256_castpd_si256(light), NearFloatMidpoint(dark, kMarginBits)));
  alignas(16) float L[4], a[4], b[4];
  _mm_store_ps(
      L, _mm256_cvtpd_ps(_mm256_blendv_pd(
             dark, _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(116.0), fy), _mm256_set1_pd(16.0)),
             light)));
  _mm_store_ps(a, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(500.0), _mm256_sub_pd(fx, fy))));
  _mm_store_ps(b, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(200.0), _mm256_sub_pd(fy, fz))));
  for (int k = 0; k < 4; ++k)
    out[k] = {L[k], a[k], b[k]};
  // Bit k set marks pixel k undecided, from the sign bit of each 64-bit lane.
  return _mm256_movemask_pd(_mm256_castsi256_pd(near));
}

}  // namespace

METRICS_AVX2 void ConvertLabRunAvx2(const TRGBPixel* source, TLabPixel* target,
                                    std::int32_t count) {
  const TTables& tables = Tables();
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const TRGBPixel* p = source + i;
    // Read as unsigned, the OR of the twelve channels is at most 255 only when each is in 0..255;
    // a channel of -1 gives 0xFFFFFFFF.
    const std::uint32_t all =
        static_cast<std::uint32_t>(p[0].R | p[0].G | p[0].B | p[1].R | p[1].G | p[1].B | p[2].R |
                                   p[2].G | p[2].B | p[3].R | p[3].G | p[3].B);
    // A group with any channel out of range skips the fast path and marks all four lanes.
    int undecided = all <= 255 ? FourPixels(p, tables, target + i) : 0xF;
    // Takes the lowest set lane and clears it: undecided 0b0101 converts pixels 0, then 2.
    for (; undecided != 0; undecided &= undecided - 1) {
      const TRGBPixel& q = p[__builtin_ctz(static_cast<unsigned>(undecided))];
      target[i + __builtin_ctz(static_cast<unsigned>(undecided))] = LabOfPixel(q.R, q.G, q.B);
    }
  }
  // The remaining count % 4 pixels use the scalar scheme, with the definition when a channel is
  // out of range or FastLab returns false.
  for (; i < count; ++i) {
    const TRGBPixel& p = source[i];
    if (static_cast<std::uint32_t>(p.R | p.G | p.B) > 255 ||
        !FastLab(p.R, p.G, p.B, tables, target[i])) {
      target[i] = LabOfPixel(p.R, p.G, p.B);
    }
  }
}

}  // namespace lab_scheme
