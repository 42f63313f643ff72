// The one pass for the PSNRs: the per-channel kernel at every level against the plain sum of each
// channel, at every count around the vector widths and from every offset; one TChannelSums fed in
// any chunks gives the window's four PSNRs bit for bit as their own accumulators do, and their
// error with its reason when the region is empty.
#include "metrics/psnr/channel_sums.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "metrics/metrics_test_support.h"
#include "metrics/psnr/psnr.h"
#include "metrics/psnr/squared_differences.h"
#include "platform/errors.h"

namespace {

using metrics_test::SameBits;
using metrics_test::TImage;

// Each TEST_P in this suite runs once per level listed by METRICS_AT_EVERY_LEVEL at the end of the
// file.
class ChannelSumsTest : public metrics_test::AtEveryLevel {};

TEST_P(ChannelSumsTest, KernelEqualsThePlainSumOfEachChannel) {
  std::mt19937 random(4);
  constexpr std::int64_t kPixels = 90;
  std::vector<TRGBPixel> a(kPixels), b(kPixels);
  for (std::int64_t k = 0; k < kPixels; ++k) {
    // Values span [-1000000, 1000000], so a squared difference can reach 4e12, well past 32 bits.
    const auto wide = [&] { return static_cast<std::int32_t>(random() % 2000001) - 1000000; };
    a[k] = {wide(), wide(), wide()};
    // The channels get different shapes. R of b stays in 0..255, G is wide on both sides, and B of
    // b is 0, so a kernel that mixed up channels would give the wrong totals.
    b[k] = {static_cast<std::int32_t>(random() % 256), wide(), 0};
  }
  // Offsets 0 to 7 move the start across alignments. Count runs from 0, the empty case, up to the
  // end of the arrays, so every tail length around the vector widths is covered.
  for (std::int64_t offset = 0; offset < 8; ++offset) {
    for (std::int64_t count = 0; offset + count <= kPixels; ++count) {
      const TChannelTotals sums =
          SumSquaredDifferencesPerChannel(a.data() + offset, b.data() + offset, count);
      for (const TChannel c : {TChannel::R, TChannel::G, TChannel::B}) {
        // ASSERT stops at the first mismatch rather than reporting thousands of them.
        ASSERT_EQ(sums[static_cast<int>(c)],
                  SumSquaredChannelDifferences(a.data() + offset, b.data() + offset, count, c))
            << "offset " << offset << ", " << count << " pixels, channel " << static_cast<int>(c);
      }
    }
  }
}

// The value of a measure, or the reason of its EInvalidOp.
template <class F>
std::string Outcome(F measure) {
  try {
    const long double value = measure();
    // Only the first 10 bytes of the long double are kept, so padding never enters the comparison.
    // Two errors compare equal only when their reasons match.
    return std::string(reinterpret_cast<const char*>(&value), 10);
  } catch (const EInvalidOp& error) {
    return "error: " + error.Reason();
  }
}

TEST_P(ChannelSumsTest, OneFeedGivesTheWindowsFourPSNRs) {
  std::mt19937_64 random(5);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-2, 2);
  for (int n = 0; n < 60; ++n) {
    const std::int32_t height = 1 + static_cast<std::int32_t>(random() % 40);
    const std::int32_t width = 1 + static_cast<std::int32_t>(random() % (n < 30 ? 12 : 300));
    TImage first(height, width), second(height, width);
    for (std::int32_t i = 0; i < height; ++i) {
      for (std::int32_t j = 0; j < width; ++j) {
        first[i][j] = {level(random), level(random), level(random)};
        const TRGBPixel& p = first[i][j];
        second[i][j] = n % 3 == 0 ? TRGBPixel{level(random), level(random), level(random)}
                                  : TRGBPixel{std::clamp(p.R + small(random), 0, 255), p.G,
                                              std::clamp(p.B + small(random), 0, 255)};
      }
    }
    TChannelSums sums(height, width);
    // For odd n, the three rows at each end are never fed. The result must still match, because
    // those rows lie in the window's border. A height of 2 gives begin 2 and end 2, so nothing is
    // fed at all and the region-empty error is expected from both sides.
    const std::int32_t begin = n % 2 == 0 ? 0 : std::min(3, height);
    const std::int32_t end = n % 2 == 0 ? height : std::max(begin, height - 3);
    for (std::int32_t row = begin; row < end;) {
      // Each chunk holds 1 to 7 rows and is cut short at end.
      const std::int32_t count = std::min<std::int32_t>(end - row, 1 + random() % 7);
      // row tells the sums which picture rows the chunk holds, so the border rows inside it can be
      // left out.
      sums.AddRows(first.Rows() + row, second.Rows() + row, row, count);
      row += count;
    }
    const std::string size = std::to_string(height) + "x" + std::to_string(width);
    for (const TChannel c : {TChannel::R, TChannel::G, TChannel::B}) {
      // The shared sums must give the same bits, or the same error, as a TPlanePSNR fed every row
      // in one call.
      EXPECT_EQ(Outcome([&] { return WindowPlanePSNR(sums, c); }), Outcome([&] {
                  TPlanePSNR plane(height, width, c);
                  plane.AddRows(first.Rows(), second.Rows(), 0, height);
                  return plane.Value();
                }))
          << size << " channel " << static_cast<int>(c);
    }
    // The colour PSNR is checked against the whole-image ColorPSNR function.
    EXPECT_EQ(Outcome([&] { return WindowColorPSNR(sums); }),
              Outcome([&] { return ColorPSNR(first.Rows(), second.Rows(), height, width); }))
        << size;
  }
}

METRICS_AT_EVERY_LEVEL(ChannelSumsTest);

}  // namespace
