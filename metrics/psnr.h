// Peak signal-to-noise ratio (peak 255) over the measured region: rows 3 to H - 4, columns 3 to
// W - 4, visited row by row from the top, each row from the left.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// PSNR of one plane; 1000000000 when the mean squared error is below 1e-6. EInvalidOp when the
// region is empty (H <= 6 or W <= 6).
long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width);

// PSNR over the three planes together (the mean divides by 3 N).
long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width);

// Which channel of a TRGBPixel a plane command measures.
enum class TChannel { R, G, B };

// plane[r][c] = the channel of image[r][c], for every pixel of the whole image.
void ExtractChannel(TRGBPixel** image, std::int32_t** plane, std::int32_t height,
                    std::int32_t width, TChannel channel);
