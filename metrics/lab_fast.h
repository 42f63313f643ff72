// RGBToLab for a run of pixels, bit for bit the plain conversion, several times faster.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab.h"
#include "simd/simd_level.h"

// Converts count pixels of source into target, with the kernel of SimdLevel().
// Returns whether any pixel was handed to the plain conversion (one whose rounding the kernel
// could not settle, or with a channel outside 0..255); when none was, every pixel came from
// values in 0..255.
bool ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count);

// The same with the kernel of the given (supported) level; each gives the same bits.
bool ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count,
                   TSimdLevel level);
