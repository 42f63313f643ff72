// The fast CIELab conversion of runs: the tables of the scheme (lab_scheme.h), its scalar form
// (the baseline level), eight pixels a step for AVX2 (two groups of four, lab_avx2.h) and eight
// at a time for AVX-512 (lab_avx512.h).
#include "metrics/cielab/lab_kernel.h"

#include <cmath>

#include "metrics/cielab/lab_avx2.h"
#include "metrics/cielab/lab_avx512.h"
#include "metrics/cielab/lab_pixel.h"
#include "metrics/cielab/lab_scheme.h"
#include "metrics/numerics/lane_mask.h"
#include "metrics/numerics/pixel_lanes.h"
#include "simd/targets.h"

namespace lab_scheme {

// Built once, by a static local's initializer on the first call; every entry is computed in long
// double with cbrtl and rounded to double.
const TTables& Tables() {
  static const TTables tables = [] {
    TTables t;
    // exponent_root[e + 7] = 2^(e/3), indexed as the low exponent bits of t give it.
    for (int e = -7; e <= 0; ++e)
      t.exponent_root[e + 7] = static_cast<double>(cbrtl(std::ldexp(1.0L, e)));
    for (int k = 0; k < kIntervals; ++k) {
      // With 16 intervals, k = 3 gives m0 = 1 + 3.5 / 16 = 1.21875.
      const long double m0 = 1.0L + (k + 0.5L) / kIntervals;  // exact
      t.centre_root[k] = static_cast<double>(cbrtl(m0));
      t.inverse[k] = static_cast<double>(1.0L / m0);
    }
    for (int e = -7; e <= 0; ++e) {
      for (int k = 0; k < kFineIntervals; ++k) {
        const long double m0 = 1.0L + (k + 0.5L) / kFineIntervals;  // exact
        // A fine entry pairs the whole root (2^e m0)^(1/3) with 1 / m0 at (e + 7) kFineIntervals +
        // k, the index FineEntry takes from bits 46..54 of t.
        t.fine[(e + 7) * kFineIntervals + k][0] = static_cast<double>(cbrtl(std::ldexp(m0, e)));
        t.fine[(e + 7) * kFineIntervals + k][1] = static_cast<double>(1.0L / m0);
      }
    }
    return t;
  }();
  return tables;
}

}  // namespace lab_scheme

namespace {

// Negative channels set high bits, so one unsigned comparison checks all three against 0..255.
bool Inside(const TRGBPixel& p) {
  return static_cast<std::uint32_t>(p.R | p.G | p.B) <= 255;
}

void Baseline(const TRGBPixel* source, TLabPixel* target, std::int32_t count) {
  const lab_scheme::TTables& tables = lab_scheme::Tables();
  for (std::int32_t k = 0; k < count; ++k) {
    const TRGBPixel& p = source[k];
    if (!Inside(p) || !lab_scheme::FastLab(p.R, p.G, p.B, tables, target[k])) {
      target[k] = LabOfPixel(p.R, p.G, p.B);
    }
  }
}

MOSAICLAB_AVX2 void Avx2(const TRGBPixel* source, TLabPixel* target, std::int32_t count) {
  const lab_scheme::TTables& tables = lab_scheme::Tables();
  // Eight pixels a step; the last step has count - i of them.
  for (std::int32_t i = 0; i < count; i += 8) {
    const int lanes = count - i < 8 ? count - i : 8;
    __m256i v[3];
    LoadPixels(source + i, lanes, v);
    const __m256i R = ChannelOfPixels<0>(v), G = ChannelOfPixels<1>(v), B = ChannelOfPixels<2>(v);
    // Inside only when R | G | B has no bit above the low eight, so negative channels are outside.
    const __m256i inside = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(R, G), B), _mm256_set1_epi32(~255)),
        _mm256_setzero_si256());
    lab_scheme::avx2::TLanes low, high;
    // Low four pixels from the lower 128 bits, high four from the upper; the conversions to double
    // are exact.
    const unsigned near_low =
        lab_scheme::avx2::LabOfLanes(_mm256_cvtepi32_pd(_mm256_castsi256_si128(R)),
                                     _mm256_cvtepi32_pd(_mm256_castsi256_si128(G)),
                                     _mm256_cvtepi32_pd(_mm256_castsi256_si128(B)), tables, &low);
    const unsigned near_high = lab_scheme::avx2::LabOfLanes(
        _mm256_cvtepi32_pd(_mm256_extracti128_si256(R, 1)),
        _mm256_cvtepi32_pd(_mm256_extracti128_si256(G, 1)),
        _mm256_cvtepi32_pd(_mm256_extracti128_si256(B, 1)), tables, &high);
    // Lanes outside 0..255, or near a midpoint in either half (the high half shifted to bits
    // 4..7), limited to the pixels present.
    const unsigned undecided =
        (~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(inside))) | near_low |
         near_high << 4) &
        static_cast<unsigned>(FirstLanes(lanes, 8));
    // set_m128 puts the low group in the lower half, so lane k of each register is pixel i + k.
    const __m256i channels[3] = {_mm256_castps_si256(_mm256_set_m128(high.L, low.L)),
                                 _mm256_castps_si256(_mm256_set_m128(high.a, low.a)),
                                 _mm256_castps_si256(_mm256_set_m128(high.b, low.b))};
    __m256i out[3];
    PixelsOfChannels(channels, out);
    float* to = &target[i].L;
    for (int part = 0; part < 3; ++part) {
      // A partial step stores 3 lanes floats: with lanes = 5, part 0 keeps all eight, part 1 the
      // first seven and part 2 none.
      if (lanes == 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8 * part), out[part]);
      } else {
        _mm256_maskstore_ps(to + 8 * part,
                            _mm256_cmpgt_epi32(_mm256_set1_epi32(3 * lanes - 8 * part),
                                               _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                            _mm256_castsi256_ps(out[part]));
      }
    }
    // Runs after the vector stores, which also wrote these pixels, and overwrites them.
    for (unsigned rest = undecided; rest != 0; rest &= rest - 1) {
      const TRGBPixel& p = source[i + __builtin_ctz(rest)];
      target[i + __builtin_ctz(rest)] = LabOfPixel(p.R, p.G, p.B);
    }
  }
}

MOSAICLAB_AVX512 void Avx512(const TRGBPixel* source, TLabPixel* target, std::int32_t count) {
  const lab_scheme::TRegisters r = lab_scheme::LoadRegisters();
  // Channel c of pixel p is integer 3 p + c of the run; the second register holds 16..23.
  const __m512i pick_r = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i pick_g = _mm512_add_epi32(pick_r, _mm512_set1_epi32(1));
  const __m512i pick_b = _mm512_add_epi32(pick_r, _mm512_set1_epi32(2));
  // Output float q of eight pixels: pixel q / 3, component q % 3, from (L | a) and b.
  const __m512i put_first =
      _mm512_setr_epi32(0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5);
  // Float 16 is pixel 5's a, index 13, since a of pixel k sits at 8 + k of (L | a).
  const __m512i put_second =
      _mm512_setr_epi32(13, 21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0);
  for (std::int32_t i = 0; i < count; i += 8) {
    const int lanes = count - i < 8 ? count - i : 8;
    // Select the step's ints 0..15 and 16..23 among its 3 lanes; the stores below use the same
    // masks.
    const __mmask16 low = static_cast<__mmask16>(FirstLanes(3 * lanes));
    const __mmask16 high = static_cast<__mmask16>(FirstLanes(3 * lanes - 16));
    const std::int32_t* in = &source[i].R;
    // Masked-off ints load as zero, a valid channel whose lanes are neither stored nor given to
    // the definition.
    const __m512i first16 = _mm512_maskz_loadu_epi32(low, in);
    const __m512i next16 = _mm512_maskz_loadu_epi32(high, in + 16);
    const __m512i R16 = _mm512_permutex2var_epi32(first16, pick_r, next16);
    const __m512i G16 = _mm512_permutex2var_epi32(first16, pick_g, next16);
    const __m512i B16 = _mm512_permutex2var_epi32(first16, pick_b, next16);
    // Unsigned, so negative channels count as above 255; only the low eight lanes are pixels.
    const __mmask8 outside = static_cast<__mmask8>(_mm512_cmpgt_epu32_mask(
        _mm512_or_si512(_mm512_or_si512(R16, G16), B16), _mm512_set1_epi32(255)));
    lab_scheme::TLanes lab;
    const __mmask8 undecided = static_cast<__mmask8>(
        (outside | lab_scheme::LabOfLanes(_mm512_cvtepi32_pd(_mm512_castsi512_si256(R16)),
                                          _mm512_cvtepi32_pd(_mm512_castsi512_si256(G16)),
                                          _mm512_cvtepi32_pd(_mm512_castsi512_si256(B16)), r,
                                          &lab)) &
        FirstLanes(lanes, 8));
    // L in the low eight floats and a in the high eight, indices 0..15 of put_first.
    const __m512 La = _mm512_castpd_ps(_mm512_insertf64x4(
        _mm512_castps_pd(_mm512_castps256_ps512(lab.L)), _mm256_castps_pd(lab.a), 1));
    const __m512 bb = _mm512_castps256_ps512(lab.b);
    float* out = &target[i].L;
    _mm512_mask_storeu_ps(out, low, _mm512_permutex2var_ps(La, put_first, bb));
    _mm512_mask_storeu_ps(out + 16, high, _mm512_permutex2var_ps(La, put_second, bb));
    for (unsigned rest = undecided; rest != 0; rest &= rest - 1) {
      const TRGBPixel& p = source[i + __builtin_ctz(rest)];
      target[i + __builtin_ctz(rest)] = LabOfPixel(p.R, p.G, p.B);
    }
  }
}

}  // namespace

void ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count,
                   TSimdLevel level) {
  // Any level other than AVX-512 or AVX2 takes the scalar form.
  if (level == TSimdLevel::Avx512) return Avx512(source, target, count);
  if (level == TSimdLevel::Avx2) return Avx2(source, target, count);
  Baseline(source, target, count);
}

void ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count) {
  ConvertLabRun(source, target, count, SimdLevel());
}
