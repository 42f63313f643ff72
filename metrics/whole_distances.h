// MeanSE's distances of a run of pixel pairs when each is a whole number: the usual case after
// Demosaic, where a pixel differs from the original in one channel at most (the one that was
// interpolated), so that dR^2 + dG^2 + dB^2 = d^2 and its square root is |d|.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

constexpr std::int32_t kMaxWholeDistancesRun = 1 << 20;

// When every channel of the run lies in 0..255 and every pixel pair differs in one channel
// at most, sets total to the sum of the distances, |dR| + |dG| + |dB| per pair, and returns
// true; otherwise returns false (total unspecified). n <= kMaxWholeDistancesRun. At the
// level of SimdLevel().
bool SumOfWholeDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                         std::int64_t& total);

// The plain loop of the same, for the tests.
bool SumOfWholeDistancesPlain(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              std::int64_t& total);
