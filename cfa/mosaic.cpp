#include "cfa/mosaic.h"

void SampleMosaicRow(const TRGBPixel* original, TCFASample* cfa, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    cfa[c].G = original[c].G;
    cfa[c].C = (c % 2 != 0) ? original[c].R : original[c].B;
  }
}

void SampleMosaic(TRGBPixel** original, TCFASample** cfa, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    SampleMosaicRow(original[r], cfa[r], width);
}
