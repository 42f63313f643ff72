// The plain Malvar-He-Cutler reconstruction: each filter as its table of coefficients, applied
// position by position over the mirrored mosaic.
#include <cassert>

#include "cfa/bayer_sites.h"
#include "cfa/malvar.h"
#include "cfa/neighbourhood.h"

namespace {

// The filters in sixteenths (twice the paper's eighths, so that +1/2 and -3/2 are integers),
// row dy + 2, column dx + 2 for the offset (dy, dx).
using TFilter = std::int32_t[5][5];

constexpr TFilter kGreenAtChroma = {
    {0, 0, -2, 0, 0}, {0, 0, 4, 0, 0}, {-2, 4, 8, 4, -2}, {0, 0, 4, 0, 0}, {0, 0, -2, 0, 0},
};
// R at a G site of an R row, B at a G site of a B row: the chroma of the row, from the left and
// the right.
constexpr TFilter kAlongRow = {
    {0, 0, 1, 0, 0}, {0, -2, 0, -2, 0}, {-2, 8, 10, 8, -2}, {0, -2, 0, -2, 0}, {0, 0, 1, 0, 0},
};
// R at a G site of a B row, B at a G site of an R row: the other chroma, from above and below.
constexpr TFilter kAlongColumn = {
    {0, 0, -2, 0, 0}, {0, -2, 8, -2, 0}, {1, 0, 10, 0, 1}, {0, -2, 8, -2, 0}, {0, 0, -2, 0, 0},
};
// R at a B site, B at an R site.
constexpr TFilter kDiagonal = {
    {0, 0, -3, 0, 0}, {0, 4, 0, 4, 0}, {-3, 0, 12, 0, -3}, {0, 4, 0, 4, 0}, {0, 0, -3, 0, 0},
};

// Sixteen times the filtered value at (y, x).
std::int32_t Apply(const TFilter& filter, const TMosaicImage& mosaic, std::int32_t y,
                   std::int32_t x, std::int32_t height, std::int32_t width) {
  std::int32_t sum = 0;
  for (std::int32_t dy = -2; dy <= 2; ++dy)
    for (std::int32_t dx = -2; dx <= 2; ++dx)
      if (filter[dy + 2][dx + 2] != 0)
        sum += filter[dy + 2][dx + 2] *
               mosaic.samples[MirrorIndex(y + dy, height)][MirrorIndex(x + dx, width)];
  return sum;
}

// Round half up of sixteenths, then clamp: floor((v + 8) / 16) by an arithmetic shift.
std::int32_t RoundSixteenths(std::int32_t v) {
  const std::int32_t rounded = (v + 8) >> 4;
  return rounded < 0 ? 0 : rounded > 255 ? 255 : rounded;
}

}  // namespace

std::string MalvarTooSmall(const TCfaPattern&, std::int32_t height, std::int32_t width) {
  if (height >= 3 && width >= 3) return "";
  return "malvar: a " + std::to_string(width) + " × " + std::to_string(height) +
         " picture is too small (3 × 3 at least)";
}

void MalvarReference(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                     std::int32_t height, std::int32_t width, double* exact) {
  assert(MalvarTooSmall(pattern, height, width).empty());
  if (height < 3 || width < 3) return;
  const TBayerSites sites(pattern);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const TCfaColor here = pattern.At(y, x);
      const bool red_row = sites.IsRedRow(y);
      std::int32_t value[3];  // R, G, B in sixteenths
      for (TCfaColor colour : {TCfaColor::R, TCfaColor::G, TCfaColor::B}) {
        std::int32_t& v = value[static_cast<int>(colour)];
        if (colour == here) {
          v = 16 * mosaic.samples[y][x];
        } else if (colour == TCfaColor::G) {
          v = Apply(kGreenAtChroma, mosaic, y, x, height, width);
        } else if (here != TCfaColor::G) {
          v = Apply(kDiagonal, mosaic, y, x, height, width);
        } else {
          // At a G site: the row's own chroma along the row, the other along the column.
          const bool own = (colour == TCfaColor::R) == red_row;
          v = Apply(own ? kAlongRow : kAlongColumn, mosaic, y, x, height, width);
        }
      }
      out[y][x] = {RoundSixteenths(value[0]), RoundSixteenths(value[1]), RoundSixteenths(value[2])};
      if (exact != nullptr) {
        double* e = exact + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
        for (int c = 0; c < 3; ++c)
          e[c] = value[c] / 16.0;
      }
    }
  }
}
