// Zipper from the fast Lab, with the definition settling every near tie. The fast CIE76 values
// lie within kDeltaE76Bound of the definition's, so a comparison whose sides differ by more than
// kMargin (well above twice that, and the comparisons' own roundings) decides as the
// definition's does; squares are compared where a root is not needed.
#include "metrics/srgb/zipper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "metrics/srgb/srgb_kernels.h"
#include "metrics/srgb/srgb_pixel.h"
#include "platform/errors.h"
#include "simd/simd_level.h"

namespace {

constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

constexpr double kMargin = 1e-10;
static_assert(kMargin > 10 * kDeltaE76Bound);

const TSrgbRow* RowAt(const TSrgbRows3& rows, int dy) {
  return dy < 0 ? rows.above : dy > 0 ? rows.below : rows.row;
}

// dL^2 + da^2 + db^2 of pixel i of p against pixel j of q, as DeltaE76OfLab forms it.
double Squared(const TSrgbRow& p, std::int32_t i, const TSrgbRow& q, std::int32_t j) {
  const double dL = p.L[i] - q.L[j], da = p.a[i] - q.a[j], db = p.b[i] - q.b[j];
  return dL * dL + da * da + db * db;
}

bool SameLab(const TSrgbRow& p, std::int32_t i, const TSrgbRow& q, std::int32_t j) {
  return p.L[i] == q.L[j] && p.a[i] == q.a[j] && p.b[i] == q.b[j];
}

// The definition's neighbour of pixel j and its distance, from the pixels.
void SettleNeighbour(const TSrgbRows3& original, std::int32_t width, std::int32_t j,
                     std::uint8_t& neighbour, double& distance) {
  const TSrgbLab p = SrgbLabOfPixel(original.row->pixels[j]);
  for (int k = 0; k < 8; ++k) {
    const TSrgbRow* row = RowAt(original, kDy[k]);
    const std::int32_t column = j + kDx[k];
    if (row == nullptr || column < 0 || column >= width) continue;
    const double d = DeltaE76OfLab(p, SrgbLabOfPixel(row->pixels[column]));
    if (neighbour == kNoNeighbour || d < distance) {
      neighbour = static_cast<std::uint8_t>(k);
      distance = d;
    }
  }
}

// Pixel j's neighbour and distance from the fast Lab, settled by the definition where another
// neighbour of another colour lies within the margin (one of the same colour ties there too, and
// the first in row order wins).
void NeighbourOf(const TSrgbRows3& original, std::int32_t width, std::int32_t j,
                 std::uint8_t& neighbour, double& distance) {
  const TSrgbRow& row = *original.row;
  double s[8];
  const TSrgbRow* at[8];
  int best = -1;
  for (int k = 0; k < 8; ++k) {
    at[k] = RowAt(original, kDy[k]);
    const std::int32_t column = j + kDx[k];
    if (at[k] == nullptr || column < 0 || column >= width) {
      at[k] = nullptr;
      continue;
    }
    s[k] = Squared(row, j, *at[k], column);
    if (best < 0 || s[k] < s[best]) best = k;
  }
  neighbour = kNoNeighbour;
  distance = 0;
  if (best < 0) return;
  const double d = std::sqrt(s[best]);
  const double limit = (d + kMargin) * (d + kMargin);
  bool open = false;
  for (int k = 0; k < 8; ++k) {
    if (at[k] == nullptr || k == best || s[k] > limit) continue;
    open = open || !SameLab(*at[k], j + kDx[k], *at[best], j + kDx[best]);
  }
  if (open) {
    SettleNeighbour(original, width, j, neighbour, distance);
  } else {
    neighbour = static_cast<std::uint8_t>(best);
    distance = d;
  }
}

TLabRun Run(const TSrgbRow& row) {
  return {row.L, row.a, row.b};
}

// Columns handed to the vector kernel at once.
constexpr std::int32_t kBlock = 256;

}  // namespace

// The vector kernel takes the whole groups between the edge columns; the edge columns, the last
// partial group and the lanes it leaves open go through NeighbourOf.
void ZipperNeighbourRow(const TSrgbRows3& original, std::int32_t width, std::int32_t first,
                        std::int32_t end, std::uint8_t* neighbour, double* distance) {
  const TSrgbRow& row = *original.row;
  const TLabRun rows[3] = {Run(original.above != nullptr ? *original.above : row), Run(row),
                           Run(original.below != nullptr ? *original.below : row)};
  const int missing = (original.above == nullptr ? 1 : 0) | (original.below == nullptr ? 2 : 0);
  const bool avx2 = SimdLevel() != TSimdLevel::Baseline;
  std::int32_t j = first;
  for (; j < end && j < 1; ++j)
    NeighbourOf(original, width, j, neighbour[j], distance[j]);
  const std::int32_t inner_end = std::min(end, width - 1);
  std::uint8_t open[kBlock];
  while (j < inner_end) {
    const std::int32_t block_end = std::min(inner_end, j + kBlock);
    const std::int32_t done =
        avx2 ? srgb_avx2::ZipperNeighbourRun(rows, missing, j, block_end, kMargin, neighbour,
                                             distance, open)
             : srgb_baseline::ZipperNeighbourRun(rows, missing, j, block_end, kMargin, neighbour,
                                                 distance, open);
    for (std::int32_t i = j; i < done; ++i) {
      if (open[i - j] != 0) NeighbourOf(original, width, i, neighbour[i], distance[i]);
    }
    for (std::int32_t i = done; i < block_end; ++i)
      NeighbourOf(original, width, i, neighbour[i], distance[i]);
    j = block_end;
  }
  for (; j < end; ++j)
    NeighbourOf(original, width, j, neighbour[j], distance[j]);
}

std::int64_t CountZippers(const std::uint8_t* neighbour, const double* distance,
                          const TSrgbRows3& original, const TSrgbRows3& recovered,
                          std::int32_t first, std::int32_t end) {
  const TSrgbRow* rows[3] = {recovered.above, recovered.row, recovered.below};
  std::int64_t zipping = 0;
  for (std::int32_t j = first; j < end; ++j) {
    const int k = neighbour[j];
    if (k == kNoNeighbour) continue;
    const std::int32_t column = j + kDx[k];
    const TSrgbRow& q = *rows[kDy[k] + 1];
    const double s = Squared(*recovered.row, j, q, column);
    const double t = distance[j] + srgb::kZipperThreshold;
    if (s > (t + kMargin) * (t + kMargin)) {
      ++zipping;
    } else if (s >= (t - kMargin) * (t - kMargin)) {
      const double after = DeltaE76OfPixels(recovered.row->pixels[j], q.pixels[column]);
      const double before =
          DeltaE76OfPixels(original.row->pixels[j], RowAt(original, kDy[k])->pixels[column]);
      if (after - before > srgb::kZipperThreshold) ++zipping;
    }
  }
  return zipping;
}

// The last three rows of both pictures that AddRows was given (copies, with their Lab over the
// columns Zipper reads), and the original's analysis of one row.
class TZipper::TRing {
 public:
  TRing(std::int32_t width, std::int32_t first, std::int32_t end)
      : first_(first),
        end_(end),
        neighbour_(new (std::nothrow) std::uint8_t[Size(width)]),
        distance_(new (std::nothrow) double[Size(width)]) {
    for (int image = 0; image < 2; ++image) {
      for (int slot = 0; slot < 3; ++slot) {
        pixels_[image][slot].reset(new (std::nothrow) TRGBPixel[Size(width)]);
        if (pixels_[image][slot] == nullptr) throw EOutOfMemory();
        lab_[image][slot] = std::make_unique<TLabRowBuffer>(width);
      }
    }
    if (neighbour_ == nullptr || distance_ == nullptr) throw EOutOfMemory();
  }

  // Keeps row `row` of both pictures (columns first .. end - 1, those Zipper reads); the
  // reconstruction's Lab converted only where it differs from the original.
  void Keep(std::int32_t row, const TRGBPixel* original, const TRGBPixel* recovered) {
    const int slot = row % 3;
    const TRGBPixel* from[2] = {original, recovered};
    for (int image = 0; image < 2; ++image)
      std::copy(from[image] + first_, from[image] + end_, pixels_[image][slot].get() + first_);
    rows_[0][slot] = lab_[0][slot]->Convert(pixels_[0][slot].get(), first_, end_);
    rows_[1][slot] =
        lab_[1][slot]->ConvertLike(rows_[0][slot], pixels_[1][slot].get(), first_, end_);
  }

  const TSrgbRow* Row(int image, std::int32_t row) const { return &rows_[image][row % 3]; }
  std::uint8_t* Neighbour() const { return neighbour_.get(); }
  double* Distance() const { return distance_.get(); }

 private:
  static std::size_t Size(std::int32_t width) { return static_cast<std::size_t>(width); }

  std::int32_t first_, end_;
  std::unique_ptr<TRGBPixel[]> pixels_[2][3];
  std::unique_ptr<TLabRowBuffer> lab_[2][3];
  TSrgbRow rows_[2][3] = {};
  std::unique_ptr<std::uint8_t[]> neighbour_;
  std::unique_ptr<double[]> distance_;
};

TZipper::TZipper(std::int32_t height, std::int32_t width, std::int32_t border)
    : region_(MeasuredRegion(height, width, border)),
      height_(height),
      width_(width),
      border_(border) {}

TZipper::~TZipper() = default;

void TZipper::AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
                      std::int32_t row, std::int32_t count) {
  assert(row >= next_row_ && count >= 0 && row + count <= height_);
  next_row_ = row + count;
  if (region_.Empty()) return;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t r = row + k;
    if (r < region_.first_row - 1 || r > region_.end_row) continue;
    assert(r == std::max(region_.first_row - 1, next_kept_));  // no row Zipper reads left out
    next_kept_ = r + 1;
    if (ring_ == nullptr) {
      ring_ = std::make_unique<TRing>(width_, std::max(0, region_.first_column - 1),
                                      std::min(width_, region_.end_column + 1));
    }
    ring_->Keep(r, original[k], recovered[k]);
    if (r - 1 >= region_.first_row && r - 1 < region_.end_row) CountRow(r - 1);
    if (r == height_ - 1 && r >= region_.first_row && r < region_.end_row) CountRow(r);
  }
}

void TZipper::CountRow(std::int32_t row) {
  const auto rows = [&](int image) {
    return TSrgbRows3{row > 0 ? ring_->Row(image, row - 1) : nullptr, ring_->Row(image, row),
                      row + 1 < height_ ? ring_->Row(image, row + 1) : nullptr};
  };
  const TSrgbRows3 original = rows(0), recovered = rows(1);
  ZipperNeighbourRow(original, width_, region_.first_column, region_.end_column, ring_->Neighbour(),
                     ring_->Distance());
  AddAnalysedRow(row, ring_->Neighbour(), ring_->Distance(), original, recovered);
}

void TZipper::AddAnalysedRow(std::int32_t row, const std::uint8_t* neighbour,
                             const double* distance, const TSrgbRows3& original,
                             const TSrgbRows3& recovered) {
  assert(row == region_.first_row + counted_rows_);
  (void)row;
  zipping_ += CountZippers(neighbour, distance, original, recovered, region_.first_column,
                           region_.end_column);
  ++counted_rows_;
}

const TSrgbRow* TZipper::KeptRow(int image, std::int32_t row) const {
  assert(ring_ != nullptr && row >= region_.first_row && row < region_.end_row &&
         row == next_kept_ - 1);
  return ring_->Row(image, row);
}

long double TZipper::Value() const {
  if (region_.Empty()) throw EInvalidOp(NoRegionReason(height_, width_, border_));
  assert(counted_rows_ == region_.end_row - region_.first_row);
  return 100.0L * zipping_ / region_.Pixels();
}
