// SSIM: the fast form within its bound of the plain definition at every small size, odd and even
// widths, widths across the kernel's blocks and several borders, on content of every kind; the
// same bits at every level and in any split of the rows; exactly 1 for identical pictures; two
// cases worked out apart (a constant shift, and two checkerboards in opposite phase); the texts
// of a picture without a window; the values scikit-image gives on real pictures.
#include "metrics/ssim/ssim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>
#include <string>
#include <tuple>

#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "command/load_picture.h"
#include "metrics/metrics_test_support.h"
#include "metrics/reference.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "simd/simd_level.h"
#include "test_support.h"

namespace {

using metrics_test::FedInChunks;
using metrics_test::FilledImage;
using metrics_test::kFaults;
using metrics_test::SameBits;
using metrics_test::TImage;

// The fast form's bound against the definition (ssim_rows.h), relative on the mean.
constexpr long double kBound = 1e-9L;

enum class TKind { Noise, Perturbed, Smooth, Extremes, Inverted };
constexpr int kKinds = 5;

// A pair of pictures of a kind: unrelated noise (a mean near 0), a copy a few levels off, a
// smooth ramp against a shifted one, only 0 and 255, and the copy 255 - x (a negative mean).
void MakePair(std::mt19937_64& random, TKind kind, TImage& first, TImage& second) {
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-4, 4);
  const auto near = [&](std::int32_t v) { return std::clamp(v + small(random), 0, 255); };
  for (std::int32_t i = 0; i < first.Height(); ++i) {
    for (std::int32_t j = 0; j < first.Width(); ++j) {
      TRGBPixel& p = first[i][j];
      TRGBPixel& q = second[i][j];
      p = {level(random), level(random), level(random)};
      switch (kind) {
        case TKind::Noise:
          q = {level(random), level(random), level(random)};
          break;
        case TKind::Perturbed:
          q = {near(p.R), near(p.G), near(p.B)};
          break;
        case TKind::Smooth:
          p = {(3 * i + 2 * j) % 256, (i * j) % 256, 255 - (5 * j) % 256};
          q = {near(p.R), std::min(p.G + 7, 255), near(p.B)};
          break;
        case TKind::Extremes:
          p = {255 * (level(random) & 1), 255 * (level(random) & 1), 255 * (level(random) & 1)};
          q = {255 * (level(random) & 1), p.G, 255 - p.B};
          break;
        case TKind::Inverted:
          q = {255 - p.R, 255 - p.G, 255 - p.B};
          break;
      }
    }
  }
}

class SSIMTest : public metrics_test::AtEveryLevel {};

TEST_P(SSIMTest, FastIsTheDefinitionWithinItsBound) {
  std::mt19937_64 random(7);
  // Every small size from the least; then widths across the kernel's 256-position blocks (the
  // region 266 columns wide holds exactly one block).
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> sizes;
  for (std::int32_t height = 11; height <= 16; ++height) {
    for (std::int32_t width = 11; width <= 44; ++width)
      sizes.emplace_back(height, width, 0);
  }
  for (const std::int32_t width : {265, 266, 267, 270, 278, 521, 522, 523, 531})
    sizes.emplace_back(12, width, 0);
  for (const std::int32_t border : {1, 3, 5}) {
    sizes.emplace_back(2 * border + 11, 2 * border + 11, border);
    sizes.emplace_back(2 * border + 14, 2 * border + 277, border);
  }
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    const auto [height, width, border] = sizes[n];
    const TKind kind = static_cast<TKind>(n % kKinds);
    TImage first(height, width), second(height, width);
    MakePair(random, kind, first, second);
    std::feclearexcept(kFaults);
    const long double fast = SSIM(first.Rows(), second.Rows(), height, width, border);
    EXPECT_EQ(std::fetestexcept(kFaults), 0);
    const long double reference =
        metrics_reference::SSIM(first.Rows(), second.Rows(), height, width, border);
    ASSERT_LE(std::fabs(fast - reference), kBound * std::fabs(reference))
        << height << "x" << width << " border " << border << " kind " << n % kKinds << ": " << fast
        << " against " << reference;
  }
}

TEST_P(SSIMTest, AnySplitOfTheRowsGivesTheSameBits) {
  std::mt19937_64 random(8);
  for (int n = 0; n < 40; ++n) {
    const std::int32_t height = 1 + static_cast<std::int32_t>(random() % 40);
    const std::int32_t width = 1 + static_cast<std::int32_t>(random() % (n < 20 ? 40 : 600));
    const std::int32_t border = static_cast<std::int32_t>(random() % 4);
    TImage first(height, width), second(height, width);
    MakePair(random, static_cast<TKind>(n % kKinds), first, second);
    bool whole_failed = false;
    long double whole = 0;
    try {
      whole = SSIM(first.Rows(), second.Rows(), height, width, border);
    } catch (const EInvalidOp&) {
      whole_failed = true;
    }
    const bool skip = n % 2 == 1;  // only the region's rows given
    const std::int32_t begin = skip ? std::min(border, height) : 0;
    const std::int32_t end = skip ? std::max(begin, height - border) : height;
    for (const std::int32_t largest : {1, 5, 13}) {
      TSSIM ssim(height, width, border);
      bool failed = false;
      long double fed = 0;
      try {
        fed = FedInChunks(ssim, first, second, begin, end, largest, random);
      } catch (const EInvalidOp&) {
        failed = true;
      }
      ASSERT_EQ(failed, whole_failed) << height << "x" << width << " border " << border;
      ASSERT_TRUE(failed || SameBits(fed, whole))
          << height << "x" << width << " border " << border << " in chunks of up to " << largest;
    }
  }
}

METRICS_AT_EVERY_LEVEL(SSIMTest);

TEST(SSIMLevelsTest, BaselineAndAvx2GiveTheSameBits) {
  if (!SimdLevelSupported(TSimdLevel::Avx2)) GTEST_SKIP() << "the processor lacks AVX2";
  std::mt19937_64 random(9);
  for (int n = 0; n < 40; ++n) {
    const std::int32_t height = 11 + static_cast<std::int32_t>(random() % 30);
    const std::int32_t width = 11 + static_cast<std::int32_t>(random() % 700);
    TImage first(height, width), second(height, width);
    MakePair(random, static_cast<TKind>(n % kKinds), first, second);
    SetSimdCap(TSimdLevel::Baseline);
    const long double baseline = SSIM(first.Rows(), second.Rows(), height, width, 0);
    SetSimdCap(TSimdLevel::Avx2);
    const long double avx2 = SSIM(first.Rows(), second.Rows(), height, width, 0);
    SetSimdCap(TSimdLevel::Avx512);
    ASSERT_TRUE(SameBits(baseline, avx2))
        << height << "x" << width << ": " << baseline << " " << avx2;
  }
}

TEST(SSIMValueTest, IdenticalPicturesGiveExactlyOne) {
  std::mt19937_64 random(10);
  for (const auto& [height, width, border] :
       {std::tuple{11, 11, 0}, std::tuple{17, 300, 3}, std::tuple{40, 29, 2}}) {
    TImage first(height, width), second(height, width);
    MakePair(random, TKind::Noise, first, second);
    for (const long double value :
         {SSIM(first.Rows(), first.Rows(), height, width, border),
          metrics_reference::SSIM(first.Rows(), first.Rows(), height, width, border)}) {
      EXPECT_TRUE(SameBits(value, 1.0L)) << height << "x" << width << ": " << value;
    }
  }
}

// Worked out apart from the code: constants, (0.01 255)^2 and (0.03 255)^2, in extended.
const long double kC1 = (0.01L * 255) * (0.01L * 255);
const long double kC2 = (0.03L * 255) * (0.03L * 255);

// A picture constant in each channel against one shifted: no variance, so each channel's SSIM
// is (2 x y + C1) / (x^2 + y^2 + C1), the same at every position.
TEST(SSIMValueTest, ConstantShift) {
  const TRGBPixel x{100, 50, 200}, y{110, 50, 190};
  auto first = FilledImage(20, 23, x), second = FilledImage(20, 23, y);
  long double expected = 0;
  for (std::int32_t TRGBPixel::*c : {&TRGBPixel::R, &TRGBPixel::G, &TRGBPixel::B}) {
    const long double a = x.*c, b = y.*c;
    expected += (2 * a * b + kC1) / (a * a + b * b + kC1) / 3;
  }
  EXPECT_NEAR(static_cast<double>(SSIM(first->Rows(), second->Rows(), 20, 23, 1)),
              static_cast<double>(expected), 1e-12);
}

// Checkerboards of a and b, the second in the opposite phase. With the window's weights
// g(dy) g(dx) (g from exp(-d^2 / 4.5), normalised), the weight on the centre's parity is
// P = (1 + s^2) / 2, s = sum of (-1)^d g(d): mx = P a + (1 - P) b, my = P b + (1 - P) a,
// vx = vy = P (1 - P) (a - b)^2 = -cxy, whatever the centre's parity.
TEST(SSIMValueTest, CheckerboardsInOppositePhase) {
  long double e[6], total = 0;
  for (int d = 0; d <= 5; ++d) {
    e[d] = std::exp(-d * d / 4.5L);
    total += d == 0 ? e[d] : 2 * e[d];
  }
  long double s = 0;
  for (int d = -5; d <= 5; ++d)
    s += (d % 2 == 0 ? 1 : -1) * e[std::abs(d)] / total;
  const long double p = (1 + s * s) / 2, a = 200, b = 40;
  const long double mx = p * a + (1 - p) * b, my = p * b + (1 - p) * a;
  const long double v = p * (1 - p) * (a - b) * (a - b);
  const long double expected =
      ((2 * mx * my + kC1) * (-2 * v + kC2)) / ((mx * mx + my * my + kC1) * (2 * v + kC2));
  TImage first(25, 31), second(25, 31);
  for (std::int32_t i = 0; i < 25; ++i) {
    for (std::int32_t j = 0; j < 31; ++j) {
      const std::int32_t even = (i + j) % 2 == 0 ? 200 : 40, odd = 240 - even;
      first[i][j] = {even, even, even};
      second[i][j] = {odd, odd, odd};
    }
  }
  EXPECT_NEAR(static_cast<double>(SSIM(first.Rows(), second.Rows(), 25, 31, 2)),
              static_cast<double>(expected), 1e-12);
  EXPECT_LT(expected, 0);
}

TEST(SSIMValueTest, PictureWithoutAWindow) {
  for (const auto& [height, width, border, reason] :
       {std::tuple{12, 12, 3,
                   "A 12 \u00d7 12 picture has no 11 \u00d7 11 SSIM window inside a border of 3 "
                   "(17 \u00d7 17 at least)"},
        std::tuple{17, 16, 3,
                   "A 16 \u00d7 17 picture has no 11 \u00d7 11 SSIM window inside a border of 3 "
                   "(17 \u00d7 17 at least)"},
        std::tuple{10, 30, 0,
                   "A 30 \u00d7 10 picture has no 11 \u00d7 11 SSIM window inside a border of 0 "
                   "(11 \u00d7 11 at least)"},
        std::tuple{0, 0, 0,
                   "A 0 \u00d7 0 picture has no 11 \u00d7 11 SSIM window inside a border of 0 "
                   "(11 \u00d7 11 at least)"}}) {
    auto first = FilledImage(height, width), second = FilledImage(height, width, {1, 2, 3});
    for (const bool reference : {false, true}) {
      try {
        reference ? metrics_reference::SSIM(first->Rows(), second->Rows(), height, width, border)
                  : SSIM(first->Rows(), second->Rows(), height, width, border);
        ADD_FAILURE() << height << "x" << width << " gave a value";
      } catch (const EInvalidOp& error) {
        EXPECT_EQ(error.Message(), "Invalid floating point operation");
        EXPECT_EQ(error.Reason(), reason);
      }
    }
  }
  // The least picture: one window.
  auto first = FilledImage(17, 17, {10, 20, 30}), second = FilledImage(17, 17, {12, 20, 30});
  EXPECT_NO_THROW(SSIM(first->Rows(), second->Rows(), 17, 17, 3));
}

TEST(SSIMValueTest, ValuesOutsideEightBitsAreRefused) {
  for (const std::int32_t value : {256, -1, 1 << 20}) {
    auto first = FilledImage(20, 20), second = FilledImage(20, 20);
    (*second)[19][5].B = value;  // the last row, where only the copy sees it
    try {
      SSIM(first->Rows(), second->Rows(), 20, 20, 0);
      ADD_FAILURE() << value << " accepted";
    } catch (const EInvalidOp& error) {
      EXPECT_EQ(error.Reason(), "SSIM takes 8-bit values, and a value lay outside 0 to 255");
    }
  }
}

// Real pictures against their reconstruction, as the commands see them, to the values
// scikit-image 0.19.3 gives: structural_similarity(a, b, channel_axis=2, gaussian_weights=True,
// sigma=1.5, use_sample_covariance=False, data_range=255) on the region cut out.
TEST(SSIMValueTest, SharedPicturesAsScikitImageMeasuresThem) {
  REQUIRE_SHARED_IMAGE(folder, "kodak");
  struct TCase {
    const char* name;
    std::int32_t border;
    double scikit_image;
  };
  for (const TCase& c : {TCase{"kodak/kodim01.bmp", 3, 0.9982964602895632},
                         TCase{"kodak/kodim13.bmp", 0, 0.99822393130624809},
                         TCase{"mcmaster/mcm01.bmp", 3, 0.94654228787610928}}) {
    const std::string path = testing_support::SharedImage(c.name);
    if (path.empty()) continue;
    TBitmap bitmap;
    DecodePicture(path, bitmap);
    const std::int32_t h = bitmap.Height(), w = bitmap.Width();
    TImage original(h, w), recovered(h, w);
    TRowTable<TCFASample> cfa(h, w);
    CopyBitmapToImage(bitmap, original.Rows(), h, w);
    SampleMosaic(original.Rows(), cfa.Rows(), h, w);
    DemosaicCFA(cfa.Rows(), recovered.Rows(), h, w);
    ClampRecovered(recovered.Rows(), h, w);
    const long double value = SSIM(original.Rows(), recovered.Rows(), h, w, c.border);
    EXPECT_NEAR(static_cast<double>(value), c.scikit_image, 1e-9 * c.scikit_image) << c.name;
  }
}

}  // namespace
