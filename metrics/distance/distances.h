// The distances of MeanSE: sqrt(dR^2 + dG^2 + dB^2) of the pixel pairs of a run, as doubles.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "simd/simd_level.h"

// q = dR^2 + dG^2 + dB^2 of a pair, exact: the integer whose extended square root the
// definition adds.
inline std::int64_t SquaredDistance(const TRGBPixel& p, const TRGBPixel& q) {
  const std::int64_t dR = static_cast<std::int64_t>(p.R) - q.R;
  const std::int64_t dG = static_cast<std::int64_t>(p.G) - q.G;
  const std::int64_t dB = static_cast<std::int64_t>(p.B) - q.B;
  return dR * dR + dG * dG + dB * dB;
}

// When every pair of the run differs in one channel at most and every channel lies in 0..255,
// the sum of their distances, |dR| + |dG| + |dB| a pair (whole numbers, exact in any order);
// otherwise -1. At the level of SimdLevel(), or at the given supported one.
std::int64_t WholeDistanceTotal(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n);
std::int64_t WholeDistanceTotal(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                                TSimdLevel level);

// The distances of the pairs of the run that differ (an equal pair's is 0, which adds nothing to
// the sum), in order: roots[k] = sqrt((double)q) of the k-th of them, the IEEE double square
// root (within half a unit of its last place of sqrtl(q), and exactly it when whole), and
// where[k] its place in the run. Returns how many, or -1 when a channel of the run lies outside
// 0..255. roots and where have room for n + 16 values. At the level of SimdLevel(), or at the
// given supported one.
std::int32_t NonZeroDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              double* roots, std::int32_t* where);
std::int32_t NonZeroDistances(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                              double* roots, std::int32_t* where, TSimdLevel level);
