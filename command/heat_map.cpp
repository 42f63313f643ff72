/*
 * Builds the Delta E heat map one row at a time. HeatMapLabRow converts the picture's measured
 * columns to Lab. DeltaEMapRow reads that Lab, converts a reconstruction's row in runs and writes
 * each measured pixel's Delta E. HeatMapRow turns those values into blue, green, red bytes on the
 * viridis scale, with frame grey outside the measured region.
 */
#include "command/heat_map.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// matplotlib's viridis sampled at t = 0, 1/8, ..., 1.
constexpr std::array<TMapColour, 9> kViridis = {{{68, 1, 84},
                                                 {72, 40, 120},
                                                 {62, 73, 137},
                                                 {49, 104, 142},
                                                 {38, 130, 142},
                                                 {31, 158, 137},
                                                 {53, 183, 121},
                                                 {110, 206, 88},
                                                 {253, 231, 37}}};

std::uint8_t Blend(std::uint8_t from, std::uint8_t to, double f) {
  // Both bytes promote to int, so to - from can be negative without wrapping; with f in [0, 1) the
  // rounded result stays between from and to.
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * f));
}

// RGBToLab of pixels[0 .. n - 1] into lab.
void LabRun(const TRGBPixel* pixels, std::int32_t n, TLabPixel* lab) {
  TRGBPixel* from[1] = {const_cast<TRGBPixel*>(pixels)};
  TLabPixel* to[1] = {lab};
  RGBToLab(from, to, 1, n);
}

}  // namespace

TMapColour ViridisColour(double t) {
  // Written as !(t > 0) so that NaN, which fails every comparison, also gets the first colour.
  if (!(t > 0)) return kViridis.front();  // NaN too
  // Returning here for t of 1 keeps index + 1 within the nine control points.
  if (t >= 1) return kViridis.back();
  // Example: t = 0.3 gives position 2.4, index 2 and f 0.4, 40% of the way from the third control
  // point to the fourth.
  const double position = t * (kViridis.size() - 1);
  const auto index = static_cast<std::size_t>(position);
  const double f = position - static_cast<double>(index);
  const TMapColour& a = kViridis[index];
  const TMapColour& b = kViridis[index + 1];
  return {Blend(a.r, b.r, f), Blend(a.g, b.g, f), Blend(a.b, b.b, f)};
}

void HeatMapLabRow(const TRGBPixel* pixels, const TMeasuredRegion& region, TLabPixel* lab) {
  if (region.end_column > region.first_column)
    LabRun(pixels + region.first_column, region.end_column - region.first_column,
           lab + region.first_column);
}

void DeltaEMapRow(const TLabPixel* original_lab, const TRGBPixel* recovered,
                  const TMeasuredRegion& region, std::int32_t width, double* delta_e) {
  // The whole row is zeroed first, so columns outside the region read as 0.
  std::fill(delta_e, delta_e + std::max(width, 0), 0.0);
  // Converting in runs of 256 bounds the stack buffer, whatever the width.
  constexpr std::int32_t kRun = 256;
  TLabPixel lab[kRun];
  for (std::int32_t start = region.first_column; start < region.end_column; start += kRun) {
    const std::int32_t n = std::min(kRun, region.end_column - start);
    LabRun(recovered + start, n, lab);
    for (std::int32_t k = 0; k < n; ++k)
      delta_e[start + k] = HeatMapDeltaE(original_lab[start + k], lab[k]);
  }
}

void HeatMapRow(const double* delta_e, std::int32_t row, const TMeasuredRegion& region,
                std::int32_t width, std::uint8_t* bgr) {
  // A row outside the region is frame grey in every column.
  const bool region_row = row >= region.first_row && row < region.end_row;
  for (std::int32_t c = 0; c < width; ++c) {
    TMapColour colour = {kErrorMapFrameGrey, kErrorMapFrameGrey, kErrorMapFrameGrey};
    if (region_row && c >= region.first_column && c < region.end_column)
      colour = ViridisColour(delta_e[c] / kErrorMapTop);
    bgr[3 * c] = colour.b;
    bgr[3 * c + 1] = colour.g;
    bgr[3 * c + 2] = colour.r;
  }
}
