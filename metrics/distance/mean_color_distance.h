// INTERIM header (the metrics branch replaces it).
#pragma once

#include "metrics/mean_color_distance.h"
#include "metrics/psnr/psnr.h"

class TMeanColorDistance {
 public:
  TMeanColorDistance(std::int32_t height, std::int32_t width) : rows_{height, width, {}, {}} {}
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count) {
    (void)row;
    rows_.Add(first, second, count);
  }
  float Value() const;

 private:
  metrics_interim::TRows rows_;
};
