// Where a Bayer tile keeps its colours, as the two Bayer methods (malvar, menon) name them.
//
// R rows and R columns are the rows and columns that hold R samples (rggb: even rows and even
// columns; bggr: odd and odd; grbg: even and odd; gbrg: odd and even); B rows and B columns are
// the others. Each row holds one chroma, its "own" one (R in R rows, B in B rows), on every other
// column; G fills the columns between. A G site lies in an R row and a B column, or in a B row
// and an R column. The vertical neighbours of a chroma site are G sites, its diagonal ones sites
// of the other chroma; the horizontal neighbours of a G site hold its row's chroma, the vertical
// ones the other.
#pragma once

#include <cassert>
#include <cstdint>

#include "cfa/pattern.h"

class TBayerSites {
 public:
  explicit TBayerSites(const TCfaPattern& pattern) {
    assert(pattern.IsBayer());
    for (std::int32_t y = 0; y < 2; ++y)
      for (std::int32_t x = 0; x < 2; ++x)
        if (pattern.At(y, x) == TCfaColor::R) red_row_ = y, red_column_ = x;
  }

  bool IsRedRow(std::int32_t row) const { return row % 2 == red_row_; }
  bool IsRedColumn(std::int32_t column) const { return column % 2 == red_column_; }
  // The parity of the columns that hold the row's own chroma (R in an R row, B in a B row).
  std::int32_t ChromaParity(std::int32_t row) const {
    return IsRedRow(row) ? red_column_ : 1 - red_column_;
  }
  bool IsGreen(std::int32_t row, std::int32_t column) const {
    return IsRedRow(row) != IsRedColumn(column);
  }

 private:
  std::int32_t red_row_ = 0;
  std::int32_t red_column_ = 0;
};
