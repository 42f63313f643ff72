// The plain per-pixel form of every measure: the definition of the values, kept beside the fast
// kernels that the commands call, which must return the same bits.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab.h"

namespace metrics_reference {

long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width);
long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width);
float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width);
void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width);
long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width);

// Lab of one pixel, every rounding point as RGBToLab has it.
TLabPixel PixelToLab(std::int32_t R, std::int32_t G, std::int32_t B);

}  // namespace metrics_reference
