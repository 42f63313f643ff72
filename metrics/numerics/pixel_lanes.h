// Sixteen pixels of a run in AVX-512 vectors: their 48 integers in memory order in three vectors
// of sixteen lanes, and one channel of the sixteen gathered into one vector (channel c of pixel i
// is integer 3 i + c).
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/numerics/lane_mask.h"
#include "simd/targets.h"

static_assert(sizeof(TRGBPixel) == 3 * sizeof(std::int32_t));

// The integers of pixels p[0] .. p[pixels - 1] (pixels at most 16), zero past them; a short
// block is read with masked loads, which touch no memory past the run.
MOSAICLAB_AVX512 inline void LoadPixels(const TRGBPixel* p, int pixels, __m512i (&v)[3]) {
  const std::int32_t* in = &p->R;
  for (int part = 0; part < 3; ++part) {
    v[part] = pixels == 16
                  ? _mm512_loadu_si512(in + 16 * part)
                  : _mm512_maskz_loadu_epi32(
                        static_cast<__mmask16>(FirstLanes(3 * pixels - 16 * part)), in + 16 * part);
  }
}

// Channel c of pixel i in lane i, from the three vectors of LoadPixels (or of values computed
// lane by lane from them): two permutes.
MOSAICLAB_AVX512 inline __m512i ChannelOfPixels(const __m512i (&v)[3], int c) {
  const __m512i index = _mm512_add_epi32(
      _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45),
      _mm512_set1_epi32(c));
  const __mmask16 in_third = _mm512_cmpge_epi32_mask(index, _mm512_set1_epi32(32));
  return _mm512_mask_permutexvar_epi32(_mm512_permutex2var_epi32(v[0], index, v[1]), in_third,
                                       index, v[2]);
}
