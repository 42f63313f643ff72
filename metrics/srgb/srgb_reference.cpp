// The sRGB-decoded measures, plainly: every pixel's Lab by the definition, then each region
// pixel's value in region order.
#include "metrics/srgb/srgb_reference.h"

#include <memory>

#include "metrics/numerics/region.h"
#include "metrics/srgb/srgb_pixel.h"
#include "platform/errors.h"

namespace metrics_reference {
namespace {

// The offsets of the eight neighbours in row order.
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
// Index k pairs kDy[k] with kDx[k]. That index is what Neighbour returns and what Zipper turns
// back into the neighbour's place, so both tables must keep this order.
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

TSrgbLab LabAt(TRGBPixel** image, std::int32_t i, std::int32_t j) {
  return SrgbLabOfPixel(image[i][j]);
}

// Every pixel's Lab.
std::unique_ptr<TRowTable<TSrgbLab>> LabPlane(TRGBPixel** image, std::int32_t height,
                                              std::int32_t width) {
  auto lab = std::make_unique<TRowTable<TSrgbLab>>(height, width);
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j)
      (*lab)[i][j] = LabAt(image, i, j);
  }
  return lab;
}

// The neighbour of (row, column) as ZipperNeighbour defines it, from the original's Lab.
int Neighbour(TSrgbLab** original, std::int32_t height, std::int32_t width, std::int32_t row,
              std::int32_t column) {
  const TSrgbLab& p = original[row][column];
  // best stays -1 until the first neighbour inside the picture is seen, so least is only read
  // after it is set. The strict < below keeps the earlier k on ties, which gives row order its
  // precedence.
  int best = -1;
  double least = 0;
  for (int k = 0; k < 8; ++k) {
    const std::int32_t i = row + kDy[k], j = column + kDx[k];
    if (i < 0 || i >= height || j < 0 || j >= width) continue;
    const double d = DeltaE76OfLab(p, original[i][j]);
    if (best < 0 || d < least) {
      best = k;
      least = d;
    }
  }
  return best;
}

template <class TValue>
long double Mean(TRGBPixel** first, TRGBPixel** second, std::int32_t height, std::int32_t width,
                 std::int32_t border, TValue value) {
  const TMeasuredRegion region = MeasuredRegion(height, width, border);
  if (region.Empty()) throw EInvalidOp(NoRegionReason(height, width, border));
  long double total = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    // Each row's sum starts afresh in double and only then joins the long double total. Changing
    // either precision or the order changes the rounding of the result.
    double row = 0;
    for (std::int32_t j = region.first_column; j < region.end_column; ++j)
      row += value(LabAt(first, i, j), LabAt(second, i, j));
    total += row;
  }
  // The region is known to be non-empty here, so Pixels() is a non-zero divisor.
  return total / region.Pixels();
}

}  // namespace

long double MeanDeltaE76(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                         std::int32_t width, std::int32_t border) {
  return Mean(first, second, height, width, border, DeltaE76OfLab);
}

long double MeanDeltaE2000(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                           std::int32_t width, std::int32_t border) {
  // DeltaE2000OfLab takes a third, defaulted argument, so it cannot be passed as a two-argument
  // callable the way DeltaE76OfLab is; the lambda supplies the two-argument form.
  return Mean(first, second, height, width, border,
              [](const TSrgbLab& p, const TSrgbLab& q) { return DeltaE2000OfLab(p, q); });
}

int ZipperNeighbour(TRGBPixel** original, std::int32_t height, std::int32_t width, std::int32_t row,
                    std::int32_t column) {
  // The temporary plane lives until the end of this full expression, so the rows handed to
  // Neighbour stay valid for the call. Each query converts the whole picture.
  return Neighbour(LabPlane(original, height, width)->Rows(), height, width, row, column);
}

long double Zipper(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                   std::int32_t width, std::int32_t border) {
  const TMeasuredRegion region = MeasuredRegion(height, width, border);
  if (region.Empty()) throw EInvalidOp(NoRegionReason(height, width, border));
  // The planes cover the whole picture, not only the region, because a region pixel's neighbour
  // may lie in the border outside it.
  const auto before_lab = LabPlane(original, height, width);
  const auto after_lab = LabPlane(recovered, height, width);
  TSrgbLab** o = before_lab->Rows();
  TSrgbLab** r = after_lab->Rows();
  std::int64_t zipping = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      const int k = Neighbour(o, height, width, i, j);
      if (k < 0) continue;
      const std::int32_t qi = i + kDy[k], qj = j + kDx[k];
      const double before = DeltaE76OfLab(o[i][j], o[qi][qj]);
      const double after = DeltaE76OfLab(r[i][j], r[qi][qj]);
      // The neighbour is chosen from the original alone, and the same q is used in both pictures.
      // With before 1.0 and after 4.0 the rise is 3.0, so the pixel zips.
      if (after - before > srgb::kZipperThreshold) ++zipping;
    }
  }
  // 100.0L makes the arithmetic long double; 3 zipping pixels out of 200 give 1.5.
  return 100.0L * zipping / region.Pixels();
}

}  // namespace metrics_reference
