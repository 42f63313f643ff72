// The sum of a run's whole distances at every vector level: the total when every pair differs
// in one channel at most, and a refusal when a pair differs in two (at each place of a block
// and for each pair of channels) or a channel lies outside 0..255.
#include "metrics/whole_distances.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "simd/simd_level.h"

namespace {

constexpr TSimdLevel kLevels[] = {TSimdLevel::Baseline, TSimdLevel::Avx2, TSimdLevel::Avx512};

// Runs check at every level the processor has, and the plain loop; the cap lifted afterwards.
template <class F>
void AtEveryLevel(F check) {
  for (TSimdLevel level : kLevels) {
    if (!SimdLevelSupported(level)) continue;
    SetSimdCap(level);
    check(SumOfWholeDistances, static_cast<int>(level));
  }
  SetSimdCap(TSimdLevel::Avx512);
  check(SumOfWholeDistancesPlain, -1);
}

struct TRun {
  std::vector<TRGBPixel> first, second;
  std::int64_t total = 0;
};

// n pairs, each off by up to 255 in one random channel (or not at all).
TRun OneChannelRun(std::mt19937& random, std::int32_t n) {
  TRun run;
  for (std::int32_t k = 0; k < n; ++k) {
    TRGBPixel p{static_cast<std::int32_t>(random() % 256),
                static_cast<std::int32_t>(random() % 256),
                static_cast<std::int32_t>(random() % 256)};
    TRGBPixel q = p;
    std::int32_t* channel[] = {&q.R, &q.G, &q.B};
    *channel[random() % 3] = static_cast<std::int32_t>(random() % 256);
    run.total += std::abs(p.R - q.R) + std::abs(p.G - q.G) + std::abs(p.B - q.B);
    run.first.push_back(p);
    run.second.push_back(q);
  }
  return run;
}

TEST(WholeDistancesTest, TotalOfOneChannelRuns) {
  std::mt19937 random(5);
  for (std::int32_t n : {0, 1, 5, 15, 16, 17, 31, 32, 33, 100, 511, 512}) {
    const TRun run = OneChannelRun(random, n);
    AtEveryLevel([&](auto sum, int level) {
      std::int64_t total = -1;
      ASSERT_TRUE(sum(run.first.data(), run.second.data(), n, total)) << n << " at " << level;
      EXPECT_EQ(total, run.total) << n << " at " << level;
    });
  }
}

TEST(WholeDistancesTest, RefusesPairsOffInTwoChannels) {
  std::mt19937 random(6);
  const std::int32_t n = 37;  // two full blocks of sixteen and a tail
  for (std::int32_t place = 0; place < n; ++place) {
    for (int pair = 0; pair < 3; ++pair) {
      TRun run = OneChannelRun(random, n);
      TRGBPixel& p = run.second[place];
      p = run.first[place];
      p.R = pair != 2 ? p.R ^ 1 : p.R;  // pairs (R, G), (R, B) and (G, B)
      p.G = pair != 1 ? p.G ^ 2 : p.G;
      p.B = pair != 0 ? p.B ^ 4 : p.B;
      AtEveryLevel([&](auto sum, int level) {
        std::int64_t total = 0;
        EXPECT_FALSE(sum(run.first.data(), run.second.data(), n, total))
            << place << " pair " << pair << " at " << level;
      });
    }
  }
}

TEST(WholeDistancesTest, RefusesValuesOutside0To255) {
  std::mt19937 random(7);
  for (std::int32_t value : {256, -1, -256, 1 << 30, -(1 << 30)}) {
    for (std::int32_t place : {0, 15, 16, 20}) {
      TRun run = OneChannelRun(random, 21);
      run.first[place].G = value;  // equal in both: the pair differs in no more channels
      run.second[place].G = value;
      AtEveryLevel([&](auto sum, int level) {
        std::int64_t total = 0;
        EXPECT_FALSE(sum(run.first.data(), run.second.data(), 21, total))
            << value << " at " << place << ", level " << level;
      });
    }
  }
}

}  // namespace
