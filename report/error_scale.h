// The report's heat maps on a scale fitted to the run. The maps stream while the scale is known
// only at the end, so each map is written as indices (Delta E in steps of 0.1) into a palette
// filled in once the run has ended: the scale's top is the 99th percentile of the per-pixel
// Delta E over the run, rounded up to 1, 2 or 5 times a power of ten, the same for every
// picture. (The --error-map files keep their fixed scale, kErrorMapTop.)
#pragma once

#include <array>
#include <cstdint>

#include "metrics/numerics/region.h"
#include "platform/png/png_writer.h"

constexpr double kIndexStep = 0.1;
constexpr std::uint8_t kLargestIndex = 254;  // 25.4 and above
constexpr std::uint8_t kFrameIndex = 255;    // the frame no measure reads

// Delta E to the nearest step, capped at kLargestIndex (NaN, which no measure gives, too).
inline std::uint8_t DeltaEIndex(double delta_e) {
  if (!(delta_e < (kLargestIndex + 0.5) * kIndexStep)) return kLargestIndex;
  if (!(delta_e > 0)) return 0;
  return static_cast<std::uint8_t>(delta_e / kIndexStep + 0.5);
}

// Row `row` of a map `width` pixels wide: DeltaEIndex in the region, kFrameIndex elsewhere.
void IndexRow(const double* delta_e, std::int32_t row, const TMeasuredRegion& region,
              std::int32_t width, std::uint8_t* indices);

// How many measured pixels have each index.
struct TIndexCounts {
  std::array<std::uint64_t, kLargestIndex + 1> counts{};

  // The measured indices of a row made by IndexRow.
  void AddRow(const std::uint8_t* indices, std::int32_t width);
  void Merge(const TIndexCounts& other);
};

// The least of 1, 2, 5 times a power of ten at or above `value`; 1 for a value not above 0.
double RoundUpToNice(double value);

// The scale's top: RoundUpToNice of the 99th percentile, the least index with at least 99% of
// the pixels at it or below, in Delta E; 1 when no pixel was counted.
double FittedScale(const TIndexCounts& counts);

// The palette of the maps: index k the heat map's colour of k kIndexStep on a scale from 0 to
// `top`, kFrameIndex the frame's grey.
void ScalePalette(double top, TPngPaletteColour (&palette)[256]);
