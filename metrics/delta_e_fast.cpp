// Delta E of a run of Lab pairs.
//
// The plain form rounds four times in extended (dL^2, da^2, their sum, db^2 and the last sum:
// within 2^-62 of the exact sum S of squares, every term non-negative), then to double, and
// takes the square root in double. The fast form (AVX-512) computes S in double-double and
// keeps the result when S lies more than 2^-60 S from every midpoint between doubles: then
// both roundings to double give the same double, and the square root is the same IEEE one.
// Otherwise (about one pixel in a hundred) the plain arithmetic decides.
//
// The double-double S is exact up to 2^-100 S: for Lab values from channels in 0..255 the
// differences are exact in double (L is 0 or at least 903.3 y_min > 0.25 and below 128, so a
// multiple of 2^-25; a and b are 0 or at least 500 2^-26 in magnitude and below 512, so
// multiples of 2^-41; a difference is then a multiple of the same power below 2^10: at most 51
// bits), their squares are exact as a product and its fused-multiply-add error, and the six
// parts are summed with error-free additions but for the small parts.
#include "metrics/delta_e_fast.h"

#include <immintrin.h>

#include <cmath>

#include "metrics/delta_e_avx512_core.h"

// GCC 12's intrinsic headers leave the "undefined" source of a conversion uninitialised on
// purpose, and note the ABI of 512-bit values in functions of another target.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"

void DeltaERunPlain(const TLabPixel* first, const TLabPixel* second, std::int32_t n, double* e) {
  for (std::int32_t k = 0; k < n; ++k) {
    const long double dL = static_cast<long double>(first[k].L) - second[k].L;
    const long double da = static_cast<long double>(first[k].a) - second[k].a;
    const long double db = static_cast<long double>(first[k].b) - second[k].b;
    e[k] = std::sqrt(static_cast<double>(dL * dL + da * da + db * db));
  }
}

namespace {

// Channel c (0 L, 1 a, 2 b) of eight TLabPixel as doubles.
[[gnu::target("avx512f,fma")]] inline __m512d Channel(const TLabPixel* p, int lanes, int c) {
  const int floats = 3 * lanes;
  const float* in = &p->L;
  const __m512 low =
      _mm512_maskz_loadu_ps(static_cast<__mmask16>(floats >= 16 ? 0xFFFF : (1u << floats) - 1), in);
  const __m512 high = _mm512_maskz_loadu_ps(
      static_cast<__mmask16>(floats > 16 ? (1u << (floats - 16)) - 1 : 0), in + 16);
  const __m512i pick = _mm512_add_epi32(
      _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0), _mm512_set1_epi32(c));
  return _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutex2var_ps(low, pick, high)));
}

[[gnu::target("avx512f,fma")]] void DeltaERunAvx512(const TLabPixel* first, const TLabPixel* second,
                                                    std::int32_t n, double* e) {
  for (std::int32_t k = 0; k < n; k += 8) {
    const int lanes = n - k < 8 ? n - k : 8;
    const __mmask8 valid = static_cast<__mmask8>((1u << lanes) - 1);
    __m512d d[3];
    for (int c = 0; c < 3; ++c) {
      d[c] = _mm512_sub_pd(Channel(first + k, lanes, c), Channel(second + k, lanes, c));  // exact
    }
    __m512d root;
    const __mmask8 settled = delta_e_fast::DeltaEOfLanes(d, &root);
    _mm512_mask_storeu_pd(e + k, valid, root);
    for (unsigned open = valid & ~settled; open != 0; open &= open - 1) {
      const int i = __builtin_ctz(open);
      DeltaERunPlain(first + k + i, second + k + i, 1, e + k + i);
    }
  }
}

using TKernel = void (*)(const TLabPixel*, const TLabPixel*, std::int32_t, double*);

TKernel Choose() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma") ? DeltaERunAvx512
                                                                            : DeltaERunPlain;
}

}  // namespace

void DeltaERun(const TLabPixel* first, const TLabPixel* second, std::int32_t n, double* e) {
  static const TKernel kernel = Choose();
  kernel(first, second, n, e);
}
