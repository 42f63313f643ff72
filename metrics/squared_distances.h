// The non-zero squared RGB distances of a run of pixel pairs, for MeanSE's chain.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// The non-zero dR^2 + dG^2 + dB^2 of the run's pixel pairs, in order, into q, and their double
// square roots into roots; returns how many. q and roots have room for n + 8 values.
std::int32_t NonZeroSquaredDistances(const TRGBPixel* first, const TRGBPixel* second,
                                     std::int32_t n, std::int64_t* q, double* roots);

// The plain loop of the same (any channel values).
std::int32_t NonZeroSquaredDistancesPlain(const TRGBPixel* first, const TRGBPixel* second,
                                          std::int32_t n, std::int64_t* q, double* roots);
