// MeanDeltaE's work on a run of pixel pairs with AVX-512, every stage over planar buffers that
// stay in the first-level cache: the differing pairs compressed into six channel planes (equal
// pairs have Delta E 0 and leave the sum as it is), both pixels' Lab by the conversion core
// (lab_avx512_core.h), their Delta E by the double-double core (delta_e_avx512_core.h), and the
// running sum (single_sum.cpp). Whatever a core leaves unsettled is done the plain way.
#include "metrics/delta_e_avx512.h"

#include <immintrin.h>

#include <cmath>

// GCC 12's intrinsic headers leave the "undefined" source of an extract uninitialised on
// purpose, and note the ABI of 512-bit values in functions of another target.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "metrics/delta_e_avx512_core.h"
#include "metrics/delta_e_plain.h"
#include "metrics/lab_avx512_core.h"
#include "metrics/reference.h"
#include "metrics/single_sum.h"

namespace {

constexpr int kPadded = kDeltaERun + 16;

struct alignas(64) TPlanes {
  std::int32_t rgb[6][kPadded];  // R, G, B of the first pixels, then of the second
  float lab[6][kPadded];         // L, a, b of the first pixels, then of the second
  double e[kPadded];
};

// Compresses the differing pairs into planes.rgb; the count, or -1 when a channel lies outside
// 0..255.
[[gnu::target("avx512f,fma")]] std::int32_t Compress(const TRGBPixel* first,
                                                     const TRGBPixel* second, std::int32_t n,
                                                     TPlanes& planes) {
  const __m512i pick_r = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i pick[3] = {pick_r, _mm512_add_epi32(pick_r, _mm512_set1_epi32(1)),
                           _mm512_add_epi32(pick_r, _mm512_set1_epi32(2))};
  std::int32_t m = 0;
  __mmask16 outside = 0;
  for (std::int32_t k = 0; k < n; k += 8) {
    const int lanes = n - k < 8 ? n - k : 8;
    const int ints = 3 * lanes;
    const __mmask16 low = static_cast<__mmask16>(ints >= 16 ? 0xFFFF : (1u << ints) - 1);
    const __mmask16 high = static_cast<__mmask16>(ints > 16 ? (1u << (ints - 16)) - 1 : 0);
    const __mmask16 valid = static_cast<__mmask16>((1u << lanes) - 1);
    __m512i channel[6];
    for (int image = 0; image < 2; ++image) {
      const std::int32_t* in = &(image == 0 ? first : second)[k].R;
      const __m512i a = _mm512_maskz_loadu_epi32(low, in);
      const __m512i b = _mm512_maskz_loadu_epi32(high, in + 16);
      for (int c = 0; c < 3; ++c)
        channel[3 * image + c] = _mm512_permutex2var_epi32(a, pick[c], b);
    }
    const __mmask16 differ =
        static_cast<__mmask16>((_mm512_cmpneq_epi32_mask(channel[0], channel[3]) |
                                _mm512_cmpneq_epi32_mask(channel[1], channel[4]) |
                                _mm512_cmpneq_epi32_mask(channel[2], channel[5])) &
                               valid);
    const __m512i all = _mm512_or_si512(_mm512_or_si512(_mm512_or_si512(channel[0], channel[1]),
                                                        _mm512_or_si512(channel[2], channel[3])),
                                        _mm512_or_si512(channel[4], channel[5]));
    outside |= _mm512_cmpgt_epu32_mask(all, _mm512_set1_epi32(255)) & valid;
    for (int c = 0; c < 6; ++c) {
      _mm512_storeu_si512(planes.rgb[c] + m, _mm512_maskz_compress_epi32(differ, channel[c]));
    }
    m += __builtin_popcount(differ);
  }
  return outside != 0 ? -1 : m;
}

// The valid ones of eight values as doubles, 0 in the other lanes.
[[gnu::target("avx512f,fma")]] inline __m512d Load(const std::int32_t* p, __mmask8 valid) {
  return _mm512_cvtepi32_pd(_mm512_castsi512_si256(_mm512_maskz_loadu_epi32(valid, p)));
}
[[gnu::target("avx512f,fma")]] inline __m512d Load(const float* p, __mmask8 valid) {
  return _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(valid, p)));
}

// Lab of the m pixels of image (0 or 1) in the planes.
[[gnu::target("avx512f,fma")]] void Convert(TPlanes& planes, int image, std::int32_t m) {
  const lab_fast::TRegisters r = lab_fast::LoadRegisters();
  const std::int32_t* R = planes.rgb[3 * image];
  const std::int32_t* G = planes.rgb[3 * image + 1];
  const std::int32_t* B = planes.rgb[3 * image + 2];
  float* L = planes.lab[3 * image];
  float* a = planes.lab[3 * image + 1];
  float* b = planes.lab[3 * image + 2];
  for (std::int32_t k = 0; k < m; k += 8) {
    const __mmask8 valid = static_cast<__mmask8>(m - k < 8 ? (1u << (m - k)) - 1 : 0xFF);
    lab_fast::TLanes lab;
    const __mmask8 open =
        lab_fast::LabOfLanes(Load(R + k, valid), Load(G + k, valid), Load(B + k, valid), r, &lab) &
        valid;
    _mm256_storeu_ps(L + k, lab.L);
    _mm256_storeu_ps(a + k, lab.a);
    _mm256_storeu_ps(b + k, lab.b);
    for (unsigned rest = open; rest != 0; rest &= rest - 1) {
      const int i = k + __builtin_ctz(rest);
      const TLabPixel plain = metrics_reference::PixelToLab(R[i], G[i], B[i]);
      L[i] = plain.L;
      a[i] = plain.a;
      b[i] = plain.b;
    }
  }
}

// Delta E of the m pairs of Lab values in the planes.
[[gnu::target("avx512f,fma")]] void DeltaE(TPlanes& planes, std::int32_t m) {
  for (std::int32_t k = 0; k < m; k += 8) {
    const __mmask8 valid = static_cast<__mmask8>(m - k < 8 ? (1u << (m - k)) - 1 : 0xFF);
    __m512d d[3];
    for (int c = 0; c < 3; ++c) {
      d[c] = _mm512_sub_pd(Load(planes.lab[c] + k, valid), Load(planes.lab[3 + c] + k, valid));
    }
    __m512d root;
    const __mmask8 open = static_cast<__mmask8>(~delta_e_fast::DeltaEOfLanes(d, &root) & valid);
    _mm512_storeu_pd(planes.e + k, root);
    for (unsigned rest = open; rest != 0; rest &= rest - 1) {
      const int i = k + __builtin_ctz(rest);
      const TLabPixel p{planes.lab[0][i], planes.lab[1][i], planes.lab[2][i]};
      const TLabPixel q{planes.lab[3][i], planes.lab[4][i], planes.lab[5][i]};
      DeltaERunPlain(&p, &q, 1, planes.e + i);
    }
  }
}

}  // namespace

bool AddDeltaEOfRunAvx512(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                          float& sum) {
  TPlanes planes;
  const std::int32_t m = Compress(first, second, n, planes);
  if (m < 0) return false;
  Convert(planes, 0, m);
  Convert(planes, 1, m);
  DeltaE(planes, m);
  sum = AddRoundedToSingle(sum, planes.e, m);
  return true;
}
