// Delta E of a run of Lab pairs, the plain way (as MeanDeltaE's plain form has it).
#include "metrics/delta_e_plain.h"

#include <cmath>

void DeltaERunPlain(const TLabPixel* first, const TLabPixel* second, std::int32_t n, double* e) {
  for (std::int32_t k = 0; k < n; ++k) {
    const long double dL = static_cast<long double>(first[k].L) - second[k].L;
    const long double da = static_cast<long double>(first[k].a) - second[k].a;
    const long double db = static_cast<long double>(first[k].b) - second[k].b;
    e[k] = std::sqrt(static_cast<double>(dL * dL + da * da + db * db));
  }
}
