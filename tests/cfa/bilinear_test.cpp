// The bilinear method: small pictures worked on paper (borders included), the too-small rule
// against its definition, the streamed kernel at every vector level against the reference on
// random mosaics, and the row kernels against their plain forms.
#include "cfa/bilinear.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cfa/bilinear_rows.h"
#include "cfa/method.h"
#include "cfa/neighbourhood.h"
#include "simd/simd_level.h"
#include "tests/simd_cap.h"
#include "tests/cfa/grid.h"

namespace {

using testing_support::SupportedSimdLevels;
using testing_support::TSimdCap;

Grid<TRGBPixel> Reference(const TCfaPattern& pattern, const Grid<std::uint8_t>& mosaic) {
  Grid<TRGBPixel> out(mosaic.Height(), mosaic.Width());
  BilinearReference(pattern, {nullptr, mosaic.Rows()}, out.Rows(), mosaic.Height(), mosaic.Width());
  return out;
}

Grid<TRGBPixel> Streamed(const TCfaPattern& pattern, const Grid<std::uint8_t>& mosaic) {
  Grid<TRGBPixel> out(mosaic.Height(), mosaic.Width(), TRGBPixel{-1, -1, -1});
  ReconstructImage(*FindMethod("bilinear"), pattern, {nullptr, mosaic.Rows()}, out.Rows(),
                   mosaic.Height(), mosaic.Width());
  return out;
}

// "(y, x): R G B" of every pixel that differs, the first few.
std::string Differences(const Grid<TRGBPixel>& actual, const Grid<TRGBPixel>& expected) {
  std::string text;
  int shown = 0;
  for (std::int32_t y = 0; y < expected.Height(); ++y)
    for (std::int32_t x = 0; x < expected.Width(); ++x) {
      const TRGBPixel a = actual[y][x], e = expected[y][x];
      if ((a.R != e.R || a.G != e.G || a.B != e.B) && shown++ < 4)
        text += "(" + std::to_string(y) + ", " + std::to_string(x) + "): " + std::to_string(a.R) +
                " " + std::to_string(a.G) + " " + std::to_string(a.B) + " instead of " +
                std::to_string(e.R) + " " + std::to_string(e.G) + " " + std::to_string(e.B) + "; ";
    }
  return text;
}

Grid<std::uint8_t> MosaicOf(const std::vector<std::vector<std::uint8_t>>& rows) {
  Grid<std::uint8_t> mosaic(static_cast<std::int32_t>(rows.size()),
                            static_cast<std::int32_t>(rows[0].size()));
  for (std::int32_t y = 0; y < mosaic.Height(); ++y)
    for (std::int32_t x = 0; x < mosaic.Width(); ++x)
      mosaic[y][x] = rows[y][x];
  return mosaic;
}

// Worked on paper, row -1 read as row 1, row 3 as row 1, column -1 as column 1, column 4 as
// column 2. On rggb every G is the mean of its four neighbours across and upright (weight 2
// each), every diagonal colour of its four diagonals (1 each), every colour beside a G of its
// two neighbours on that line; half up: (0, 0) G = (21 + 21 + 50 + 50) / 4 = 35.5 gives 36,
// (1, 1) R = (10 + 31 + 90 + 110) / 4 = 60.25 gives 60.
TEST(Bilinear, RggbWorkedOnPaper) {
  const Grid<std::uint8_t> mosaic =
      MosaicOf({{10, 21, 31, 40}, {50, 60, 70, 80}, {90, 101, 110, 121}});
  Grid<TRGBPixel> expected(3, 4);
  const TRGBPixel rows[3][4] = {
      {{10, 36, 60}, {21, 21, 60}, {31, 50, 70}, {31, 40, 80}},
      {{50, 50, 60}, {60, 61, 60}, {71, 70, 70}, {71, 75, 80}},
      {{90, 76, 60}, {100, 101, 60}, {110, 91, 70}, {110, 121, 80}},
  };
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 4; ++x)
      expected[y][x] = rows[y][x];
  const TCfaPattern pattern = TCfaPattern::Parse("rggb");
  EXPECT_EQ(Differences(Reference(pattern, mosaic), expected), "");
  for (const TSimdLevel level : SupportedSimdLevels()) {
    TSimdCap cap(level);
    EXPECT_EQ(Differences(Streamed(pattern, mosaic), expected), "")
        << "level " << static_cast<int>(level);
  }
}

// The tile RG/BG (G on odd columns, R and B taking turns on even ones), mirrored as above: an R
// or B pixel's G is the mean of its six G neighbours, weight 2 across and 1 on the diagonals, so
// that (0, 2) G = (2 * 20 + 2 * 40 + 60 + 81 + 60 + 81) / 8 = 50.25 gives 50; on G, R and B are
// means of two (weight 2) or four (weight 1), as on Bayer.
TEST(Bilinear, TileRgBgWorkedOnPaper) {
  const Grid<std::uint8_t> mosaic =
      MosaicOf({{10, 20, 31, 40}, {51, 60, 70, 81}, {90, 100, 111, 120}});
  Grid<TRGBPixel> expected(3, 4);
  const TRGBPixel rows[3][4] = {
      {{10, 40, 51}, {21, 20, 61}, {31, 50, 70}, {31, 40, 70}},
      {{50, 60, 51}, {61, 60, 61}, {71, 70, 70}, {71, 81, 70}},
      {{90, 80, 51}, {101, 100, 61}, {111, 90, 70}, {111, 120, 70}},
  };
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 4; ++x)
      expected[y][x] = rows[y][x];
  const TCfaPattern pattern = TCfaPattern::Parse("RG/BG");
  EXPECT_EQ(Differences(Reference(pattern, mosaic), expected), "");
  for (const TSimdLevel level : SupportedSimdLevels()) {
    TSimdCap cap(level);
    EXPECT_EQ(Differences(Streamed(pattern, mosaic), expected), "")
        << "level " << static_cast<int>(level);
  }
}

// The rule as defined: a whole tile, and r + 1 rows and columns for the radius r of every missing
// channel of every pixel, the radius found position by position.
bool FitsByDefinition(const TCfaPattern& pattern, std::int32_t height, std::int32_t width) {
  if (height < pattern.TileRows() || width < pattern.TileColumns()) return false;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      for (TCfaColor c : {TCfaColor::R, TCfaColor::G, TCfaColor::B}) {
        if (pattern.At(y, x) == c) continue;
        std::int32_t radius = 0;
        for (std::int32_t r = 1; r <= 8 && radius == 0; ++r)
          for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dx = -r; dx <= r; ++dx)
              if (pattern.At(MirrorIndex(y + dy, height), MirrorIndex(x + dx, width)) == c)
                radius = r;
        if (radius == 0 || radius + 1 > height || radius + 1 > width) return false;
      }
  return true;
}

const char* const kSparse =
    "RGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGB";

TEST(Bilinear, TooSmallAtItsBoundary) {
  // Worked by hand: rggb needs 2 x 2. RGB's first column is R beside a mirrored G on both sides,
  // so its B lies two columns away (radius 2) and the picture needs 3 rows, however wide.
  struct TCase {
    const char* pattern;
    std::int32_t height, width;
    bool fits;
  };
  const TCase cases[] = {
      {"rggb", 2, 2, true},   {"rggb", 1, 2, false},  {"rggb", 2, 1, false},
      {"rggb", 0, 0, false},  {"RGB", 3, 3, true},    {"RGB", 2, 100, false},
      {"RGB", 100, 2, false}, {"xtrans", 6, 6, true}, {"xtrans", 5, 100, false},
      {"quad", 4, 4, true},   {"quad", 3, 4, false},  {kSparse, 8, 8, true},
  };
  for (const TCase& c : cases) {
    const TCfaPattern pattern = TCfaPattern::Parse(c.pattern);
    EXPECT_EQ(BilinearTooSmall(pattern, c.height, c.width).empty(), c.fits)
        << c.pattern << " " << c.width << " x " << c.height;
  }
  EXPECT_EQ(BilinearTooSmall(TCfaPattern::Parse("rggb"), 1, 2),
            "bilinear: a 2 × 1 picture is too small for pattern rggb");
  EXPECT_EQ(BilinearTooSmall(TCfaPattern::Parse("rgb/gbr"), 5, 2),
            "bilinear: a 2 × 5 picture is too small for pattern RGB/GBR");
  EXPECT_FALSE(BilinearTooSmall(TCfaPattern(), 100, 100).empty());
  // Every size up to 20 x 20 (and a few far larger) as the definition says.
  for (const char* name : {"rggb", "gbrg", "RGB", "G/R/B", "RG/BG", "RGB/GBR", "RGGB/RGGB", "quad",
                           "xtrans", "RGBGRGB/GBRGBRG", kSparse}) {
    const TCfaPattern pattern = TCfaPattern::Parse(name);
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {{40, 23}, {23, 40}, {3, 61}};
    for (std::int32_t h = 0; h <= 20; ++h)
      for (std::int32_t w = 0; w <= 20; ++w)
        sizes.emplace_back(h, w);
    for (const auto& [h, w] : sizes)
      ASSERT_EQ(BilinearTooSmall(pattern, h, w).empty(), FitsByDefinition(pattern, h, w))
          << name << " " << w << " x " << h;
  }
}

Grid<std::uint8_t> RandomMosaic(std::int32_t height, std::int32_t width, std::mt19937& random) {
  Grid<std::uint8_t> mosaic(height, width);
  // Now and then only the extremes, where the byte means' carries matter most.
  const bool extremes = random() % 4 == 0;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      mosaic[y][x] = static_cast<std::uint8_t>(extremes ? (random() & 1) * 255 : random() & 0xff);
  return mosaic;
}

// Patterns whose radii reach 2 (the 1 x 4 tile RGGB, RGB at its first column), 4 inside and 7 at
// the corners (the sparse tile), and tiles of every width; sizes on both sides of the vector steps.
TEST(Bilinear, StreamedEqualsTheReferenceAtEveryLevel) {
  std::mt19937 random(1618);
  for (const char* name : {"rggb", "bggr", "grbg", "gbrg", "quad", "xtrans", "RGB", "G/R/B",
                           "RGGB/RGGB", "RG/BG", "RGBGR/GBRGB", "RGBGRGB/GBRGBRG", kSparse}) {
    const TCfaPattern pattern = TCfaPattern::Parse(name);
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {{9, 2},   {2, 9},    {8, 8},
                                                                {17, 17}, {30, 129}, {64, 67}};
    for (std::int32_t w = 2; w <= 70; ++w)
      sizes.emplace_back(3 + w % 7, w);
    for (const auto& [h, w] : sizes) {
      if (!BilinearTooSmall(pattern, h, w).empty()) continue;
      const Grid<std::uint8_t> mosaic = RandomMosaic(h, w, random);
      const Grid<TRGBPixel> expected = Reference(pattern, mosaic);
      for (const TSimdLevel level : SupportedSimdLevels()) {
        TSimdCap cap(level);
        ASSERT_EQ(Differences(Streamed(pattern, mosaic), expected), "")
            << name << ", " << w << " x " << h << ", level " << static_cast<int>(level);
      }
    }
  }
}

// Refused with the rule's text, never a division by no weight or a read outside the picture.
TEST(Bilinear, TooSmallPicturesAreRefusedByTheKernelAndTheReference) {
  const Grid<std::uint8_t> mosaic(1, 5);
  Grid<TRGBPixel> out(1, 5);
  const TCfaPattern pattern = TCfaPattern::Parse("rggb");
  for (const bool streamed : {true, false}) {
    try {
      if (streamed)
        ReconstructImage(*FindMethod("bilinear"), pattern, {nullptr, mosaic.Rows()}, out.Rows(), 1,
                         5);
      else
        BilinearReference(pattern, {nullptr, mosaic.Rows()}, out.Rows(), 1, 5);
      ADD_FAILURE() << (streamed ? "streamed" : "reference") << " accepted it";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "bilinear: a 5 × 1 picture is too small for pattern rggb");
    }
  }
}

// A few rows of the picture, whatever its height.
TEST(Bilinear, StreamedBytesAreAFewRows) {
  for (const char* name : {"rggb", "xtrans", kSparse}) {
    const TCfaPattern pattern = TCfaPattern::Parse(name);
    const std::uint64_t bytes = BilinearStreamedBytes(pattern, 4000, 6000);
    EXPECT_EQ(bytes, BilinearStreamedBytes(pattern, 40, 6000)) << name;
    EXPECT_LT(bytes, 200u * 6000) << name;
    EXPECT_GT(bytes, BilinearStreamedBytes(pattern, 4000, 600)) << name;
  }
}

// The row kernels at every width up to 70 (and a long row): the AVX2 forms give the plain forms'
// values, and write nothing they do not promise.
TEST(Bilinear, RowKernelsAsTheirPlainForms) {
  if (!SimdLevelSupported(TSimdLevel::Avx2)) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(31);
  constexpr std::int32_t kSlack = 64;
  for (std::int32_t width = 0; width <= 1100; width += width < 70 ? 1 : 1030) {
    SCOPED_TRACE("width " + std::to_string(width));
    const auto bytes = [&](std::int32_t n, bool extremes) {
      std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
      for (auto& b : v)
        b = static_cast<std::uint8_t>(extremes ? (random() & 1) * 255 : random());
      return v;
    };
    // The Bayer kernel on both kinds of row, from every 32-byte alignment of the output row:
    // the plain form's values, and nothing written before or past the row. The rows are
    // readable from column -1 to width + 32.
    for (const bool extremes : {false, true}) {
      std::vector<std::uint8_t> up = bytes(width + 2 * kSlack, extremes),
                                at = bytes(width + 2 * kSlack, extremes),
                                down = bytes(width + 2 * kSlack, extremes);
      for (const bool green_even : {false, true})
        for (const bool red_own : {false, true})
          for (std::int32_t shift = 0; shift < 8; ++shift) {
            std::vector<TRGBPixel> plain(width + 16, TRGBPixel{-5, -5, -5}), vector = plain;
            BayerPixelsPlain(up.data() + kSlack, at.data() + kSlack, down.data() + kSlack,
                             green_even, red_own, plain.data() + shift, 0, width);
            BayerPixelsAvx2(up.data() + kSlack, at.data() + kSlack, down.data() + kSlack,
                            green_even, red_own, vector.data() + shift, width);
            for (std::int32_t x = 0; x < width + 16; ++x)
              ASSERT_TRUE(vector[x].R == plain[x].R && vector[x].G == plain[x].G &&
                          vector[x].B == plain[x].B)
                  << "pixel " << x << " of the row shifted by " << shift << ", "
                  << (extremes ? "extremes" : "noise") << (green_even ? ", G even" : ", G odd");
          }
    }
    // Tent sums at every radius over the columns a picture's inside takes.
    for (std::int32_t radius = 1; radius <= 4 && width > 2 * radius; ++radius) {
      std::vector<std::vector<std::uint8_t>> plane(2 * radius + 1);
      std::vector<const std::uint8_t*> rows;
      for (auto& row : plane) {
        row = bytes(width, false);
        rows.push_back(row.data());
      }
      std::vector<std::int32_t> vertical(width), plain(width, -1), vector(width, -1);
      TentSumsPlain(rows.data(), radius, vertical.data(), plain.data(), radius, width - radius);
      TentSumsAvx2(rows.data(), radius, vertical.data(), vector.data(), radius, width - radius);
      ASSERT_EQ(vector, plain) << "radius " << radius;
      // The definition at one column.
      const std::int32_t x = width / 2;
      if (x >= radius && x < width - radius) {
        std::int32_t sum = 0;
        for (std::int32_t dy = -radius; dy <= radius; ++dy)
          for (std::int32_t dx = -radius; dx <= radius; ++dx)
            sum += (radius + 1 - std::abs(dy)) * (radius + 1 - std::abs(dx)) *
                   plane[radius + dy][x + dx];
        ASSERT_EQ(plain[x], sum) << "radius " << radius;
      }
    }
  }
}

}  // namespace
