// The AVX-512 form of the whole fast conversion of a block (lab_fast_kernel.h).
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab.h"

namespace lab_fast {

// Converts n <= 64 pixels; bit i of the result set where pixel i is left to the plain
// conversion.
std::uint64_t ConvertBlockAvx512(const TRGBPixel* source, TLabPixel* target, int n);

}  // namespace lab_fast
