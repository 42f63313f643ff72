// The Delta E of the differing pairs of a run. Below AVX-512: the differing pairs gathered,
// both pixels' Lab by the fast conversion (lab_kernel.h), their Delta E by the definition.
// AVX-512: the differing pairs compressed into six channel planes that stay in the first-level
// cache, then eight pairs at a time in registers: both pixels' Lab (lab_avx512.h) and their
// Delta E (delta_e_avx512.h), exact or approximate; the lanes left unsettled go by the
// definition.
#include "metrics/cielab/delta_e.h"

#include "metrics/cielab/delta_e_avx512.h"
#include "metrics/cielab/lab_avx512.h"
#include "metrics/cielab/lab_kernel.h"
#include "metrics/cielab/lab_pixel.h"
#include "metrics/numerics/lane_mask.h"
#include "metrics/numerics/pixel_lanes.h"
#include "simd/targets.h"

namespace {

constexpr std::int32_t kPadded = kDeltaERun + 16;

// Exact values, whichever are asked for.
std::int32_t Baseline(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n, double* e,
                      std::int32_t* where, TSimdLevel level) {
  TRGBPixel a[kDeltaERun], b[kDeltaERun];
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const TRGBPixel p = first[k], q = second[k];
    a[m] = p;
    b[m] = q;
    where[m] = k;
    m += (p.R != q.R) | (p.G != q.G) | (p.B != q.B);
  }
  TLabPixel lab_a[kDeltaERun], lab_b[kDeltaERun];
  ConvertLabRun(a, lab_a, m, level);
  ConvertLabRun(b, lab_b, m, level);
  for (std::int32_t k = 0; k < m; ++k)
    e[k] = DeltaEOfPair(lab_a[k], lab_b[k]);
  return m;
}

struct alignas(64) TPlanes {
  std::int32_t rgb[6][kPadded];  // R, G, B of the first pixels, then of the second
};

// The differing pairs into planes and their places into where, sixteen pairs a step. The count,
// or -1 when a channel lies outside 0..255.
MOSAICLAB_AVX512 std::int32_t Compress(const TRGBPixel* first, const TRGBPixel* second,
                                       std::int32_t n, TPlanes& planes, std::int32_t* where) {
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  std::int32_t m = 0;
  __m512i all = _mm512_setzero_si512();
  for (std::int32_t k = 0; k < n; k += 16) {
    const int pixels = n - k < 16 ? n - k : 16;
    __m512i v[2][3];
    LoadPixels(first + k, pixels, v[0]);
    LoadPixels(second + k, pixels, v[1]);
    __mmask16 differ_anywhere = 0;
    for (int part = 0; part < 3; ++part) {
      differ_anywhere |= _mm512_cmpneq_epi32_mask(v[0][part], v[1][part]);
      all = _mm512_ternarylogic_epi32(all, v[0][part], v[1][part], 0xFE);  // or of the three
    }
    if (differ_anywhere == 0) continue;  // sixteen equal pairs
    __m512i channel[6];
    for (int image = 0; image < 2; ++image) {
      for (int c = 0; c < 3; ++c)
        channel[3 * image + c] = ChannelOfPixels(v[image], c);
    }
    const __mmask16 differ =
        static_cast<__mmask16>((_mm512_cmpneq_epi32_mask(channel[0], channel[3]) |
                                _mm512_cmpneq_epi32_mask(channel[1], channel[4]) |
                                _mm512_cmpneq_epi32_mask(channel[2], channel[5])) &
                               FirstLanes(pixels));
    for (int c = 0; c < 6; ++c) {
      _mm512_storeu_si512(planes.rgb[c] + m, _mm512_maskz_compress_epi32(differ, channel[c]));
    }
    _mm512_storeu_si512(where + m, _mm512_maskz_compress_epi32(
                                       differ, _mm512_add_epi32(lanes, _mm512_set1_epi32(k))));
    m += __builtin_popcount(differ);
  }
  return _mm512_cmpgt_epu32_mask(all, _mm512_set1_epi32(255)) != 0 ? -1 : m;
}

// Eight values of a plane as doubles (0 past the valid lanes).
MOSAICLAB_AVX512 inline __m512d Load(const std::int32_t* p, __mmask8 valid) {
  return _mm512_cvtepi32_pd(_mm256_maskz_loadu_epi32(valid, p));
}

// The lanes of the eight pairs from k that the vector cores left open, by the definition.
[[gnu::noinline, gnu::cold]] void Settle(const TPlanes& planes, std::int32_t k, unsigned open,
                                         unsigned undecided, const float (&lab)[2][3][8],
                                         double* e) {
  for (unsigned rest = open; rest != 0; rest &= rest - 1) {
    const int lane = __builtin_ctz(rest);
    TLabPixel pixel[2];
    for (int image = 0; image < 2; ++image) {
      if (undecided & (1u << lane)) {
        pixel[image] =
            LabOfPixel(planes.rgb[3 * image][k + lane], planes.rgb[3 * image + 1][k + lane],
                       planes.rgb[3 * image + 2][k + lane]);
      } else {
        pixel[image] = {lab[image][0][lane], lab[image][1][lane], lab[image][2][lane]};
      }
    }
    e[k + lane] = DeltaEOfPair(pixel[0], pixel[1]);
  }
}

// The Delta E of the m pairs of the planes into e.
template <TDeltaE kValues>
MOSAICLAB_AVX512 void LabAndDeltaE(const TPlanes& planes, std::int32_t m, double* e) {
  const lab_scheme::TRegisters r = lab_scheme::LoadRegisters();
  for (std::int32_t k = 0; k < m; k += 8) {
    const __mmask8 valid = static_cast<__mmask8>(FirstLanes(m - k, 8));
    lab_scheme::TLanes first, second;
    const __mmask8 undecided = static_cast<__mmask8>(
        lab_scheme::LabOfLanes(Load(planes.rgb[0] + k, valid), Load(planes.rgb[1] + k, valid),
                               Load(planes.rgb[2] + k, valid), r, &first) |
        lab_scheme::LabOfLanes(Load(planes.rgb[3] + k, valid), Load(planes.rgb[4] + k, valid),
                               Load(planes.rgb[5] + k, valid), r, &second));
    const __m512d d[3] = {_mm512_sub_pd(_mm512_cvtps_pd(first.L), _mm512_cvtps_pd(second.L)),
                          _mm512_sub_pd(_mm512_cvtps_pd(first.a), _mm512_cvtps_pd(second.a)),
                          _mm512_sub_pd(_mm512_cvtps_pd(first.b), _mm512_cvtps_pd(second.b))};
    __m512d root;
    const __mmask8 settled = kValues == TDeltaE::kExact
                                 ? delta_e_avx512::DeltaEOfLanes(d, &root)
                                 : delta_e_avx512::ApproximateDeltaEOfLanes(d, &root);
    _mm512_storeu_pd(e + k, root);
    const unsigned open = static_cast<unsigned>((undecided | ~settled) & valid);
    if (open == 0) [[likely]]
      continue;
    alignas(32) float lab[2][3][8];
    _mm256_store_ps(lab[0][0], first.L);
    _mm256_store_ps(lab[0][1], first.a);
    _mm256_store_ps(lab[0][2], first.b);
    _mm256_store_ps(lab[1][0], second.L);
    _mm256_store_ps(lab[1][1], second.a);
    _mm256_store_ps(lab[1][2], second.b);
    Settle(planes, k, open, undecided, lab, e);
  }
}

MOSAICLAB_AVX512 std::int32_t Avx512(const TRGBPixel* first, const TRGBPixel* second,
                                     std::int32_t n, TDeltaE values, double* e,
                                     std::int32_t* where) {
  TPlanes planes;
  const std::int32_t m = Compress(first, second, n, planes, where);
  if (m < 0) return Baseline(first, second, n, e, where, TSimdLevel::Avx512);
  if (values == TDeltaE::kExact) {
    LabAndDeltaE<TDeltaE::kExact>(planes, m, e);
  } else {
    LabAndDeltaE<TDeltaE::kApproximate>(planes, m, e);
  }
  return m;
}

}  // namespace

std::int32_t DifferingDeltaE(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                             TDeltaE values, double* e, std::int32_t* where, TSimdLevel level) {
  if (level == TSimdLevel::Avx512) return Avx512(first, second, n, values, e, where);
  return Baseline(first, second, n, e, where, level);
}

std::int32_t DifferingDeltaE(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                             TDeltaE values, double* e, std::int32_t* where) {
  return DifferingDeltaE(first, second, n, values, e, where, SimdLevel());
}
