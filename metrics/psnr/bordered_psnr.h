// The PSNRs with a chosen border: PSNR_R, PSNR_G and PSNR_B of one channel and CPSNR of the
// three together, over the region inside a border K (metrics/numerics/region.h; K = 3 is the
// window's region, 0 every pixel). The squared differences are summed exactly in 64 bits, the
// MSE and the value taken in double (psnr_value.h: PSNRFromMSE), 1000000000 when the MSE is 0.
// Not the window's plane and colour PSNR, whose mean is held in single and whose "too small"
// starts below 1e-6.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/psnr/channel_sums.h"
#include "metrics/psnr/psnr.h"

// The values from sums over the region inside any border (shared with other PSNRs or not). An
// empty region raises EInvalidOp with the bordered text ("A 6 × 6 picture has no measured region
// inside a border of 3 (7 × 7 at least)").
long double ChannelPSNR(const TChannelSums& sums, TChannel channel);
long double CPSNR(const TChannelSums& sums);

// PSNR_R, PSNR_G or PSNR_B as a row accumulator: rows top to bottom across the calls, each once
// (rows outside the region are skipped); Value() after the last.
class TChannelPSNR {
 public:
  TChannelPSNR(std::int32_t height, std::int32_t width, TChannel channel, std::int32_t border);
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count) {
    sums_.AddRows(first, second, row, count);
  }
  long double Value() const { return ChannelPSNR(sums_, channel_); }

 private:
  TChannelSums sums_;
  TChannel channel_;
};

// CPSNR as a row accumulator.
class TCPSNR {
 public:
  TCPSNR(std::int32_t height, std::int32_t width, std::int32_t border);
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count) {
    sums_.AddRows(first, second, row, count);
  }
  long double Value() const { return CPSNR(sums_); }

 private:
  TChannelSums sums_;
};
