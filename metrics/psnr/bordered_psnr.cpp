// The PSNRs with a chosen border from the per-channel sums (channel_sums.cpp) and the value step
// PSNRFromMSE (psnr_value.h).
#include "metrics/psnr/bordered_psnr.h"

#include "metrics/psnr/psnr_value.h"

long double ChannelPSNR(const TChannelSums& sums, TChannel channel) {
  return PSNRFromMSE(sums.Sum(channel), sums.Rows().Count(TRegionText::kBorder));
}

long double CPSNR(const TChannelSums& sums) {
  return PSNRFromMSE(sums.Total(), 3 * sums.Rows().Count(TRegionText::kBorder));
}

TChannelPSNR::TChannelPSNR(std::int32_t height, std::int32_t width, TChannel channel,
                           std::int32_t border)
    : sums_(height, width, border), channel_(channel) {}

TCPSNR::TCPSNR(std::int32_t height, std::int32_t width, std::int32_t border)
    : sums_(height, width, border) {}
