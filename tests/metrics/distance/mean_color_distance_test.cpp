// MeanSE: the running sum is held in single and rounded after every addition.
#include "metrics/distance/mean_color_distance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "metrics/metrics_test_support.h"
#include "metrics/reference.h"
#include "platform/float_to_str.h"

namespace {

using metrics_test::FilledImage;
using metrics_test::ForEachBorderPixel;
using metrics_test::ForEachRegionPixel;

// Shifts every region pixel of the second image by the offset and may repaint its border, then
// checks that swapping the images and the reference both give the same value.
float Measure(std::int32_t size, TRGBPixel offset, bool change_border) {
  auto first = FilledImage(size, size);
  auto second = FilledImage(size, size);
  ForEachRegionPixel(*second, [=](TRGBPixel& p) {
    p.R += offset.R;
    p.G += offset.G;
    p.B += offset.B;
  });
  // The border lies outside the measured region, so repainting it must leave the value unchanged.
  if (change_border) ForEachBorderPixel(*second, [](TRGBPixel& p) { p = {0, 0, 255}; });
  const float value = MeanColorDistance(first->Rows(), second->Rows(), size, size);
  EXPECT_EQ(value, MeanColorDistance(second->Rows(), first->Rows(), size, size)) << "symmetric";
  EXPECT_EQ(value, metrics_reference::MeanColorDistance(first->Rows(), second->Rows(), size, size));
  return value;
}

TEST(MeanColorDistanceTest, IdenticalRegionIsZero) {
  EXPECT_EQ(Measure(7, {0, 0, 0}, false), 0.0f);
  EXPECT_EQ(FloatToStr(Measure(20, {0, 0, 0}, true)), "0");
}

TEST(MeanColorDistanceTest, OffByOneInAllThreeIsRootThreeInSingle) {
  // (1, -1, 1) gives a squared distance of 3, so each pixel adds sqrt(3) and the mean is sqrt(3)
  // rounded to single.
  EXPECT_EQ(Measure(7, {1, -1, 1}, false), static_cast<float>(std::sqrt(3.0L)));
  EXPECT_EQ(FloatToStr(Measure(7, {1, 1, 1}, true)), "1.73205077648163");
}

// 10,000 additions of sqrt(3) into a single-precision sum drift away from 10,000 sqrt(3).
TEST(MeanColorDistanceTest, SingleSumDriftsOverTenThousandPixels) {
  // A 106 x 106 picture has a 100 x 100 region, the 10,000 pixels of the drift.
  const float value = Measure(106, {1, 1, 1}, false);
  EXPECT_NEAR(value, 1.7322053f, 2e-7f);
  EXPECT_NE(value, static_cast<float>(std::sqrt(3.0L)));
}

TEST(MeanColorDistanceTest, OffBy255InOneChannel) {
  auto first = FilledImage(9, 9, {0, 0, 0});
  auto second = FilledImage(9, 9, {0, 255, 0});
  // The 3 x 3 region gives 9 distances of exactly 255, and their sum, 2295, is exact in single.
  EXPECT_EQ(MeanColorDistance(first->Rows(), second->Rows(), 9, 9), 255.0f);
}

}  // namespace
