// RGBToLab of a run of pixels by the fast scheme (lab_scheme.h), bit for bit the definition
// (lab_pixel.h) of each pixel: pixels with a value near a midpoint, or with a channel outside
// 0..255, are converted by the definition.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "simd/simd_level.h"

// At the level of SimdLevel(), or at the given supported one: eight pixels at a time with AVX2
// or AVX-512, the scalar form of the scheme at the baseline.
void ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count);
void ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count,
                   TSimdLevel level);
