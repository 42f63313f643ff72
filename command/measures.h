// The six measures of the MSE, PSNR and CIELab menus as one table: the menu member, the caption
// (also the batch's column name) and the measure, in the batch's column order. The window's
// handlers, the batch and the tests all take the measures from here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/working_images.h"

// A measure fed the rows of both images top to bottom (OriginalImage's, RecoveredImage's), each
// once, then asked for its value: as its command computes it over the whole images, bit for bit.
class TMeasureAccumulator {
 public:
  virtual ~TMeasureAccumulator() = default;
  virtual void AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
                       std::int32_t row, std::int32_t count) = 0;
  // The value handed to the result display (MeanSE's single widened exactly). EInvalidOp for an
  // empty measured region.
  virtual long double Value() const = 0;
};

struct TMeasure {
  const char* member;   // "miPSNRGPlane"
  const char* caption;  // "G Plane"
  std::unique_ptr<TMeasureAccumulator> (*start)(std::int32_t height, std::int32_t width);
};

// G Plane, R Plane, B Plane, Color, MeanSE, MeanDCIELab.
extern const std::array<TMeasure, 6> kMeasures;

// The index in kMeasures of the measure whose member is `member`.
std::size_t MeasureIndex(const char* member);

// The measure's value over the whole images, as its command shows it, under the fault guard.
long double RunMeasure(const TMeasure& measure, TRGBPixel** original, TRGBPixel** recovered,
                       std::int32_t height, std::int32_t width);
