#include "cfa/pattern.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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

// The rows of a tile as written ("RG/GB" gives "RG", "GB").
std::vector<std::string> SplitRows(const std::string& text) {
  std::vector<std::string> rows(1);
  for (char c : text) {
    if (c == '/') {
      rows.emplace_back();
    } else {
      rows.back().push_back(c);
    }
  }
  return rows;
}

// The rule of the tile grammar that rows written in capitals break, or empty when they make a
// tile. A text with no '/' that is no tile was meant as a name, perhaps: it has no such name.
std::string TileProblem(const std::vector<std::string>& rows, bool has_slash) {
  if (!has_slash && rows[0].empty()) return "no such name";
  bool seen[3] = {false, false, false};
  for (const std::string& row : rows)
    for (char c : row) {
      const char* colours = "RGB";
      const char* at = c == '\0' ? nullptr : std::strchr(colours, c);
      if (at == nullptr) return has_slash ? "a letter other than R, G and B" : "no such name";
      seen[at - colours] = true;
    }
  if (rows.size() > TCfaPattern::kMaxTile) return "more than 8 rows";
  for (const std::string& row : rows) {
    if (row.empty()) return "an empty row";
    if (row.size() > TCfaPattern::kMaxTile) return "a row of more than 8 letters";
    if (row.size() != rows[0].size()) return "rows of different lengths";
  }
  std::string missing;
  for (int k = 0; k < 3; ++k)
    if (!seen[k]) missing += std::string(missing.empty() ? "no " : " and no ") + "RGB"[k];
  return missing;
}

// The smallest tile that repeats into the same pattern: the fewest rows (and then columns) that
// divide the tile's and repeat it.
std::vector<std::string> SmallestTile(const std::vector<std::string>& rows) {
  const std::size_t height = rows.size(), width = rows[0].size();
  std::size_t period_rows = 1, period_columns = 1;
  const auto repeats_down = [&](std::size_t p) {
    for (std::size_t y = p; y < height; ++y)
      if (rows[y] != rows[y % p]) return false;
    return true;
  };
  const auto repeats_across = [&](std::size_t p) {
    for (const std::string& row : rows)
      for (std::size_t x = p; x < width; ++x)
        if (row[x] != row[x % p]) return false;
    return true;
  };
  while (height % period_rows != 0 || !repeats_down(period_rows))
    ++period_rows;
  while (width % period_columns != 0 || !repeats_across(period_columns))
    ++period_columns;
  std::vector<std::string> smallest;
  for (std::size_t y = 0; y < period_rows; ++y)
    smallest.push_back(rows[y].substr(0, period_columns));
  return smallest;
}

// The text as an error quotes it: bytes outside printable ASCII written \xNN.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      quoted += c;
    } else {
      const char* digits = "0123456789abcdef";
      quoted += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
    }
  }
  return quoted + "'";
}

std::string JoinRows(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows)
    text += (text.empty() ? "" : "/") + row;
  return text;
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
    if (lower == named.name) return FromTile(SplitRows(named.tile), named.name);
  const std::vector<std::string> rows = SplitRows(Upper(text));
  const std::string problem = TileProblem(rows, text.find('/') != std::string::npos);
  if (!problem.empty())
    throw TPatternError(Quoted(text) + " is not a pattern (" + problem + "): " + kTileRule);
  // A tile is its smallest repeating part, so that RGRG/GBGB is rggb and RGBRGB is RGB.
  const std::vector<std::string> smallest = SmallestTile(rows);
  const std::string tile = JoinRows(smallest);
  for (const TNamedTile& named : kNamedTiles)
    if (tile == named.tile) return FromTile(smallest, named.name);
  // A one-row tile that spells a name (RGGB, the 1 x 4 tile, not rggb) is named with a second
  // row, so that its name reads back as itself.
  for (const TNamedTile& named : kNamedTiles)
    if (Lower(tile) == named.name) return FromTile(smallest, tile + "/" + tile);
  return FromTile(smallest, tile);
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
  static const std::vector<std::string> names = {"stripe", "rggb", "bggr",  "grbg",
                                                 "gbrg",   "quad", "xtrans"};
  return names;
}
