// The plain bilinear reconstruction, position by position as its definition reads.
#include <stdexcept>

#include "cfa/bilinear.h"
#include "cfa/neighbourhood.h"

namespace {

// The smallest r >= 1 whose window around (y, x), positions mapped into the picture, holds a
// sample of `colour`; 0 when none up to kMaxTile does.
std::int32_t Radius(const TCfaPattern& pattern, TCfaColor colour, std::int32_t y, std::int32_t x,
                    std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 1; r <= TCfaPattern::kMaxTile; ++r) {
    for (std::int32_t dy = -r; dy <= r; ++dy)
      for (std::int32_t dx = -r; dx <= r; ++dx)
        if (pattern.At(MirrorIndex(y + dy, height), MirrorIndex(x + dx, width)) == colour) return r;
  }
  return 0;
}

std::int32_t& Channel(TRGBPixel& pixel, TCfaColor colour) {
  return colour == TCfaColor::R ? pixel.R : colour == TCfaColor::G ? pixel.G : pixel.B;
}

}  // namespace

void BilinearReference(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                       std::int32_t height, std::int32_t width, double* exact) {
  // A window that holds no sample of a channel would divide by no weight.
  const std::string small = BilinearTooSmall(pattern, height, width);
  if (!small.empty()) throw std::invalid_argument(small);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      TRGBPixel& pixel = out[y][x];
      for (TCfaColor colour : {TCfaColor::R, TCfaColor::G, TCfaColor::B}) {
        std::int64_t sum = 0, weights = 0;
        if (pattern.At(y, x) == colour) {
          sum = mosaic.samples[y][x];
          weights = 1;
        } else {
          const std::int32_t r = Radius(pattern, colour, y, x, height, width);
          for (std::int32_t dy = -r; dy <= r; ++dy) {
            const std::int32_t my = MirrorIndex(y + dy, height);
            for (std::int32_t dx = -r; dx <= r; ++dx) {
              const std::int32_t mx = MirrorIndex(x + dx, width);
              if (pattern.At(my, mx) != colour) continue;
              const std::int64_t w = (r + 1 - (dy < 0 ? -dy : dy)) * (r + 1 - (dx < 0 ? -dx : dx));
              sum += w * mosaic.samples[my][mx];
              weights += w;
            }
          }
        }
        // Half up: floor(sum / weights + 1/2).
        Channel(pixel, colour) = static_cast<std::int32_t>((2 * sum + weights) / (2 * weights));
        if (exact != nullptr) {
          exact[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                    3 +
                static_cast<std::size_t>(colour)] =
              static_cast<double>(sum) / static_cast<double>(weights);
        }
      }
    }
  }
}
