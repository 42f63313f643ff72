// The windows of the bilinear method (cfa/bilinear.h): the radius each missing channel takes at
// each pixel, found without visiting the window's positions one by one.
//
// A window position (y + dy, x + dx) is mapped row and column apart (MirrorIndex on each), so
// the tile rows a window holds depend on the row alone and its tile columns on the column alone:
// the window holds colour c at radius r when some tile row of the one set and tile column of the
// other keep c. Far enough from the edges (kEdge pixels) the sets are those of the unbounded
// tiling and repeat with the tile; near the edges they are worked out from MirrorIndex.
#pragma once

#include <cstdint>

#include "cfa/pattern.h"

class TBilinearWindows {
 public:
  static constexpr std::int32_t kMaxRadius = TCfaPattern::kMaxTile;
  static constexpr std::int32_t kEdge = kMaxRadius;  // positions this near an edge are mirrored

  // The windows of a height x width picture of a single-sample pattern (any size from 0 up).
  TBilinearWindows(const TCfaPattern& pattern, std::int32_t height, std::int32_t width);

  // The radius of channel `colour` at pixel (y, x): the smallest r >= 1 whose window holds a
  // sample of it; 0 when none up to kMaxRadius does (a picture smaller than a tile).
  std::int32_t Radius(TCfaColor colour, std::int32_t y, std::int32_t x) const;

  // Radius on the unbounded tiling at tile row ty, tile column tx: the radius of every pixel of
  // that phase whose window lies inside the picture. At most 4 (a 9 x 9 window holds a tile).
  std::int32_t InsideRadius(TCfaColor colour, std::int32_t ty, std::int32_t tx) const;

  // Whether the picture can be reconstructed: a whole tile, and r + 1 rows and columns for every
  // radius r a missing channel takes. `largest` (when given) receives the largest radius.
  bool Fits(std::int32_t* largest = nullptr) const;

 private:
  // Which tile rows (or columns) the mirrored window [p - r, p + r] of an axis holds, a bit each.
  class TAxis {
   public:
    TAxis(std::int32_t count, std::int32_t period);
    std::uint8_t Cover(std::int32_t p, std::int32_t r) const;
    // The cover of the unbounded tiling at tile phase `phase`.
    std::uint8_t InsideCover(std::int32_t phase, std::int32_t r) const;
    // Positions whose covers stand for all: those near either edge and one inside per tile phase.
    std::int32_t Representatives(std::int32_t* positions) const;

   private:
    std::int32_t count_, period_;
    std::uint8_t front_[kEdge][kMaxRadius + 1];  // p < kEdge
    std::uint8_t back_[kEdge][kMaxRadius + 1];   // p >= count - kEdge (and p >= kEdge)
    std::uint8_t inside_[TCfaPattern::kMaxTile][kMaxRadius + 1];  // by p % period
  };

  bool Holds(TCfaColor colour, std::uint8_t rows, std::uint8_t columns) const;

  const TCfaPattern& pattern_;  // outlives the windows
  std::int32_t height_, width_;
  TAxis rows_, columns_;
  // columns_of_[c][ty]: the tile columns of tile row ty that keep colour c, a bit each.
  std::uint8_t columns_of_[3][TCfaPattern::kMaxTile];
};
