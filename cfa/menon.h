// Menon-Andriani-Calvagno reconstruction (directional filtering and a posteriori decision) of the
// four Bayer patterns: D. Menon, S. Andriani, G. Calvagno, "Demosaicing with directional
// filtering and a posteriori decision", IEEE Transactions on Image Processing 16(1), 2007.
//
// 1. Directional green at every R and B site: G_H = (left + right) / 2 + (2 centre - (0, -2) -
//    (0, +2)) / 4 from the mosaic's samples, G_V the same along the column; both are the sample
//    at G sites.
// 2. Colour differences at R and B sites C_H = sample - G_H, C_V = sample - G_V (0 at G sites);
//    gradients D_H(y, x) = |C_H(y, x) - C_H(y, x + 2)|, D_V(y, x) = |C_V(y, x) - C_V(y + 2, x)|.
// 3. Classifier: d_H(y, x) = sum over dy in {-2, 0, 2} of w(dy) (D_H(y + dy, x) + D_H(y + dy,
//    x - 2)) + D_H(y - 1, x - 1) + D_H(y + 1, x - 1); d_V(y, x) = sum over dx in {-2, 0, 2} of
//    w(dx) (D_V(y, x + dx) + D_V(y - 2, x + dx)) + D_V(y - 1, x - 1) + D_V(y - 1, x + 1); w(0) = 3,
//    w(+-2) = 1. Horizontal where d_V >= d_H (ties horizontal), and G is G_H or G_V accordingly.
// 4. R and B at G sites: in an R row R = G + mean(R left, R right) - mean(G left, G right), in a
//    B row the same vertically; B likewise (B rows horizontally, R rows vertically). R at B sites:
//    B + mean(R) - mean(B) of the two neighbours along the chosen direction (the G sites' R and B
//    just computed); B at R sites likewise.
// 5. Refinement, each step from the planes the previous one left:
//    a. G at R sites = R - the mean of (R - G) over the three pixels centred on it along the
//       chosen direction; G at B sites likewise with (B - G).
//    b. R at G sites of B rows = G + the mean of (R - G) at the two vertical neighbours, of R rows
//       at the two horizontal ones; B at G sites of R rows from the vertical neighbours' (B - G),
//       of B rows from the horizontal ones (R - G and B - G taken before any update).
//    c. R - B taken once; R at B sites = B + the mean of (R - B) over the three pixels centred on
//       it along the chosen direction; B at R sites = R - the same mean at that R site.
//
// No clipping between steps. Every plane above is defined at every pixel of the picture; a
// position outside takes that plane's value at the pixel MirrorIndex maps it to. Every value is
// an exact multiple of 1/144 of the samples, rounded half up once at the end and clamped to
// 0..255; known samples are kept. A picture needs 3 x 3 at least.
#pragma once

#include <cstdint>
#include <string>

#include "cfa/method.h"

// Empty, or "menon: a W × H picture is too small (3 × 3 at least)".
std::string MenonTooSmall(const TCfaPattern& pattern, std::int32_t height, std::int32_t width);

// The plain reference, plane after plane at full size in 144ths. `exact`, when given, receives
// every channel's value before rounding and clamping (height x width x 3 doubles, R, G, B);
// `horizontal`, when given, the choice of step 3 at every pixel (height x width, 1 for
// horizontal, which every G site gets: both of its sums are 0).
void MenonReference(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                    std::int32_t height, std::int32_t width, double* exact = nullptr,
                    std::uint8_t* horizontal = nullptr);

// The streamed kernel (cfa/menon_fast.cpp): rings of a few rows of every plane, one step after
// the other a few rows behind the one before. Bit for bit the reference.
void MenonStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                   const TMethodRows& rows);

// A bound on what MenonStreamed allocates for a picture of that width.
std::uint64_t MenonStreamedBytes(const TCfaPattern& pattern, std::int32_t height,
                                 std::int32_t width);
