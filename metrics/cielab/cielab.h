// INTERIM header (the metrics branch replaces it).
#pragma once

#include "metrics/cielab.h"
#include "metrics/psnr/psnr.h"

class TMeanDeltaE {
 public:
  TMeanDeltaE(std::int32_t height, std::int32_t width) : rows_{height, width, {}, {}} {}
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count) {
    (void)row;
    rows_.Add(first, second, count);
  }
  long double Value() const;

 private:
  metrics_interim::TRows rows_;
};

// The Delta E of every pixel pair of a row, as the mean adds it.
void DeltaERow(const TRGBPixel* first, const TRGBPixel* second, std::int32_t width, double* out);
