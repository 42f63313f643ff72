/*
 * Copies one channel of each pixel of a height by width RGB image into an integer plane of the
 * same shape, row by row; the channel is chosen once per row, outside the inner loop.
 */
#include "metrics/psnr.h"

void ExtractChannel(TRGBPixel** image, std::int32_t** plane, std::int32_t height,
                    std::int32_t width, TChannel channel) {
  for (std::int32_t i = 0; i < height; ++i) {
    const TRGBPixel* source = image[i];
    std::int32_t* target = plane[i];
    switch (channel) {
      case TChannel::R:
        for (std::int32_t j = 0; j < width; ++j)
          target[j] = source[j].R;
        break;
      case TChannel::G:
        for (std::int32_t j = 0; j < width; ++j)
          target[j] = source[j].G;
        break;
      case TChannel::B:
        for (std::int32_t j = 0; j < width; ++j)
          target[j] = source[j].B;
        break;
    }
  }
}
