// The Delta E of the differing pairs of a run at every level, against the definition: the exact
// values bit for bit, the approximate ones within 2^-50 (the bound the mean's sum relies on),
// and the places of the pairs; runs of every length around the blocks, pairs equal, off in one
// channel or in all, only 0 and 255, dark values, and channels outside 0..255; pixels left to
// the definition at every place of the blocks.
#include "metrics/cielab/delta_e.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "metrics/cielab/lab_pixel.h"
#include "metrics/cielab/lab_scheme.h"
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

// Pairs with a pixel whose Lab the fast scheme leaves to the definition (a value near a midpoint
// between floats), in the first image or the second, at every place of the vector steps, the
// other pairs differing or equal around them.
TEST(DifferingDeltaETest, PixelsLeftToTheDefinitionAtEveryPlace) {
  const lab_scheme::TTables& tables = lab_scheme::Tables();
  std::vector<TRGBPixel> undecided;
  for (std::int32_t k = 0; undecided.size() < 16; k += 7) {
    const TRGBPixel p = {(k >> 16) & 255, (k >> 8) & 255, k & 255};
    TLabPixel lab;
    if (!lab_scheme::FastLab(p.R, p.G, p.B, tables, lab)) undecided.push_back(p);
  }
  std::mt19937 random(17);
  const auto level_value = [&] { return static_cast<std::int32_t>(random() % 256); };
  constexpr std::int32_t n = 67;
  for (int image = 0; image < 2; ++image) {
    for (std::int32_t place = 0; place < 16; ++place) {
      std::vector<TRGBPixel> pixels[2] = {std::vector<TRGBPixel>(n), std::vector<TRGBPixel>(n)};
      for (std::int32_t k = 0; k < n; ++k) {
        pixels[0][k] = {level_value(), level_value(), level_value()};
        pixels[1][k] = pixels[0][k];
        if (k % 16 == place) {
          pixels[image][k] = undecided[(k / 16 + place) % undecided.size()];
          pixels[1 - image][k].B = level_value();
        } else if (random() % 2 == 0) {
          pixels[1][k].R = level_value();
        }
      }
      std::vector<double> defined;
      for (std::int32_t k = 0; k < n; ++k) {
        const TRGBPixel& p = pixels[0][k];
        const TRGBPixel& q = pixels[1][k];
        if (p.R != q.R || p.G != q.G || p.B != q.B) defined.push_back(DeltaEOfPixels(p, q));
      }
      for (TSimdLevel level : kLevels) {
        if (!SimdLevelSupported(level)) continue;
        for (TDeltaE values : {TDeltaE::kExact, TDeltaE::kApproximate}) {
          std::vector<double> e(kDeltaERun + 16);
          std::vector<std::int32_t> where(kDeltaERun + 16);
          const std::int32_t m = DifferingDeltaE(pixels[0].data(), pixels[1].data(), n, values,
                                                 e.data(), where.data(), level);
          ASSERT_EQ(m, static_cast<std::int32_t>(defined.size())) << LevelName(level);
          for (std::int32_t k = 0; k < m; ++k) {
            if (values == TDeltaE::kExact) {
              ASSERT_TRUE(SameBits(e[k], defined[k])) << "image " << image << " place " << place
                                                      << " at " << k << " " << LevelName(level);
            } else {
              ASSERT_LE(std::fabs(e[k] - defined[k]), std::ldexp(defined[k], -50))
                  << "image " << image << " place " << place << " at " << k << " "
                  << LevelName(level);
            }
          }
        }
      }
    }
  }
}
