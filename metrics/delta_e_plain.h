// The per-pixel Delta E of MeanDeltaE for a run of Lab pairs, the plain way; the fast way is in
// delta_e_avx512_core.h.
#pragma once

#include <cstdint>

#include "metrics/cielab.h"

// e[k] = sqrt((double)(dL^2 + da^2 + db^2)), the differences and the sum of squares in
// extended, as the plain form has it.
void DeltaERunPlain(const TLabPixel* first, const TLabPixel* second, std::int32_t n, double* e);
