// The distances of MeanSE at every level against the IEEE square roots of the exact integers, bit
// for bit, the equal pairs left out: runs of every length around the blocks of sixteen, pairs
// equal, off in one channel (whole roots) or in several, up to the largest q (3 x 255^2); and
// the refusal of channels outside 0..255; and the total of a run of whole distances.
#include "metrics/distance/distances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "metrics/metrics_test_support.h"

namespace {

using metrics_test::kLevels;
using metrics_test::LevelName;
using metrics_test::SameBits;

TEST(DistancesTest, TheSquareRootsOfTheExactIntegers) {
  std::mt19937 random(10);
  const auto level_value = [&] { return static_cast<std::int32_t>(random() % 256); };
  for (std::int32_t n = 0; n <= 300; n += n < 40 ? 1 : 37) {
    std::vector<TRGBPixel> first(n), second(n);
    for (std::int32_t k = 0; k < n; ++k) {
      first[k] = {level_value(), level_value(), level_value()};
      second[k] = first[k];
      switch (random() % 4) {
        case 0:  // equal
          break;
        case 1:  // one channel off
          second[k].G = level_value();
          break;
        case 2:
          second[k] = {level_value(), level_value(), level_value()};
          break;
        default:  // the largest q
          first[k] = {0, 255, 0};
          second[k] = {255, 0, 255};
          break;
      }
    }
    std::vector<double> expected;
    std::vector<std::int32_t> expected_where;
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int64_t q = SquaredDistance(first[k], second[k]);
      if (q == 0) continue;
      expected.push_back(std::sqrt(static_cast<double>(q)));
      expected_where.push_back(k);
    }
    for (TSimdLevel level : kLevels) {
      if (!SimdLevelSupported(level)) continue;
      std::vector<double> roots(n + 16);
      std::vector<std::int32_t> where(n + 16);
      const std::int32_t m =
          NonZeroDistances(first.data(), second.data(), n, roots.data(), where.data(), level);
      ASSERT_EQ(m, static_cast<std::int32_t>(expected.size())) << n << " " << LevelName(level);
      for (std::int32_t k = 0; k < m; ++k) {
        ASSERT_TRUE(SameBits(roots[k], expected[k])) << n << " at " << k << " " << LevelName(level);
        ASSERT_EQ(where[k], expected_where[k]) << n << " at " << k << " " << LevelName(level);
      }
    }
  }
}

// The total of a run whose pairs differ in one channel at most, and -1 for a pair off in two
// (at each place of the blocks, for each pair of channels) or a channel outside 0..255.
TEST(DistancesTest, WholeDistanceTotal) {
  std::mt19937 random(5);
  const std::int32_t n = 37;  // two full blocks of sixteen and a tail
  for (int trial = 0; trial < 3 * n + 6; ++trial) {
    std::vector<TRGBPixel> first(n), second(n);
    std::int64_t total = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      first[k] = {static_cast<std::int32_t>(random() % 256),
                  static_cast<std::int32_t>(random() % 256),
                  static_cast<std::int32_t>(random() % 256)};
      second[k] = first[k];
      std::int32_t* channel[] = {&second[k].R, &second[k].G, &second[k].B};
      *channel[random() % 3] = static_cast<std::int32_t>(random() % 256);
      total += std::abs(first[k].R - second[k].R) + std::abs(first[k].G - second[k].G) +
               std::abs(first[k].B - second[k].B);
    }
    std::int64_t expected = total;
    if (trial < 3 * n) {  // a pair off in two channels: (R, G), (R, B) or (G, B)
      TRGBPixel& q = second[trial / 3];
      q = first[trial / 3];
      q.R ^= trial % 3 != 2 ? 1 : 0;
      q.G ^= trial % 3 != 1 ? 2 : 0;
      q.B ^= trial % 3 != 0 ? 4 : 0;
      expected = -1;
    } else if (trial < 3 * n + 4) {  // equal in both images but outside 0..255
      const std::int32_t value[] = {256, -1, 1 << 30, -(1 << 30)};
      first[16].G = second[16].G = value[trial - 3 * n];
      expected = -1;
    }
    for (TSimdLevel level : kLevels) {
      if (!SimdLevelSupported(level)) continue;
      EXPECT_EQ(WholeDistanceTotal(first.data(), second.data(), n, level), expected)
          << trial << " " << LevelName(level);
    }
  }
}

TEST(DistancesTest, RefusesChannelsOutside0To255) {
  for (std::int32_t value : {256, -1, 100000, -100000}) {
    for (std::int32_t place : {0, 7, 16, 30}) {
      std::vector<TRGBPixel> first(31, TRGBPixel{10, 20, 30}), second(31, TRGBPixel{11, 20, 33});
      (place % 2 == 0 ? first : second)[place].B = value;
      for (TSimdLevel level : kLevels) {
        if (!SimdLevelSupported(level)) continue;
        std::vector<double> roots(31 + 16);
        std::vector<std::int32_t> where(31 + 16);
        EXPECT_EQ(
            NonZeroDistances(first.data(), second.data(), 31, roots.data(), where.data(), level),
            -1)
            << value << " at " << place << " " << LevelName(level);
      }
    }
  }
}

}  // namespace
