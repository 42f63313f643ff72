/*
 * Builds a per-pixel gradient field from a colour-difference plane. ComputeGradientField copies
 * each pixel's 5 x 5 or 3 x 3 neighbourhood into a reused window through ExtractWindow and applies
 * the three estimators of that size. The column parity, compared with forRed, picks the size, so
 * every estimator reads samples of a single column parity.
 */
#include "cfa/gradients.h"

#include "cfa/neighbourhood.h"

namespace {

std::int32_t Abs(std::int32_t x) {
  return x >= 0 ? x : -x;
}

// d(i, j) of a 5 x 5 window (half = 2) and of a 3 x 3 window (half = 1).
std::int32_t D5(std::int32_t** d, int i, int j) {
  // Offsets are relative to the centre: D5(d, 0, 0) is d[2][2] and D5(d, -1, -2) is d[1][0].
  return d[2 + i][2 + j];
}
std::int32_t D3(std::int32_t** d, int i, int j) {
  return d[1 + i][1 + j];
}

}  // namespace

std::int32_t HorizontalGradient5(std::int32_t** d) {
  // Example: row 0 holding 10 at offset -2 and 30 at +2, with rows -1 and +1 flat, gives |0 + 0 +
  // 2 * 20| = 40.
  return Abs((D5(d, -1, 2) - D5(d, -1, -2)) + (D5(d, 1, 2) - D5(d, 1, -2)) +
             2 * (D5(d, 0, 2) - D5(d, 0, -2)));
}

std::int32_t AntiDiagonalGradient5(std::int32_t** d) {
  return Abs((D5(d, 0, 2) - D5(d, 0, -2)) + 2 * (D5(d, -1, 2) - D5(d, 1, -2)) +
             4 * (D5(d, -1, 0) - D5(d, 1, 0)));
}

std::int32_t DiagonalGradient5(std::int32_t** d) {
  return Abs((D5(d, 0, 2) - D5(d, 0, -2)) + 2 * (D5(d, 1, 2) - D5(d, -1, -2)) +
             4 * (D5(d, 1, 0) - D5(d, -1, 0)));
}

std::int32_t HorizontalGradient3(std::int32_t** d) {
  return Abs(2 * (D3(d, -1, 1) - D3(d, -1, -1)) + 2 * (D3(d, 1, 1) - D3(d, 1, -1)) +
             4 * (D3(d, 0, 1) - D3(d, 0, -1)));
}

std::int32_t AntiDiagonalGradient3(std::int32_t** d) {
  return Abs((D3(d, -1, -1) - D3(d, 1, 1)) + 2 * (D3(d, 0, 1) - D3(d, 0, -1)) +
             5 * (D3(d, -1, 1) - D3(d, 1, -1)));
}

std::int32_t DiagonalGradient3(std::int32_t** d) {
  return Abs((D3(d, 1, -1) - D3(d, -1, 1)) + 2 * (D3(d, 0, 1) - D3(d, 0, -1)) +
             5 * (D3(d, 1, 1) - D3(d, -1, -1)));
}

void ComputeGradientField(std::int32_t** plane, TGradients** field, std::int32_t height,
                          std::int32_t width, bool forRed) {
  std::int32_t cells5[5][5];
  std::int32_t cells3[3][3];
  // Row-pointer arrays over the stack cells let ExtractWindow fill them as int32_t**. They are
  // built once and refilled for each pixel.
  std::int32_t* window5[5] = {cells5[0], cells5[1], cells5[2], cells5[3], cells5[4]};
  std::int32_t* window3[3] = {cells3[0], cells3[1], cells3[2]};
  for (std::int32_t r = 0; r < height; ++r) {
    for (std::int32_t c = 0; c < width; ++c) {
      const bool odd = c % 2 != 0;
      if (odd == forRed) {
        ExtractWindow(plane, window5, r, c, 5, height, width);
        field[r][c] = {HorizontalGradient5(window5), AntiDiagonalGradient5(window5),
                       DiagonalGradient5(window5)};
      } else {
        ExtractWindow(plane, window3, r, c, 3, height, width);
        field[r][c] = {HorizontalGradient3(window3), AntiDiagonalGradient3(window3),
                       DiagonalGradient3(window3)};
      }
    }
  }
}
