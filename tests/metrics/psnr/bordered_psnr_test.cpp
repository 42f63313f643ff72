// PSNR_R, PSNR_G, PSNR_B and CPSNR with a chosen border: fed in any chunks, bit for bit the plain
// definition at every small size and border; hand-worked values, among them where they part from
// the window's PSNRs; the empty region's text.
#include "metrics/psnr/bordered_psnr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <functional>
#include <random>
#include <string>
#include <tuple>

#include "metrics/metrics_test_support.h"
#include "metrics/psnr/psnr_value.h"
#include "metrics/reference.h"
#include "platform/errors.h"

namespace {

using metrics_test::FedInChunks;
using metrics_test::FilledImage;
using metrics_test::kFaults;
using metrics_test::SameBits;
using metrics_test::TImage;

constexpr TChannel kChannels[] = {TChannel::R, TChannel::G, TChannel::B};

// A value's bits, or the reason of its EInvalidOp.
template <class F>
std::string Outcome(F measure) {
  try {
    const long double value = measure();
    return std::string(reinterpret_cast<const char*>(&value), 10);
  } catch (const EInvalidOp& error) {
    return "error: " + error.Reason();
  }
}

class BorderedPSNRTest : public metrics_test::AtEveryLevel {};

TEST_P(BorderedPSNRTest, FedInChunksIsTheDefinition) {
  std::mt19937_64 random(6);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-3, 3);
  for (int n = 0; n < 300; ++n) {
    const std::int32_t height = 1 + static_cast<std::int32_t>(random() % (n < 200 ? 14 : 60));
    const std::int32_t width = 1 + static_cast<std::int32_t>(random() % (n < 200 ? 14 : 300));
    const std::int32_t border = static_cast<std::int32_t>(random() % 5);
    TImage first(height, width), second(height, width);
    for (std::int32_t i = 0; i < height; ++i) {
      for (std::int32_t j = 0; j < width; ++j) {
        first[i][j] = {level(random), level(random), level(random)};
        const TRGBPixel& p = first[i][j];
        switch (n % 3) {
          case 0:
            second[i][j] = {level(random), level(random), level(random)};
            break;
          case 1:
            second[i][j] = {std::clamp(p.R + small(random), 0, 255), p.G,
                            std::clamp(p.B + small(random), 0, 255)};
            break;
          default:
            second[i][j] = p;
        }
      }
    }
    // From row 0, or from the first region row to the last (the border rows not given).
    const bool skip = n % 2 == 1;
    const std::int32_t begin = skip ? std::min(border, height) : 0;
    const std::int32_t end = skip ? std::max(begin, height - border) : height;
    const std::int32_t largest = 1 + static_cast<std::int32_t>(random() % 9);
    const std::string what =
        std::to_string(height) + "x" + std::to_string(width) + " border " + std::to_string(border);
    std::feclearexcept(kFaults);
    EXPECT_EQ(Outcome([&] {
                TCPSNR cpsnr(height, width, border);
                return FedInChunks(cpsnr, first, second, begin, end, largest, random);
              }),
              Outcome([&] {
                return metrics_reference::CPSNR(first.Rows(), second.Rows(), height, width, border);
              }))
        << "CPSNR " << what;
    for (const TChannel c : kChannels) {
      EXPECT_EQ(Outcome([&] {
                  TChannelPSNR psnr(height, width, c, border);
                  return FedInChunks(psnr, first, second, begin, end, largest, random);
                }),
                Outcome([&] {
                  return metrics_reference::ChannelPSNR(first.Rows(), second.Rows(), height, width,
                                                        c, border);
                }))
          << "channel " << static_cast<int>(c) << " " << what;
    }
    EXPECT_EQ(std::fetestexcept(kFaults), 0) << what;
  }
}

METRICS_AT_EVERY_LEVEL(BorderedPSNRTest);

// Values worked out apart (10 log10 of the exact quotient, to 20 digits), to 1e-13.
TEST(BorderedPSNRValueTest, HandWorkedCases) {
  struct TCase {
    const char* name;
    std::int32_t height, width, border;
    std::function<void(TImage&)> change;  // of the second image
    double r, g, b, color;                // 0 for 1000000000
  };
  const auto all = [](std::int32_t dR, std::int32_t dG, std::int32_t dB) {
    return [=](TImage& s) {
      for (std::int32_t i = 0; i < s.Height(); ++i) {
        for (std::int32_t j = 0; j < s.Width(); ++j)
          s[i][j] = {s[i][j].R + dR, s[i][j].G + dG, s[i][j].B + dB};
      }
    };
  };
  const TCase cases[] = {
      {"identical", 9, 9, 0, [](TImage&) {}, 0, 0, 0, 0},
      // MSE 1 in R: 10 log10(65025); CPSNR of MSE 1/3: 10 log10(195075).
      {"R one off everywhere", 10, 12, 2, all(1, 0, 0), 48.130803608679103, 0, 0,
       52.902016155875728},
      {"all three one off", 8, 7, 0, all(-1, 1, 1), 48.130803608679103, 48.130803608679103,
       48.130803608679103, 48.130803608679103},
      // The 8 x 8 picture whole: one G ten off over 64 pixels, MSE 100 / 64; CPSNR over 192.
      {"one pixel, border 0", 8, 8, 0, [](TImage& s) { s[0][7].G += 10; }, 0, 46.192603348517975, 0,
       50.963815895714599},
      {"the same pixel in the border", 8, 8, 1, [](TImage& s) { s[0][7].G += 10; }, 0, 0, 0, 0},
      // 1,000,000 region pixels, one off by one: the window's PSNR calls this too small to
      // measure (a mean below 1e-6); these measure it, 10 log10(65025e6) and 10 log10(195075e6).
      {"one in a million", 1006, 1006, 3, [](TImage& s) { s[500][500].G += 1; }, 0,
       108.13080360867910, 0, 112.90201615587573},
  };
  for (const TCase& c : cases) {
    auto first = FilledImage(c.height, c.width, {100, 150, 200});
    auto second = FilledImage(c.height, c.width, {100, 150, 200});
    c.change(*second);
    TChannelSums sums(c.height, c.width, c.border);
    sums.AddRows(first->Rows(), second->Rows(), 0, c.height);
    const double expected[] = {c.r, c.g, c.b};
    for (const TChannel channel : kChannels) {
      const long double value = ChannelPSNR(sums, channel);
      const double want = expected[static_cast<int>(channel)];
      if (want == 0) {
        EXPECT_TRUE(SameBits(value, kTooSmallToMeasure)) << c.name << " " << value;
      } else {
        EXPECT_NEAR(static_cast<double>(value), want, want * 1e-13) << c.name;
      }
    }
    if (c.color == 0) {
      EXPECT_TRUE(SameBits(CPSNR(sums), kTooSmallToMeasure)) << c.name;
    } else {
      EXPECT_NEAR(static_cast<double>(CPSNR(sums)), c.color, c.color * 1e-13) << c.name;
    }
  }
  // The one in a million with the window's G Plane, from sums over its region.
  auto first = FilledImage(1006, 1006), second = FilledImage(1006, 1006);
  (*second)[500][500].G += 1;
  TChannelSums window(1006, 1006);
  window.AddRows(first->Rows(), second->Rows(), 0, 1006);
  EXPECT_TRUE(SameBits(WindowPlanePSNR(window, TChannel::G), kTooSmallToMeasure));
}

TEST(BorderedPSNRValueTest, EmptyRegionText) {
  for (const auto& [height, width, border, reason] :
       {std::tuple{6, 6, 3,
                   "A 6 \u00d7 6 picture has no measured region inside a border of 3 (7 \u00d7 7 "
                   "at least)"},
        std::tuple{0, 0, 0,
                   "A 0 \u00d7 0 picture has no measured region inside a border of 0 (1 \u00d7 1 "
                   "at least)"},
        std::tuple{20, 8, 4,
                   "A 8 \u00d7 20 picture has no measured region inside a border of 4 (9 \u00d7 9 "
                   "at least)"}}) {
    auto first = FilledImage(height, width), second = FilledImage(height, width, {1, 2, 3});
    TCPSNR cpsnr(height, width, border);
    cpsnr.AddRows(first->Rows(), second->Rows(), 0, height);
    EXPECT_EQ(Outcome([&] { return cpsnr.Value(); }), std::string("error: ") + reason);
    TChannelPSNR psnr(height, width, TChannel::B, border);
    psnr.AddRows(first->Rows(), second->Rows(), 0, height);
    EXPECT_EQ(Outcome([&] { return psnr.Value(); }), std::string("error: ") + reason);
  }
}

}  // namespace
