// The conversion of runs of pixels with AVX-512 (lab_avx512_core.h does the arithmetic).
#include <immintrin.h>

#include <cmath>

// GCC 12's intrinsic headers leave the "undefined" source of a gather or an extract
// uninitialised on purpose, and note the ABI of 512-bit values in functions of another target.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "metrics/lab_avx512_core.h"
#include "metrics/lab_fast_avx512.h"

namespace lab_fast {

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

[[gnu::target("avx512f,fma")]] std::uint64_t ConvertBlockAvx512(const TRGBPixel* source,
                                                                TLabPixel* target, int n) {
  const TRegisters r = LoadRegisters();
  // Channel c of pixel p is int 3 p + c of the run; the second register holds ints 16..31.
  const __m512i pick_r = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i pick_g = _mm512_add_epi32(pick_r, _mm512_set1_epi32(1));
  const __m512i pick_b = _mm512_add_epi32(pick_r, _mm512_set1_epi32(2));
  // Output float q of eight pixels: pixel q / 3, component q % 3, from (L | a) and b.
  const __m512i put_first =
      _mm512_setr_epi32(0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5);
  const __m512i put_second =
      _mm512_setr_epi32(13, 21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0);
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
    TLanes lab;
    flag |= LabOfLanes(R, G, B, r, &lab);
    const __m256 L = lab.L, a = lab.a, b = lab.b;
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
