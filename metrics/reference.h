// The plain definition of every measure, for the tests and the --verify checks: each written as
// the measure is defined, pixel by pixel in region order, against which the fast forms the
// commands call must give the same bits.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "metrics/psnr/psnr.h"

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

// The measures with a chosen border.
long double ChannelPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width, TChannel channel, std::int32_t border);
long double CPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height, std::int32_t width,
                  std::int32_t border);
long double SSIM(TRGBPixel** first, TRGBPixel** second, std::int32_t height, std::int32_t width,
                 std::int32_t border);

}  // namespace metrics_reference
