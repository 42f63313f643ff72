// The colours of the Delta E heat map (the scale of --error-map) for the report: where, and how
// badly, a reconstruction misses the loaded picture.
#pragma once

#include <cstdint>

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
// green to yellow), linear between nine control points at t = 0, 1/8, ..., 1; t below 0 counts
// as 0, above 1 as 1.
TMapColour ViridisColour(double t);

// Row `row` of a height x width heat map, 3 * width bytes of blue, green, red: each pixel of the
// measured region (rows 3 to height - 4, columns 3 to width - 4) ViridisColour(delta_e[c] /
// kErrorMapTop), every other pixel the frame grey.
void HeatMapRow(const double* delta_e, std::int32_t row, std::int32_t height, std::int32_t width,
                std::uint8_t* bgr);
