// The Delta E of the differing pairs of a run. Baseline: the differing pairs gathered, both
// pixels' Lab by the fast conversion (lab_kernel.h), their Delta E by the definition. AVX2: the
// differing pairs packed into six channel planes eight pairs a step (a permute from a table of
// masks), then three passes over the planes, four pairs a step, each step independent of the
// others so that many are under way at once: x, y, z of both pixels, their Lab (the two halves
// of lab_avx2.h), the Delta E, approximate as ApproximateDeltaEOfLanes forms it (the same
// operations, so its bound holds) or exact by the definition from the Lab; the next run of the
// rows is asked for from memory during the second pass. AVX-512: the differing pairs compressed
// into six channel planes that stay in the first-level cache, then eight pairs at a time in
// registers: both pixels' Lab (lab_avx512.h) and their Delta E (delta_e_avx512.h), exact or
// approximate. At every level the lanes left unsettled go by the definition.
#include "metrics/cielab/delta_e.h"

#include "metrics/cielab/delta_e_avx512.h"
#include "metrics/cielab/lab_avx2.h"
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

// The differing pairs into planes and their places into where, eight pairs a step, packed by
// a permute (PackLanes); the planes zero for eight lanes past the count. The count, or -1
// when a channel lies outside 0..255.
MOSAICLAB_AVX2 std::int32_t CompressAvx2(const TRGBPixel* first, const TRGBPixel* second,
                                         std::int32_t n, TPlanes& planes, std::int32_t* where) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  std::int32_t m = 0;
  __m256i all = _mm256_setzero_si256();
  for (std::int32_t k = 0; k < n; k += 8) {
    const int pixels = n - k < 8 ? n - k : 8;
    __m256i v[2][3];
    LoadPixels(first + k, pixels, v[0]);
    LoadPixels(second + k, pixels, v[1]);
    __m256i differ_anywhere = _mm256_setzero_si256();
    for (int part = 0; part < 3; ++part) {
      differ_anywhere = _mm256_or_si256(differ_anywhere, _mm256_xor_si256(v[0][part], v[1][part]));
      all = _mm256_or_si256(all, _mm256_or_si256(v[0][part], v[1][part]));
    }
    if (_mm256_testz_si256(differ_anywhere, differ_anywhere)) continue;  // eight equal pairs
    const __m256i channel[6] = {ChannelOfPixels<0>(v[0]), ChannelOfPixels<1>(v[0]),
                                ChannelOfPixels<2>(v[0]), ChannelOfPixels<0>(v[1]),
                                ChannelOfPixels<1>(v[1]), ChannelOfPixels<2>(v[1])};
    const __m256i equal = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi32(channel[0], channel[3]),
                         _mm256_cmpeq_epi32(channel[1], channel[4])),
        _mm256_cmpeq_epi32(channel[2], channel[5]));  // the lanes past n too: zero in both
    const unsigned differ =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(equal))) & 0xFF;
    const __m256i pack = PackLanes(differ);
    for (int c = 0; c < 6; ++c) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.rgb[c] + m),
                          _mm256_permutevar8x32_epi32(channel[c], pack));
    }
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(where + m),
        _mm256_permutevar8x32_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(k)), pack));
    m += __builtin_popcount(differ);
  }
  for (int c = 0; c < 6; ++c)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes.rgb[c] + m), _mm256_setzero_si256());
  return _mm256_testz_si256(all, _mm256_set1_epi32(~255)) ? m : -1;
}

// Four values of a plane as doubles.
MOSAICLAB_AVX2 inline __m256d Load4(const std::int32_t* p) {
  return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// What the passes of the AVX2 form hand on, by steps of four pairs.
struct alignas(32) TStages {
  double t[6][kPadded];   // x, y, z of the first pixels, then of the second, rounded to single
  float lab[6][kPadded];  // L, a, b likewise
  std::uint8_t undecided[kPadded / 4];  // the lanes with a value near a midpoint
};

// The Delta E of the m pairs of the planes into e, in three passes; the next_bytes from
// next_first and next_second asked for meanwhile.
template <TDeltaE kValues>
MOSAICLAB_AVX2 void LabAndDeltaEAvx2(const TPlanes& planes, std::int32_t m, double* e,
                                     const char* next_first, const char* next_second,
                                     std::int32_t next_bytes) {
  const lab_scheme::TTables& tables = lab_scheme::Tables();
  TStages stages;
  for (std::int32_t k = 0; k < m; k += 4) {
    unsigned undecided = 0;
    for (int image = 0; image < 2; ++image) {
      __m256d t[3];
      undecided |= lab_scheme::avx2::ScaledTristimulus(Load4(planes.rgb[3 * image] + k),
                                                       Load4(planes.rgb[3 * image + 1] + k),
                                                       Load4(planes.rgb[3 * image + 2] + k), t);
      for (int c = 0; c < 3; ++c)
        _mm256_store_pd(stages.t[3 * image + c] + k, t[c]);
    }
    stages.undecided[k / 4] = static_cast<std::uint8_t>(undecided);
  }
  std::int32_t asked = 0;
  for (std::int32_t k = 0; k < m; k += 4) {
    for (int line = 0; line < 2 && asked < next_bytes; ++line, asked += 64) {
      _mm_prefetch(next_first + asked, _MM_HINT_T0);
      _mm_prefetch(next_second + asked, _MM_HINT_T0);
    }
    unsigned undecided = stages.undecided[k / 4];
    for (int image = 0; image < 2; ++image) {
      lab_scheme::avx2::TLanes lab;
      undecided |= lab_scheme::avx2::LabOfScaled(
          {stages.t[3 * image] + k, stages.t[3 * image + 1] + k, stages.t[3 * image + 2] + k},
          tables, &lab);
      _mm_store_ps(stages.lab[3 * image] + k, lab.L);
      _mm_store_ps(stages.lab[3 * image + 1] + k, lab.a);
      _mm_store_ps(stages.lab[3 * image + 2] + k, lab.b);
    }
    stages.undecided[k / 4] = static_cast<std::uint8_t>(undecided);
  }
  for (; asked < next_bytes; asked += 64) {
    _mm_prefetch(next_first + asked, _MM_HINT_T0);
    _mm_prefetch(next_second + asked, _MM_HINT_T0);
  }
  for (std::int32_t k = 0; k < m; k += 4) {
    if constexpr (kValues == TDeltaE::kApproximate) {
      __m256d d[3];
      for (int c = 0; c < 3; ++c) {
        d[c] = _mm256_sub_pd(_mm256_cvtps_pd(_mm_load_ps(stages.lab[c] + k)),
                             _mm256_cvtps_pd(_mm_load_ps(stages.lab[3 + c] + k)));
      }
      _mm256_storeu_pd(e + k,
                       _mm256_sqrt_pd(_mm256_fmadd_pd(
                           d[0], d[0], _mm256_fmadd_pd(d[1], d[1], _mm256_mul_pd(d[2], d[2])))));
    }
    const unsigned valid = static_cast<unsigned>(FirstLanes(m - k, 4));
    const unsigned undecided = stages.undecided[k / 4];
    const unsigned open = kValues == TDeltaE::kExact ? valid : undecided & valid;
    if (open == 0) [[likely]]
      continue;
    float lab[2][3][8];
    for (int image = 0; image < 2; ++image) {
      for (int c = 0; c < 3; ++c) {
        for (int lane = 0; lane < 4; ++lane)
          lab[image][c][lane] = stages.lab[3 * image + c][k + lane];
      }
    }
    Settle(planes, k, open, undecided, lab, e);
  }
}

MOSAICLAB_AVX2 std::int32_t Avx2(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                                 TDeltaE values, double* e, std::int32_t* where) {
  TPlanes planes;
  const std::int32_t m = CompressAvx2(first, second, n, planes, where);
  if (m < 0) return Baseline(first, second, n, e, where, TSimdLevel::Avx2);
  // The next run of the rows, most often just after this one, is asked for while this one's
  // values are formed (prefetches never fault).
  const char* next_first = reinterpret_cast<const char*>(first + n);
  const char* next_second = reinterpret_cast<const char*>(second + n);
  const std::int32_t next_bytes = n * static_cast<std::int32_t>(sizeof(TRGBPixel));
  if (values == TDeltaE::kExact) {
    LabAndDeltaEAvx2<TDeltaE::kExact>(planes, m, e, next_first, next_second, next_bytes);
  } else {
    LabAndDeltaEAvx2<TDeltaE::kApproximate>(planes, m, e, next_first, next_second, next_bytes);
  }
  return m;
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
  if (level == TSimdLevel::Avx2) return Avx2(first, second, n, values, e, where);
  return Baseline(first, second, n, e, where, level);
}

std::int32_t DifferingDeltaE(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                             TDeltaE values, double* e, std::int32_t* where) {
  return DifferingDeltaE(first, second, n, values, e, where, SimdLevel());
}
