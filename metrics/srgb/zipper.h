// Zipper (W. Lu, Y.-P. Tan, "Color filter array demosaicking: new method and performance
// measures", IEEE Trans. Image Processing 12(10), 2003): the share of the measured region's
// pixels, in percent, that show the zipper effect. For each pixel p, q is its 8-neighbour inside
// the picture of least CIE76 difference to p in the original (sRGB-decoded Lab; the first in
// row order on ties); p zips when dE76_recovered(p, q) - dE76_original(p, q) > 2.3. A pixel
// without a neighbour (a 1 x 1 picture) does not zip.
//
// The fast values decide as the definition does: where the choice of q or the comparison with
// 2.3 lies within the fast values' bound of a tie, the definition settles it, so that the count
// is the definition's, bit for bit.
//
// The pieces, for callers that measure several reconstructions of one picture:
//  - ZipperNeighbourRow: what depends on the original alone, once a picture, a row at a time;
//  - CountZippers: one reconstruction's zipping pixels of a row, from those and its Lab rows;
//  - TZipper::AddAnalysedRow: the accumulator fed their result.
// TZipper::AddRows does all of it for one pair, keeping the three rows it needs.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/working_images.h"
#include "metrics/numerics/region.h"
#include "metrics/srgb/srgb_rows.h"

// The neighbours' places in row order: (-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1),
// (1, 0), (1, 1); kNoNeighbour for a pixel without one.
constexpr std::uint8_t kNoNeighbour = 8;

// Three rows of a picture: above, at and below the row measured; null outside the picture.
struct TSrgbRows3 {
  const TSrgbRow* above;
  const TSrgbRow* row;
  const TSrgbRow* below;
};

// For columns first .. end - 1 of a row of the original, each pixel's neighbour into
// neighbour[j] and dE76_original(p, q) into distance[j]. The rows' Lab must cover columns
// first - 1 .. end (those inside the picture).
void ZipperNeighbourRow(const TSrgbRows3& original, std::int32_t width, std::int32_t first,
                        std::int32_t end, std::uint8_t* neighbour, double* distance);

// How many pixels of columns first .. end - 1 of a row zip, from ZipperNeighbourRow's result for
// that row and both pictures' rows (the recovered rows' Lab over columns first - 1 .. end).
std::int64_t CountZippers(const std::uint8_t* neighbour, const double* distance,
                          const TSrgbRows3& original, const TSrgbRows3& recovered,
                          std::int32_t first, std::int32_t end);

class TZipper {
 public:
  TZipper(std::int32_t height, std::int32_t width, std::int32_t border = 3);
  ~TZipper();

  // Rows top to bottom, each once (original[k] is row row + k); those more than a row outside
  // the region are skipped and may be left out. A row is counted once the row below it has
  // come.
  void AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
               std::int32_t row, std::int32_t count);

  // The region's rows top to bottom, each once: row `row` counted from ZipperNeighbourRow's
  // result for it and both pictures' rows around it.
  void AddAnalysedRow(std::int32_t row, const std::uint8_t* neighbour, const double* distance,
                      const TSrgbRows3& original, const TSrgbRows3& recovered);

  const TMeasuredRegion& Region() const { return region_; }

  // The Lab of row `row` as AddRows keeps it (image 0 the original, 1 the reconstruction), over
  // the region's columns and one more on each side, for measures that share it: a region row,
  // from the call that gave it until the next one.
  const TSrgbRow* KeptRow(int image, std::int32_t row) const;

  // EInvalidOp, with the reason, when the region is empty.
  long double Value() const;

 private:
  class TRing;
  void CountRow(std::int32_t row);

  TMeasuredRegion region_;
  std::int32_t height_, width_, border_;
  std::int32_t next_row_ = 0;      // of AddRows
  std::int32_t next_kept_ = 0;     // the next row AddRows keeps
  std::int32_t counted_rows_ = 0;  // region rows counted
  std::int64_t zipping_ = 0;
  std::unique_ptr<TRing> ring_;  // AddRows' rows, made on its first call
};
