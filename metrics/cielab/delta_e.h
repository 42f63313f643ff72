// The Delta E of MeanDeltaE for a run of pixel pairs, as the mean adds it.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "simd/simd_level.h"

constexpr std::int32_t kDeltaERun = 256;

// What DifferingDeltaE gives.
enum class TDeltaE {
  kExact,        // the definition's values (lab_pixel.h)
  kApproximate,  // within 2^-50 (relative) of them, for a sum that settles its rounding
};

// The Delta E of each pair of the run that differs (an equal pair has Delta E 0), in order, into
// e, and the pair's place in the run into where; returns how many. n <= kDeltaERun; e and where
// have room for kDeltaERun + 16 values. At the level of SimdLevel(), or at the given supported
// one.
std::int32_t DifferingDeltaE(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                             TDeltaE values, double* e, std::int32_t* where);
std::int32_t DifferingDeltaE(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                             TDeltaE values, double* e, std::int32_t* where, TSimdLevel level);
