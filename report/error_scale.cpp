/*
 * Lets heat maps stream before their scale is known. Each row becomes palette indices, and the
 * same indices are counted. Counts from several rows or workers are merged, and only after the run
 * does FittedScale choose the top and ScalePalette fill the palette. The calls must run in that
 * order, since the palette depends on every count.
 */
#include "report/error_scale.h"

#include <cmath>

#include "command/heat_map.h"

void IndexRow(const double* delta_e, std::int32_t row, const TMeasuredRegion& region,
              std::int32_t width, std::uint8_t* indices) {
  // The region applies only to rows within it, and an empty region measures nothing.
  const bool measured = row >= region.first_row && row < region.end_row && !region.Empty();
  for (std::int32_t c = 0; c < width; ++c) {
    indices[c] = measured && c >= region.first_column && c < region.end_column
                     ? DeltaEIndex(delta_e[c])
                     : kFrameIndex;
  }
}

void TIndexCounts::AddRow(const std::uint8_t* indices, std::int32_t width) {
  // Frame pixels are skipped so they do not weigh on the percentile.
  for (std::int32_t c = 0; c < width; ++c)
    if (indices[c] != kFrameIndex) ++counts[indices[c]];
}

void TIndexCounts::Merge(const TIndexCounts& other) {
  for (std::size_t i = 0; i < counts.size(); ++i)
    counts[i] += other.counts[i];
}

double RoundUpToNice(double value) {
  // NaN, 0, negative and infinite values fall back to 1.
  if (!(value > 0) || !std::isfinite(value)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    // A little room for the rounding of power * step: 0.3 is 3 tenths, not above them.
    if (value <= step * power * (1 + 1e-12)) return step * power;
  }
  return 10 * power;
}

double FittedScale(const TIndexCounts& counts) {
  std::uint64_t total = 0;
  for (std::uint64_t n : counts.counts)
    total += n;
  // Nothing counted gives a scale of 1, avoiding a percentile of nothing.
  if (total == 0) return 1;
  // The least index k with at least 99% of the pixels at k or below.
  const long double wanted = 0.99L * static_cast<long double>(total);
  std::uint64_t below = 0;
  std::size_t k = 0;
  for (; k < counts.counts.size(); ++k) {
    below += counts.counts[k];
    if (static_cast<long double>(below) >= wanted) break;
  }
  // Example: with 1000 pixels, where the 990th falls at index 37, 3.7 rounds up to 5.
  return RoundUpToNice(static_cast<double>(k) * kIndexStep);
}

void ScalePalette(double top, TPngPaletteColour (&palette)[256]) {
  for (int k = 0; k <= kLargestIndex; ++k) {
    // Indices above `top` pass t above 1, which ViridisColour treats as 1, the top colour. With
    // top 5, index 37 gives t 0.74.
    const TMapColour c = ViridisColour(k * kIndexStep / top);
    palette[k] = {c.r, c.g, c.b};
  }
  // The loop covers indices 0 to 254, so index 255 is set here to the grey.
  palette[kFrameIndex] = {kErrorMapFrameGrey, kErrorMapFrameGrey, kErrorMapFrameGrey};
}
