#include "cfa/mosaic.h"

#include <smmintrin.h>

void SampleMosaicRow(const TRGBPixel* original, TCFASample* cfa, std::int32_t width) {
  std::int32_t c = 0;
  // Four pixels (an even column first) a step: R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3 become
  // G0 B0 G1 R1 | G2 B2 G3 R3 by moves of whole 32-bit lanes.
  for (; c + 4 <= width; c += 4) {
    const float* in = reinterpret_cast<const float*>(original + c);
    const __m128 v0 = _mm_loadu_ps(in), v1 = _mm_loadu_ps(in + 4), v2 = _mm_loadu_ps(in + 8);
    const __m128 even = _mm_blend_ps(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 2, 1)), v0, 0b1000);
    const __m128 twos = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(0, 0, 3, 3));  // G2 G2 B2 B2
    const __m128 odd = _mm_shuffle_ps(twos, v2, _MM_SHUFFLE(1, 2, 2, 0));
    float* out = reinterpret_cast<float*>(cfa + c);
    _mm_storeu_ps(out, even);
    _mm_storeu_ps(out + 4, odd);
  }
  for (; c < width; ++c) {
    cfa[c].G = original[c].G;
    cfa[c].C = (c % 2 != 0) ? original[c].R : original[c].B;
  }
}

void SampleMosaic(TRGBPixel** original, TCFASample** cfa, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    SampleMosaicRow(original[r], cfa[r], width);
}
