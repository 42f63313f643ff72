#include "metrics/psnr.h"

#include "metrics/reference.h"

long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width) {
  return metrics_reference::PlanePSNR(first, second, height, width);
}

long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width) {
  return metrics_reference::ColorPSNR(first, second, height, width);
}
