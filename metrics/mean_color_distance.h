// Mean Euclidean RGB distance over the measured region, summed in single precision.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// EInvalidOp when the region is empty.
float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width);
