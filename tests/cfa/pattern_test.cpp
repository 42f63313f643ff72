// Colour-filter patterns: the names and the tile grammar, the colour at each pixel, the sampled
// mosaic rows and their view, and every kernel the machine has against the plain forms.
#include "cfa/pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "simd/simd_level.h"
#include "tests/simd_cap.h"

namespace {

using testing_support::SupportedSimdLevels;
using testing_support::TSimdCap;

// The tile of a single-sample pattern as text, "RG/GB", read back through At.
std::string TileOf(const TCfaPattern& pattern) {
  std::string text;
  for (std::int32_t y = 0; y < pattern.TileRows(); ++y) {
    if (y > 0) text += '/';
    for (std::int32_t x = 0; x < pattern.TileColumns(); ++x)
      text += "RGB"[static_cast<int>(pattern.At(y, x))];
  }
  return text;
}

TEST(Pattern, NamesInAnyCase) {
  struct TCase {
    const char* text;
    const char* name;
    const char* tile;  // empty for stripe
  };
  const TCase cases[] = {
      {"stripe", "stripe", ""},
      {"STRIPE", "stripe", ""},
      {"rggb", "rggb", "RG/GB"},
      {"RgGb", "rggb", "RG/GB"},
      {"BGGR", "bggr", "BG/GR"},
      {"grbg", "grbg", "GR/BG"},
      {"gbRG", "gbrg", "GB/RG"},
      {"Quad", "quad", "RRGG/RRGG/GGBB/GGBB"},
      {"XTrans", "xtrans", "GGRGGB/GGBGGR/BRGRBG/GGBGGR/GGRGGB/RBGBRG"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const TCfaPattern pattern = TCfaPattern::Parse(c.text);
    EXPECT_EQ(pattern.Name(), c.name);
    EXPECT_EQ(pattern.IsStripe(), std::string(c.tile).empty());
    if (!pattern.IsStripe()) {
      EXPECT_EQ(TileOf(pattern), c.tile);
    }
    EXPECT_EQ(pattern.IsBayer(), std::string(c.name).size() == 4 && c.name[0] != 'q');
  }
  EXPECT_TRUE(TCfaPattern().IsStripe());
  EXPECT_EQ(TCfaPattern(), TCfaPattern::Parse("stripe"));
  // Every name --help lists is a pattern of that name.
  for (const std::string& name : PatternNames())
    EXPECT_EQ(TCfaPattern::Parse(name).Name(), name);
}

// Written tiles: held as their smallest repeating part, named by a named pattern they repeat,
// otherwise by that part in capitals.
TEST(Pattern, WrittenTilesTakeTheNameOfThePatternTheyRepeat) {
  struct TCase {
    const char* text;
    const char* name;
    const char* tile;
  };
  const TCase cases[] = {
      {"RG/GB", "rggb", "RG/GB"},
      {"rg/gb", "rggb", "RG/GB"},
      {"RGRG/GBGB", "rggb", "RG/GB"},
      {"RG/GB/RG/GB", "rggb", "RG/GB"},
      {"rgrgrgrg/gbgbgbgb/rgrgrgrg/gbgbgbgb", "rggb", "RG/GB"},
      {"GB/RG", "gbrg", "GB/RG"},
      {"RRGG/RRGG/GGBB/GGBB/RRGG/RRGG/GGBB/GGBB", "quad", "RRGG/RRGG/GGBB/GGBB"},
      {"ggrggb/ggbggr/brgrbg/ggbggr/ggrggb/rbgbrg", "xtrans",
       "GGRGGB/GGBGGR/BRGRBG/GGBGGR/GGRGGB/RBGBRG"},
      // X-Trans moved by a column is another pattern.
      {"GRGGBG/GBGGRG/RGRBGB/GBGGRG/GRGGBG/BGBRGR", "GRGGBG/GBGGRG/RGRBGB/GBGGRG/GRGGBG/BGBRGR",
       "GRGGBG/GBGGRG/RGRBGB/GBGGRG/GRGGBG/BGBRGR"},
      {"RGB/GBR", "RGB/GBR", "RGB/GBR"},
      {"rgbrgb/gbrgbr", "RGB/GBR", "RGB/GBR"},
      {"RGB", "RGB", "RGB"},
      {"G/R/B", "G/R/B", "G/R/B"},
      {"G/R/B/G/R/B", "G/R/B", "G/R/B"},
      {"RG/BG", "RG/BG", "RG/BG"},
      // The 1 x 4 tiles that spell a Bayer name, which as a text is that Bayer pattern.
      {"RGGB/RGGB", "RGGB/RGGB", "RGGB"},
      {"gbrggbrg/gbrggbrg", "GBRG/GBRG", "GBRG"},
      {"RGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGB",
       "RGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGB",
       "RGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const TCfaPattern pattern = TCfaPattern::Parse(c.text);
    EXPECT_EQ(pattern.Name(), c.name);
    EXPECT_EQ(TileOf(pattern), c.tile);
    EXPECT_FALSE(pattern.IsStripe());
    EXPECT_EQ(pattern, TCfaPattern::Parse(c.name));
  }
  EXPECT_TRUE(TCfaPattern::Parse("RGRG/GBGB").IsBayer());
  EXPECT_FALSE(TCfaPattern::Parse("RG/BG").IsBayer());
  EXPECT_FALSE(TCfaPattern::Parse("RGB/GBR") == TCfaPattern::Parse("GBR/RGB"));
}

TEST(Pattern, EveryRuleOfTheTileGrammarIsRefusedWithItsText) {
  struct TCase {
    std::string text;
    const char* broken;
  };
  const TCase cases[] = {
      {"", "no such name"},
      {"bayer", "no such name"},
      {"rggb ", "no such name"},
      {"RG/GX", "a letter other than R, G and B"},
      {"RG/G B", "a letter other than R, G and B"},
      {"RG/G-", "a letter other than R, G and B"},
      {"R/G/B/R/G/B/R/G/B", "more than 8 rows"},
      {"RG//GB", "an empty row"},
      {"RG/GB/", "an empty row"},
      {"/", "an empty row"},
      {"RGBRGBRGB", "a row of more than 8 letters"},
      {"RG/GBRGBRGBR", "a row of more than 8 letters"},
      {"RG/G", "rows of different lengths"},
      {"RGB/GB", "rows of different lengths"},
      {"RG/GR", "no B"},
      {"GGG/GGG", "no R and no B"},
      {"R", "no G and no B"},
      {"RGRG", "no B"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      TCfaPattern::Parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const TPatternError& error) {
      EXPECT_EQ(std::string(error.what()),
                "'" + c.text + "' is not a pattern (" + c.broken + "): " + kTileRule);
    }
  }
  // Bytes that are no text are written as \xNN, so that the message is whole and readable.
  try {
    TCfaPattern::Parse(std::string("RG/G\0\n", 6));
    ADD_FAILURE() << "accepted";
  } catch (const TPatternError& error) {
    EXPECT_EQ(std::string(error.what()), std::string("'RG/G\\x00\\x0a' is not a pattern (a letter "
                                                     "other than R, G and B): ") +
                                             kTileRule);
  }
  // The limits themselves are tiles.
  EXPECT_EQ(TCfaPattern::Parse("RGBRGBRG/GBRGBRGB/BRGBRGBR/RGBRGBRG/GBRGBRGB/BRGBRGBR/RGBRGBRG/"
                               "GBRGBRGB")
                .TileColumns(),
            8);
  EXPECT_EQ(TCfaPattern::Parse("R/G/B/R/G/B/R/B").TileRows(), 8);
}

// Every name reads back as its pattern, the file name too once its dashes are slashes: the
// named patterns and random tiles of every size.
TEST(Pattern, NamesReadBackAsTheirPatterns) {
  std::mt19937 random(9);
  std::vector<TCfaPattern> patterns = {TCfaPattern()};
  for (const std::string& name : PatternNames())
    patterns.push_back(TCfaPattern::Parse(name));
  while (patterns.size() < 3000) {
    std::string tile;
    const std::uint32_t rows = 1 + random() % 8, columns = 1 + random() % 8;
    for (std::uint32_t y = 0; y < rows; ++y) {
      tile += y > 0 ? "/" : "";
      for (std::uint32_t x = 0; x < columns; ++x)
        tile += "RGB"[random() % 3];
    }
    try {
      patterns.push_back(TCfaPattern::Parse(tile));
    } catch (const TPatternError&) {
    }
  }
  for (const char* spelt : {"RGGB", "BGGR", "GRBG", "GBRG"})
    patterns.push_back(TCfaPattern::Parse(std::string(spelt) + "/" + spelt));
  for (const TCfaPattern& pattern : patterns) {
    const TCfaPattern again = TCfaPattern::Parse(pattern.Name());
    EXPECT_EQ(TileOf(again), TileOf(pattern)) << pattern.Name();
    EXPECT_EQ(again.Name(), pattern.Name());
    std::string file = pattern.FileName();
    std::replace(file.begin(), file.end(), '-', '/');
    EXPECT_EQ(TCfaPattern::Parse(file), pattern) << pattern.FileName();
  }
}

TEST(Pattern, FileNameWritesTheSlashAsADash) {
  EXPECT_EQ(TCfaPattern().FileName(), "stripe");
  EXPECT_EQ(TCfaPattern::Parse("RGGB").FileName(), "rggb");
  EXPECT_EQ(TCfaPattern::Parse("rgb/gbr").FileName(), "RGB-GBR");
  EXPECT_EQ(TCfaPattern::Parse("G/R/B").FileName(), "G-R-B");
}

// The colour at a pixel repeats the tile from the top-left pixel.
TEST(Pattern, ColourAtAPixelRepeatsTheTile) {
  const TCfaPattern bggr = TCfaPattern::Parse("bggr");
  EXPECT_EQ(bggr.At(0, 0), TCfaColor::B);
  EXPECT_EQ(bggr.At(0, 1), TCfaColor::G);
  EXPECT_EQ(bggr.At(1, 0), TCfaColor::G);
  EXPECT_EQ(bggr.At(1, 1), TCfaColor::R);
  EXPECT_EQ(bggr.At(4001, 5999), TCfaColor::R);
  const TCfaPattern rgb = TCfaPattern::Parse("RGB/GBR");
  EXPECT_EQ(rgb.At(2, 3), TCfaColor::R);
  EXPECT_EQ(rgb.At(3, 4), TCfaColor::B);
  EXPECT_EQ(rgb.At(5, 8), TCfaColor::R);
}

// Two rows of rggb and of a three-column tile, every channel its own value: each sample from
// its own pixel and channel, and the view painting it in that channel only.
TEST(Pattern, SampledRowsAndTheirView) {
  struct TCase {
    const char* pattern;
    std::int32_t row;
    std::vector<std::uint8_t> mosaic;  // of pixels {10 + c, 20 + c, 30 + c}
  };
  const TCase cases[] = {
      {"rggb", 0, {10, 21, 12, 23, 14}},
      {"rggb", 1, {20, 31, 22, 33, 24}},
      {"RGB/GBR", 0, {10, 21, 32, 13, 24}},
      {"RGB/GBR", 3, {20, 31, 12, 23, 34}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " row " + std::to_string(c.row));
    const TCfaPattern pattern = TCfaPattern::Parse(c.pattern);
    std::vector<TRGBPixel> original;
    for (std::int32_t x = 0; x < 5; ++x)
      original.push_back({10 + x, 20 + x, 30 + x});
    for (const TSimdLevel level : SupportedSimdLevels()) {
      TSimdCap cap(level);
      std::vector<std::uint8_t> mosaic(5);
      SamplePatternRow(pattern, c.row, original.data(), mosaic.data(), 5);
      EXPECT_EQ(mosaic, c.mosaic);
      std::vector<std::uint8_t> line(15, 0xa5);
      PaintPatternMosaicRow(pattern, c.row, mosaic.data(), line.data(), 5);
      for (std::int32_t x = 0; x < 5; ++x) {
        const std::int32_t kept = 2 - static_cast<std::int32_t>(pattern.At(c.row, x));
        for (std::int32_t k = 0; k < 3; ++k)
          EXPECT_EQ(line[3 * x + k], k == kept ? mosaic[x] : 0) << "pixel " << x << " byte " << k;
      }
    }
  }
}

// Random 32-bit values (the low 8 bits kept), every width up to 70 and a long row, every row of
// each tile, tiles of every width from 1 to 8: the kernels give the plain forms' bytes and write
// nothing past the row.
TEST(Pattern, EveryLevelSamplesAndPaintsAsThePlainForms) {
  const char* const patterns[] = {
      "rggb",    "gbrg",  "quad",    "xtrans",         "G/R/B",
      "RGB/GBR", "RGBGR", "RGBGRGB", "GRGB/BGRG/RGBG", "RGBGRGBB/GBRGBRGR"};
  std::mt19937 random(70);
  constexpr std::uint8_t kGuard = 0xa5;
  std::vector<std::int32_t> widths;
  for (std::int32_t w = 0; w <= 70; ++w)
    widths.push_back(w);
  widths.push_back(6001);
  for (const char* name : patterns) {
    const TCfaPattern pattern = TCfaPattern::Parse(name);
    for (const std::int32_t width : widths) {
      std::vector<TRGBPixel> original(static_cast<std::size_t>(width));
      for (TRGBPixel& p : original)
        p = {static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()),
             static_cast<std::int32_t>(random())};
      for (std::int32_t row = 0; row < pattern.TileRows() + 1; ++row) {
        SCOPED_TRACE(std::string(name) + ", width " + std::to_string(width) + ", row " +
                     std::to_string(row));
        std::vector<std::uint8_t> mosaic(width + 32, kGuard), view(3 * width + 32, kGuard);
        SamplePatternRowPlain(pattern, row, original.data(), mosaic.data(), width);
        PaintPatternMosaicRowPlain(pattern, row, mosaic.data(), view.data(), width);
        for (const TSimdLevel level : SupportedSimdLevels()) {
          TSimdCap cap(level);
          std::vector<std::uint8_t> m(width + 32, kGuard), v(3 * width + 32, kGuard);
          SamplePatternRow(pattern, row, original.data(), m.data(), width);
          PaintPatternMosaicRow(pattern, row, mosaic.data(), v.data(), width);
          ASSERT_EQ(m, mosaic) << "level " << static_cast<int>(level);
          ASSERT_EQ(v, view) << "level " << static_cast<int>(level);
        }
      }
    }
  }
}

}  // namespace
