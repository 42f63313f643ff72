// The fast Lab rows and per-pixel differences against the definitions, within their stated
// bounds, at every level (each giving the baseline's bits), on every length up to a few groups,
// on colour families chosen to be hard (greys and near-greys, where the hue is ill-defined;
// black; saturated extremes; reconstruction-like pairs), with no floating-point flag raised.
#include "metrics/srgb/srgb_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "metrics/metrics_test_support.h"
#include "metrics/srgb/srgb_pixel.h"
#include "simd/simd_level.h"

namespace {

using metrics_test::kFaults;

// A row's Lab and the row in both forms.
struct TLabOf {
  std::vector<double> L, a, b;
  explicit TLabOf(const std::vector<TRGBPixel>& pixels)
      : L(pixels.size()), a(pixels.size()), b(pixels.size()) {
    SrgbLabRow(pixels.data(), static_cast<std::int32_t>(pixels.size()), L.data(), a.data(),
               b.data());
  }
  TSrgbRow Row(const std::vector<TRGBPixel>& pixels) const {
    return {pixels.data(), L.data(), a.data(), b.data()};
  }
};

// Pairs of a kind, n of them.
std::pair<std::vector<TRGBPixel>, std::vector<TRGBPixel>> Pairs(int kind, std::size_t n,
                                                                std::mt19937_64& random) {
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-3, 3), coin(0, 1);
  std::vector<TRGBPixel> p(n), q(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::int32_t v = level(random);
    TRGBPixel x{level(random), level(random), level(random)}, y = x;
    switch (kind) {
      case 0:  // unrelated
        y = {level(random), level(random), level(random)};
        break;
      case 1:  // a reconstruction: R and B a few levels off, G kept
        y.R = std::clamp(x.R + small(random), 0, 255);
        y.B = std::clamp(x.B + small(random), 0, 255);
        break;
      case 2:  // greys, and greys one level off in one channel
        x = y = {v, v, v};
        (coin(random) != 0 ? y.R : y.B) = std::clamp(v + small(random), 0, 255);
        break;
      case 3:  // black and the darkest colours, where the straight line applies
        x = {coin(random) * small(random) * small(random) > 0 ? 1 : 0, 0, coin(random)};
        y = {std::abs(small(random)), std::abs(small(random)), std::abs(small(random))};
        break;
      case 4:  // extremes
        x = {255 * coin(random), 255 * coin(random), 255 * coin(random)};
        y = {255 * coin(random), 255 * coin(random), 255 * coin(random)};
        break;
      default:  // equal
        break;
    }
    p[j] = x;
    q[j] = y;
  }
  return {p, q};
}

// The fast value against the definition's, within the bound of its kind.
void ExpectWithinBound(TDeltaEKind kind, double fast, const TRGBPixel& p, const TRGBPixel& q,
                       const std::string& where) {
  if (kind == TDeltaEKind::kCIE76) {
    EXPECT_NEAR(fast, DeltaE76OfPixels(p, q), kDeltaE76Bound) << where;
    return;
  }
  const double defined = DeltaE2000OfPixels(p, q);
  if (defined == 0) {
    EXPECT_EQ(fast, 0.0) << where;
  } else {
    EXPECT_LE(std::fabs(fast - defined), kDeltaE2000Bound * defined)
        << where << ": " << fast << " against " << defined;
  }
}

class SrgbRowsTest : public metrics_test::AtEveryLevel {};

// One colour in seven of all 2^24 (R + 256 G + 65536 B a multiple of 7), in rows of 65536.
TEST_P(SrgbRowsTest, LabWithinItsBoundOnAllColours) {
  std::vector<TRGBPixel> pixels;
  for (std::int32_t c = 0; c < (1 << 24); c += 7)
    pixels.push_back({c & 255, (c >> 8) & 255, c >> 16});
  constexpr std::size_t kRow = 65536;
  std::vector<double> L(kRow), a(kRow), b(kRow);
  double worst = 0;
  std::feclearexcept(kFaults);
  for (std::size_t j = 0; j < pixels.size(); j += kRow) {
    const std::int32_t n = static_cast<std::int32_t>(std::min(kRow, pixels.size() - j));
    SrgbLabRow(pixels.data() + j, n, L.data(), a.data(), b.data());
    for (std::int32_t k = 0; k < n; ++k) {
      const TSrgbLab lab = SrgbLabOfPixel(pixels[j + k]);
      worst = std::max(
          {worst, std::fabs(L[k] - lab.L), std::fabs(a[k] - lab.a), std::fabs(b[k] - lab.b)});
    }
  }
  EXPECT_EQ(std::fetestexcept(kFaults), 0);
  EXPECT_LE(worst, kLabBound);
}

// Every length up to five groups, the same bits as the pixels' own values and as the baseline;
// channels outside 0..255 by the definition.
TEST_P(SrgbRowsTest, LabOfEveryLengthIsEachPixelsOwn) {
  std::mt19937_64 random(1);
  std::uniform_int_distribution<std::int32_t> level(0, 255);
  std::vector<TRGBPixel> pixels(41);
  for (TRGBPixel& p : pixels)
    p = {level(random), level(random), level(random)};
  pixels[5] = {256, 0, 0};
  pixels[17] = {-1, 3, 9};
  pixels[40] = {0, 100000, 0};
  const TLabOf whole(pixels);
  SetSimdCap(TSimdLevel::Baseline);
  const TLabOf baseline(pixels);
  SetSimdCap(GetParam());
  for (std::size_t n = 1; n <= pixels.size(); ++n) {
    const std::vector<TRGBPixel> part(pixels.end() - n, pixels.end());
    const TLabOf lab(part);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t j = pixels.size() - n + k;
      EXPECT_TRUE(metrics_test::SameBits(lab.L[k], whole.L[j]) &&
                  metrics_test::SameBits(lab.a[k], whole.a[j]) &&
                  metrics_test::SameBits(lab.b[k], whole.b[j]))
          << "pixel " << j << " of a run of " << n;
    }
  }
  EXPECT_EQ(whole.L, baseline.L);
  EXPECT_EQ(whole.a, baseline.a);
  EXPECT_EQ(whole.b, baseline.b);
  for (std::size_t j : {5, 17, 40}) {
    const TSrgbLab lab = SrgbLabOfPixel(pixels[j]);
    EXPECT_EQ(whole.L[j], lab.L);
    EXPECT_EQ(whole.a[j], lab.a);
    EXPECT_EQ(whole.b[j], lab.b);
  }
}

// A row converted like another (only the pixels that differ) has SrgbLabRow's bits.
TEST_P(SrgbRowsTest, LabLikeAnotherRowIsTheRowsOwn) {
  std::mt19937_64 random(3);
  for (int family = 0; family <= 5; ++family) {
    const auto [p, q] = Pairs(family, 77, random);
    const TLabOf lp(p), lq(q);
    std::vector<double> L(q.size()), a(q.size()), b(q.size());
    SrgbLabRowLike(lp.Row(p), q.data(), static_cast<std::int32_t>(q.size()), L.data(), a.data(),
                   b.data());
    EXPECT_EQ(L, lq.L) << family;
    EXPECT_EQ(a, lq.a) << family;
    EXPECT_EQ(b, lq.b) << family;
  }
}

// Both kinds on every family: within the bound, 0 for equal pixels; from the Lab and from the
// pixels the same bits; the row sum the values added in column order; the baseline's bits.
TEST_P(SrgbRowsTest, DifferencesWithinTheirBounds) {
  std::mt19937_64 random(2);
  for (const TDeltaEKind kind : {TDeltaEKind::kCIE76, TDeltaEKind::kCIEDE2000}) {
    for (int family = 0; family <= 5; ++family) {
      for (const std::size_t n : {1, 7, 8, 9, 63, 300, 1000}) {
        const auto [p, q] = Pairs(family, n, random);
        const TLabOf lp(p), lq(q);
        const std::int32_t w = static_cast<std::int32_t>(n);
        std::vector<double> from_lab(n), from_pixels(n), baseline(n);
        std::feclearexcept(kFaults);
        SrgbDeltaERow(kind, lp.Row(p), lq.Row(q), w, from_lab.data());
        SrgbDeltaERow(kind, p.data(), q.data(), w, from_pixels.data());
        const double sum = SrgbDeltaERowSum(kind, p.data(), q.data(), w);
        const double lab_sum = SrgbDeltaERowSum(kind, lp.Row(p), lq.Row(q), w);
        EXPECT_EQ(std::fetestexcept(kFaults), 0);
        SetSimdCap(TSimdLevel::Baseline);
        SrgbDeltaERow(kind, p.data(), q.data(), w, baseline.data());
        SetSimdCap(GetParam());
        const std::string what = std::string(kind == TDeltaEKind::kCIE76 ? "DE76" : "DE2000") +
                                 " family " + std::to_string(family) + ", n " + std::to_string(n);
        double expected_sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
          ExpectWithinBound(kind, from_lab[j], p[j], q[j], what + " at " + std::to_string(j));
          expected_sum += from_lab[j];
        }
        EXPECT_EQ(std::memcmp(from_lab.data(), from_pixels.data(), n * sizeof(double)), 0) << what;
        EXPECT_EQ(std::memcmp(from_lab.data(), baseline.data(), n * sizeof(double)), 0) << what;
        EXPECT_TRUE(metrics_test::SameBits(sum, expected_sum)) << what;
        EXPECT_TRUE(metrics_test::SameBits(lab_sum, expected_sum)) << what;
      }
    }
  }
}

// Channels outside 0..255 (not the pictures' values, but valid input) raise no fault; where
// they take the chroma beyond the kernel's range the pair gets the definition's CIEDE2000.
TEST_P(SrgbRowsTest, ChannelsOutsideTheRange) {
  const std::vector<TRGBPixel> p = {{100000, 0, 0}, {-5, 0, 300}, {7, 8, 9}, {0, 0, 1 << 30}};
  const std::vector<TRGBPixel> q = {{0, 0, 0}, {10, 20, 30}, {7, 8, 70000}, {1, 2, 3}};
  std::vector<double> e76(p.size()), e2000(p.size());
  std::feclearexcept(kFaults);
  SrgbDeltaERow(TDeltaEKind::kCIE76, p.data(), q.data(), 4, e76.data());
  SrgbDeltaERow(TDeltaEKind::kCIEDE2000, p.data(), q.data(), 4, e2000.data());
  EXPECT_EQ(std::fetestexcept(kFaults), 0);
  for (std::size_t j = 0; j < p.size(); ++j) {
    const double defined = DeltaE76OfPixels(p[j], q[j]);
    EXPECT_NEAR(e76[j], defined, kDeltaE76Bound + 1e-15 * defined) << j;
    if (j == 1) {
      ExpectWithinBound(TDeltaEKind::kCIEDE2000, e2000[j], p[j], q[j], "pair 1");
    } else {
      EXPECT_EQ(e2000[j], DeltaE2000OfPixels(p[j], q[j])) << j;
    }
  }
}

METRICS_AT_EVERY_LEVEL(SrgbRowsTest);

}  // namespace
