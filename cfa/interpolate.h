// Colour-difference interpolation of the missing colour, one column parity per pass.
//
// Names: D is the colour-difference plane (G - C of every mosaic pixel); for a neighbour of the
// pixel (i, j), c is the gradient component at the pixel itself, n at the neighbour ("near") and
// f one step beyond it ("far"), all along the line through the pixel and that neighbour; w is
// the neighbour's weight, the single-precision number nearest to 1 / (1 + c + 2n + f).
#pragma once

#include <cstdint>

#include "cfa/gradients.h"
#include "imaging/working_images.h"

// The neighbour weight of the denominator 1 + c + 2n + f (>= 1): the reciprocal formed in
// extended precision and stored at single precision.
inline float NeighbourWeight(std::int32_t denominator) {
  return static_cast<float>(1.0L / static_cast<long double>(denominator));
}

// The plain per-pixel pass. forRed: every pixel of the even columns gets G, B = its C and the
// estimated R (`field` must be the R gradient field); otherwise every pixel of the odd columns
// gets G, R = its C and the estimated B (`field` the B gradient field). Reads nothing from `out`.
// N and S are accumulated in extended precision in the order upper left, left, lower left,
// upper right, right, lower right; e = N / S; x = (G - e) + 0.5, stored truncated toward zero.
void InterpolateMissingColor(TCFASample** cfa, TRGBPixel** out, std::int32_t** plane,
                             TGradients** field, std::int32_t height, std::int32_t width,
                             bool forRed);
