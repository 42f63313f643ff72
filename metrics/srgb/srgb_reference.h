// The plain definitions of the sRGB-decoded measures, for the tests and the --verify checks:
// each pixel's value by srgb_pixel.h, in region order, over the measured region of a border
// (numerics/region.h). The fast accumulators (srgb_measures.h, zipper.h) are compared with these
// within their stated bounds, Zipper bit for bit.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

namespace metrics_reference {

// The mean CIE76 or CIEDE2000 difference: each region row's values summed in double in column
// order, those sums in long double in row order, the total divided by N in long double.
// EInvalidOp with the reason when the region is empty.
long double MeanDeltaE76(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                         std::int32_t width, std::int32_t border);
long double MeanDeltaE2000(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                           std::int32_t width, std::int32_t border);

// Zipper's neighbour of pixel (row, column) in the original: among its 8-neighbours inside the
// picture, the one of least CIE76 difference to it, the first in row order on ties; its place
// in row order ((-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)), or -1
// where it has none (a 1 x 1 picture).
int ZipperNeighbour(TRGBPixel** original, std::int32_t height, std::int32_t width, std::int32_t row,
                    std::int32_t column);

// The share of the region's pixels that zip, in percent (100 times the count, over N, in long
// double): p zips when dE76_recovered(p, q) - dE76_original(p, q) > 2.3, q its neighbour; a
// pixel without one does not.
long double Zipper(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                   std::int32_t width, std::int32_t border);

}  // namespace metrics_reference
