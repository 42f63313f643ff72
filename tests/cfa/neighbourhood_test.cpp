// The mirrored border rule and the four samplers, by their border tables.
#include "cfa/neighbourhood.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "imaging/working_images.h"
#include "tests/cfa/grid.h"

namespace {

// A plane whose value names its cell: 100 * row + column.
Grid<std::int32_t> NamedPlane(std::int32_t height, std::int32_t width) {
  // 100 * row + column names a cell uniquely while the width stays below 100, so a read value
  // tells which cell it came from.
  Grid<std::int32_t> plane(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      plane[r][c] = 100 * r + c;
  return plane;
}

// A field whose entries name their cell in all three components.
Grid<TGradients> NamedField(std::int32_t height, std::int32_t width) {
  Grid<TGradients> field(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      const std::int32_t v = 100 * r + c;
      // The three components differ by a million, so a component read from the wrong member shows
      // at once.
      field[r][c] = {v, v + 1000000, v + 2000000};
    }
  return field;
}

using Cells = std::vector<std::pair<int, int>>;

// The expected values, in the same naming as NamedPlane, for a list of cells.
std::vector<std::int32_t> Names(const Cells& cells) {
  std::vector<std::int32_t> names;
  for (auto [r, c] : cells)
    names.push_back(100 * r + c);
  return names;
}

TEST(MirrorIndex, ReflectsWithoutRepeatingTheEdge) {
  struct Case {
    std::int32_t x, n, expected;
  };
  // Reflection about 0 and n - 1: x = -2 gives 2, and x = 10 with n = 10 gives 2 * 9 - 10 = 8;
  // with n = 3, x = 4 gives 0.
  const Case cases[] = {{-1, 10, 1}, {-2, 10, 2}, {0, 10, 0}, {9, 10, 9}, {10, 10, 8},
                        {11, 10, 7}, {-2, 3, 2},  {3, 3, 1},  {4, 3, 0},  {5, 7, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(MirrorIndex(c.x, c.n), c.expected) << c.x << " " << c.n;
}

TEST(MirrorIndex, SmallCountsStayInside) {
  // Two elements: the reflection is repeated (-2 -> 2 -> 0, 3 -> -1 -> 1); one element: 0.
  const std::int32_t two[] = {0, 1, 0, 1, 0, 1};  // x = -2 .. 3
  for (std::int32_t x = -2; x <= 3; ++x)
    EXPECT_EQ(MirrorIndex(x, 2), two[x + 2]) << x;
  for (std::int32_t x = -2; x <= 2; ++x)
    EXPECT_EQ(MirrorIndex(x, 1), 0) << x;
  // For counts 2 to 6 and up to two steps outside, the result is inside and of the parity of x,
  // since each reflection moves by an even amount.
  for (std::int32_t n = 2; n <= 6; ++n)
    for (std::int32_t x = -2; x <= n + 1; ++x) {
      const std::int32_t m = MirrorIndex(x, n);
      EXPECT_TRUE(m >= 0 && m < n && (m - x) % 2 == 0) << x << " " << n;
    }
}

// Every window row i and column j of a size-5 window read from plane rows rows[i], columns
// cols[j].
void ExpectWindow(std::int32_t** plane, std::int32_t row, std::int32_t col, std::int32_t height,
                  std::int32_t width, const std::vector<int>& rows, const std::vector<int>& cols) {
  std::int32_t cells[5][5];
  // ExtractWindow writes through row pointers, so the window is a table of pointers into a local
  // array.
  std::int32_t* window[5] = {cells[0], cells[1], cells[2], cells[3], cells[4]};
  ExtractWindow(plane, window, row, col, 5, height, width);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(cells[i][j], 100 * rows[i] + cols[j]) << i << "," << j;
}

TEST(ExtractWindow, MirrorsAtEveryEdge) {
  auto plane = NamedPlane(6, 7);
  // At column 0 the columns -2 .. 2 read 2, 1, 0, 1, 2; the rows 1 .. 5 are all inside.
  ExpectWindow(plane.Rows(), 3, 0, 6, 7, {1, 2, 3, 4, 5}, {2, 1, 0, 1, 2});  // column 0
  ExpectWindow(plane.Rows(), 3, 6, 6, 7, {1, 2, 3, 4, 5}, {4, 5, 6, 5, 4});  // last column
  ExpectWindow(plane.Rows(), 0, 3, 6, 7, {2, 1, 0, 1, 2}, {1, 2, 3, 4, 5});  // top row
  ExpectWindow(plane.Rows(), 5, 3, 6, 7, {3, 4, 5, 4, 3}, {1, 2, 3, 4, 5});  // bottom row
  auto small = NamedPlane(3, 3);
  // In a 3 x 3 plane the window around the centre reflects at both sides: -1 and 3 both read 1.
  ExpectWindow(small.Rows(), 1, 1, 3, 3, {1, 0, 1, 2, 1}, {1, 0, 1, 2, 1});  // 3 x 3 plane
}

TEST(ExtractWindow, Size3CentreIsThePixel) {
  auto plane = NamedPlane(4, 5);
  std::int32_t cells[3][3];
  std::int32_t* window[3] = {cells[0], cells[1], cells[2]};
  for (std::int32_t r = 0; r < 4; ++r)
    for (std::int32_t c = 0; c < 5; ++c) {
      ExtractWindow(plane.Rows(), window, r, c, 3, 4, 5);
      EXPECT_EQ(cells[1][1], 100 * r + c);
      // The left neighbour of column 0 is read from column 1.
      EXPECT_EQ(cells[1][0], 100 * r + MirrorIndex(c - 1, 5));
    }
}

struct LineCase {
  const char* name;
  std::int32_t row, col;
  // The cells expected at line positions 0 .. 4, the middle one being (row, col).
  Cells cells;  // positions 0..4
};

// A 5 x 6 field, so the corners mirror differently in rows and columns; the anti-diagonal from (2,
// 3) runs from lower left (4, 1) to upper right (0, 5), the diagonal from upper left (0, 1) to
// lower right (4, 5).
TEST(GradientLines, BorderTables) {
  const std::int32_t height = 5, width = 6;
  auto field = NamedField(height, width);
  TGradients line[5];
  auto check = [&](const LineCase& c) {
    const std::vector<std::int32_t> names = Names(c.cells);
    for (int p = 0; p < 5; ++p) {
      EXPECT_EQ(line[p].horizontal, names[p]) << c.name << " position " << p;
      // The diagonal component is compared too, so the sampler must copy the whole entry, not only
      // one member.
      EXPECT_EQ(line[p].diagonal, names[p] + 2000000) << c.name << " whole entry copied";
    }
  };
  const LineCase rows[] = {
      {"row, column 0", 0, 0, {{0, 2}, {0, 1}, {0, 0}, {0, 1}, {0, 2}}},
      {"row, last row and column", 4, 5, {{4, 3}, {4, 4}, {4, 5}, {4, 4}, {4, 3}}},
  };
  for (const LineCase& c : rows) {
    // SampleRow stays on its row and gets only the width; the other two mirror both coordinates
    // and need the height as well.
    SampleRow(field.Rows(), line, c.row, c.col, 5, width);
    check(c);
  }
  const LineCase anti[] = {
      {"anti, upper left", 0, 0, {{2, 2}, {1, 1}, {0, 0}, {1, 1}, {2, 2}}},
      {"anti, lower right", 4, 5, {{2, 3}, {3, 4}, {4, 5}, {3, 4}, {2, 3}}},
      {"anti, (2, 3)", 2, 3, {{4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}}},
  };
  for (const LineCase& c : anti) {
    SampleAntiDiagonal(field.Rows(), line, c.row, c.col, 5, height, width);
    check(c);
  }
  const LineCase diag[] = {
      {"diag, upper left", 0, 0, {{2, 2}, {1, 1}, {0, 0}, {1, 1}, {2, 2}}},
      {"diag, lower right", 4, 5, {{2, 3}, {3, 4}, {4, 5}, {3, 4}, {2, 3}}},
      {"diag, (2, 3)", 2, 3, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
  };
  for (const LineCase& c : diag) {
    SampleDiagonal(field.Rows(), line, c.row, c.col, 5, height, width);
    check(c);
  }
}

}  // namespace
