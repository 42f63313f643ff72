// One pixel's Lab and one pair's Delta E, with every rounding point of the definition: what the
// fast kernels leave undecided, and what the reference is made of.
#pragma once

#include <cstdint>

#include "metrics/cielab/cielab.h"

// The tristimulus sums rounded to single; x, y, z rounded to single; f(t) = pow(t, 1/3) above
// the threshold, 7.787 t + 16/116 at or below it, rounded to single; L, a, b from them, rounded
// to single; extended everywhere between.
TLabPixel LabOfPixel(std::int32_t R, std::int32_t G, std::int32_t B);

// sqrt((double)(dL^2 + da^2 + db^2)), the differences and the sum of squares in extended.
double DeltaEOfPair(const TLabPixel& p, const TLabPixel& q);

// The Delta E of two pixels, their Lab as above.
double DeltaEOfPixels(const TRGBPixel& p, const TRGBPixel& q);
