// The Delta E heat map: where, and how badly, a reconstruction misses the loaded picture.
#pragma once

#include <cmath>
#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "metrics/numerics/region.h"

// Delta E at which the scale reaches its top colour; larger differences share that colour.
constexpr double kErrorMapTop = 10.0;

// Colour of the frame of three pixels that no measure reads.
constexpr std::uint8_t kErrorMapFrameGrey = 128;

struct TMapColour {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};

// The viridis scale (perceptually ordered, lightness rising from dark purple through blue and
// green to yellow), linear between nine control points; t below 0 counts as 0, above 1 as 1.
TMapColour ViridisColour(double t);

// The Delta E the heat map shows for a pixel, from the RGBToLab values of the picture's pixel and
// the reconstruction's: dL, da, db in double, sqrt(dL^2 + da^2 + db^2) (the mean Delta E's own
// per-pixel value adds in extended; the two agree to within a unit of the last place).
inline double HeatMapDeltaE(const TLabPixel& original, const TLabPixel& recovered) {
  const double dL = static_cast<double>(original.L) - recovered.L;
  const double da = static_cast<double>(original.a) - recovered.a;
  const double db = static_cast<double>(original.b) - recovered.b;
  return std::sqrt(dL * dL + da * da + db * db);
}

// The Lab values the heat map compares, of the measured columns of a row of pixels (the columns
// of `region`; the others are not written): of the picture's row once, for every reconstruction
// of it.
void HeatMapLabRow(const TRGBPixel* pixels, const TMeasuredRegion& region, TLabPixel* lab);

// The Delta E of every pixel of a row as the heat map forms it: HeatMapDeltaE in the measured
// columns, from the picture's Lab (HeatMapLabRow) and the reconstruction's pixels; 0 in the
// others. `delta_e` has room for `width` values.
void DeltaEMapRow(const TLabPixel* original_lab, const TRGBPixel* recovered,
                  const TMeasuredRegion& region, std::int32_t width, double* delta_e);

// Row `row` of a heat map `width` pixels wide, 3 * width bytes of blue, green, red: each pixel of
// the measured region ViridisColour(delta_e[c] / kErrorMapTop), every other pixel the frame grey.
void HeatMapRow(const double* delta_e, std::int32_t row, const TMeasuredRegion& region,
                std::int32_t width, std::uint8_t* bgr);
