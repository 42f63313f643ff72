// Colour-filter patterns: which of R, G and B a mosaic keeps at each pixel.
//
// The stripe pattern is the window's: two samples a pixel, G everywhere and C beside it (R on
// odd columns, B on even ones), the (G, C) pairs of TCFASample. Every other pattern keeps one
// 8-bit sample a pixel (what a camera's sensor gives): the colour of a tile of up to 8 x 8
// letters repeated from the top-left pixel, tile row y % rows and column x % columns at pixel
// (y, x). Bayer tiles are read row by row from the top-left pixel: `rggb` is R at (0, 0), G at
// (0, 1) and (1, 0), B at (1, 1). (Some libraries name the same tile from pixel (1, 1), so that
// this `rggb` is their "BG".)
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/working_images.h"

// The channel a single-sample pattern keeps at a pixel (named apart from the window's TColor of
// platform/form.h, which code that shows the window beside a pattern sees too).
enum class TCfaColor : std::uint8_t { R = 0, G = 1, B = 2 };

// A name or a tile that is no pattern; the message states the rule it breaks.
class TPatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class TCfaPattern {
 public:
  static constexpr std::int32_t kMaxTile = 8;

  // The window's stripe pattern.
  TCfaPattern();

  // The pattern a text names, in any letter case: stripe, rggb, bggr, grbg, gbrg, quad (the tile
  // RRGG/RRGG/GGBB/GGBB), xtrans (GGRGGB/GGBGGR/BRGRBG/GGBGGR/GGRGGB/RBGBRG), or a tile written as
  // its rows separated by '/' (RG/GB is rggb): 1 to 8 rows of one length from 1 to 8, letters R, G
  // and B only, each of the three at least once. A written tile is held as its smallest repeating
  // part (RGBRGB/GBRGBR as RGB/GBR): the same pattern, whatever tile it was written as.
  // TPatternError otherwise, "'TEXT' is not a pattern (the rule broken): " and kTileRule.
  static TCfaPattern Parse(const std::string& text);

  // The pattern's name, which Parse reads back as the same pattern: a named pattern's own (a tile
  // that repeats a named one, RG/GB or RGRG/GBGB, takes that name), otherwise the smallest tile
  // in capitals, "RGB/GBR" (a one-row tile that spells a name twice: RGGB/RGGB, since RGGB is
  // rggb).
  const std::string& Name() const { return name_; }
  // The name as it goes into file names: '/' written '-'.
  std::string FileName() const;

  bool IsStripe() const { return stripe_; }
  // One of rggb, bggr, grbg, gbrg.
  bool IsBayer() const;

  // Of a single-sample pattern: the tile's size, and the colour kept at pixel (row, column) of
  // the picture (both zero or more).
  std::int32_t TileRows() const { return rows_; }
  std::int32_t TileColumns() const { return columns_; }
  TCfaColor At(std::int32_t row, std::int32_t column) const {
    return tile_[static_cast<std::size_t>(row % rows_)]
                [static_cast<std::size_t>(column % columns_)];
  }

  bool operator==(const TCfaPattern& other) const { return name_ == other.name_; }

 private:
  static TCfaPattern FromTile(const std::vector<std::string>& rows, std::string name);

  bool stripe_ = true;
  std::int32_t rows_ = 1;
  std::int32_t columns_ = 2;
  std::array<std::array<TCfaColor, kMaxTile>, kMaxTile> tile_{};
  std::string name_ = "stripe";
};

// The named patterns, in the order --help lists them.
const std::vector<std::string>& PatternNames();

// The rule a tile must follow, as the usage errors state it.
extern const char* const kTileRule;

// Single-sample mosaic rows: mosaic[c] = the channel At(row, c) of original[c], for every pixel
// of picture row `row`, its low 8 bits (samples of a loaded picture lie in 0..255). Not for the
// stripe pattern, whose mosaic is SampleMosaicRow's.
void SamplePatternRow(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                      std::uint8_t* mosaic, std::int32_t width);

// The view of a single-sample mosaic row as 24-bit pixels (bytes blue, green, red): each sample
// painted in its own channel, the other two 0.
void PaintPatternMosaicRow(const TCfaPattern& pattern, std::int32_t row, const std::uint8_t* mosaic,
                           std::uint8_t* line, std::int32_t width);

// The plain forms, a pixel at a time as the definitions read: the references of the two above.
void SamplePatternRowPlain(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                           std::uint8_t* mosaic, std::int32_t width);
void PaintPatternMosaicRowPlain(const TCfaPattern& pattern, std::int32_t row,
                                const std::uint8_t* mosaic, std::uint8_t* line, std::int32_t width);

// The AVX2 sampling (chosen by SamplePatternRow from the Avx2 level up).
void SamplePatternRowAvx2(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                          std::uint8_t* mosaic, std::int32_t width);
