// The colour-difference interpolation of one pixel: the number formats decide every case here.
#include "cfa/interpolate.h"

#include <gtest/gtest.h>

#include "cfa/demosaic.h"
#include "imaging/working_images.h"
#include "tests/cfa/grid.h"

namespace {

// One R-pass pixel at (2, 2) of a 5 x 5 neighbourhood; everything not set is 0.
struct OnePixel {
  Grid<TCFASample> cfa{5, 5};
  Grid<TRGBPixel> out{5, 5};
  Grid<std::int32_t> plane{5, 5};
  Grid<TGradients> field{5, 5};

  OnePixel() {
    for (std::int32_t r = 0; r < 5; ++r)
      for (std::int32_t c = 0; c < 5; ++c) {
        cfa[r][c] = {0, 0};
        plane[r][c] = 0;
        field[r][c] = {0, 0, 0};
      }
  }
  // Differences of the six neighbours: upper left, left, lower left, upper right, right, lower
  // right.
  void Differences(std::int32_t ul, std::int32_t l, std::int32_t ll, std::int32_t ur,
                   std::int32_t r, std::int32_t lr) {
    plane[1][1] = ul, plane[2][1] = l, plane[3][1] = ll;
    plane[1][3] = ur, plane[2][3] = r, plane[3][3] = lr;
  }
  TRGBPixel Run(std::int32_t g, std::int32_t c) {
    cfa[2][2] = {g, c};
    InterpolateMissingColor(cfa.Rows(), out.Rows(), plane.Rows(), field.Rows(), 5, 5, true);
    return out[2][2];
  }
};

TEST(Interpolation, WorkedPixel) {
  OnePixel p;
  p.Differences(30, 34, 38, 20, 24, 28);
  auto& f = p.field;
  f[2][2] = {2, 4, 1};
  f[2][1].horizontal = 3, f[2][0].horizontal = 1, f[2][3].horizontal = 10, f[2][4].horizontal = 6;
  f[3][1].antiDiagonal = 0, f[4][0].antiDiagonal = 2, f[1][3].antiDiagonal = 5;
  f[0][4].antiDiagonal = 7;
  f[1][1].diagonal = 8, f[0][0].diagonal = 0, f[3][3].diagonal = 2, f[4][4].diagonal = 3;
  const TRGBPixel pixel = p.Run(120, 80);
  EXPECT_EQ(pixel.R, 89);
  EXPECT_EQ(pixel.G, 120);
  EXPECT_EQ(pixel.B, 80);

  // Denominators upper left 18, left 10, lower left 7, upper right 22, right 29, lower right 9.
  struct Weight {
    std::int32_t denominator;
    double printed;
  };
  const Weight weights[] = {{18, 0.05555555597}, {10, 0.1000000015},  {7, 0.1428571492},
                            {22, 0.04545454681}, {29, 0.03448275849}, {9, 0.1111111119}};
  for (const Weight& w : weights) {
    EXPECT_EQ(NeighbourWeight(w.denominator), 1.0f / static_cast<float>(w.denominator));
    EXPECT_NEAR(NeighbourWeight(w.denominator), w.printed, 1e-10) << w.denominator;
  }
}

TEST(Interpolation, SinglePrecisionWeightsDecideTies) {
  // Left and right weights are the single nearest to 1/3, slightly above it: e is just above
  // 0.5 and x just below 100.
  OnePixel p;
  p.Differences(0, 3, 0, 0, 4, 0);
  p.field[2][1].horizontal = 1;
  p.field[2][3].horizontal = 1;
  EXPECT_EQ(p.Run(100, 0).R, 99);
}

TEST(Interpolation, OutOfRangeValuesTruncateThenClamp) {
  struct Case {
    std::int32_t g, d[6], stored, clamped;
  };
  const Case cases[] = {
      {10, {12, 12, 12, 12, 13, 13}, -1, 0},            // x = 10 - 12.33 + 0.5 = -1.83
      {250, {-20, -20, -20, -20, -20, -20}, 270, 255},  // x = 270.5
  };
  for (const Case& k : cases) {
    OnePixel p;
    p.Differences(k.d[0], k.d[1], k.d[2], k.d[3], k.d[4], k.d[5]);
    EXPECT_EQ(p.Run(k.g, 7).R, k.stored);
    ClampRecovered(p.out.Rows(), 5, 5);
    EXPECT_EQ(p.out[2][2].R, k.clamped);
  }
}

TEST(Interpolation, WeightIsTheNearestSingleForEveryDenominatorOf8BitPictures) {
  // The extended reciprocal rounded to single equals the correctly rounded single quotient.
  for (std::int32_t den = 1; den < 16384; ++den)
    ASSERT_EQ(NeighbourWeight(den), 1.0f / static_cast<float>(den)) << den;
}

}  // namespace
