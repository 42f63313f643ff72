// The fast single-precision running sum against the plain one: random terms, sums whose
// rounding to extended lands on a midpoint between floats (where one rounding straight to
// single would differ), and whole terms on whole sums (where it cannot).
#include "metrics/single_sum.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

namespace {

template <class T>
float Plain(float sum, const std::vector<T>& terms) {
  for (const T t : terms)
    sum = static_cast<float>(static_cast<long double>(sum) + t);
  return sum;
}

TEST(SingleSumTest, RandomTermsOfEveryRunLength) {
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> size(0, 500);
  for (std::int32_t n = 0; n <= kMaxSingleSumRun; n += 1 + n / 8) {
    std::vector<double> terms(n);
    std::vector<long double> wide(n);
    std::vector<double> approximations(n);
    for (std::int32_t k = 0; k < n; ++k) {
      terms[k] = size(random);
      const std::int64_t q = static_cast<std::int64_t>(random() % 195076);
      wide[k] = sqrtl(static_cast<long double>(q));
      approximations[k] = std::sqrt(static_cast<double>(q));
    }
    const float start = static_cast<float>(size(random) * 1000);
    std::feclearexcept(FE_ALL_EXCEPT & ~FE_INEXACT);
    EXPECT_EQ(AddRoundedToSingle(start, terms.data(), n), Plain(start, terms)) << n;
    float fast = start;
    if (AddRoundedToSingleFast(fast, approximations.data(), n)) {
      EXPECT_EQ(fast, Plain(start, wide)) << n;
    }
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
  }
}

// 1 + 2^-24 + 2^-70 rounds to the extended midpoint 1 + 2^-24 and then to even, 1; rounded
// once to single it would be 1 + 2^-23.
TEST(SingleSumTest, ExtendedRoundingOntoAMidpoint) {
  const double tricky = 0x1p-24 + 0x1p-70;
  for (std::int32_t position : {0, 1, 100, 511}) {
    std::vector<double> terms(512, 0.0);
    std::vector<long double> wide(512, 0.0L);
    std::vector<double> approximations(512, 0.0);
    terms[position] = tricky;
    wide[position] = tricky;
    approximations[position] = 0x1p-24;  // within half a unit of the last place
    EXPECT_EQ(Plain(1.0f, terms), 1.0f);
    EXPECT_EQ(AddRoundedToSingle(1.0f, terms.data(), 512), 1.0f) << position;
    float fast = 1.0f;
    EXPECT_FALSE(AddRoundedToSingleFast(fast, approximations.data(), 512)) << position;
    EXPECT_EQ(fast, 1.0f);
    EXPECT_EQ(Plain(1.0f, wide), 1.0f);
  }
}

// Whole terms on whole sums, small and beyond 2^24, where many additions are ties between two
// floats (2^24 + 1 rounds to 2^24, 2^24 + 3 to 2^24 + 4): the chain without the check is the
// plain one.
TEST(SingleSumTest, WholeTermsOnWholeSums) {
  std::mt19937_64 random(9);
  for (const float start : {0.0f, 1.0f, 0x1p24f - 300, 0x1p24f, 0x1p25f + 4, 0x1p31f, 1e12f}) {
    for (std::int32_t n : {0, 1, 2, 3, 100, 511, 512}) {
      std::vector<double> terms(n);
      for (double& t : terms)
        t = static_cast<double>(random() % 2 == 0 ? random() % 8 : random() % 766);
      EXPECT_EQ(AddWholeToSingle(start, terms.data(), n), Plain(start, terms)) << start << " " << n;
    }
  }
  const double ties[4] = {1, 3, 1, 3};
  EXPECT_EQ(AddWholeToSingle(0x1p24f, ties, 1), 0x1p24f);
  EXPECT_EQ(AddWholeToSingle(0x1p24f, ties + 1, 1), 0x1p24f + 4);
  EXPECT_EQ(AddWholeToSingle(0x1p24f, ties, 4),
            Plain(0x1p24f, std::vector<double>(ties, ties + 4)));
}

// The checked sum settles ties of whole terms too (a whole sum that extended holds exactly),
// also between terms that are no whole numbers, and still refuses a non-whole term near a
// midpoint.
TEST(SingleSumTest, CheckedSumSettlesTiesOfWholeTerms) {
  const std::vector<double> terms = {1, 3, std::sqrt(2.0), 5, 1, 7, std::sqrt(5.0), 3};
  for (const float start : {0x1p24f, 0x1p25f, 3e7f}) {
    std::vector<long double> wide(terms.begin(), terms.end());
    wide[2] = sqrtl(2.0L);
    wide[6] = sqrtl(5.0L);
    float fast = start;
    ASSERT_TRUE(AddRoundedToSingleFast(fast, terms.data(), static_cast<std::int32_t>(terms.size())))
        << start;
    EXPECT_EQ(fast, Plain(start, wide)) << start;
  }
  const double near_midpoint[2] = {1, 0x1p-24 + 0x1p-70};
  float fast = 0.0f;
  EXPECT_FALSE(AddRoundedToSingleFast(fast, near_midpoint, 2));
}

// The x87 control word is the caller's again afterwards: extended arithmetic still rounds to
// 64 bits.
TEST(SingleSumTest, LeavesExtendedPrecisionOn) {
  const double terms[3] = {1.5, 2.25, 1e-3};
  AddRoundedToSingle(3.0f, terms, 3);
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-60L;
  EXPECT_NE(one + tiny, one);
}

}  // namespace
