// The fast reconstruction against the plain reference, bit for bit: every size up to 40 x 40,
// random sizes beyond, adversarial patterns, both kernel sets; and the arithmetic it relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "cfa/demosaic.h"
#include "cfa/demosaic_rows.h"
#include "cfa/interpolate.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"
#include "tests/cfa/grid.h"

namespace {

using Pattern = std::function<std::int32_t(std::int32_t r, std::int32_t c, std::int32_t channel)>;

Grid<TCFASample> MosaicOf(std::int32_t height, std::int32_t width, const Pattern& value) {
  Grid<TCFASample> cfa(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      cfa[r][c] = {value(r, c, 0), value(r, c, 1)};
  return cfa;
}

// Fast (with the given kernels, or as dispatched) against the reference; the first difference.
::testing::AssertionResult SameAsReference(Grid<TCFASample>& cfa, const TRowKernels* kernels) {
  const std::int32_t h = cfa.Height(), w = cfa.Width();
  Grid<TRGBPixel> expected(h, w), actual(h, w);
  DemosaicCFAReference(cfa.Rows(), expected.Rows(), h, w);
  if (kernels == nullptr)
    DemosaicCFA(cfa.Rows(), actual.Rows(), h, w);
  else if (!DemosaicRows(*kernels, cfa.Rows(), actual.Rows(), h, w))
    return ::testing::AssertionFailure() << "refused an 8-bit mosaic";
  for (std::int32_t r = 0; r < h; ++r)
    for (std::int32_t c = 0; c < w; ++c) {
      const TRGBPixel e = expected[r][c], a = actual[r][c];
      if (e.R != a.R || e.G != a.G || e.B != a.B)
        return ::testing::AssertionFailure()
               << h << " x " << w << " at (" << r << ", " << c << "): reference " << e.R << " "
               << e.G << " " << e.B << ", fast " << a.R << " " << a.G << " " << a.B;
    }
  return ::testing::AssertionSuccess();
}

std::vector<const TRowKernels*> Kernels() {
  std::vector<const TRowKernels*> all = {nullptr, &kBaselineRowKernels};
  if (&SelectRowKernels() == &kAvx2RowKernels) all.push_back(&kAvx2RowKernels);
  return all;
}

Pattern Random(std::uint32_t seed) {
  auto random = std::make_shared<std::mt19937>(seed);
  return [random](auto, auto, auto) { return static_cast<std::int32_t>((*random)() & 0xff); };
}

TEST(FastDemosaic, EverySizeUpTo40x40) {
  for (std::int32_t h = 1; h <= 40; ++h)
    for (std::int32_t w = 1; w <= 40; ++w) {
      auto cfa = MosaicOf(h, w, Random(h * 41 + w));
      ASSERT_TRUE(SameAsReference(cfa, nullptr));
      if (h < 3 || w < 3) continue;
      for (const TRowKernels* k : Kernels()) {
        ASSERT_TRUE(SameAsReference(cfa, k));
      }
    }
}

TEST(FastDemosaic, RandomSizes) {
  std::mt19937 random(2024);
  for (int n = 0; n < 12; ++n) {
    const std::int32_t h = 3 + random() % 120, w = 3 + random() % 300;
    auto cfa = MosaicOf(h, w, Random(n));
    for (const TRowKernels* k : Kernels())
      ASSERT_TRUE(SameAsReference(cfa, k));
  }
}

TEST(FastDemosaic, PicturesLargerThanTheCaches) {
  // Over 32 MiB of output: the rows are written with stores that bypass the cache.
  const std::int32_t h = 1700, w = 1701;
  auto cfa = MosaicOf(h, w, Random(17));
  ASSERT_TRUE(SameAsReference(cfa, nullptr));
  // The fused command writes the view past the cache too.
  Grid<TRGBPixel> expected(h, w), actual(h, w);
  TBitmap expectedView, actualView;
  for (TBitmap* view : {&expectedView, &actualView}) {
    view->SetPixelFormat(TPixelFormat::pf24bit);
    view->SetSize(w, h);
  }
  DemosaicCFA(cfa.Rows(), expected.Rows(), h, w);
  ClampRecovered(expected.Rows(), h, w);
  PaintRecovered(expectedView, expected.Rows(), h, w);
  DemosaicClampPaint(cfa.Rows(), actual.Rows(), actualView, h, w);
  for (std::int32_t r = 0; r < h; ++r) {
    ASSERT_EQ(std::memcmp(actual[r], expected[r], sizeof(TRGBPixel) * w), 0) << r;
    ASSERT_EQ(std::memcmp(actualView.ScanLine(r), expectedView.ScanLine(r), 3 * w), 0) << r;
  }
}

TEST(FastDemosaic, AdversarialPatterns) {
  const std::pair<const char*, Pattern> patterns[] = {
      {"checkerboard", [](auto r, auto c, auto ch) { return ((r + c + ch) % 2) * 255; }},
      {"column stripes", [](auto, auto c, auto ch) { return ch == 0 ? 255 : (c % 4 < 2) * 255; }},
      {"row stripes", [](auto r, auto, auto ch) { return ch == 0 ? 0 : (r % 2) * 255; }},
      {"hard edge",
       [](auto r, auto c, auto ch) { return (c * 3 > r * 5) ? 255 * ch : 255 - 255 * ch; }},
      {"ramp", [](auto r, auto c, auto ch) { return (r * 7 + c * (ch ? 13 : 3)) & 0xff; }},
      {"extremes", [](auto r, auto c, auto ch) { return ((r / 2 + c / 3 + ch) % 3 == 0) * 255; }},
      {"uniform", [](auto, auto, auto ch) { return 100 + ch * 37; }},
  };
  for (const auto& [name, pattern] : patterns)
    for (auto [h, w] : {std::pair{3, 3}, {4, 7}, {9, 16}, {17, 33}, {64, 65}}) {
      auto cfa = MosaicOf(h, w, pattern);
      for (const TRowKernels* k : Kernels())
        ASSERT_TRUE(SameAsReference(cfa, k)) << name;
    }
}

// The fused command pass against the reference followed by the clamp and the view.
TEST(FastDemosaic, FusedCommandEqualsTheThreeSteps) {
  for (auto [h, w] : {std::pair{1, 1}, {2, 5}, {3, 3}, {7, 8}, {16, 17}, {33, 70}}) {
    for (int bad = 0; bad < 2; ++bad) {
      auto cfa = MosaicOf(h, w, Random(h * w));
      if (bad) cfa[h - 1][w - 1].G = 300;  // takes the three steps
      Grid<TRGBPixel> expected(h, w), actual(h, w);
      TBitmap expectedView, actualView;
      for (TBitmap* view : {&expectedView, &actualView}) {
        view->SetPixelFormat(TPixelFormat::pf24bit);
        view->SetSize(w, h);
      }
      DemosaicCFAReference(cfa.Rows(), expected.Rows(), h, w);
      ClampRecovered(expected.Rows(), h, w);
      PaintRecovered(expectedView, expected.Rows(), h, w);
      DemosaicClampPaint(cfa.Rows(), actual.Rows(), actualView, h, w);
      for (std::int32_t r = 0; r < h; ++r) {
        for (std::int32_t c = 0; c < w; ++c) {
          ASSERT_EQ(actual[r][c].R, expected[r][c].R) << h << "x" << w << " " << r << "," << c;
          ASSERT_EQ(actual[r][c].G, expected[r][c].G) << r << "," << c;
          ASSERT_EQ(actual[r][c].B, expected[r][c].B) << r << "," << c;
        }
        for (std::int32_t b = 0; b < 3 * w; ++b)
          ASSERT_EQ(actualView.ScanLine(r)[b], expectedView.ScanLine(r)[b]) << r << " byte " << b;
      }
    }
  }
}

TEST(FastDemosaic, SamplesOutside8BitsTakeTheReference) {
  for (std::int32_t bad : {-1, 256, 100000}) {
    auto cfa = MosaicOf(20, 21, Random(3));
    cfa[17][5].C = bad;
    Grid<TRGBPixel> out(20, 21);
    EXPECT_FALSE(DemosaicRows(kBaselineRowKernels, cfa.Rows(), out.Rows(), 20, 21));
    EXPECT_TRUE(SameAsReference(cfa, nullptr)) << bad;
  }
}

TEST(FastDemosaic, LeavesNoFloatingPointFault) {
  const int faults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  for (const TRowKernels* k : Kernels()) {
    std::feclearexcept(FE_ALL_EXCEPT);
    for (auto [h, w] : {std::pair{3, 3}, {5, 9}, {31, 47}}) {
      auto cfa = MosaicOf(h, w, Random(h + w));
      Grid<TRGBPixel> out(h, w);
      if (k == nullptr) {
        DemosaicCFA(cfa.Rows(), out.Rows(), h, w);
      } else {
        DemosaicRows(*k, cfa.Rows(), out.Rows(), h, w);
      }
    }
    EXPECT_EQ(std::fetestexcept(faults), 0);
  }
}

// The row kernels form N, S and e in double precision; the reference in extended precision.
// Over weights of every size the kernels can meet (denominators 1..16321, skewed towards the
// small ones where the quotients come closest to half-integers), the truncated values agree.
TEST(FastDemosaic, DoublePrecisionEstimateTruncatesLikeExtended) {
  std::mt19937 random(99);
  std::uniform_int_distribution<std::int32_t> difference(-255, 255), green(0, 255);
  std::int64_t checked = 0;
  for (int n = 0; n < 2000000; ++n) {
    const std::int32_t limit = (n % 3 == 0) ? 16321 : (n % 3 == 1 ? 40 : 4);
    std::uniform_int_distribution<std::int32_t> den(1, limit);
    float w[6];
    std::int32_t d[6];
    for (int k = 0; k < 6; ++k)
      w[k] = NeighbourWeight(den(random)), d[k] = difference(random);
    if (n % 5 == 0)  // many equal differences: quotients on or next to a half-integer
      for (int k = 1; k < 6; ++k)
        d[k] = d[0] + (k % 2) * (n % 7 == 0);
    const std::int32_t g = green(random);
    long double nl = 0, sl = 0;
    double nd = 0, sd = 0;
    for (int k = 0; k < 6; ++k) {
      nl += static_cast<long double>(d[k]) * w[k], sl += w[k];
      nd += static_cast<double>(d[k]) * w[k], sd += w[k];
    }
    const auto extended = static_cast<std::int32_t>((g - nl / sl) + 0.5L);
    const auto single = static_cast<std::int32_t>((g - nd / sd) + 0.5);
    ASSERT_EQ(extended, single) << n;
    ++checked;
  }
  EXPECT_EQ(checked, 2000000);
}

// The estimate kernels alone against the extended-precision formula, on rows of random weights
// (of every size, skewed to the small denominators where ties come closest) and differences,
// and on the tie of the single-precision weights near 1/3 (x just below 100 gives 99).
TEST(FastDemosaic, EstimateKernelsTruncateLikeExtended) {
  constexpr std::int32_t kCount = 4096;
  std::vector<float> w[6];
  std::vector<float> d[3], g(kCount + 16);  // integers, as the split rows hold them
  std::vector<std::int32_t> missing(kCount + 16);
  for (auto& row : w)
    row.assign(kCount + 16, 1.0f);
  for (auto& row : d)
    row.assign(kCount + 16, 0.0f);
  std::mt19937 random(5);
  auto fill = [&](int round) {
    for (std::int32_t k = 0; k < kCount; ++k) {
      const std::int32_t limit = round % 3 == 0 ? 16321 : (round % 3 == 1 ? 30 : 3);
      for (auto& row : w)
        row[k] = NeighbourWeight(1 + random() % limit);
      const std::int32_t base = static_cast<std::int32_t>(random() % 511) - 255;
      const std::int32_t spread = round % 2 ? 2 : 511;
      for (auto& row : d)
        row[k] = static_cast<float>(std::clamp<std::int32_t>(base + random() % spread, -255, 255));
      g[k] = static_cast<float>(random() % 256);
    }
  };
  auto expected = [&](std::int32_t k) {
    const long double wt[6] = {w[0][k], w[1][k], w[2][k], w[3][k], w[4][k], w[5][k]};
    const float dk[6] = {d[0][k], d[1][k], d[2][k], d[0][k + 1], d[1][k + 1], d[2][k + 1]};
    long double n = 0, s = 0;
    for (int j = 0; j < 6; ++j)
      n += dk[j] * wt[j], s += wt[j];
    return static_cast<std::int32_t>((g[k] - n / s) + 0.5L);
  };
  TEstimateRows rows{w[0].data(),
                     w[1].data(),
                     w[2].data(),
                     w[3].data(),
                     w[4].data(),
                     w[5].data(),
                     {d[0].data(), d[1].data(), d[2].data()},
                     g.data()};
  for (const TRowKernels* k : Kernels()) {
    if (k == nullptr) continue;
    for (int round = 0; round < 24; ++round) {
      fill(round);
      k->estimate(rows, missing.data(), kCount);
      for (std::int32_t j = 0; j < kCount; ++j)
        ASSERT_EQ(missing[j], expected(j)) << round;
    }
    // The tie: D 0, 3, 0 (left column) and 0, 4, 0 (right), left and right weights 1/3.
    for (auto& row : w)
      row[0] = 1.0f;
    w[1][0] = w[4][0] = NeighbourWeight(3);
    d[0][0] = d[2][0] = d[0][1] = d[2][1] = 0;
    d[1][0] = 3, d[1][1] = 4, g[0] = 100;
    k->estimate(rows, missing.data(), 1);
    EXPECT_EQ(missing[0], 99);
  }
}

}  // namespace
