// The non-zero squared distances of a run and their roots at every vector level against the
// plain loop, bit for bit: runs of every length around the blocks of sixteen, sparse and dense
// differences up to the largest q (3 x 255^2), and channels outside 0..255.
#include "metrics/squared_distances.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "simd/simd_level.h"

namespace {

// Each supported level among these is checked against the plain loop; unsupported ones are
// skipped.
constexpr TSimdLevel kLevels[] = {TSimdLevel::Baseline, TSimdLevel::Avx2, TSimdLevel::Avx512};

void ExpectSameAsPlain(const std::vector<TRGBPixel>& first, const std::vector<TRGBPixel>& second,
                       const char* what) {
  const auto n = static_cast<std::int32_t>(first.size());
  // Eight spare slots past n; only the first m entries are compared.
  std::vector<std::int64_t> q_plain(n + 8), q(n + 8);
  std::vector<double> roots_plain(n + 8), roots(n + 8);
  const std::int32_t m_plain = NonZeroSquaredDistancesPlain(first.data(), second.data(), n,
                                                            q_plain.data(), roots_plain.data());
  for (TSimdLevel level : kLevels) {
    if (!SimdLevelSupported(level)) continue;
    SetSimdCap(level);
    const std::int32_t m =
        NonZeroSquaredDistances(first.data(), second.data(), n, q.data(), roots.data());
    // The cap goes back to Avx512 before any ASSERT can return early, so a failure never leaves
    // later tests running at a lowered level.
    SetSimdCap(TSimdLevel::Avx512);
    ASSERT_EQ(m, m_plain) << what << " n " << n << " level " << static_cast<int>(level);
    for (std::int32_t k = 0; k < m; ++k) {
      ASSERT_EQ(q[k], q_plain[k]) << what << " n " << n << " at " << k;
      // The roots are compared by their bytes rather than with ==, so a difference in the last bit
      // or in the sign of zero fails.
      ASSERT_EQ(std::memcmp(&roots[k], &roots_plain[k], sizeof(double)), 0)
          << what << " n " << n << " at " << k;
    }
  }
}

TEST(SquaredDistancesTest, EveryLevelGivesThePlainValues) {
  std::mt19937 random(10);
  // Every length from 0 to 40 covers the edges of the first blocks of sixteen; after that the
  // lengths are 87, 134 and so on up to 510.
  for (std::int32_t n = 0; n <= 512; n += n < 40 ? 1 : 47) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<TRGBPixel> first(n), second(n);
      for (std::int32_t k = 0; k < n; ++k) {
        const auto level = [&] { return static_cast<std::int32_t>(random() % 256); };
        first[k] = {level(), level(), level()};
        second[k] = first[k];
        if (kind == 0 && random() % 3 == 0) second[k].G = level();         // sparse
        if (kind == 1) second[k] = {level(), level(), level()};            // dense
        // Each channel differs by 255, so q = 3 × 255² = 195075 for every pixel.
        if (kind == 2) first[k] = {0, 255, 0}, second[k] = {255, 0, 255};  // the largest q
      }
      ExpectSameAsPlain(first, second, kind == 0 ? "sparse" : kind == 1 ? "dense" : "largest");
      if (HasFatalFailure()) return;
    }
  }
}

TEST(SquaredDistancesTest, ChannelsOutside0To255) {
  for (std::int32_t value : {256, -1, 100000, -100000}) {
    for (std::int32_t place : {0, 7, 16, 30}) {
      // Every pair differs by (1, 0, 3), so q is 10. The places 0, 7, 16 and 30 fall in the first
      // block, the second block and the tail of the 31 pixels.
      std::vector<TRGBPixel> first(31, TRGBPixel{10, 20, 30}), second(31, TRGBPixel{11, 20, 33});
      first[place].B = value;
      ExpectSameAsPlain(first, second, "outside");
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
