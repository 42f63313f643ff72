/*
 * Turns two same-sized RGB images into a 24-bit picture of their per-pixel colour difference. Both
 * images are converted once into whole CIELab planes. Each scan line is then filled pixel by
 * pixel: inside the measured region the difference, divided by kErrorMapTop, is looked up on a
 * nine-point viridis table with linear interpolation, and outside it the pixel stays frame grey.
 */
#include "cli/error_map.h"

#include <array>
#include <cmath>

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
  // The difference is signed because the uint8_t operands promote to int; lround rounds halves
  // away from zero, and with f in [0, 1) the result stays between the two ends.
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * f));
}

}  // namespace

TMapColour ViridisColour(double t) {
  if (!(t > 0)) return kViridis.front();  // NaN too
  if (t >= 1) return kViridis.back();
  // Example: t = 0.3 gives position 2.4, so index 2 and f = 0.4, which blends (62, 73, 137) toward
  // (49, 104, 142) into (57, 85, 139); since t is below 1, index is at most 7, so index + 1 stays
  // in the table.
  const double position = t * (kViridis.size() - 1);
  const auto index = static_cast<std::size_t>(position);
  const double f = position - static_cast<double>(index);
  const TMapColour& a = kViridis[index];
  const TMapColour& b = kViridis[index + 1];
  return {Blend(a.r, b.r, f), Blend(a.g, b.g, f), Blend(a.b, b.b, f)};
}

void PaintDeltaEMap(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                    std::int32_t width, TBitmap& map) {
  map.SetPixelFormat(TPixelFormat::pf24bit);
  map.SetSize(width, height);
  TRowTable<TLabPixel> first(height, width);
  TRowTable<TLabPixel> second(height, width);
  RGBToLab(original, first.Rows(), height, width);
  RGBToLab(recovered, second.Rows(), height, width);
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* line = map.ScanLine(r);
    // With height 10 the region rows are 3 to 6, four rows, that is height - 6.
    const bool region_row = r >= 3 && r <= height - 4;
    for (std::int32_t c = 0; c < width; ++c) {
      TMapColour colour = {kErrorMapFrameGrey, kErrorMapFrameGrey, kErrorMapFrameGrey};
      if (region_row && c >= 3 && c <= width - 4) {
        const double dL = static_cast<double>(first[r][c].L) - second[r][c].L;
        const double da = static_cast<double>(first[r][c].a) - second[r][c].a;
        const double db = static_cast<double>(first[r][c].b) - second[r][c].b;
        colour = ViridisColour(std::sqrt(dL * dL + da * da + db * db) / kErrorMapTop);
      }
      // Bytes are written blue, green, red, the order of a 24-bit scan line.
      line[3 * c] = colour.b;
      line[3 * c + 1] = colour.g;
      line[3 * c + 2] = colour.r;
    }
  }
}
