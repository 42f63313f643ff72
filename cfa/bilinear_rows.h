// The row kernels of the streamed bilinear reconstruction (cfa/bilinear_fast.cpp), each a plain
// form (the baseline and the reference of the vector one) and an AVX2 form, the same bytes.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// One output row of a Bayer mosaic, its pixels first .. end - 1. `up`, `at`, `down` are the
// mosaic rows above, at and below it (mirrored at the picture's edges), each with column -1 and
// column `width` set to the mirrored columns 1 and width - 2. `green_even`: the row keeps G on its
// even columns; `red_own`: it keeps R beside G (B otherwise). With a, b the two neighbours on a
// line through the pixel and n the sum of the four, on the colour kept beside G the others are
// G = (n(across and upright) + 2) >> 2 and the other colour (n(diagonals) + 2) >> 2; on G, the
// row's colour is (a + b + 1) >> 1 across and the other the same upright: the bilinear means on
// Bayer, rounded half up.
void BayerPixelsPlain(const std::uint8_t* up, const std::uint8_t* at, const std::uint8_t* down,
                      bool green_even, bool red_own, TRGBPixel* out, std::int32_t first,
                      std::int32_t end);
// The whole row, 32 pixels a step (the means on bytes); reads the three rows to column
// width + 32. `ahead` (null, or the next mosaic row to come, of `width` bytes) is prefetched
// as the row is worked.
void BayerPixelsAvx2(const std::uint8_t* up, const std::uint8_t* at, const std::uint8_t* down,
                     bool green_even, bool red_own, TRGBPixel* out, std::int32_t width,
                     const std::uint8_t* ahead = nullptr);

// The tent sums of a masked plane (its samples of one colour, 0 elsewhere) at radius r (1 to 4):
// sums[x] = sum over dy, dx in -r .. r of (r + 1 - |dy|)(r + 1 - |dx|) rows[r + dy][x + dx], for
// x in first .. end - 1; rows[0 .. 2r] are the plane's rows y - r .. y + r, read from column
// first - r to end - 1 + r. `vertical` is scratch for the columns first - r .. end - 1 + r.
void TentSumsPlain(const std::uint8_t* const* rows, std::int32_t r, std::int32_t* vertical,
                   std::int32_t* sums, std::int32_t first, std::int32_t end);
void TentSumsAvx2(const std::uint8_t* const* rows, std::int32_t r, std::int32_t* vertical,
                  std::int32_t* sums, std::int32_t first, std::int32_t end);

// The means of the inside pixels of a tile's output row. Channel c of pixel x is
// ((2 v + weights) * multiplier) >> kMeanShift, v from row source[c][0] (the pixel's own samples
// or a tent sum), or from source[c][s] where mask s of the pixel's lane is set; the weights,
// multipliers and masks are those of its lane in its group of eight pixels from `first`, the
// groups repeating every `group_count` (at most 7).
constexpr std::int32_t kMeanSources = 5;  // the own samples and four radii
constexpr int kMeanShift = 30;

struct TMeanGroup {
  alignas(32) std::int32_t weights[3][8];
  alignas(32) std::uint32_t multipliers[3][8];
  alignas(32) std::int32_t masks[3][kMeanSources][8];  // -1 where set
};

struct TMeanRows {
  const std::int32_t* source[3][kMeanSources];
  std::int32_t count[3];
};

// Pixels from .. end - 1 (from >= first; for the AVX2 form from - first a multiple of 8).
void TileMeansPlain(const TMeanRows& rows, const TMeanGroup* groups, std::int32_t group_count,
                    TRGBPixel* out, std::int32_t first, std::int32_t from, std::int32_t end);
void TileMeansAvx2(const TMeanRows& rows, const TMeanGroup* groups, std::int32_t group_count,
                   TRGBPixel* out, std::int32_t first, std::int32_t from, std::int32_t end);
