// The fast CIELab conversion with AVX-512: eight pixels at a time in double, every table in
// registers. The same rounding argument as lab_fast_kernel.h, with a finer-grained cube root:
// t = 2^e m, m in [1, 2) split into 16 intervals of centre m0,
//   t^(1/3) = (2^e)^(1/3) m0^(1/3) (1 + h)^(1/3),  h = (m - m0) / m0, |h| < 2^-5,
// the last factor from its binomial series up to h^8 (truncation below 0.0116 |h|^9 < 2^-51).
#include <immintrin.h>

// GCC 12's intrinsic headers leave the "undefined" source of a gather or an extract
// uninitialised on purpose, and note the ABI of 512-bit values in functions of another target.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cmath>

#include "metrics/lab_fast_avx512.h"
#include "metrics/lab_fast_kernel.h"

namespace lab_fast {

namespace {

constexpr int kFineIntervals = 16;

struct TFineTables {
  alignas(64) double exponent_root[8];  // (2^e)^(1/3), e = -7..0
  alignas(64) double centre_root[kFineIntervals];
  alignas(64) double inverse[kFineIntervals];
  alignas(64) double binomial[9];  // (1/3 choose k)
};

const TFineTables& FineTables() {
  static const TFineTables tables = [] {
    TFineTables t;
    for (int e = -7; e <= 0; ++e)
      t.exponent_root[e + 7] = static_cast<double>(cbrtl(std::ldexp(1.0L, e)));
    for (int k = 0; k < kFineIntervals; ++k) {
      const long double m0 = 1.0L + (k + 0.5L) / kFineIntervals;  // exact
      t.centre_root[k] = static_cast<double>(cbrtl(m0));
      t.inverse[k] = static_cast<double>(1.0L / m0);
    }
    long double coefficient = 1;
    for (int k = 0; k < 9; ++k) {
      t.binomial[k] = static_cast<double>(coefficient);
      coefficient *= (1.0L / 3 - k) / (k + 1);
    }
    return t;
  }();
  return tables;
}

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

}  // namespace

[[gnu::target("avx512f,fma")]] std::uint64_t ConvertBlockAvx512(const TRGBPixel* source,
                                                                TLabPixel* target, int n) {
  const TFineTables& tables = FineTables();
  TRegisters r;
  r.exponent_root = _mm512_load_pd(tables.exponent_root);
  r.centre_root_lo = _mm512_load_pd(tables.centre_root);
  r.centre_root_hi = _mm512_load_pd(tables.centre_root + 8);
  r.inverse_lo = _mm512_load_pd(tables.inverse);
  r.inverse_hi = _mm512_load_pd(tables.inverse + 8);
  for (int k = 0; k < 9; ++k)
    r.binomial[k] = _mm512_set1_pd(tables.binomial[k]);
  // Channel c of pixel p is int 3 p + c of the run; the second register holds ints 16..31.
  const __m512i pick_r = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i pick_g = _mm512_add_epi32(pick_r, _mm512_set1_epi32(1));
  const __m512i pick_b = _mm512_add_epi32(pick_r, _mm512_set1_epi32(2));
  // Output float q of eight pixels: pixel q / 3, component q % 3, from (L | a) and b.
  const __m512i put_first =
      _mm512_setr_epi32(0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5);
  const __m512i put_second =
      _mm512_setr_epi32(13, 21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0);
  const double x_scale = static_cast<double>(cielab::kXScale);
  const double y_scale = static_cast<double>(cielab::kYScale);
  const double z_scale = static_cast<double>(cielab::kZScale);
  const __m512d threshold = _mm512_set1_pd(cielab::kThreshold);
  std::uint64_t undecided = 0;
  for (int i = 0; i < n; i += 8) {
    const int lanes = n - i < 8 ? n - i : 8;
    const int ints = 3 * lanes;
    const std::int32_t* in = &source[i].R;
    const __m512i first16 = _mm512_maskz_loadu_epi32(
        static_cast<__mmask16>(ints >= 16 ? 0xFFFF : (1u << ints) - 1), in);
    const __m512i next16 = _mm512_maskz_loadu_epi32(
        static_cast<__mmask16>(ints > 16 ? (1u << (ints - 16)) - 1 : 0), in + 16);
    const __m512i R16 = _mm512_permutex2var_epi32(first16, pick_r, next16);
    const __m512i G16 = _mm512_permutex2var_epi32(first16, pick_g, next16);
    const __m512i B16 = _mm512_permutex2var_epi32(first16, pick_b, next16);
    __mmask8 flag = static_cast<__mmask8>(
        _mm512_cmpgt_epu32_mask(_mm512_or_si512(_mm512_or_si512(R16, G16), B16),
                                _mm512_set1_epi32(255)) &
        0xFF);
    const __m512d R = _mm512_cvtepi32_pd(_mm512_castsi512_si256(R16));
    const __m512d G = _mm512_cvtepi32_pd(_mm512_castsi512_si256(G16));
    const __m512d B = _mm512_cvtepi32_pd(_mm512_castsi512_si256(B16));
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
    const __m256 L = _mm512_cvtpd_ps(lightness);
    const __m256 a = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(500.0), _mm512_sub_pd(fx, fy)));
    const __m256 b = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(200.0), _mm512_sub_pd(fy, fz)));
    const __m512 La = _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(L)), _mm256_castps_pd(a), 1));
    const __m512 bb = _mm512_castps256_ps512(b);
    float* out = &target[i].L;
    _mm512_mask_storeu_ps(out, static_cast<__mmask16>(ints >= 16 ? 0xFFFF : (1u << ints) - 1),
                          _mm512_permutex2var_ps(La, put_first, bb));
    _mm512_mask_storeu_ps(out + 16, static_cast<__mmask16>(ints > 16 ? (1u << (ints - 16)) - 1 : 0),
                          _mm512_permutex2var_ps(La, put_second, bb));
    undecided |= static_cast<std::uint64_t>(flag & ((1u << lanes) - 1)) << i;
  }
  return undecided;
}

}  // namespace lab_fast
