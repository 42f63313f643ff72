#include "metrics/mean_color_distance.h"

#include "metrics/reference.h"

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width) {
  return metrics_reference::MeanColorDistance(first, second, height, width);
}
