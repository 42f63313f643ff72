// The AVX2 form of the fast conversion's second and third stages (lab_fast_kernel.h).
#pragma once

#include <cstdint>

#include "metrics/cielab.h"
#include "metrics/lab_fast_kernel.h"

namespace lab_fast {

void CompandAndCombineAvx2(const double (*t)[kBlock], int n, TLabPixel* target,
                           std::uint64_t* flags);

}  // namespace lab_fast
