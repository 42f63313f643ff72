// DE76, DE2000 and Zipper as row accumulators: rows in any chunks, with or without the rows they
// do not read, give the whole picture's bits (and the Lab entry the pixel entry's); against their
// definitions at every small size and border, on random pictures of several kinds and on a shared
// Kodak picture against its reconstruction, the means within 1e-9 (relative), Zipper bit for bit;
// the empty region's error and reason; identical pictures 0.
#include "metrics/srgb/srgb_measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "command/load_picture.h"
#include "metrics/metrics_test_support.h"
#include "metrics/srgb/srgb_reference.h"
#include "metrics/srgb/zipper.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "test_support.h"

namespace {

using metrics_test::kFaults;
using metrics_test::SameBits;
using metrics_test::TImage;

// The relative bound of the fast means against the definitions'.
constexpr double kMeanBound = 1e-9;

// A picture and a changed copy: noise and a reconstruction-like copy, few-level pictures
// (flat areas and ties), greys.
std::pair<std::unique_ptr<TImage>, std::unique_ptr<TImage>> PicturePair(std::int32_t h,
                                                                        std::int32_t w, int kind,
                                                                        std::mt19937_64& random) {
  auto first = std::make_unique<TImage>(h, w), second = std::make_unique<TImage>(h, w);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-4, 4), few(0, 2);
  for (std::int32_t i = 0; i < h; ++i) {
    for (std::int32_t j = 0; j < w; ++j) {
      TRGBPixel p{level(random), level(random), level(random)}, q = p;
      switch (kind) {
        case 0:
          q = {level(random), level(random), level(random)};
          break;
        case 1: {
          std::int32_t& c = j % 2 == 0 ? q.R : q.B;
          c = std::clamp(c + small(random), 0, 255);
          break;
        }
        case 2:
          p = {60 * few(random), 80 * few(random), 100 * few(random)};
          q = few(random) == 0 ? TRGBPixel{60 * few(random), 80 * few(random), 100 * few(random)}
                               : p;
          break;
        default: {
          const std::int32_t v = level(random);
          p = {v, v, v};
          q = {v, std::clamp(v + small(random), 0, 255), v};
          break;
        }
      }
      (*first)[i][j] = p;
      (*second)[i][j] = q;
    }
  }
  return {std::move(first), std::move(second)};
}

// A measure: its accumulator fed in chunks of 1 to `largest` rows, its Lab entry (if any), its
// definition.
struct TMeasure {
  const char* name;
  bool integer;  // Zipper: the definition's bits
  std::function<long double(TImage&, TImage&, std::int32_t, std::mt19937_64&, std::int32_t)> fed;
  std::function<long double(TImage&, TImage&, std::int32_t)> by_lab;
  std::function<long double(TImage&, TImage&, std::int32_t)> defined;
};

// With `largest` negative, only the rows the accumulator reads are fed (those of the region,
// and for Zipper one more above and below), in chunks of 1 to -largest rows.
template <class TAccumulator>
long double Fed(TImage& a, TImage& b, std::int32_t border, std::mt19937_64& random,
                std::int32_t largest) {
  TAccumulator accumulator(a.Height(), a.Width(), border);
  const bool zipper = std::is_same_v<TAccumulator, TZipper>;
  const std::int32_t skip = largest > 0 ? 0 : std::max(0, border - (zipper ? 1 : 0));
  largest = std::abs(largest);
  for (std::int32_t row = skip; row < a.Height() - skip;) {
    const std::int32_t n = std::min<std::int32_t>(a.Height() - skip - row, 1 + random() % largest);
    accumulator.AddRows(a.Rows() + row, b.Rows() + row, row, n);
    row += n;
  }
  return accumulator.Value();
}

template <class TAccumulator>
long double ByLab(TImage& a, TImage& b, std::int32_t border) {
  TAccumulator accumulator(a.Height(), a.Width(), border);
  TLabRowBuffer la(a.Width()), lb(a.Width());
  for (std::int32_t row = 0; row < a.Height(); ++row)
    accumulator.AddLabRow(la.Convert(a[row]), lb.Convert(b[row]), row);
  return accumulator.Value();
}

const TMeasure kMeasures[] = {
    {"DE76", false, Fed<TMeanDeltaE76>, ByLab<TMeanDeltaE76>,
     [](TImage& a, TImage& b, std::int32_t k) {
       return metrics_reference::MeanDeltaE76(a.Rows(), b.Rows(), a.Height(), a.Width(), k);
     }},
    {"DE2000", false, Fed<TMeanDeltaE2000>, ByLab<TMeanDeltaE2000>,
     [](TImage& a, TImage& b, std::int32_t k) {
       return metrics_reference::MeanDeltaE2000(a.Rows(), b.Rows(), a.Height(), a.Width(), k);
     }},
    {"Zipper", true, Fed<TZipper>, nullptr,
     [](TImage& a, TImage& b, std::int32_t k) {
       return metrics_reference::Zipper(a.Rows(), b.Rows(), a.Height(), a.Width(), k);
     }},
};

void ExpectAgrees(const TMeasure& m, long double fast, long double defined,
                  const std::string& what) {
  if (m.integer) {
    EXPECT_TRUE(SameBits(fast, defined))
        << m.name << " " << what << ": " << fast << " against " << defined;
  } else {
    EXPECT_LE(std::fabs(fast - defined), kMeanBound * defined)
        << m.name << " " << what << ": " << fast << " against " << defined;
  }
}

class SrgbMeasuresTest : public metrics_test::AtEveryLevel {};

// Every size from 1 x 1 to 12 x 12 and borders 0 to 3 (empty regions among them, which fail
// alike), chunks of 1, 2 and 5 rows.
TEST_P(SrgbMeasuresTest, StreamedEqualsWholeAndAgreesWithTheDefinition) {
  std::mt19937_64 random(3);
  for (std::int32_t h = 1; h <= 12; ++h) {
    for (std::int32_t w = 1; w <= 12; ++w) {
      auto [a, b] = PicturePair(h, w, (h * 13 + w) % 4, random);
      for (std::int32_t border = 0; border <= 3; ++border) {
        const bool empty = h <= 2 * border || w <= 2 * border;
        const std::string what =
            std::to_string(w) + " x " + std::to_string(h) + " border " + std::to_string(border);
        for (const TMeasure& m : kMeasures) {
          if (empty) {
            EXPECT_THROW(m.fed(*a, *b, border, random, 3), EInvalidOp) << m.name << " " << what;
            EXPECT_THROW(m.defined(*a, *b, border), EInvalidOp) << m.name << " " << what;
            continue;
          }
          std::feclearexcept(kFaults);
          const long double whole = m.fed(*a, *b, border, random, h);
          for (const std::int32_t largest : {1, 2, 5, -3}) {
            EXPECT_TRUE(SameBits(m.fed(*a, *b, border, random, largest), whole))
                << m.name << " " << what << " in chunks of " << largest;
          }
          if (m.by_lab) {
            EXPECT_TRUE(SameBits(m.by_lab(*a, *b, border), whole)) << m.name;
          }
          EXPECT_EQ(std::fetestexcept(kFaults), 0) << m.name << " " << what;
          ExpectAgrees(m, whole, m.defined(*a, *b, border), what);
        }
      }
    }
  }
}

// Larger pictures, odd and even widths across the kernels' blocks.
TEST_P(SrgbMeasuresTest, AgreesWithTheDefinitionOnLargerPictures) {
  std::mt19937_64 random(4);
  for (const auto& [h, w] : {std::pair{40, 333}, {17, 512}, {9, 1031}}) {
    for (int kind = 0; kind < 4; ++kind) {
      auto [a, b] = PicturePair(h, w, kind, random);
      for (const TMeasure& m : kMeasures) {
        ExpectAgrees(
            m, m.fed(*a, *b, 3, random, 7), m.defined(*a, *b, 3),
            std::to_string(w) + " x " + std::to_string(h) + " kind " + std::to_string(kind));
      }
    }
  }
}

METRICS_AT_EVERY_LEVEL(SrgbMeasuresTest);

// The window's text, then the reason; no flag raised.
TEST(SrgbMeasuresErrorTest, EmptyRegionsSayWhy) {
  struct TCase {
    std::int32_t h, w, border;
    const char* reason;
  };
  const TCase cases[] = {
      {6, 6, 3, "A 6 × 6 picture has no measured region inside a border of 3 (7 × 7 at least)"},
      {0, 0, 0, "A 0 × 0 picture has no measured region inside a border of 0 (1 × 1 at least)"},
      {10, 4, 2, "A 4 × 10 picture has no measured region inside a border of 2 (5 × 5 at least)"},
  };
  std::mt19937_64 random(5);
  for (const TCase& c : cases) {
    TImage a(c.h, c.w), b(c.h, c.w);
    for (const TMeasure& m : kMeasures) {
      for (const auto& run : {std::function<void()>([&] { m.fed(a, b, c.border, random, 2); }),
                              std::function<void()>([&] { m.defined(a, b, c.border); })}) {
        std::feclearexcept(kFaults);
        try {
          run();
          ADD_FAILURE() << m.name << " returned for " << c.reason;
        } catch (const EInvalidOp& error) {
          EXPECT_EQ(error.Message(), "Invalid floating point operation");
          EXPECT_EQ(error.Reason(), c.reason) << m.name;
        }
        EXPECT_EQ(std::fetestexcept(kFaults), 0) << m.name;
      }
    }
  }
}

TEST(SrgbMeasuresValueTest, IdenticalPicturesGiveZero) {
  std::mt19937_64 random(6);
  auto [a, b] = PicturePair(20, 30, 0, random);
  for (const TMeasure& m : kMeasures) {
    for (const std::int32_t border : {0, 3}) {
      EXPECT_EQ(m.fed(*a, *a, border, random, 4), 0.0L) << m.name;
      EXPECT_EQ(m.defined(*a, *a, border), 0.0L) << m.name;
    }
  }
}

// kodim01 against its reconstruction by the default method, as the commands see them.
TEST(SrgbMeasuresSharedTest, KodakPictureAgreesWithTheDefinition) {
  REQUIRE_SHARED_IMAGE(path, "kodak/kodim01.bmp");
  TBitmap bitmap;
  DecodePicture(path, bitmap);
  const std::int32_t h = bitmap.Height(), w = bitmap.Width();
  TImage original(h, w), recovered(h, w);
  TRowTable<TCFASample> cfa(h, w);
  CopyBitmapToImage(bitmap, original.Rows(), h, w);
  SampleMosaic(original.Rows(), cfa.Rows(), h, w);
  DemosaicCFA(cfa.Rows(), recovered.Rows(), h, w);
  ClampRecovered(recovered.Rows(), h, w);
  std::mt19937_64 random(7);
  for (const TMeasure& m : kMeasures) {
    const long double fast = m.fed(original, recovered, 3, random, 16);
    ExpectAgrees(m, fast, m.defined(original, recovered, 3), "kodim01");
    EXPECT_GT(fast, 0) << m.name;
  }
}

}  // namespace
