#include "cfa/demosaic.h"

#include "platform/bitmap.h"

namespace {

std::int32_t Clamp(std::int32_t v) {
  if (v > 255) v = 255;
  if (v < 0) v = 0;
  return v;
}

}  // namespace

void ClampRecovered(TRGBPixel** image, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r) {
    TRGBPixel* row = image[r];
    for (std::int32_t c = 0; c < width; ++c) {
      row[c].G = Clamp(row[c].G);
      row[c].B = Clamp(row[c].B);
      row[c].R = Clamp(row[c].R);
    }
  }
}

void PaintRecovered(TBitmap& bitmap, TRGBPixel** image, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r) {
    const TRGBPixel* row = image[r];
    std::uint8_t* line = bitmap.ScanLine(r);
    for (std::int32_t c = 0; c < width; ++c) {
      line[3 * c] = static_cast<std::uint8_t>(row[c].B);
      line[3 * c + 1] = static_cast<std::uint8_t>(row[c].G);
      line[3 * c + 2] = static_cast<std::uint8_t>(row[c].R);
    }
  }
}
