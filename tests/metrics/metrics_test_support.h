// Small pictures for the measure tests (a pair of equal images that a case then perturbs), the
// vector levels the kernels run at, and bit-for-bit comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "simd/simd_level.h"

namespace metrics_test {

using TImage = TRowTable<TRGBPixel>;

// height x width pixels, all (R, G, B).
inline std::unique_ptr<TImage> FilledImage(std::int32_t height, std::int32_t width,
                                           TRGBPixel value = {100, 150, 200}) {
  auto image = std::make_unique<TImage>(height, width);
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j)
      (*image)[i][j] = value;
  }
  return image;
}

// Applies `change` to every pixel (i, j) of the measured region.
inline void ForEachRegionPixel(TImage& image, const std::function<void(TRGBPixel&)>& change) {
  for (std::int32_t i = 3; i < image.Height() - 3; ++i) {
    for (std::int32_t j = 3; j < image.Width() - 3; ++j)
      change(image[i][j]);
  }
}

// Applies `change` to every pixel of the three-pixel border.
inline void ForEachBorderPixel(TImage& image, const std::function<void(TRGBPixel&)>& change) {
  for (std::int32_t i = 0; i < image.Height(); ++i) {
    for (std::int32_t j = 0; j < image.Width(); ++j) {
      const bool inside = i >= 3 && i < image.Height() - 3 && j >= 3 && j < image.Width() - 3;
      if (!inside) change(image[i][j]);
    }
  }
}

// One channel of an image as a plane.
inline std::unique_ptr<TRowTable<std::int32_t>> Plane(const TImage& image,
                                                      std::int32_t TRGBPixel::*channel) {
  auto plane = std::make_unique<TRowTable<std::int32_t>>(image.Height(), image.Width());
  for (std::int32_t i = 0; i < image.Height(); ++i) {
    for (std::int32_t j = 0; j < image.Width(); ++j)
      (*plane)[i][j] = image[i][j].*channel;
  }
  return plane;
}

// Feeds an accumulator rows begin .. end - 1 of both tables in chunks of 1 to `largest` rows
// (random sizes), then gives its value.
template <class TAccumulator>
long double FedInChunks(TAccumulator& accumulator, const TImage& first, const TImage& second,
                        std::int32_t begin, std::int32_t end, std::int32_t largest,
                        std::mt19937_64& random) {
  for (std::int32_t row = begin; row < end;) {
    const std::int32_t count =
        std::min<std::int32_t>(end - row, 1 + static_cast<std::int32_t>(random() % largest));
    accumulator.AddRows(first.Rows() + row, second.Rows() + row, row, count);
    row += count;
  }
  return static_cast<long double>(accumulator.Value());
}

inline bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}
inline bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool SameBits(const TLabPixel& a, const TLabPixel& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The floating-point faults that are errors of a command. The kernels must raise none on valid
// input: the command's guard would turn a stray one into an error.
constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

constexpr TSimdLevel kLevels[] = {TSimdLevel::Baseline, TSimdLevel::Avx2, TSimdLevel::Avx512};

inline const char* LevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Avx512:
      return "Avx512";
    case TSimdLevel::Avx2:
      return "Avx2";
    case TSimdLevel::Baseline:
      break;
  }
  return "Baseline";
}

// A test once at each level: the dispatch capped there (skipped where the processor lacks the
// level), the cap lifted afterwards.
class AtEveryLevel : public testing::TestWithParam<TSimdLevel> {
 protected:
  void SetUp() override {
    if (!SimdLevelSupported(GetParam())) GTEST_SKIP() << "the processor lacks the level";
    SetSimdCap(GetParam());
    ASSERT_EQ(SimdLevel(), GetParam());
  }
  void TearDown() override { SetSimdCap(TSimdLevel::Avx512); }
};

inline std::string LevelParamName(const testing::TestParamInfo<TSimdLevel>& info) {
  return LevelName(info.param);
}

}  // namespace metrics_test

// Instantiates the AtEveryLevel suite `suite` (a subclass) for every level.
#define METRICS_AT_EVERY_LEVEL(suite)                                               \
  INSTANTIATE_TEST_SUITE_P(Levels, suite, testing::ValuesIn(metrics_test::kLevels), \
                           metrics_test::LevelParamName)
