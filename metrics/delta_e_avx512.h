// The Delta E sum of a run of pixel pairs in one AVX-512 pass over planar buffers.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

constexpr std::int32_t kDeltaERun = 256;

// Adds the Delta E of each differing pixel pair of the run (n <= kDeltaERun) to sum, in order,
// exactly as MeanDeltaE's plain form does. Returns false, sum unchanged, when a channel lies
// outside 0..255 (the caller then takes the general way). Only at TSimdLevel::Avx512.
bool AddDeltaEOfRunAvx512(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                          float& sum);
