// SSIM (Wang, Bovik, Sheikh and Simoncelli, IEEE TIP 2004) over the region inside a chosen
// border: an 11 x 11 Gaussian window of sigma 1.5 (weights exp(-(dy^2 + dx^2) / 4.5), |dy|, |dx|
// <= 5, summing to 1), K1 = 0.01, K2 = 0.03, L = 255, population moments, on each channel's
// 8-bit values, averaged over R, G and B and over every window position whose window lies
// inside the region: the value scikit-image's structural_similarity gives on the region cut out
// (gaussian_weights, sigma 1.5, population covariance, data_range 255).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/working_images.h"
#include "metrics/numerics/region.h"

// "A 12 × 12 picture has no 11 × 11 SSIM window inside a border of 3 (17 × 17 at least)": the
// reason of the EInvalidOp of a picture whose region holds no window.
std::string NoSSIMWindowReason(std::int32_t height, std::int32_t width, std::int32_t border);

// The window positions of the region (their centres, in picture coordinates): rows
// first_row + 5 .. end_row - 6 and the same for the columns; empty when the region is less
// than 11 pixels high or wide.
TMeasuredRegion SSIMPositions(std::int32_t height, std::int32_t width, std::int32_t border);

// The mean SSIM as a row accumulator: rows top to bottom across the calls, each once (rows
// outside the region are skipped); Value() after the last. It keeps the region's last 11 rows
// (a ring, 66 bytes a column) and, as each row completes a window, adds the row sum of every
// channel (ssim_rows.h).
//
// The order of the sum: for each centre row from the top, the row sums of R, G and B
// (ssim_rows.h: four running sums along the row, then (s0 + s1) + (s2 + s3)) each added to a
// long double total in that order; the mean is the total / (3 positions) in extended. So any
// split of the rows gives the same bits. Within 3e-11 of the definition (metrics_reference::SSIM)
// and so within 1e-9 relative for a mean of 0.03 or more: see ssim_rows.h.
class TSSIM {
 public:
  TSSIM(std::int32_t height, std::int32_t width, std::int32_t border);
  ~TSSIM();
  TSSIM(const TSSIM&) = delete;
  TSSIM& operator=(const TSSIM&) = delete;

  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count);
  // EInvalidOp with NoSSIMWindowReason when the region holds no window, or with its reason
  // when a value given lay outside 0..255.
  long double Value() const;

 private:
  struct TRing;
  TRegionRows rows_;
  TMeasuredRegion positions_;
  std::unique_ptr<TRing> ring_;
  long double total_ = 0;
  std::int32_t outside_ = 0;  // the bits of every value given beyond the low 8
};

long double SSIM(TRGBPixel** first, TRGBPixel** second, std::int32_t height, std::int32_t width,
                 std::int32_t border);
