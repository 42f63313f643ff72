// Malvar-He-Cutler reconstruction of the four Bayer patterns: H. S. Malvar, L. He, R. Cutler,
// "High-quality linear interpolation for demosaicing of Bayer-patterned color images", IEEE
// ICASSP 2004. Every missing value is one of the paper's four 5 x 5 filters over the mosaic:
//
//   G at an R or B site: centre 4; the four at distance 1 (up, down, left, right) 2 each; the four
//     at distance 2 on the same row and column -1 each.
//   R at a G site of an R row (B at a G site of a B row): centre 5; left and right 4 each; the
//     four diagonal neighbours -1 each; the two at distance 2 on the row -1 each; the two at
//     distance 2 on the column +1/2 each.
//   R at a G site of a B row (B at a G site of an R row): the same filter transposed.
//   R at a B site (B at an R site): centre 6; the four diagonal neighbours 2 each; the four at
//     distance 2 on the row and the column -3/2 each.
//
// A value is the sum of coefficient x sample over the window divided by 8: an exact multiple of
// 1/16, rounded half up once and clamped to 0..255. Known samples are kept. A position outside
// the picture takes the sample of the pixel MirrorIndex maps it to (reflection without repeating
// the edge sample, which keeps the Bayer phase at the border). A picture needs 3 x 3 at least.
#pragma once

#include <cstdint>
#include <string>

#include "cfa/method.h"

// Empty, or "malvar: a W × H picture is too small (3 × 3 at least)".
std::string MalvarTooSmall(const TCfaPattern& pattern, std::int32_t height, std::int32_t width);

// The plain reference, filter by filter over the mirrored mosaic; `exact`, when given, receives
// every channel's value before rounding and clamping (height x width x 3 doubles, R, G, B; known
// samples as they are).
void MalvarReference(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                     std::int32_t height, std::int32_t width, double* exact = nullptr);

// The streamed kernel (cfa/malvar_fast.cpp): a ring of five mosaic rows, the four filters on a
// vector of columns at once. Bit for bit the reference.
void MalvarStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                    const TMethodRows& rows);

// A bound on what MalvarStreamed allocates for a picture of that width.
std::uint64_t MalvarStreamedBytes(const TCfaPattern& pattern, std::int32_t height,
                                  std::int32_t width);
