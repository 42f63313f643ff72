// The Delta E heat map: where, and how badly, a reconstruction misses the loaded picture.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

class TBitmap;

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

// The Delta E of every pixel of a row as the heat map forms it: from the RGBToLab values of both
// pixels, dL, da, db in double, sqrt(dL^2 + da^2 + db^2) (the per-pixel value of the mean Delta E
// to within a unit of its last place). Only the columns 3 .. width - 4 are formed; the others
// are set to 0.
void DeltaEMapRow(const TRGBPixel* original, const TRGBPixel* recovered, std::int32_t width,
                  double* delta_e);

// Row `row` of a height x width heat map, 3 * width bytes of blue, green, red: each pixel of the
// measured region (rows 3 to height - 4, columns 3 to width - 4) ViridisColour(delta_e[c] /
// kErrorMapTop), every other pixel the frame grey.
void HeatMapRow(const double* delta_e, std::int32_t row, std::int32_t height, std::int32_t width,
                std::uint8_t* bgr);

// DeltaEMapRow, then HeatMapRow, with `delta_e` room for `width` values.
void PaintDeltaEMapRow(const TRGBPixel* original, const TRGBPixel* recovered, std::int32_t row,
                       std::int32_t height, std::int32_t width, double* delta_e, std::uint8_t* line);

// The whole map: `map` sized height x width here, 24-bit, every row by PaintDeltaEMapRow.
void PaintDeltaEMap(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                    std::int32_t width, TBitmap& map);
