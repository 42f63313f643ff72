// The measures as row accumulators: rows fed one or a few at a time, with or without the border
// rows, give the whole-image value at every level; an empty region fails with the invalid
// operation of 0 / 0 from Value() and raises no flag; the counts are 64-bit (row tables whose
// rows all point at a few shared rows reach regions of billions of pixels without the memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "metrics/cielab/cielab.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/metrics_test_support.h"
#include "metrics/psnr/psnr.h"
#include "metrics/reference.h"
#include "platform/errors.h"

namespace {

using metrics_test::FilledImage;
using metrics_test::kFaults;
using metrics_test::SameBits;
using metrics_test::TImage;

// Feeds an accumulator the rows of both tables: in chunks of 1 to `largest` rows, from row 0 or
// (skip_border) from row 3 to the last region row only.
template <class TAccumulator>
long double Fed(TAccumulator& accumulator, TRGBPixel** first, TRGBPixel** second,
                std::int32_t height, std::mt19937_64& random, std::int32_t largest,
                bool skip_border) {
  const std::int32_t begin = skip_border ? std::min(3, height) : 0;
  const std::int32_t end = skip_border ? std::max(begin, height - 3) : height;
  for (std::int32_t row = begin; row < end;) {
    const std::int32_t count = std::min<std::int32_t>(end - row, 1 + random() % largest);
    accumulator.AddRows(first + row, second + row, row, count);
    row += count;
  }
  return static_cast<long double>(accumulator.Value());
}

// Each measure: its value fed as above, and its whole-image function.
struct TMeasureCase {
  const char* name;
  std::function<long double(TImage&, TImage&, std::mt19937_64&, std::int32_t, bool)> fed;
  std::function<long double(TImage&, TImage&)> whole;
};

template <class TAccumulator, class... TArgs>
auto FedBy(TArgs... args) {
  return [=](TImage& a, TImage& b, std::mt19937_64& random, std::int32_t largest, bool skip) {
    TAccumulator accumulator(a.Height(), a.Width(), args...);
    return Fed(accumulator, a.Rows(), b.Rows(), a.Height(), random, largest, skip);
  };
}

long double WholePlane(TImage& a, TImage& b, TChannel channel) {
  TPlanePSNR psnr(a.Height(), a.Width(), channel);
  psnr.AddRows(a.Rows(), b.Rows(), 0, a.Height());
  return psnr.Value();
}

const TMeasureCase kMeasureCases[] = {
    {"G Plane", FedBy<TPlanePSNR>(TChannel::G),
     [](TImage& a, TImage& b) { return WholePlane(a, b, TChannel::G); }},
    {"R Plane", FedBy<TPlanePSNR>(TChannel::R),
     [](TImage& a, TImage& b) { return WholePlane(a, b, TChannel::R); }},
    {"B Plane", FedBy<TPlanePSNR>(TChannel::B),
     [](TImage& a, TImage& b) { return WholePlane(a, b, TChannel::B); }},
    {"Color", FedBy<TColorPSNR>(),
     [](TImage& a, TImage& b) { return ColorPSNR(a.Rows(), b.Rows(), a.Height(), a.Width()); }},
    {"MeanSE", FedBy<TMeanColorDistance>(),
     [](TImage& a, TImage& b) {
       return static_cast<long double>(
           MeanColorDistance(a.Rows(), b.Rows(), a.Height(), a.Width()));
     }},
    {"MeanDCIELab", FedBy<TMeanDeltaE>(),
     [](TImage& a, TImage& b) { return MeanDeltaE(a.Rows(), b.Rows(), a.Height(), a.Width()); }},
};

class AccumulatorTest : public metrics_test::AtEveryLevel {};

TEST_P(AccumulatorTest, RowsInChunksGiveTheWholeImageValue) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-3, 3);
  for (int n = 0; n < 24; ++n) {
    const std::int32_t height = 7 + static_cast<std::int32_t>(random() % 60);
    const std::int32_t width = 7 + static_cast<std::int32_t>(random() % 700);
    TImage first(height, width), second(height, width);
    for (std::int32_t i = 0; i < height; ++i) {
      for (std::int32_t j = 0; j < width; ++j) {
        first[i][j] = {level(random), level(random), level(random)};
        second[i][j] = first[i][j];
        std::int32_t& changed = n % 2 == 0 ? (j % 2 == 0 ? second[i][j].R : second[i][j].B)
                                           : second[i][j].G;  // one channel off, or G
        changed = std::clamp(changed + small(random), 0, 255);
      }
    }
    for (const TMeasureCase& measure : kMeasureCases) {
      const long double whole = measure.whole(first, second);
      for (const std::int32_t largest : {1, 3, 17}) {
        const bool skip_border = largest == 3;
        std::feclearexcept(kFaults);
        const long double fed = measure.fed(first, second, random, largest, skip_border);
        EXPECT_EQ(std::fetestexcept(kFaults), 0) << measure.name;
        ASSERT_TRUE(SameBits(fed, whole))
            << measure.name << " on " << height << "x" << width << " in chunks of up to " << largest
            << ": " << fed << " against " << whole;
      }
    }
  }
}

METRICS_AT_EVERY_LEVEL(AccumulatorTest);

// Height or width of at most 6 leaves no region: every measure, accumulator, whole-image form
// and reference alike, fails with EInvalidOp without dividing 0 by 0 (no flag is raised).
TEST(EmptyRegionTest, EveryMeasureFailsWithInvalidOperation) {
  std::vector<std::pair<std::string, std::function<void(TImage&, TImage&)>>> measures;
  std::mt19937_64 random(12);
  for (const TMeasureCase& measure : kMeasureCases) {
    measures.emplace_back(measure.name, [&measure, &random](TImage& a, TImage& b) {
      measure.fed(a, b, random, 2, false);
    });
    measures.emplace_back(std::string(measure.name) + " whole", measure.whole);
  }
  measures.emplace_back("reference PlanePSNR", [](TImage& a, TImage& b) {
    auto pa = metrics_test::Plane(a, &TRGBPixel::G);
    auto pb = metrics_test::Plane(b, &TRGBPixel::G);
    metrics_reference::PlanePSNR(pa->Rows(), pb->Rows(), a.Height(), a.Width());
  });
  measures.emplace_back("PlanePSNR on planes", [](TImage& a, TImage& b) {
    auto pa = metrics_test::Plane(a, &TRGBPixel::G);
    auto pb = metrics_test::Plane(b, &TRGBPixel::G);
    PlanePSNR(pa->Rows(), pb->Rows(), a.Height(), a.Width());
  });
  measures.emplace_back("reference ColorPSNR", [](TImage& a, TImage& b) {
    metrics_reference::ColorPSNR(a.Rows(), b.Rows(), a.Height(), a.Width());
  });
  measures.emplace_back("reference MeanColorDistance", [](TImage& a, TImage& b) {
    metrics_reference::MeanColorDistance(a.Rows(), b.Rows(), a.Height(), a.Width());
  });
  measures.emplace_back("reference MeanDeltaE", [](TImage& a, TImage& b) {
    metrics_reference::MeanDeltaE(a.Rows(), b.Rows(), a.Height(), a.Width());
  });
  struct Size {
    std::int32_t height, width;
  };
  for (const auto& [name, run] : measures) {
    for (const Size size :
         {Size{6, 6}, Size{6, 40}, Size{40, 6}, Size{1, 1}, Size{0, 0}, Size{3, 9}}) {
      auto first = FilledImage(size.height, size.width, {1, 2, 3});
      auto second = FilledImage(size.height, size.width, {4, 5, 6});
      std::feclearexcept(kFaults);
      try {
        run(*first, *second);
        ADD_FAILURE() << name << " returned for " << size.height << "x" << size.width;
      } catch (const EInvalidOp& error) {
        EXPECT_EQ(error.Message(), "Invalid floating point operation");
      }
      EXPECT_EQ(std::fetestexcept(kFaults), 0) << name;
    }
    auto first = FilledImage(7, 7, {1, 2, 3});
    auto second = FilledImage(7, 7, {1, 2, 3});
    (*second)[3][3] = {200, 100, 50};
    std::feclearexcept(kFaults);
    EXPECT_NO_THROW(run(*first, *second)) << name << ": 7 x 7 measures its one pixel";
    EXPECT_EQ(std::fetestexcept(kFaults), 0) << name;
  }
}

// The six's error carries the reason after the window's message, width first: the picture's
// size and the least one with a region.
TEST(EmptyRegionTest, TheSixGiveTheReason) {
  std::mt19937_64 random(13);
  struct Size {
    std::int32_t height, width;
    const char* reason;
  };
  for (const Size size :
       {Size{4, 4, "A 4 \u00d7 4 picture has no measured region (7 \u00d7 7 at least)"},
        Size{40, 6, "A 6 \u00d7 40 picture has no measured region (7 \u00d7 7 at least)"}}) {
    auto first = FilledImage(size.height, size.width, {1, 2, 3});
    auto second = FilledImage(size.height, size.width, {4, 5, 6});
    std::vector<std::pair<std::string, std::function<void()>>> runs;
    for (const TMeasureCase& measure : kMeasureCases) {
      runs.emplace_back(measure.name, [&] { measure.fed(*first, *second, random, 2, false); });
    }
    runs.emplace_back("PlanePSNR on planes", [&] {
      auto pa = metrics_test::Plane(*first, &TRGBPixel::G);
      auto pb = metrics_test::Plane(*second, &TRGBPixel::G);
      PlanePSNR(pa->Rows(), pb->Rows(), size.height, size.width);
    });
    for (const auto& [name, run] : runs) {
      try {
        run();
        ADD_FAILURE() << name << " returned";
      } catch (const EInvalidOp& error) {
        EXPECT_EQ(error.Reason(), size.reason) << name;
      }
    }
  }
}

// A row table of `height` rows of `width` pixels that all point at one shared row, but for the
// first region row, which points at another: a region of billions of pixels in two rows.
class TSharedRows {
 public:
  TSharedRows(std::int32_t height, std::int32_t width, TRGBPixel value, TRGBPixel first_row)
      : row_(static_cast<std::size_t>(width), value),
        first_(static_cast<std::size_t>(width), first_row),
        rows_(static_cast<std::size_t>(height), row_.data()) {
    rows_[3] = first_.data();
  }
  TRGBPixel** Rows() { return rows_.data(); }

 private:
  std::vector<TRGBPixel> row_, first_;
  std::vector<TRGBPixel*> rows_;
};

// The divisors in 64 bits: 3 N of the colour PSNR beyond 2^31 (where a 32-bit count turns
// negative) and 2^32 (where an unsigned one wraps), N of the others beyond 2^31. One region row
// differs from the other image (by one level in G, or white against black), so that each mean is
// known independently: that row's sum over N (or 3 N).
TEST(LargeRegionTest, CountsInSixtyFourBits) {
  constexpr std::int32_t kWidth = 20006;    // two shared rows of it stay in the caches
  constexpr long double kRow = kWidth - 6;  // the pixels of the differing row
  const auto pixels = [](std::int32_t height) { return std::int64_t{height - 6} * (kWidth - 6); };
  const auto psnr = [](long double mean) {
    return static_cast<double>(10 * std::log10(65025.0L / static_cast<float>(mean)));
  };
  for (const std::int32_t height : {35799, 71590}) {
    ASSERT_GT(3 * pixels(height), std::int64_t{1} << (height < 50000 ? 31 : 32));
    TSharedRows first(height, kWidth, {9, 9, 9}, {9, 9, 9});
    TSharedRows second(height, kWidth, {9, 9, 9}, {9, 10, 9});
    TColorPSNR color(height, kWidth);
    color.AddRows(first.Rows(), second.Rows(), 0, height);
    EXPECT_NEAR(static_cast<double>(color.Value()), psnr(kRow / (3 * pixels(height))), 1e-9)
        << height;
  }
  const std::int32_t height = 107382;
  ASSERT_GT(pixels(height), std::int64_t{1} << 31);
  TSharedRows first(height, kWidth, {9, 9, 9}, {9, 9, 9});
  TSharedRows second(height, kWidth, {9, 9, 9}, {9, 10, 9});
  TPlanePSNR plane(height, kWidth, TChannel::G);
  plane.AddRows(first.Rows(), second.Rows(), 0, height);
  EXPECT_NEAR(static_cast<double>(plane.Value()), psnr(kRow / pixels(height)), 1e-9);
  TMeanColorDistance distance(height, kWidth);
  distance.AddRows(first.Rows(), second.Rows(), 0, height);
  EXPECT_EQ(distance.Value(), static_cast<float>(kRow / pixels(height)));  // the sum exact
  TSharedRows white(height, kWidth, {0, 0, 0}, {255, 255, 255});
  TSharedRows black(height, kWidth, {0, 0, 0}, {0, 0, 0});
  TMeanDeltaE delta_e(height, kWidth);
  delta_e.AddRows(white.Rows(), black.Rows(), 0, height);
  EXPECT_EQ(delta_e.Value(), 100 * kRow / pixels(height));  // 100 a pixel, the sum exact
}

}  // namespace
