/*
 * Maps any index into 0 .. n - 1 by reflection about the end elements. It then copies square
 * windows and five-entry gradient lines through that map into caller buffers.
 */
#include "cfa/neighbourhood.h"

namespace {

std::int32_t Abs(std::int32_t x) {
  return x >= 0 ? x : -x;
}

std::int32_t ReflectOnce(std::int32_t x, std::int32_t n) {
  if (x < 0) return Abs(x);
  // Reflection about n - 1: x = n gives n - 2, x = n + 1 gives n - 3.
  if (x >= n) return n - Abs(n - x) - 2;
  return x;
}

}  // namespace

std::int32_t MirrorIndex(std::int32_t x, std::int32_t n) {
  // Without this, n == 1 would loop forever: 1 reflects to -1 and back to 1.
  if (n <= 1) return 0;
  std::int32_t m = ReflectOnce(x, n);
  // For n == 2, x = 3 reflects to -1, then to 1.
  while (m < 0 || m >= n)
    m = ReflectOnce(m, n);  // only for planes under 3 elements
  return m;
}

void ExtractWindow(std::int32_t** plane, std::int32_t** window, std::int32_t row, std::int32_t col,
                   std::int32_t size, std::int32_t height, std::int32_t width) {
  // Size 5 gives half 2, offsets -2 .. 2, filling a 5 x 5 window.
  const std::int32_t half = size / 2;
  for (std::int32_t i = -half; i <= half; ++i) {
    const std::int32_t* source = plane[MirrorIndex(row + i, height)];
    for (std::int32_t j = -half; j <= half; ++j) {
      window[half + i][half + j] = source[MirrorIndex(col + j, width)];
    }
  }
}

void SampleRow(TGradients** field, TGradients* line, std::int32_t row, std::int32_t col,
               std::int32_t size, std::int32_t width) {
  const std::int32_t half = size / 2;
  for (std::int32_t k = -half; k <= half; ++k) {
    // Only the column is mirrored, so `row` must already lie inside the field.
    line[half + k] = field[row][MirrorIndex(col + k, width)];
  }
}

void SampleAntiDiagonal(TGradients** field, TGradients* line, std::int32_t row, std::int32_t col,
                        std::int32_t size, std::int32_t height, std::int32_t width) {
  const std::int32_t half = size / 2;
  for (std::int32_t k = -half; k <= half; ++k) {
    // Entry 0 (k = -half) is the lower-left end, row + half and column - half.
    line[half + k] = field[MirrorIndex(row - k, height)][MirrorIndex(col + k, width)];
  }
}

void SampleDiagonal(TGradients** field, TGradients* line, std::int32_t row, std::int32_t col,
                    std::int32_t size, std::int32_t height, std::int32_t width) {
  const std::int32_t half = size / 2;
  for (std::int32_t k = -half; k <= half; ++k) {
    line[half + k] = field[MirrorIndex(row + k, height)][MirrorIndex(col + k, width)];
  }
}
