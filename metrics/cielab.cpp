#include "metrics/cielab.h"

#include "metrics/reference.h"

void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width) {
  metrics_reference::RGBToLab(source, target, height, width);
}

long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width) {
  return metrics_reference::MeanDeltaE(first, second, height, width);
}
