#include "cfa/pattern.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>

namespace {

struct TNamedTile {
  const char* name;
  const char* tile;
};

constexpr TNamedTile kNamedTiles[] = {
    {"rggb", "RG/GB"},
    {"bggr", "BG/GR"},
    {"grbg", "GR/BG"},
    {"gbrg", "GB/RG"},
    {"quad", "RRGG/RRGG/GGBB/GGBB"},
    {"xtrans", "GGRGGB/GGBGGR/BRGRBG/GGBGGR/GGRGGB/RBGBRG"},
};

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The tile's rows as written ("RG/GB"), or empty when it breaks the rule.
std::vector<std::string> TileRowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::string row;
  for (char c : text + "/") {
    if (c == '/') {
      rows.push_back(row);
      row.clear();
    } else {
      row.push_back(c);
    }
  }
  const auto bad = [&] {
    if (rows.empty() || rows.size() > TCfaPattern::kMaxTile) return true;
    bool seen[3] = {false, false, false};
    for (const std::string& r : rows) {
      if (r.empty() || r.size() > TCfaPattern::kMaxTile || r.size() != rows[0].size()) return true;
      for (char c : r) {
        const char* colours = "RGB";
        const char* at = c == '\0' ? nullptr : std::strchr(colours, c);
        if (at == nullptr) return true;
        seen[at - colours] = true;
      }
    }
    return !(seen[0] && seen[1] && seen[2]);
  };
  if (bad()) rows.clear();
  return rows;
}

}  // namespace

const char* const kTileRule =
    "a pattern is stripe, rggb, bggr, grbg, gbrg, quad, xtrans, or a tile written as its rows "
    "separated by '/' (RG/GB): 1 to 8 rows of one length from 1 to 8, letters R, G and B only, "
    "each of the three at least once";

TCfaPattern::TCfaPattern() = default;

TCfaPattern TCfaPattern::FromTile(const std::vector<std::string>& rows, std::string name) {
  TCfaPattern pattern;
  pattern.stripe_ = false;
  pattern.rows_ = static_cast<std::int32_t>(rows.size());
  pattern.columns_ = static_cast<std::int32_t>(rows[0].size());
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      pattern.tile_[y][x] = rows[y][x] == 'R'   ? TCfaColor::R
                            : rows[y][x] == 'G' ? TCfaColor::G
                                                : TCfaColor::B;
  pattern.name_ = std::move(name);
  return pattern;
}

TCfaPattern TCfaPattern::Parse(const std::string& text) {
  const std::string lower = Lower(text);
  if (lower == "stripe") return TCfaPattern();
  for (const TNamedTile& named : kNamedTiles)
    if (lower == named.name) return FromTile(TileRowsOf(named.tile), named.name);
  const std::string tile = Upper(text);
  const std::vector<std::string> rows = TileRowsOf(tile);
  if (rows.empty()) throw TPatternError("'" + text + "' is not a pattern: " + kTileRule);

  // A tile that repeats a named one is that pattern: compared over a common period.
  const auto at = [](const std::vector<std::string>& tile_rows, std::size_t y, std::size_t x) {
    return tile_rows[y % tile_rows.size()][x % tile_rows[0].size()];
  };
  for (const TNamedTile& named : kNamedTiles) {
    const std::vector<std::string> other = TileRowsOf(named.tile);
    const std::size_t period_rows = std::lcm(rows.size(), other.size());
    const std::size_t period_columns = std::lcm(rows[0].size(), other[0].size());
    bool same = true;
    for (std::size_t y = 0; y < period_rows && same; ++y)
      for (std::size_t x = 0; x < period_columns && same; ++x)
        same = at(rows, y, x) == at(other, y, x);
    if (same) return FromTile(other, named.name);
  }
  return FromTile(rows, tile);
}

std::string TCfaPattern::FileName() const {
  std::string name = name_;
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

bool TCfaPattern::IsBayer() const {
  return name_ == "rggb" || name_ == "bggr" || name_ == "grbg" || name_ == "gbrg";
}

const std::vector<std::string>& PatternNames() {
  static const std::vector<std::string> names = {"stripe", "rggb", "bggr", "grbg",
                                                 "gbrg",   "quad", "xtrans"};
  return names;
}

void SamplePatternRow(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                      std::uint8_t* mosaic, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    const TRGBPixel& p = original[c];
    switch (pattern.At(row, c)) {
      case TCfaColor::R:
        mosaic[c] = static_cast<std::uint8_t>(p.R);
        break;
      case TCfaColor::G:
        mosaic[c] = static_cast<std::uint8_t>(p.G);
        break;
      case TCfaColor::B:
        mosaic[c] = static_cast<std::uint8_t>(p.B);
        break;
    }
  }
}

void PaintPatternMosaicRow(const TCfaPattern& pattern, std::int32_t row,
                           const std::uint8_t* mosaic, std::uint8_t* line, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    std::uint8_t* bgr = line + 3 * static_cast<std::size_t>(c);
    bgr[0] = bgr[1] = bgr[2] = 0;
    switch (pattern.At(row, c)) {
      case TCfaColor::R:
        bgr[2] = mosaic[c];
        break;
      case TCfaColor::G:
        bgr[1] = mosaic[c];
        break;
      case TCfaColor::B:
        bgr[0] = mosaic[c];
        break;
    }
  }
}
