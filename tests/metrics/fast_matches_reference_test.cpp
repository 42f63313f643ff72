// The measures the commands call against their definitions: the same bits on every RGB triple,
// on random pictures of random sizes from 1 x 1 up, on adversarial pictures and on the shared
// pictures, and no floating-point flag raised by any kernel; the pictures at every vector level
// the processor has (baseline, AVX2, AVX-512), so that each path is run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <random>
#include <string>
#include <vector>

#include "command/load_picture.h"
#include "metrics/cielab/cielab.h"
#include "metrics/cielab/lab_kernel.h"
#include "metrics/cielab/lab_pixel.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/metrics_test_support.h"
#include "metrics/psnr/psnr.h"
#include "metrics/psnr/squared_differences.h"
#include "metrics/reference.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "simd/simd_level.h"
#include "test_support.h"

namespace {

using metrics_test::kFaults;
using metrics_test::kLevels;
using metrics_test::LevelName;
using metrics_test::SameBits;
using metrics_test::TImage;

class FastAtLevelTest : public metrics_test::AtEveryLevel {};

// Runs a measure, giving its value or noting that it failed with EInvalidOp.
template <class F>
auto Outcome(F measure, bool& failed) -> decltype(measure()) {
  failed = false;
  try {
    return measure();
  } catch (const EInvalidOp&) {
    failed = true;
    return {};
  }
}

// Every measure, fast and by its definition, on one pair (the plane PSNRs both on the planes
// and read in place), and DeltaERow on every row; reports the first difference.
void ExpectSameMeasures(TImage& first, TImage& second, const std::string& what) {
  const std::int32_t h = first.Height(), w = first.Width();
  TRGBPixel** a = first.Rows();
  TRGBPixel** b = second.Rows();
  bool fast_failed = false, reference_failed = false;
  std::feclearexcept(kFaults);
  for (TChannel channel : {TChannel::R, TChannel::G, TChannel::B}) {
    TRowTable<std::int32_t> pa(h, w), pb(h, w);
    ExtractChannel(a, pa.Rows(), h, w, channel);
    ExtractChannel(b, pb.Rows(), h, w, channel);
    const long double reference = Outcome(
        [&] { return metrics_reference::PlanePSNR(pa.Rows(), pb.Rows(), h, w); }, reference_failed);
    const long double planes =
        Outcome([&] { return PlanePSNR(pa.Rows(), pb.Rows(), h, w); }, fast_failed);
    ASSERT_EQ(fast_failed, reference_failed) << what << " PlanePSNR";
    ASSERT_TRUE(SameBits(planes, reference)) << what << " PlanePSNR " << planes << " " << reference;
    const long double in_place = Outcome(
        [&] {
          TPlanePSNR psnr(h, w, channel);
          psnr.AddRows(a, b, 0, h);
          return psnr.Value();
        },
        fast_failed);
    ASSERT_EQ(fast_failed, reference_failed) << what << " TPlanePSNR";
    ASSERT_TRUE(SameBits(in_place, reference))
        << what << " TPlanePSNR " << in_place << " " << reference;
  }
  {
    const long double fast = Outcome([&] { return ColorPSNR(a, b, h, w); }, fast_failed);
    const long double reference =
        Outcome([&] { return metrics_reference::ColorPSNR(a, b, h, w); }, reference_failed);
    ASSERT_EQ(fast_failed, reference_failed) << what << " ColorPSNR";
    ASSERT_TRUE(SameBits(fast, reference)) << what << " ColorPSNR " << fast << " " << reference;
  }
  {
    const float fast = Outcome([&] { return MeanColorDistance(a, b, h, w); }, fast_failed);
    const float reference =
        Outcome([&] { return metrics_reference::MeanColorDistance(a, b, h, w); }, reference_failed);
    ASSERT_EQ(fast_failed, reference_failed) << what << " MeanColorDistance";
    ASSERT_TRUE(SameBits(fast, reference))
        << what << " MeanColorDistance " << fast << " " << reference;
  }
  {
    const long double fast = Outcome([&] { return MeanDeltaE(a, b, h, w); }, fast_failed);
    const long double reference =
        Outcome([&] { return metrics_reference::MeanDeltaE(a, b, h, w); }, reference_failed);
    ASSERT_EQ(fast_failed, reference_failed) << what << " MeanDeltaE";
    ASSERT_TRUE(SameBits(fast, reference)) << what << " MeanDeltaE " << fast << " " << reference;
  }
  {
    TRowTable<TLabPixel> fast(h, w), reference(h, w);
    RGBToLab(a, fast.Rows(), h, w);
    metrics_reference::RGBToLab(a, reference.Rows(), h, w);
    std::vector<double> e(static_cast<std::size_t>(w));
    for (std::int32_t i = 0; i < h; ++i) {
      DeltaERow(a[i], b[i], w, e.data());
      for (std::int32_t j = 0; j < w; ++j) {
        ASSERT_TRUE(SameBits(fast[i][j], reference[i][j]))
            << what << " RGBToLab at " << i << "," << j;
        const double expected = DeltaEOfPixels(a[i][j], b[i][j]);
        ASSERT_TRUE(SameBits(e[j], expected)) << what << " DeltaERow at " << i << "," << j;
      }
    }
  }
  EXPECT_EQ(std::fetestexcept(kFaults), 0) << what << ": a kernel raised a flag";
}

// Every kernel the processor has, on all 2^24 triples (an odd run length, so that the blocks'
// tails are taken too), and on values outside 0..255.
TEST(FastMatchesReferenceTest, LabOfEveryRGBTriple) {
  constexpr std::int32_t kTriples = 1 << 24;
  std::vector<TRGBPixel> pixels(kTriples + 64);
  for (std::int32_t k = 0; k < kTriples; ++k)
    pixels[k] = {k >> 16, (k >> 8) & 255, k & 255};
  std::mt19937 random(1);
  for (std::int32_t k = kTriples; k < kTriples + 64; ++k) {
    const auto any = [&] { return static_cast<std::int32_t>(random()) >> (random() % 31); };
    pixels[k] = {any(), any(), any()};
  }
  const std::int32_t count = kTriples + 61;
  std::vector<TLabPixel> reference(count);
  for (std::int32_t k = 0; k < count; ++k)
    reference[k] = LabOfPixel(pixels[k].R, pixels[k].G, pixels[k].B);
  std::vector<TLabPixel> lab(count);
  for (TSimdLevel level : kLevels) {
    if (!SimdLevelSupported(level)) continue;
    std::feclearexcept(kFaults);
    ConvertLabRun(pixels.data(), lab.data(), kTriples, level);
    EXPECT_EQ(std::fetestexcept(kFaults), 0);
    ConvertLabRun(pixels.data() + kTriples, lab.data() + kTriples, count - kTriples, level);
    for (std::int32_t k = 0; k < count; ++k) {
      ASSERT_TRUE(SameBits(lab[k], reference[k])) << LevelName(level) << " (" << pixels[k].R << ", "
                                                  << pixels[k].G << ", " << pixels[k].B << ")";
    }
  }
}

// The sums of squared differences of a run and of one channel of a run of pixels, for every
// length around the vectors' blocks.
TEST(FastMatchesReferenceTest, SquaredDifferenceKernels) {
  std::mt19937 random(2);
  std::vector<std::int32_t> a(1000), b(1000);
  for (std::size_t k = 0; k < a.size(); ++k) {
    a[k] = static_cast<std::int32_t>(random() % 2000001) - 1000000;
    b[k] = static_cast<std::int32_t>(random() % 256);
  }
  const auto* pa = reinterpret_cast<const TRGBPixel*>(a.data());
  const auto* pb = reinterpret_cast<const TRGBPixel*>(b.data());
  for (std::int64_t count : {0, 1, 3, 4, 5, 7, 8, 9, 333}) {
    std::int64_t reference = 0;
    std::int64_t channel[3] = {0, 0, 0};
    for (std::int64_t k = 0; k < 3 * count; ++k) {
      const std::int64_t d = static_cast<std::int64_t>(a[k]) - b[k];
      if (k < count) reference += d * d;
      channel[k % 3] += d * d;
    }
    EXPECT_EQ(SumSquaredDifferences(a.data(), b.data(), count), reference) << count;
    for (TChannel c : {TChannel::R, TChannel::G, TChannel::B}) {
      EXPECT_EQ(SumSquaredChannelDifferences(pa, pb, count, c), channel[static_cast<int>(c)])
          << count << " channel " << static_cast<int>(c);
    }
  }
}

// Pictures of the kinds that stress the paths: any values, a slightly changed copy, one
// channel changed per pixel (as after Demosaic: R on even columns, B on odd), only 0 and 255,
// identical, and values outside 0..255.
enum class TKind { Random, Perturbed, OneChannel, Extremes, Identical, OutOfRange };
constexpr int kKinds = 6;

void MakePair(std::mt19937_64& random, TKind kind, TImage& first, TImage& second) {
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-3, 3), wide(-100000, 100000);
  for (std::int32_t i = 0; i < first.Height(); ++i) {
    for (std::int32_t j = 0; j < first.Width(); ++j) {
      TRGBPixel& p = first[i][j];
      TRGBPixel& q = second[i][j];
      switch (kind) {
        case TKind::Random:
          p = {level(random), level(random), level(random)};
          q = {level(random), level(random), level(random)};
          break;
        case TKind::Perturbed: {
          p = {level(random), level(random), level(random)};
          auto near = [&](std::int32_t v) { return std::clamp(v + small(random), 0, 255); };
          q = {near(p.R), p.G, near(p.B)};
          break;
        }
        case TKind::OneChannel: {
          p = q = {level(random), level(random), level(random)};
          std::int32_t& changed = j % 2 == 0 ? q.R : q.B;
          changed = std::clamp(changed + small(random), 0, 255);
          break;
        }
        case TKind::Extremes:
          p = {255 * (level(random) & 1), 255 * (level(random) & 1), 255 * (level(random) & 1)};
          q = {255 * (level(random) & 1), 255 * (level(random) & 1), 255 * (level(random) & 1)};
          break;
        case TKind::Identical:
          p = q = {level(random), level(random), level(random)};
          break;
        case TKind::OutOfRange:
          p = {wide(random), level(random), wide(random)};
          q = {level(random), wide(random), level(random)};
          break;
      }
    }
  }
}

TEST_P(FastAtLevelTest, RandomPicturesOfRandomSizes) {
  std::mt19937_64 random(8);
  for (int n = 0; n < 400; ++n) {
    const std::int32_t height = 1 + static_cast<std::int32_t>(random() % (n < 200 ? 12 : 70));
    const std::int32_t width = 1 + static_cast<std::int32_t>(random() % (n < 200 ? 12 : 300));
    const TKind kind = static_cast<TKind>(n % kKinds);
    TImage first(height, width), second(height, width);
    MakePair(random, kind, first, second);
    ExpectSameMeasures(first, second,
                       std::to_string(height) + "x" + std::to_string(width) + " kind " +
                           std::to_string(n % kKinds));
    if (HasFatalFailure()) return;
  }
}

// MeanSE where the distances are whole numbers (one channel off per pixel) and the sum
// reaches 2^24, beyond which single no longer holds every whole number: 255 off in R, the sum
// passing 2^24 inside a run; the same with a first pixel off in two channels (360.62...), so
// that the sum is no whole number until it passes 2^23, and with 1 off, so that it stays none
// (a fraction lost would show in the mean); 128 off up to 2^24 exactly at the end of a run,
// then 127 off in G (each addition a tie between two floats).
TEST_P(FastAtLevelTest, WholeDistanceSumsAroundTwoTo24) {
  struct TCase {
    std::int32_t height, width;
    bool two_channels_first;
    std::int32_t off;          // in R
    std::int32_t rows_of_off;  // region rows off in R, the rest off by off - 1 in G
  };
  for (const TCase& c : {TCase{146, 518, false, 255, 140}, TCase{146, 518, true, 255, 140},
                         TCase{20, 518, true, 1, 14}, TCase{526, 262, false, 128, 512}}) {
    TImage first(c.height, c.width), second(c.height, c.width);
    for (std::int32_t i = 0; i < c.height; ++i) {
      for (std::int32_t j = 0; j < c.width; ++j) {
        first[i][j] = {0, 0, 0};
        second[i][j] = i - 3 < c.rows_of_off ? TRGBPixel{c.off, 0, 0} : TRGBPixel{0, c.off - 1, 0};
      }
    }
    if (c.two_channels_first) second[3][3] = {255, 255, 0};
    const float fast = MeanColorDistance(first.Rows(), second.Rows(), c.height, c.width);
    const float reference =
        metrics_reference::MeanColorDistance(first.Rows(), second.Rows(), c.height, c.width);
    EXPECT_TRUE(SameBits(fast, reference))
        << c.height << "x" << c.width << " " << c.off << " " << fast << " " << reference;
  }
}

// The shared pictures against a copy changed by a few levels in R and B.
TEST_P(FastAtLevelTest, SharedPictures) {
  REQUIRE_SHARED_IMAGE(folder, "kodak");
  std::mt19937_64 random(3);
  std::uniform_int_distribution<std::int32_t> small(-4, 4);
  for (const char* name : {"kodak/kodim01.bmp", "kodak/kodim13.bmp", "kodak/kodim23.bmp",
                           "mcmaster/mcm01.bmp", "mcmaster/mcm18.bmp"}) {
    const std::string path = testing_support::SharedImage(name);
    if (path.empty()) continue;
    TBitmap bitmap;
    DecodePicture(path, bitmap);
    const std::int32_t h = bitmap.Height(), w = bitmap.Width();
    TImage first(h, w), second(h, w);
    CopyBitmapToImage(bitmap, first.Rows(), h, w);
    for (std::int32_t i = 0; i < h; ++i) {
      for (std::int32_t j = 0; j < w; ++j) {
        const TRGBPixel& p = first[i][j];
        second[i][j] = {std::clamp(p.R + small(random), 0, 255), p.G,
                        std::clamp(p.B + small(random), 0, 255)};
      }
    }
    ExpectSameMeasures(first, second, name);
    if (HasFatalFailure()) return;
  }
}

METRICS_AT_EVERY_LEVEL(FastAtLevelTest);

}  // namespace
