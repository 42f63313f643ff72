// CIELab of 8-bit values taken as linear, and the mean Delta E.
#include "metrics/cielab/cielab.h"

#include <gtest/gtest.h>

#include "metrics/cielab/lab_pixel.h"
#include "metrics/metrics_test_support.h"
#include "metrics/reference.h"
#include "platform/float_to_str.h"

namespace {

using metrics_test::FilledImage;
using metrics_test::ForEachBorderPixel;

TLabPixel Lab(TRGBPixel rgb) {
  TRowTable<TRGBPixel> source(1, 1);
  TRowTable<TLabPixel> target(1, 1);
  source[0][0] = rgb;
  RGBToLab(source.Rows(), target.Rows(), 1, 1);
  return target[0][0];
}

struct LabCase {
  const char* name;
  TRGBPixel rgb;
  float L, a, b;
  float tolerance;  // 0: exact
};

// Expected values: the CIE 1976 formulas with the sRGB matrix and D65 white on values taken as
// linear; the approximate ones to the digits usually quoted for them. The dark and coloured ones
// (x, y or z at or below the threshold, where the straight line 7.787 t + 16/116 and 903.3 y
// apply) were worked out with Python's decimal module at 50 digits from the published formulas
// and the constants of the conversion, without its roundings to single; those roundings keep it
// within 1e-5 of them, while 7.787 or 903.3 changed in its last digit moves L, a or b of
// one of them by 2e-4 or more.
const LabCase kLabCases[] = {
    {"white", {255, 255, 255}, 100, 0, 0, 0},
    {"black", {0, 0, 0}, 0, 0, 0, 0},
    {"mid grey", {128, 128, 128}, 76.19f, 0, 0, 0.005f},
    {"(1, 1, 1), below the threshold", {1, 1, 1}, 3.5424f, 0, 0, 0.0001f},
    {"red", {255, 0, 0}, 53.24f, 80.09f, 67.20f, 0.005f},
    {"green", {0, 255, 0}, 87.74f, -86.18f, 83.18f, 0.005f},
    {"blue", {0, 0, 255}, 32.30f, 79.19f, -107.86f, 0.005f},
    {"dark blue: x, y below", {0, 0, 10}, 2.556480694f, 17.964888417f, -32.941648801f, 1e-5f},
    {"dark red: y, z below", {10, 0, 0}, 7.533557424f, 27.171362256f, 11.904221176f, 1e-5f},
    {"dark green: z below", {0, 10, 0}, 19.243497542f, -29.279664764f, 26.492219191f, 1e-5f},
    {"y just above the threshold", {1, 3, 0}, 8.348290016f, -12.125083490f, 12.279280432f, 1e-5f},
    {"all three below", {0, 3, 1}, 7.855695458f, -13.728983734f, 6.207942199f, 1e-5f},
};

TEST(RGBToLabTest, KnownPoints) {
  for (const LabCase& c : kLabCases) {
    const TLabPixel lab = Lab(c.rgb);
    if (c.tolerance == 0) {
      EXPECT_EQ(lab.L, c.L) << c.name;
      EXPECT_EQ(lab.a, c.a) << c.name;
      EXPECT_EQ(lab.b, c.b) << c.name;
    } else {
      EXPECT_NEAR(lab.L, c.L, c.tolerance) << c.name;
      EXPECT_NEAR(lab.a, c.a, c.tolerance) << c.name;
      EXPECT_NEAR(lab.b, c.b, c.tolerance) << c.name;
    }
    const TLabPixel defined = LabOfPixel(c.rgb.R, c.rgb.G, c.rgb.B);
    EXPECT_EQ(lab.L, defined.L) << c.name;
    EXPECT_EQ(lab.a, defined.a) << c.name;
    EXPECT_EQ(lab.b, defined.b) << c.name;
  }
  // Grey has no chroma.
  EXPECT_EQ(Lab({128, 128, 128}).a, 0.0f);
  EXPECT_EQ(Lab({1, 1, 1}).b, 0.0f);
}

TEST(RGBToLabTest, ConvertsTheBorderToo) {
  auto source = FilledImage(2, 3, {255, 0, 0});
  TRowTable<TLabPixel> target(2, 3);
  RGBToLab(source->Rows(), target.Rows(), 2, 3);
  const TLabPixel red = Lab({255, 0, 0});
  for (std::int32_t i = 0; i < 2; ++i) {
    for (std::int32_t j = 0; j < 3; ++j)
      EXPECT_EQ(target[i][j].a, red.a);
  }
}

long double DeltaE(TRGBPixel first_colour, TRGBPixel second_colour, std::int32_t size,
                   bool change_border = false) {
  auto first = FilledImage(size, size, first_colour);
  auto second = FilledImage(size, size, second_colour);
  if (change_border) ForEachBorderPixel(*second, [](TRGBPixel& p) { p = {0, 0, 255}; });
  const long double value = MeanDeltaE(first->Rows(), second->Rows(), size, size);
  EXPECT_EQ(value, MeanDeltaE(second->Rows(), first->Rows(), size, size)) << "symmetric";
  EXPECT_EQ(value, metrics_reference::MeanDeltaE(first->Rows(), second->Rows(), size, size));
  return value;
}

TEST(MeanDeltaETest, IdenticalRegionIsZero) {
  EXPECT_EQ(DeltaE({10, 20, 30}, {10, 20, 30}, 7), 0.0L);
  EXPECT_EQ(DeltaE({10, 20, 30}, {10, 20, 30}, 12, true), 0.0L);
}

// 100 per pixel stays exact in the single sum up to 671,088 pixels.
TEST(MeanDeltaETest, WhiteAgainstBlackIsExactly100) {
  EXPECT_EQ(FloatToStr(DeltaE({255, 255, 255}, {0, 0, 0}, 7)), "100");
  EXPECT_EQ(DeltaE({255, 255, 255}, {0, 0, 0}, 806), 100.0L);
}

// The mean of the single-precision sum is not rounded to single again.
TEST(MeanDeltaETest, MeanIsNotRoundedToSingle) {
  auto first = FilledImage(7, 9, {0, 0, 0});
  auto second = FilledImage(7, 9, {0, 0, 0});
  second->Rows()[3][3] = {1, 1, 1};  // Delta E is L of (1, 1, 1); 3 region pixels
  const long double value = MeanDeltaE(first->Rows(), second->Rows(), 7, 9);
  EXPECT_EQ(value, static_cast<long double>(Lab({1, 1, 1}).L) / 3);
  EXPECT_NE(value, static_cast<long double>(static_cast<float>(value)));
}

}  // namespace
