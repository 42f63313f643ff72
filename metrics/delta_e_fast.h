// The per-pixel Delta E of MeanDeltaE for a run of Lab pairs, fast and bit for bit.
#pragma once

#include <cstdint>

#include "metrics/cielab.h"

// e[k] = sqrt((double)(dL^2 + da^2 + db^2)), the differences and the sum of squares in
// extended, as the plain form has it.
void DeltaERunPlain(const TLabPixel* first, const TLabPixel* second, std::int32_t n, double* e);

// The same values, with the widest kernel the processor has. Only for Lab values converted
// from channels in 0..255 (their differences are exact in double, see delta_e_fast.cpp).
void DeltaERun(const TLabPixel* first, const TLabPixel* second, std::int32_t n, double* e);
