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

// Paints `map` (sized height x width here, 24-bit) with the per-pixel CIELab Delta E of the two
// images: each pixel of the measured region (rows 3 to height - 4, columns 3 to width - 4) gets
// ViridisColour(DeltaE / kErrorMapTop), every other pixel the frame grey. Delta E is formed as
// the mean Delta E forms it: from the two RGBToLab planes, dL, da, db in double,
// sqrt(dL^2 + da^2 + db^2).
void PaintDeltaEMap(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                    std::int32_t width, TBitmap& map);
