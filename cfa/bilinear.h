// Bilinear reconstruction of any single-sample pattern.
//
// A channel missing at pixel (y, x) is the weighted mean of that channel's known samples in the
// (2r + 1) x (2r + 1) window around the pixel, weight (r + 1 - |dy|)(r + 1 - |dx|) at offset
// (dy, dx), with r the smallest r >= 1 for which the window holds at least one such sample.
// Positions outside the picture are mapped by MirrorIndex and take the sample and the colour of
// the pixel they map to; every position counts, also when two map to one pixel. The mean is
// rounded half up exactly (integers); known samples are kept. A picture needs at least one whole
// tile, and r + 1 rows and columns for every r it uses. On Bayer tiles this is the familiar 3 x 3
// bilinear interpolation.
#pragma once

#include <cstdint>
#include <string>

#include "cfa/method.h"

// Empty, or "bilinear: a W × H picture is too small for pattern P" (also for the stripe
// pattern, which it does not take). Works on a few dozen pixels near the edges, whatever the size.
std::string BilinearTooSmall(const TCfaPattern& pattern, std::int32_t height, std::int32_t width);

// The streamed kernel (cfa/bilinear_fast.cpp), the reference's bits; std::invalid_argument with
// BilinearTooSmall's text for a picture too small. What it allocates for a height x width
// picture is at most BilinearStreamedBytes, a few rows of the picture.
void BilinearStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                      const TMethodRows& rows);
std::uint64_t BilinearStreamedBytes(const TCfaPattern& pattern, std::int32_t height,
                                    std::int32_t width);

// The plain reference; `exact`, when given, receives every channel's value before rounding
// (height x width x 3 doubles, R, G, B; known samples as they are). std::invalid_argument with
// BilinearTooSmall's text for a picture too small.
void BilinearReference(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                       std::int32_t height, std::int32_t width, double* exact = nullptr);
