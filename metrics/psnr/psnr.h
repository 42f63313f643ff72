// INTERIM header (the metrics branch replaces it): the row accumulators of the PSNRs.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/working_images.h"
#include "metrics/psnr.h"

namespace metrics_interim {
// Copies of the rows given, measured whole at the end.
struct TRows {
  std::int32_t height, width;
  std::vector<std::vector<TRGBPixel>> first, second;
  void Add(const TRGBPixel* const* a, const TRGBPixel* const* b, std::int32_t count);
};
}  // namespace metrics_interim

class TPlanePSNR {
 public:
  TPlanePSNR(std::int32_t height, std::int32_t width, TChannel channel)
      : rows_{height, width, {}, {}}, channel_(channel) {}
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count) {
    (void)row;
    rows_.Add(first, second, count);
  }
  long double Value() const;

 private:
  metrics_interim::TRows rows_;
  TChannel channel_;
};

class TColorPSNR {
 public:
  TColorPSNR(std::int32_t height, std::int32_t width) : rows_{height, width, {}, {}} {}
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count) {
    (void)row;
    rows_.Add(first, second, count);
  }
  long double Value() const;

 private:
  metrics_interim::TRows rows_;
};
