// The exact sums of squared differences of the PSNRs: of two runs of 32-bit integers, and of one
// channel of two runs of pixels. Integer sums are exact in any order, so every kernel gives the
// definition's sum.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/psnr/psnr.h"
#include "simd/simd_level.h"

// Sum of (a[k] - b[k])^2 for k < count, each difference taken in 32 bits (it must fit: pixel
// values do) and squared exactly in 64 bits. Baseline (SSE4.1) or AVX2 (at the AVX2 level and
// above), as SimdLevel() says, or at the given supported level.
std::int64_t SumSquaredDifferences(const std::int32_t* a, const std::int32_t* b,
                                   std::int64_t count);
std::int64_t SumSquaredDifferences(const std::int32_t* a, const std::int32_t* b, std::int64_t count,
                                   TSimdLevel level);

// The same over one channel of count pixels, read in place; plain code.
std::int64_t SumSquaredChannelDifferences(const TRGBPixel* a, const TRGBPixel* b,
                                          std::int64_t count, TChannel channel);
