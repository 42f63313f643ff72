// The AVX-512 form of the whole fast conversion of a block (lab_fast_kernel.h).
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab.h"

namespace lab_fast {

void ConvertBlockAvx512(const TRGBPixel* source, TLabPixel* target, int n, std::uint64_t* flags);

}  // namespace lab_fast
