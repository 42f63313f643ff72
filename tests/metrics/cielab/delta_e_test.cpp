// The Delta E of the differing pairs of a run at every level, against the definition: the exact
// values bit for bit, the approximate ones within 2^-50 (the bound the mean's sum relies on),
// and the places of the pairs; runs of every length around the blocks, pairs equal, off in one
// channel or in all, only 0 and 255, dark values, and channels outside 0..255.
#include "metrics/cielab/delta_e.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "metrics/cielab/lab_pixel.h"
#include "metrics/metrics_test_support.h"

namespace {

using metrics_test::kLevels;
using metrics_test::LevelName;
using metrics_test::SameBits;

TEST(DifferingDeltaETest, ExactAndApproximateAgainstTheDefinition) {
  std::mt19937 random(13);
  const auto level_value = [&] { return static_cast<std::int32_t>(random() % 256); };
  for (std::int32_t n = 0; n <= kDeltaERun; n += n < 40 ? 1 : 29) {
    for (int kind = 0; kind < 5; ++kind) {
      std::vector<TRGBPixel> first(n), second(n);
      for (std::int32_t k = 0; k < n; ++k) {
        first[k] = {level_value(), level_value(), level_value()};
        second[k] = first[k];
        if (random() % 3 == 0) continue;  // equal
        switch (kind) {
          case 0:  // one channel off
            (k % 2 == 0 ? second[k].R : second[k].B) = level_value();
            break;
          case 1:
            second[k] = {level_value(), level_value(), level_value()};
            break;
          case 2:  // only 0 and 255
            first[k] = {255 * (level_value() & 1), 255 * (level_value() & 1),
                        255 * (level_value() & 1)};
            second[k] = {255 * (level_value() & 1), 255 * (level_value() & 1),
                         255 * (level_value() & 1)};
            break;
          case 3:  // dark, below the threshold
            first[k] = {level_value() % 4, level_value() % 4, level_value() % 4};
            second[k] = {level_value() % 4, level_value() % 4, level_value() % 4};
            break;
          default:  // outside 0..255 now and then
            second[k].G = random() % 50 == 0 ? -5 - level_value() : level_value();
            break;
        }
      }
      std::vector<double> defined;
      std::vector<std::int32_t> places;
      for (std::int32_t k = 0; k < n; ++k) {
        const TRGBPixel& p = first[k];
        const TRGBPixel& q = second[k];
        if (p.R == q.R && p.G == q.G && p.B == q.B) continue;
        defined.push_back(DeltaEOfPixels(p, q));
        places.push_back(k);
      }
      for (TSimdLevel level : kLevels) {
        if (!SimdLevelSupported(level)) continue;
        for (TDeltaE values : {TDeltaE::kExact, TDeltaE::kApproximate}) {
          std::vector<double> e(kDeltaERun + 16);
          std::vector<std::int32_t> where(kDeltaERun + 16);
          const std::int32_t m = DifferingDeltaE(first.data(), second.data(), n, values, e.data(),
                                                 where.data(), level);
          ASSERT_EQ(m, static_cast<std::int32_t>(defined.size())) << n << " " << LevelName(level);
          for (std::int32_t k = 0; k < m; ++k) {
            ASSERT_EQ(where[k], places[k]) << n << " at " << k;
            if (values == TDeltaE::kExact) {
              ASSERT_TRUE(SameBits(e[k], defined[k]))
                  << n << " kind " << kind << " at " << k << " " << LevelName(level);
            } else {
              ASSERT_LE(std::fabs(e[k] - defined[k]), std::ldexp(defined[k], -50))
                  << n << " kind " << kind << " at " << k << " " << LevelName(level);
            }
          }
        }
      }
    }
  }
}

}  // namespace
