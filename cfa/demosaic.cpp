#include "cfa/demosaic.h"

#include "cfa/demosaic_rows.h"
#include "platform/bitmap.h"

void ClampRecovered(TRGBPixel** image, std::int32_t height, std::int32_t width) {
  // Each value is clamped by itself, so the order G, B, R needs no enforcing: the row is one run
  // of 3 * width values.
  for (std::int32_t r = 0; r < height; ++r) {
    std::int32_t* values = &image[r][0].R;
    const std::int32_t count = 3 * width;
    for (std::int32_t k = 0; k < count; ++k) {
      std::int32_t v = values[k];
      v = v > 255 ? 255 : v;
      values[k] = v < 0 ? 0 : v;
    }
  }
}

void PaintRecovered(TBitmap& bitmap, TRGBPixel** image, std::int32_t height, std::int32_t width) {
  const TRowKernels& kernels = SelectRowKernels();
  for (std::int32_t r = 0; r < height; ++r)
    kernels.paint(image[r], bitmap.ScanLine(r), width);
}
