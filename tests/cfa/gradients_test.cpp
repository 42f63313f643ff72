// The gradient field: constant planes, ramps, the edges, and the independence of each field
// from the other colour difference.
#include "cfa/gradients.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "imaging/working_images.h"
#include "tests/cfa/grid.h"

namespace {

using Ramp = std::function<std::int32_t(std::int32_t r, std::int32_t c)>;

// Fills a height x width plane with value(r, c) at each cell.
Grid<std::int32_t> Plane(std::int32_t height, std::int32_t width, const Ramp& value) {
  Grid<std::int32_t> plane(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      plane[r][c] = value(r, c);
  return plane;
}

Grid<TGradients> Field(const Grid<std::int32_t>& plane, bool forRed) {
  Grid<TGradients> field(plane.Height(), plane.Width());
  ComputeGradientField(plane.Rows(), field.Rows(), plane.Height(), plane.Width(), forRed);
  return field;
}

// Checks all three components of one entry, with where naming the case in each failure message.
void ExpectEntry(const TGradients& g, std::int32_t h, std::int32_t a, std::int32_t d,
                 const std::string& where) {
  EXPECT_EQ(g.horizontal, h) << where;
  EXPECT_EQ(g.antiDiagonal, a) << where;
  EXPECT_EQ(g.diagonal, d) << where;
}

// A constant plane changes in no direction, so every entry, border cells included, must be 0 in
// either pass.
TEST(GradientField, ConstantPlaneIsZeroEverywhere) {
  for (bool forRed : {true, false}) {
    auto field = Field(Plane(6, 7, [](auto, auto) { return -42; }), forRed);
    for (std::int32_t r = 0; r < 6; ++r)
      for (std::int32_t c = 0; c < 7; ++c)
        ExpectEntry(field[r][c], 0, 0, 0, "constant");
  }
}

TEST(GradientField, RampsAwayFromTheEdges) {
  struct Case {
    const char* name;
    Ramp ramp;  // for step 1
    std::int32_t h, a, d;
  };
  // A ramp is flat along the direction in which it does not change: s*r gives 0 horizontally,
  // s*(r+c) along the anti-diagonal and s*(r-c) along the diagonal.
  const Case cases[] = {
      {"s*c", [](auto, auto c) { return c; }, 16, 12, 12},
      {"s*r", [](auto r, auto) { return r; }, 0, 12, 12},
      {"s*(r+c)", [](auto r, auto c) { return r + c; }, 16, 0, 24},
      {"s*(r-c)", [](auto r, auto c) { return r - c; }, 16, 24, 0},
  };
  // Expected values are per unit step and scale by |s|, so a negative step gives the same entries
  // as its magnitude. For example, s = -3 on s*c gives 48, 36, 36.
  for (const Case& k : cases)
    for (std::int32_t s : {1, -3, 7})
      for (bool forRed : {true, false}) {
        // The 8 x 9 plane keeps every checked cell at least two rows and two columns from the
        // border, so no window reaches an edge.
        auto field = Field(Plane(8, 9, [&](auto r, auto c) { return s * k.ramp(r, c); }), forRed);
        // Rows and columns 2..5 cover both parities and so both window sizes.
        for (std::int32_t r = 2; r <= 5; ++r)
          for (std::int32_t c = 2; c <= 6; ++c)
            ExpectEntry(field[r][c], k.h * std::abs(s), k.a * std::abs(s), k.d * std::abs(s),
                        std::string(k.name) + " s=" + std::to_string(s) + " at " +
                            std::to_string(r) + "," + std::to_string(c) + (forRed ? " R" : " B"));
      }
}

// A column ramp at column 0 and a row ramp at row 0 must give all-zero entries. That holds only
// when the window reads the same values on both sides of the edge.
TEST(GradientField, RampsVanishWhereTheWindowIsSymmetric) {
  for (bool forRed : {true, false}) {
    auto columns = Field(Plane(6, 7, [](auto, auto c) { return 5 * c; }), forRed);
    for (std::int32_t r = 0; r < 6; ++r)
      ExpectEntry(columns[r][0], 0, 0, 0, "s*c at column 0");
    auto rows = Field(Plane(6, 7, [](auto r, auto) { return 5 * r; }), forRed);
    for (std::int32_t c = 0; c < 7; ++c)
      ExpectEntry(rows[0][c], 0, 0, 0, "s*r at row 0");
  }
}

TEST(GradientField, EachFieldReadsOneColumnParityOnly) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int32_t> value(-255, 255);
  const std::int32_t height = 7, width = 8;
  // Random differences in -255..255 from seed 7; the same generator later supplies the replacement
  // values.
  auto plane = Plane(height, width, [&](auto, auto) { return value(random); });
  for (bool forRed : {true, false}) {
    auto before = Field(plane, forRed);
    // changed starts as a copy of plane. Only cells of the parity the pass does not read get new
    // values, so the new field must match the old one entry for entry.
    auto changed = Plane(height, width, [&](auto r, auto c) { return plane[r][c]; });
    // forRed reads the odd columns: change every even one (and the other way round).
    for (std::int32_t r = 0; r < height; ++r)
      for (std::int32_t c = forRed ? 0 : 1; c < width; c += 2)
        changed[r][c] = value(random);
    auto after = Field(changed, forRed);
    for (std::int32_t r = 0; r < height; ++r)
      for (std::int32_t c = 0; c < width; ++c)
        ExpectEntry(after[r][c], before[r][c].horizontal, before[r][c].antiDiagonal,
                    before[r][c].diagonal, "parity");
  }
}

TEST(GradientField, EstimatorsUseTheirOwnWeights) {
  // One cell of each window set to 1, the rest 0: the estimate is that cell's weight.
  struct Case {
    int size, i, j;
    std::int32_t (*estimator)(std::int32_t**);
    std::int32_t expected;
  };
  // Offsets are relative to the window's centre. The last two cases set only the centre, which
  // carries no weight in those two estimators, so each returns 0.
  const Case cases[] = {
      {5, 0, 2, HorizontalGradient5, 2},    {5, -1, 2, HorizontalGradient5, 1},
      {5, -1, 0, AntiDiagonalGradient5, 4}, {5, -1, 2, AntiDiagonalGradient5, 2},
      {5, 1, 0, DiagonalGradient5, 4},      {5, 0, -2, DiagonalGradient5, 1},
      {3, 0, 1, HorizontalGradient3, 4},    {3, 1, 1, HorizontalGradient3, 2},
      {3, -1, 1, AntiDiagonalGradient3, 5}, {3, -1, -1, AntiDiagonalGradient3, 1},
      {3, 1, 1, DiagonalGradient3, 5},      {3, 1, -1, DiagonalGradient3, 1},
      {5, 0, 0, HorizontalGradient5, 0},    {3, 0, 0, DiagonalGradient3, 0},
  };
  for (const Case& k : cases) {
    // Zeroed cells addressed through row pointers. A 3 x 3 case uses the top-left block, centred
    // at cells[1][1] because half is k.size / 2.
    std::int32_t cells[5][5] = {};
    std::int32_t* window[5] = {cells[0], cells[1], cells[2], cells[3], cells[4]};
    const int half = k.size / 2;
    cells[half + k.i][half + k.j] = 1;
    EXPECT_EQ(k.estimator(window), k.expected) << k.size << " " << k.i << "," << k.j;
  }
}

}  // namespace
