#include "cfa/mosaic.h"

#include "platform/bitmap.h"

void SampleMosaic(TRGBPixel** original, TCFASample** cfa, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r) {
    const TRGBPixel* from = original[r];
    TCFASample* to = cfa[r];
    for (std::int32_t c = 0; c < width; ++c) {
      to[c].G = from[c].G;
      to[c].C = (c % 2 != 0) ? from[c].R : from[c].B;
    }
  }
}

void PaintMosaic(TBitmap& bitmap, TCFASample** cfa, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r) {
    const TCFASample* from = cfa[r];
    std::uint8_t* line = bitmap.ScanLine(r);
    for (std::int32_t c = 0; c < width; ++c) {
      const std::uint8_t g = static_cast<std::uint8_t>(from[c].G);
      const std::uint8_t s = static_cast<std::uint8_t>(from[c].C);
      const bool odd = c % 2 != 0;
      line[3 * c] = odd ? 0 : s;      // blue
      line[3 * c + 1] = g;            // green
      line[3 * c + 2] = odd ? s : 0;  // red
    }
  }
}
