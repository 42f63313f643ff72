// Neighbourhoods of a pixel with mirrored borders: square windows of an integer plane and
// five-entry gradient lines of a gradient field, copied into caller-owned buffers so that the
// arithmetic on them needs no bounds test. Every index goes through MirrorIndex.
#pragma once

#include <cstdint>

#include "cfa/gradients.h"

// The one border rule: reflection about the first and the last index, the edge element not
// repeated (-1 -> 1, -2 -> 2, n -> n - 2, n + 1 -> n - 3); the parity of the index is kept.
// For n >= 3 and offsets up to two beyond an edge one reflection lands inside and the result is
// exactly that reflection. Smaller counts need a further rule to stay inside: the reflection
// is repeated until the index lies in 0 .. n - 1 (n == 2: -2 -> 0, 3 -> 1, parity still kept),
// and n == 1 maps every index to 0.
std::int32_t MirrorIndex(std::int32_t x, std::int32_t n);

// window[half + i][half + j] = plane[MirrorIndex(row + i, height)][MirrorIndex(col + j, width)]
// for i, j in -half .. half, half = size / 2 (size 3 or 5).
void ExtractWindow(std::int32_t** plane, std::int32_t** window, std::int32_t row, std::int32_t col,
                   std::int32_t size, std::int32_t height, std::int32_t width);

// line[half + k] = field[row][MirrorIndex(col + k, width)]; the row is never reflected.
void SampleRow(TGradients** field, TGradients* line, std::int32_t row, std::int32_t col,
               std::int32_t size, std::int32_t width);

// line[half + k] = field[MirrorIndex(row - k, height)][MirrorIndex(col + k, width)]: from lower
// left to upper right.
void SampleAntiDiagonal(TGradients** field, TGradients* line, std::int32_t row, std::int32_t col,
                        std::int32_t size, std::int32_t height, std::int32_t width);

// line[half + k] = field[MirrorIndex(row + k, height)][MirrorIndex(col + k, width)]: from upper
// left to lower right.
void SampleDiagonal(TGradients** field, TGradients* line, std::int32_t row, std::int32_t col,
                    std::int32_t size, std::int32_t height, std::int32_t width);
