// Cases of the directional method worked by hand, on two flat colours meeting at a straight
// edge, every Bayer phase and both parities of the edge's column or row: the classifier's choice
// and the exact green it gives.
#include "cfa/menon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfa/pattern.h"
#include "tests/cfa/grid.h"

namespace {

constexpr TRGBPixel kFirst = {200, 30, 90}, kSecond = {20, 180, 60};

struct TEdgeRun {
  Grid<TRGBPixel> original, out;
  std::vector<std::uint8_t> horizontal;
};

// kFirst before row (or column) `edge`, kSecond from it on; the edge far enough from the borders
// that no mirrored read reaches it.
TEdgeRun Reconstruct(const TCfaPattern& pattern, bool across_rows, std::int32_t edge) {
  const std::int32_t h = 24, w = 24;
  TEdgeRun run{Grid<TRGBPixel>(h, w), Grid<TRGBPixel>(h, w),
               std::vector<std::uint8_t>(static_cast<std::size_t>(h) * w)};
  Grid<std::uint8_t> mosaic(h, w);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x)
      run.original[y][x] = (across_rows ? y : x) < edge ? kFirst : kSecond;
    SamplePatternRow(pattern, y, run.original[y], mosaic[y], w);
  }
  MenonReference(pattern, {nullptr, mosaic.Rows()}, run.out.Rows(), h, w, nullptr,
                 run.horizontal.data());
  return run;
}

TEST(Menon, AHorizontalEdgeIsInterpolatedAlongTheRowsEverywhere) {
  for (const char* phase : {"rggb", "bggr", "grbg", "gbrg"})
    for (std::int32_t edge : {11, 12}) {
      SCOPED_TRACE(std::string(phase) + ", edge at row " + std::to_string(edge));
      const TEdgeRun run = Reconstruct(TCfaPattern::Parse(phase), true, edge);
      for (std::int32_t y = 0; y < run.out.Height(); ++y)
        for (std::int32_t x = 0; x < run.out.Width(); ++x) {
          // Every row is flat: D_H is 0 everywhere, so d_H = 0 <= d_V.
          EXPECT_EQ(run.horizontal[static_cast<std::size_t>(y) * run.out.Width() + x], 1)
              << "(" << y << ", " << x << ")";
          EXPECT_EQ(run.out[y][x].G, run.original[y][x].G) << "(" << y << ", " << x << ")";
        }
    }
}

TEST(Menon, AVerticalEdgeIsInterpolatedAlongTheColumnsWhereTheRowsCrossIt) {
  for (const char* phase : {"rggb", "bggr", "grbg", "gbrg"})
    for (std::int32_t edge : {11, 12}) {
      SCOPED_TRACE(std::string(phase) + ", edge at column " + std::to_string(edge));
      const TCfaPattern pattern = TCfaPattern::Parse(phase);
      const TEdgeRun run = Reconstruct(pattern, false, edge);
      for (std::int32_t y = 0; y < run.out.Height(); ++y)
        for (std::int32_t x = 0; x < run.out.Width(); ++x) {
          // Every column is flat, so d_V = 0. C_H at x reads columns x - 2 .. x + 2, so D_H(x)
          // (from C_H at x and x + 2) is non-zero for edge - 4 <= x <= edge + 1, and d_H at x
          // reads D_H at x, x - 1 and x - 2: it is positive, and vertical chosen, at the chroma
          // sites of edge - 4 .. edge + 3; everywhere else d_H = d_V = 0 and horizontal wins.
          const bool crossing = x >= edge - 4 && x <= edge + 3;
          const bool chroma = pattern.At(y, x) != TCfaColor::G;
          EXPECT_EQ(run.horizontal[static_cast<std::size_t>(y) * run.out.Width() + x],
                    chroma && crossing ? 0 : 1)
              << "(" << y << ", " << x << ")";
          EXPECT_EQ(run.out[y][x].G, run.original[y][x].G) << "(" << y << ", " << x << ")";
        }
    }
}

}  // namespace
