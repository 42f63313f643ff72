// The fast CIELab conversion with AVX2: four pixels at a time in double, the same arithmetic as
// CompandAndCombine (lab_fast_kernel.h) lane by lane, so the same proof of rounding applies.
#include <immintrin.h>

// GCC 12's intrinsic headers leave the "undefined" source of a gather or an extract
// uninitialised on purpose, and note the ABI of 512-bit values in functions of another target.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "metrics/lab_fast_avx2.h"
#include "metrics/lab_fast_kernel.h"

namespace lab_fast {

namespace {

// All ones in the lanes of v within about 2^-43 of a float midpoint (NearFloatMidpoint).
[[gnu::target("avx2")]] inline __m256i NearMidpoints(__m256d v) {
  const __m256i low =
      _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x((std::int64_t{1} << 29) - 1));
  const __m256i shifted =
      _mm256_sub_epi64(low, _mm256_set1_epi64x((std::int64_t{1} << 28) - (std::int64_t{1} << 10)));
  return _mm256_and_si256(_mm256_cmpgt_epi64(shifted, _mm256_set1_epi64x(-1)),
                          _mm256_cmpgt_epi64(_mm256_set1_epi64x(std::int64_t{1} << 11), shifted));
}

// f(t) of four values; marks the undecided lanes in *flags.
[[gnu::target("avx2")]] inline __m256d Compand(__m256d v, const TCubeRootTable& table,
                                               __m256i* flags) {
  const __m256d threshold = _mm256_set1_pd(cielab::kThreshold);
  const __m256d above = _mm256_cmp_pd(v, threshold, _CMP_GT_OQ);
  const __m256d top = _mm256_set1_pd(1.9999);
  const __m256d clamped = _mm256_blendv_pd(_mm256_set1_pd(0.01), _mm256_min_pd(v, top), above);
  const __m128i bits = _mm_castps_si128(_mm256_cvtpd_ps(clamped));  // exact: v holds floats
  const __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127 - 7));
  const __m128i interval =
      _mm_and_si128(_mm_srli_epi32(bits, 23 - kMantissaBits), _mm_set1_epi32(kIntervals - 1));
  const __m256d m = _mm256_cvtps_pd(_mm_castsi128_ps(
      _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000))));
  const __m256d centre =
      _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(interval), _mm256_set1_pd(1.0 / kIntervals)),
                    _mm256_set1_pd(1.0 + 0.5 / kIntervals));
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d inverse =
      _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table.inverse, interval, all, 8);
  const __m128i index = _mm_add_epi32(_mm_slli_epi32(exponent, kMantissaBits), interval);
  const __m256d root0 = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table.root, index, all, 8);
  const __m256d h = _mm256_mul_pd(_mm256_sub_pd(m, centre), inverse);
  __m256d series =
      _mm256_add_pd(_mm256_set1_pd(5.0 / 81), _mm256_mul_pd(h, _mm256_set1_pd(-10.0 / 243)));
  series = _mm256_add_pd(_mm256_set1_pd(-1.0 / 9), _mm256_mul_pd(h, series));
  series = _mm256_add_pd(_mm256_set1_pd(1.0 / 3), _mm256_mul_pd(h, series));
  series = _mm256_add_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(h, series));
  const __m256d root = _mm256_mul_pd(root0, series);
  const __m256d line = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(cielab::kSlope), v),
                                     _mm256_set1_pd(cielab::kOffset));
  const __m256d value = _mm256_blendv_pd(line, root, above);
  const __m256i too_big = _mm256_castpd_si256(_mm256_cmp_pd(v, top, _CMP_GE_OQ));
  *flags = _mm256_or_si256(*flags, _mm256_or_si256(NearMidpoints(value), too_big));
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(value));
}

}  // namespace

[[gnu::target("avx2")]] void CompandAndCombineAvx2(const double (*t)[kBlock], int n,
                                                   TLabPixel* target, std::uint64_t* flags) {
  const TCubeRootTable& table = CubeRootTable();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256i flag = _mm256_setzero_si256();
    const __m256d fx = Compand(_mm256_loadu_pd(t[0] + i), table, &flag);
    const __m256d y = _mm256_loadu_pd(t[1] + i);
    const __m256d fy = Compand(y, table, &flag);
    const __m256d fz = Compand(_mm256_loadu_pd(t[2] + i), table, &flag);
    const __m256d above = _mm256_cmp_pd(y, _mm256_set1_pd(cielab::kThreshold), _CMP_GT_OQ);
    const __m256d dark = _mm256_mul_pd(_mm256_set1_pd(cielab::kDarkLightness), y);
    const __m256d light =
        _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(116.0), fy), _mm256_set1_pd(16.0));
    flag =
        _mm256_or_si256(flag, _mm256_andnot_si256(_mm256_castpd_si256(above), NearMidpoints(dark)));
    alignas(16) float L[4], a[4], b[4];
    _mm_store_ps(L, _mm256_cvtpd_ps(_mm256_blendv_pd(dark, light, above)));
    _mm_store_ps(a, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(500.0), _mm256_sub_pd(fx, fy))));
    _mm_store_ps(b, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(200.0), _mm256_sub_pd(fy, fz))));
    alignas(32) std::uint64_t lane_flags[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_flags), flag);
    for (int k = 0; k < 4; ++k) {
      target[i + k] = {L[k], a[k], b[k]};
      flags[i + k] |= lane_flags[k];
    }
  }
  if (i < n) {
    // The last one to three pixels one at a time.
    double rest[3][kBlock];
    for (int c = 0; c < 3; ++c) {
      for (int k = i; k < n; ++k)
        rest[c][k - i] = t[c][k];
    }
    CompandAndCombine(rest, n - i, target + i, flags + i);
  }
}

}  // namespace lab_fast
