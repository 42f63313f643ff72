// Small pictures for the measure tests: a pair of equal images that a case then perturbs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/working_images.h"

namespace metrics_test {

using TImage = TRowTable<TRGBPixel>;

// height x width pixels, all (R, G, B).
inline std::unique_ptr<TImage> FilledImage(std::int32_t height, std::int32_t width,
                                           TRGBPixel value = {100, 150, 200}) {
  auto image = std::make_unique<TImage>(height, width);
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j)
      (*image)[i][j] = value;
  }
  return image;
}

// Applies `change` to every pixel (i, j) of the measured region.
inline void ForEachRegionPixel(TImage& image, const std::function<void(TRGBPixel&)>& change) {
  for (std::int32_t i = 3; i < image.Height() - 3; ++i) {
    for (std::int32_t j = 3; j < image.Width() - 3; ++j)
      change(image[i][j]);
  }
}

// Applies `change` to every pixel of the three-pixel border.
inline void ForEachBorderPixel(TImage& image, const std::function<void(TRGBPixel&)>& change) {
  for (std::int32_t i = 0; i < image.Height(); ++i) {
    for (std::int32_t j = 0; j < image.Width(); ++j) {
      const bool inside = i >= 3 && i < image.Height() - 3 && j >= 3 && j < image.Width() - 3;
      if (!inside) change(image[i][j]);
    }
  }
}

// One channel of an image as a plane.
inline std::unique_ptr<TRowTable<std::int32_t>> Plane(const TImage& image,
                                                      std::int32_t TRGBPixel::*channel) {
  auto plane = std::make_unique<TRowTable<std::int32_t>>(image.Height(), image.Width());
  for (std::int32_t i = 0; i < image.Height(); ++i) {
    for (std::int32_t j = 0; j < image.Width(); ++j)
      (*plane)[i][j] = image[i][j].*channel;
  }
  return plane;
}

}  // namespace metrics_test
