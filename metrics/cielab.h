// CIE 1976 L*a*b* of 8-bit values taken as linear light (sRGB primaries, D65 white), and the
// mean Delta E*ab over the measured region.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

struct TLabPixel {
  float L;
  float a;
  float b;
};

// Converts every pixel, border included.
void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width);

// Mean Delta E over the measured region, not rounded to single. EInvalidOp when it is empty.
long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width);
