// Gradient field of the colour-difference plane: for every pixel three gradient magnitudes,
// along its row, its anti-diagonal (lower left to upper right) and its main diagonal (upper left
// to lower right), computed from the samples of one colour difference only.
//
// Window cells: d(i, j) is window[half + i][half + j], the plane value at row offset i (negative
// up) and column offset j (negative left) from the pixel. Every estimator forms its whole sum in
// 32-bit integers and takes the absolute value of the sum.
#pragma once

#include <cstdint>

struct TGradients {
  std::int32_t horizontal;
  std::int32_t antiDiagonal;
  std::int32_t diagonal;
};

// 5 x 5 windows: read rows -1..+1 at column offsets -2, 0, +2.
std::int32_t HorizontalGradient5(std::int32_t** d);
std::int32_t AntiDiagonalGradient5(std::int32_t** d);
std::int32_t DiagonalGradient5(std::int32_t** d);

// 3 x 3 windows: read column offsets -1 and +1.
std::int32_t HorizontalGradient3(std::int32_t** d);
std::int32_t AntiDiagonalGradient3(std::int32_t** d);
std::int32_t DiagonalGradient3(std::int32_t** d);

// Fills every entry of `field` from `plane` (both height x width). With forRed the odd columns
// get the 5 x 5 estimators and the even ones the 3 x 3 ones (the field then reads only the odd
// columns, the G - R samples); without it the other way round (only the G - B samples).
// Any size from 1 x 1 up (MirrorIndex keeps small planes inside).
void ComputeGradientField(std::int32_t** plane, TGradients** field, std::int32_t height,
                          std::int32_t width, bool forRed);
