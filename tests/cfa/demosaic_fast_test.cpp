// The fast reconstruction, whole and streamed in bands, against the plain reference, bit for bit:
// every size up to 40 x 40, random sizes beyond, every split of small pictures into two bands,
// adversarial patterns, every kernel set of the machine; the rows pulled and handed out as the
// streamed form promises; and the arithmetic the kernels rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfa/demosaic.h"
#include "cfa/demosaic_rows.h"
#include "cfa/interpolate.h"
#include "imaging/working_images.h"
#include "simd/simd_level.h"
#include "tests/simd_cap.h"
#include "tests/cfa/grid.h"

namespace {

using testing_support::TSimdCap;

using Pattern = std::function<std::int32_t(std::int32_t r, std::int32_t c, std::int32_t channel)>;

Grid<TCFASample> MosaicOf(std::int32_t height, std::int32_t width, const Pattern& value) {
  Grid<TCFASample> cfa(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      cfa[r][c] = {value(r, c, 0), value(r, c, 1)};
  return cfa;
}

Pattern Random(std::uint32_t seed) {
  auto random = std::make_shared<std::mt19937>(seed);
  return [random](auto, auto, auto) { return static_cast<std::int32_t>((*random)() & 0xff); };
}

// The levels whose kernel sets differ (AVX-512 machines run the AVX2 row kernels), each as the
// dispatch cap for the length of a scope.
std::vector<TSimdLevel> Levels() {
  std::vector<TSimdLevel> levels = {TSimdLevel::Baseline};
  if (SimdLevelSupported(TSimdLevel::Avx2)) levels.push_back(TSimdLevel::Avx2);
  return levels;
}

std::vector<const TRowKernels*> KernelSets() {
  std::vector<const TRowKernels*> sets = {&kBaselineRowKernels};
  if (SimdLevelSupported(TSimdLevel::Avx2)) sets.push_back(&kAvx2RowKernels);
  return sets;
}

Grid<TRGBPixel> Reference(Grid<TCFASample>& cfa, bool clamp) {
  Grid<TRGBPixel> out(cfa.Height(), cfa.Width());
  DemosaicCFAReference(cfa.Rows(), out.Rows(), cfa.Height(), cfa.Width());
  if (clamp) ClampRecovered(out.Rows(), cfa.Height(), cfa.Width());
  return out;
}

::testing::AssertionResult Same(const Grid<TRGBPixel>& expected, const Grid<TRGBPixel>& actual,
                                const std::string& what, std::int32_t first = 0,
                                std::int32_t end = -1) {
  if (end < 0) end = expected.Height();
  for (std::int32_t r = first; r < end; ++r)
    for (std::int32_t c = 0; c < expected.Width(); ++c) {
      const TRGBPixel e = expected[r][c], a = actual[r][c];
      if (e.R != a.R || e.G != a.G || e.B != a.B)
        return ::testing::AssertionFailure()
               << what << ", " << expected.Height() << " x " << expected.Width() << " at (" << r
               << ", " << c << "): reference " << e.R << " " << e.G << " " << e.B << ", fast "
               << a.R << " " << a.G << " " << a.B;
    }
  return ::testing::AssertionSuccess();
}

// One band of DemosaicStreamed from `cfa` into `out`, every call checked against what the
// streamed form promises: mosaic rows max(0, first - 3) .. min(height, end + 3) - 1 pulled in
// that order, each once, through one buffer that the next pull overwrites (a row read after it
// gives wrong values); output rows first .. end - 1 asked for in order, each announced done
// before the next is asked for. The first broken promise is the result.
std::string RunBand(const Grid<TCFASample>& cfa, Grid<TRGBPixel>& out, std::int32_t first,
                    std::int32_t end, bool clamp, bool withDone = true, bool bypass = false,
                    std::int32_t shift = 0) {
  const std::int32_t h = cfa.Height(), w = cfa.Width();
  const std::int32_t firstPull = first < end ? std::max(first - 3, 0) : 0;
  const std::int32_t endPull = first < end ? std::min(end + 3, h) : 0;
  std::vector<TCFASample> pulled(w);
  // Output rows `shift` pixels into a row of their own: off the 16-byte grid for shift 1.
  std::vector<TRGBPixel> staging(w + 1);
  std::int32_t nextPull = firstPull, nextOutput = first;
  bool awaitingDone = false;
  std::ostringstream error;
  auto fail = [&](const std::string& text) {
    if (error.tellp() == 0) error << text;
  };
  auto finish = [&](std::int32_t row) {
    std::copy(staging.begin() + shift, staging.begin() + shift + w, out[row]);
  };
  TDemosaicRows rows;
  rows.input = [&](std::int32_t row) -> const TCFASample* {
    if (row != nextPull || row >= endPull)
      fail("pulled row " + std::to_string(row) + ", expected " + std::to_string(nextPull));
    nextPull = row + 1;
    if (row >= 0 && row < h) std::copy(cfa[row], cfa[row] + w, pulled.begin());
    return pulled.data();
  };
  rows.output = [&](std::int32_t row) -> TRGBPixel* {
    if (row != nextOutput || (withDone && awaitingDone))
      fail("output row " + std::to_string(row) + ", expected " + std::to_string(nextOutput));
    if (!withDone && row > first) finish(row - 1);
    nextOutput = row + 1;
    awaitingDone = true;
    return staging.data() + shift;
  };
  if (withDone)
    rows.done = [&](std::int32_t row) {
      if (!awaitingDone || row != nextOutput - 1) fail("done for row " + std::to_string(row));
      awaitingDone = false;
      finish(row);
    };
  rows.bypass_cache = bypass;
  DemosaicStreamed(h, w, first, end, clamp, rows);
  if (!withDone && nextOutput > first) finish(nextOutput - 1);
  if (nextPull != endPull)
    fail("pulls ended before row " + std::to_string(nextPull) + ", expected " +
         std::to_string(endPull));
  if (nextOutput != std::max(end, first) || (withDone && awaitingDone))
    fail("outputs ended before row " + std::to_string(nextOutput));
  return error.str();
}

// DemosaicCFA and DemosaicStreamed over the whole picture at every level, against the reference.
::testing::AssertionResult SameAsReference(Grid<TCFASample>& cfa) {
  const std::int32_t h = cfa.Height(), w = cfa.Width();
  const Grid<TRGBPixel> expected = Reference(cfa, false);
  for (const TSimdLevel level : Levels()) {
    TSimdCap cap(level);
    const std::string at = " at level " + std::to_string(static_cast<int>(level));
    Grid<TRGBPixel> whole(h, w), streamed(h, w);
    DemosaicCFA(cfa.Rows(), whole.Rows(), h, w);
    if (auto same = Same(expected, whole, "DemosaicCFA" + at); !same) return same;
    if (const std::string error = RunBand(cfa, streamed, 0, h, false, false); !error.empty())
      return ::testing::AssertionFailure() << error;
    if (auto same = Same(expected, streamed, "DemosaicStreamed" + at); !same) return same;
  }
  return ::testing::AssertionSuccess();
}

TEST(FastDemosaic, EverySizeUpTo40x40) {
  for (std::int32_t h = 1; h <= 40; ++h)
    for (std::int32_t w = 1; w <= 40; ++w) {
      auto cfa = MosaicOf(h, w, Random(h * 41 + w));
      ASSERT_TRUE(SameAsReference(cfa));
    }
}

TEST(FastDemosaic, RandomSizes) {
  std::mt19937 random(2024);
  for (int n = 0; n < 12; ++n) {
    const std::int32_t h = 3 + random() % 120, w = 3 + random() % 300;
    auto cfa = MosaicOf(h, w, Random(n));
    ASSERT_TRUE(SameAsReference(cfa));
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
      ASSERT_TRUE(SameAsReference(cfa)) << name;
    }
}

// Bands [0, k) and [k, h), one after the other, give the whole picture's rows for every k, with
// and without the clamp; tiny pictures (on the reference) and ring-sized ones alike.
TEST(StreamedDemosaic, EverySplitIntoTwoBands) {
  for (const TSimdLevel level : Levels()) {
    TSimdCap cap(level);
    for (std::int32_t h = 1; h <= 13; ++h)
      for (std::int32_t w : {1, 2, 3, 4, 7, 16, 17, 40}) {
        auto cfa = MosaicOf(h, w, Random(h * 100 + w));
        for (const bool clamp : {false, true}) {
          const Grid<TRGBPixel> expected = Reference(cfa, clamp);
          for (std::int32_t k = 0; k <= h; ++k) {
            Grid<TRGBPixel> out(h, w);
            const std::string top = RunBand(cfa, out, 0, k, clamp);
            const std::string bottom = RunBand(cfa, out, k, h, clamp);
            ASSERT_EQ(top + bottom, "") << h << " x " << w << " split at " << k;
            ASSERT_TRUE(Same(expected, out, "split at " + std::to_string(k)));
          }
        }
      }
  }
}

// Some splits and single bands of larger pictures, and two bands worked on at once: a wide one
// on the ring and tall ones of one or two columns, reconstructed a chunk of rows at a time.
TEST(StreamedDemosaic, BandsOfLargerPictures) {
  for (auto [h, w] : {std::pair{301, 1003}, {200, 2}, {150, 1}}) {
    auto cfa = MosaicOf(h, w, Random(77 + w));
    const Grid<TRGBPixel> expected = Reference(cfa, true);
    const std::string size = std::to_string(h) + " x " + std::to_string(w);
    for (const TSimdLevel level : Levels()) {
      TSimdCap cap(level);
      for (std::int32_t k :
           {1, 2, 3, 4, 5, 6, 64, 67, h / 2, h - 6, h - 5, h - 4, h - 3, h - 2, h - 1}) {
        Grid<TRGBPixel> out(h, w);
        ASSERT_EQ(RunBand(cfa, out, 0, k, true) + RunBand(cfa, out, k, h, true), "") << k;
        ASSERT_TRUE(Same(expected, out, size + " split at " + std::to_string(k)));
      }
      for (auto [first, end] : {std::pair{7, 8}, {60, 133}, {3, h - 3}}) {
        Grid<TRGBPixel> out(h, w);
        ASSERT_EQ(RunBand(cfa, out, first, end, true), "");
        ASSERT_TRUE(Same(expected, out, size + " band", first, end));
      }
      for (std::int32_t k : {1, h / 2, h - 1}) {
        Grid<TRGBPixel> out(h, w);
        std::string top, bottom;
        std::thread upper([&] { top = RunBand(cfa, out, 0, k, true); });
        bottom = RunBand(cfa, out, k, h, true);
        upper.join();
        ASSERT_EQ(top + bottom, "") << k;
        ASSERT_TRUE(Same(expected, out, size + " on two threads, split at " + std::to_string(k)));
      }
    }
  }
}

// Over 32 MiB of output: DemosaicCFA writes past the cache, as the streamed form does when asked
// (also into rows off the 16-byte grid, which take ordinary stores).
TEST(StreamedDemosaic, RowsWrittenPastTheCache) {
  const std::int32_t h = 1700, w = 1701;
  auto cfa = MosaicOf(h, w, Random(17));
  const Grid<TRGBPixel> expected = Reference(cfa, false);
  Grid<TRGBPixel> whole(h, w);
  DemosaicCFA(cfa.Rows(), whole.Rows(), h, w);
  ASSERT_TRUE(Same(expected, whole, "DemosaicCFA"));
  for (std::int32_t shift : {0, 1}) {
    Grid<TRGBPixel> streamed(h, w);
    ASSERT_EQ(RunBand(cfa, streamed, 0, h, false, true, true, shift), "");
    ASSERT_TRUE(Same(expected, streamed, "shift " + std::to_string(shift)));
  }
}

TEST(FastDemosaic, SamplesOutside8BitsTakeTheReference) {
  for (std::int32_t bad : {-1, 256, 100000}) {
    auto cfa = MosaicOf(20, 21, Random(3));
    cfa[17][5].C = bad;
    const Grid<TRGBPixel> expected = Reference(cfa, false);
    for (const TSimdLevel level : Levels()) {
      TSimdCap cap(level);
      Grid<TRGBPixel> out(20, 21);
      DemosaicCFA(cfa.Rows(), out.Rows(), 20, 21);
      EXPECT_TRUE(Same(expected, out, "sample " + std::to_string(bad)));
    }
  }
}

// The streamed form's preconditions, where the invariants are checked.
TEST(StreamedDemosaicDeathTest, BrokenPreconditionsStop) {
#ifdef NDEBUG
  GTEST_SKIP() << "asserts are compiled out of this build";
#endif
  struct Case {
    const char* name;
    std::int32_t height, width, first, end, badRow;
  };
  const Case cases[] = {
      {"a sample outside 0..255", 12, 12, 0, 12, 7},
      {"a sample outside 0..255, tiny picture", 2, 12, 0, 2, 1},
      {"a band beyond the picture", 12, 12, 4, 13, -1},
      {"a band ending before it starts", 12, 12, 5, 4, -1},
  };
  for (const Case& k : cases) {
    auto cfa = MosaicOf(k.height, k.width, Random(5));
    if (k.badRow >= 0) cfa[k.badRow][3].G = 256;
    Grid<TRGBPixel> out(k.height + 1, k.width);
    TDemosaicRows rows;
    rows.input = [&](std::int32_t r) { return cfa[r]; };
    rows.output = [&](std::int32_t r) { return out[r]; };
    EXPECT_DEATH(DemosaicStreamed(k.height, k.width, k.first, k.end, false, rows),
                 "Assertion")
        << k.name;
  }
}

TEST(FastDemosaic, LeavesNoFloatingPointFault) {
  const int faults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  for (const TSimdLevel level : Levels()) {
    TSimdCap cap(level);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (auto [h, w] : {std::pair{2, 9}, {3, 3}, {5, 9}, {31, 47}}) {
      auto cfa = MosaicOf(h, w, Random(h + w));
      Grid<TRGBPixel> out(h, w);
      DemosaicCFA(cfa.Rows(), out.Rows(), h, w);
      ASSERT_EQ(RunBand(cfa, out, 1, h, true), "");
    }
    EXPECT_EQ(std::fetestexcept(faults), 0);
  }
}

// The table and both kernel sets' weights for every denominator a mosaic of 8-bit samples can
// give (and up to the table's end), each formed from several splits c + 2n + f: all
// NeighbourWeight's, bit for bit.
TEST(RowKernels, WeightsOfEveryDenominator) {
  const float* table = WeightTable();
  constexpr std::int32_t kCount = kWeightTableSize - 1;  // denominators 1 .. 16383
  for (std::int32_t den = 1; den <= kCount; ++den)
    ASSERT_EQ(table[den], NeighbourWeight(den)) << den;
  // c, n, f of denominator 1 + k: n takes a share, c and f the rest.
  for (const std::int32_t share : {0, 1, 3}) {
    std::vector<std::int16_t> c(kCount + 16, 0), n(kCount + 16, 0), f(kCount + 16, 0);
    for (std::int32_t k = 0; k < kCount; ++k) {
      n[k] = static_cast<std::int16_t>(share == 0 ? 0 : k / (2 + share));
      const std::int32_t rest = k - 2 * n[k];
      c[k] = static_cast<std::int16_t>(share == 3 ? rest : rest / 2);
      f[k] = static_cast<std::int16_t>(rest - c[k]);
    }
    for (const TRowKernels* kernels : KernelSets()) {
      std::vector<float> out(kCount + 16, -1.0f);
      kernels->weights(c.data(), n.data(), f.data(), out.data(), kCount);
      for (std::int32_t k = 0; k < kCount; ++k)
        ASSERT_EQ(out[k], NeighbourWeight(k + 1))
            << "denominator " << k + 1 << ", kernels " << (kernels == &kAvx2RowKernels);
    }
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
  for (const TRowKernels* k : KernelSets()) {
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
