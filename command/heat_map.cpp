#include "command/heat_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "metrics/cielab/cielab.h"
#include "platform/bitmap.h"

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
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * f));
}

}  // namespace

TMapColour ViridisColour(double t) {
  if (!(t > 0)) return kViridis.front();  // NaN too
  if (t >= 1) return kViridis.back();
  const double position = t * (kViridis.size() - 1);
  const auto index = static_cast<std::size_t>(position);
  const double f = position - static_cast<double>(index);
  const TMapColour& a = kViridis[index];
  const TMapColour& b = kViridis[index + 1];
  return {Blend(a.r, b.r, f), Blend(a.g, b.g, f), Blend(a.b, b.b, f)};
}

void DeltaEMapRow(const TRGBPixel* original, const TRGBPixel* recovered, std::int32_t width,
                  double* delta_e) {
  std::fill(delta_e, delta_e + std::max(width, 0), 0.0);
  constexpr std::int32_t kRun = 256;
  TLabPixel first[kRun], second[kRun];
  for (std::int32_t start = 3; start < width - 3; start += kRun) {
    const std::int32_t n = std::min(kRun, width - 3 - start);
    TRGBPixel* from[1] = {const_cast<TRGBPixel*>(original + start)};
    TRGBPixel* to[1] = {const_cast<TRGBPixel*>(recovered + start)};
    TLabPixel* first_rows[1] = {first};
    TLabPixel* second_rows[1] = {second};
    RGBToLab(from, first_rows, 1, n);
    RGBToLab(to, second_rows, 1, n);
    for (std::int32_t k = 0; k < n; ++k) {
      const double dL = static_cast<double>(first[k].L) - second[k].L;
      const double da = static_cast<double>(first[k].a) - second[k].a;
      const double db = static_cast<double>(first[k].b) - second[k].b;
      delta_e[start + k] = std::sqrt(dL * dL + da * da + db * db);
    }
  }
}

void HeatMapRow(const double* delta_e, std::int32_t row, std::int32_t height, std::int32_t width,
                std::uint8_t* bgr) {
  const bool region_row = row >= 3 && row <= height - 4;
  for (std::int32_t c = 0; c < width; ++c) {
    TMapColour colour = {kErrorMapFrameGrey, kErrorMapFrameGrey, kErrorMapFrameGrey};
    if (region_row && c >= 3 && c <= width - 4) colour = ViridisColour(delta_e[c] / kErrorMapTop);
    bgr[3 * c] = colour.b;
    bgr[3 * c + 1] = colour.g;
    bgr[3 * c + 2] = colour.r;
  }
}

void PaintDeltaEMapRow(const TRGBPixel* original, const TRGBPixel* recovered, std::int32_t row,
                       std::int32_t height, std::int32_t width, double* delta_e,
                       std::uint8_t* line) {
  DeltaEMapRow(original, recovered, width, delta_e);
  HeatMapRow(delta_e, row, height, width, line);
}

void PaintDeltaEMap(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                    std::int32_t width, TBitmap& map) {
  map.SetPixelFormat(TPixelFormat::pf24bit);
  map.SetSize(width, height);
  std::vector<double> delta_e(static_cast<std::size_t>(std::max(width, 0)));
  for (std::int32_t r = 0; r < height; ++r)
    PaintDeltaEMapRow(original[r], recovered[r], r, height, width, delta_e.data(), map.ScanLine(r));
}
