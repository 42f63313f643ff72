// Plane and colour PSNR: exact values and the texts they show.
#include "metrics/psnr/psnr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "metrics/metrics_test_support.h"
#include "metrics/reference.h"
#include "platform/float_to_str.h"

namespace {

using metrics_test::FilledImage;
using metrics_test::ForEachBorderPixel;
using metrics_test::ForEachRegionPixel;
using metrics_test::Plane;
using metrics_test::TImage;

// When plane_text is null, the G plane is checked only to 1e-4. When color_text is null, the text
// is not checked, but the colour value is still compared with the reference.
struct PsnrCase {
  const char* name;
  std::int32_t height;
  std::int32_t width;
  TRGBPixel base;                       // both images start as this colour
  std::function<void(TImage&)> change;  // then the second image is changed
  const char* plane_text;               // G plane: the text shown, or null
  double plane_about;                   // ... or the value to 1e-4
  const char* color_text;               // colour PSNR text, or null (not checked)
};

// The change is applied only to pixels that ForEachRegionPixel visits. The expected values take
// the border pixels to be unmeasured.
void OffBy(TImage& image, std::int32_t dR, std::int32_t dG, std::int32_t dB) {
  ForEachRegionPixel(image, [=](TRGBPixel& p) {
    p.R += dR;
    p.G += dG;
    p.B += dB;
  });
}

// Examples: MSE 1 gives 10 log10(65025). A 7x7 picture has a 1x1 region, so 3 levels off gives 10
// log10(65025/9) = 38.588. 1006x1006 has a 1000x1000 region, and a mean of 1e-6 shows as
// 1000000000. 1007x1005 has 999,999 pixels, so it is still measured, at 108.1308. 1994x2994 pixels
// times 400 makes about 2.39e9, which is more than 2^31.
const PsnrCase kCases[] = {
    {"identical", 7, 7, {9, 9, 9}, [](TImage&) {}, "1000000000", 0, "1000000000"},
    {"identical region, border differs",
     20,
     30,
     {9, 9, 9},
     [](TImage& s) { ForEachBorderPixel(s, [](TRGBPixel& p) {
                       // Only the border changes, so both PSNRs must stay at 1000000000.
                       p = {200, 1, 77};
                     }); },
     "1000000000",
     0,
     "1000000000"},
    {"G off by one",
     20,
     30,
     {9, 9, 9},
     [](TImage& s) { OffBy(s, 0, 1, 0); },
     "48.1308036086791",
     0,
     nullptr},
    {"all three off by one",
     20,
     30,
     {9, 9, 9},
     [](TImage& s) { OffBy(s, 1, -1, 1); },
     "48.1308036086791",
     0,
     "48.1308036086791"},
    {"all three off by one, border differs too",
     9,
     11,
     {9, 9, 9},
     [](TImage& s) {
       OffBy(s, 1, 1, 1);
       // The border is painted after the shift, so border pixels end up {0, 255, 0} whatever OffBy
       // did.
       ForEachBorderPixel(s, [](TRGBPixel& p) { p = {0, 255, 0}; });
     },
     "48.1308036086791",
     0,
     "48.1308036086791"},
    {"off by 255", 12, 8, {0, 0, 0}, [](TImage& s) { OffBy(s, 255, 255, 255); }, "0", 0, "0"},
    {"7x7, one pixel 3 levels off",
     7,
     7,
     {9, 9, 9},
     [](TImage& s) { s[3][3].G = 12; },
     "38.5883785142859",
     0,
     nullptr},
    {"7x7, one pixel 251 levels off",
     7,
     7,
     {0, 0, 0},
     [](TImage& s) { s[3][3].G = 251; },
     "0.137329179058341",
     0,
     nullptr},
    {"1,000,000 region pixels, one off by one",
     1006,
     1006,
     {9, 9, 9},
     [](TImage& s) { s[500][500].G = 10; },
     "1000000000",
     0,
     "1000000000"},
    {"999,999 region pixels, one off by one",
     1007,
     1005,
     {9, 9, 9},
     [](TImage& s) { s[500][500].G = 10; },
     nullptr,
     108.1308,
     nullptr},
    {"sum of squares beyond 2^31",
     2000,
     3000,
     {100, 100, 100},
     [](TImage& s) { OffBy(s, 0, 20, 0); },
     nullptr,
     22.1102,
     nullptr},
};

class PsnrTest : public testing::TestWithParam<PsnrCase> {};

TEST_P(PsnrTest, ShowsTheDefinedValue) {
  const PsnrCase& c = GetParam();
  auto first = FilledImage(c.height, c.width, c.base);
  auto second = FilledImage(c.height, c.width, c.base);
  c.change(*second);
  auto first_g = Plane(*first, &TRGBPixel::G);
  auto second_g = Plane(*second, &TRGBPixel::G);
  // This uses the G planes copied out of the RGB images, not the RGB rows.
  const long double plane = PlanePSNR(first_g->Rows(), second_g->Rows(), c.height, c.width);
  if (c.plane_text != nullptr) {
    EXPECT_EQ(FloatToStr(plane), c.plane_text);
  } else {
    EXPECT_NEAR(static_cast<double>(plane), c.plane_about, 1e-4);
  }
  // Swapping the two images must give exactly the same value.
  EXPECT_EQ(plane, PlanePSNR(second_g->Rows(), first_g->Rows(), c.height, c.width)) << "symmetric";
  EXPECT_EQ(plane,
            metrics_reference::PlanePSNR(first_g->Rows(), second_g->Rows(), c.height, c.width));
  // TPlanePSNR reads G straight from the RGB rows and must match the value from the copied plane.
  TPlanePSNR in_place(c.height, c.width, TChannel::G);
  in_place.AddRows(first->Rows(), second->Rows(), 0, c.height);
  EXPECT_EQ(in_place.Value(), plane) << "read in place";
  const long double color = ColorPSNR(first->Rows(), second->Rows(), c.height, c.width);
  if (c.color_text != nullptr) {
    EXPECT_EQ(FloatToStr(color), c.color_text);
  }
  EXPECT_EQ(color, metrics_reference::ColorPSNR(first->Rows(), second->Rows(), c.height, c.width));
}

INSTANTIATE_TEST_SUITE_P(Cases, PsnrTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PsnrCase>& info) {
                           // Test names keep only letters and digits, so "G off by one" becomes
                           // "Goffbyone".
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// The colour mean divides by 3 N: one level off in one channel is too small to measure from
// 333,334 region pixels on, and still measured with 333,333.
TEST(ColorPSNRTest, ThreeNBoundary) {
  struct Size {
    // Examples: 8x166673 has 2x166667 = 333,334 region pixels. Then 3N = 1,000,002, and a mean of
    // 1/3N falls below 1e-6. 9x111117 has 333,333 pixels, so 3N = 999,999 and the picture is still
    // measured, at about 108.1308.
    std::int32_t height, width;  // region (height - 6) x (width - 6)
    bool measurable;
  };
  for (const Size size : {Size{8, 166673, false}, Size{9, 111117, true}}) {
    auto first = FilledImage(size.height, size.width);
    auto second = FilledImage(size.height, size.width);
    (*second)[4][50].B += 1;
    const long double color = ColorPSNR(first->Rows(), second->Rows(), size.height, size.width);
    if (size.measurable) {
      EXPECT_NEAR(static_cast<double>(color), 108.1308, 1e-4) << size.height;
    } else {
      EXPECT_EQ(FloatToStr(color), "1000000000") << size.height;
    }
  }
}

TEST(ExtractChannelTest, CopiesTheChannelOfEveryPixel) {
  TImage image(2, 3);
  for (std::int32_t i = 0; i < 2; ++i) {
    for (std::int32_t j = 0; j < 3; ++j)
      image[i][j] = {i * 10 + j, 100 + i * 10 + j, -j};
  }
  TRowTable<std::int32_t> plane(2, 3);
  for (const auto& [channel, member] :
       {std::pair{TChannel::R, &TRGBPixel::R}, std::pair{TChannel::G, &TRGBPixel::G},
        std::pair{TChannel::B, &TRGBPixel::B}}) {
    // The same plane is overwritten for each channel in turn.
    ExtractChannel(image.Rows(), plane.Rows(), 2, 3, channel);
    for (std::int32_t i = 0; i < 2; ++i) {
      for (std::int32_t j = 0; j < 3; ++j)
        EXPECT_EQ(plane[i][j], image[i][j].*member);
    }
  }
}

}  // namespace
