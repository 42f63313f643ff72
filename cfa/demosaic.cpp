#include "cfa/demosaic.h"

void ClampRecoveredRow(TRGBPixel* row, std::int32_t width) {
  // Each value is clamped by itself, so the order G, B, R needs no enforcing: the row is one run
  // of 3 * width values.
  auto* values = reinterpret_cast<std::int32_t*>(row);
  const std::int32_t count = 3 * width;
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t v = values[k];
    v = v > 255 ? 255 : v;
    values[k] = v < 0 ? 0 : v;
  }
}

void ClampRecovered(TRGBPixel** image, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    ClampRecoveredRow(image[r], width);
}
