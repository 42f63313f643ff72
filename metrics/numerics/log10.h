// The base-10 logarithm of a double, correctly rounded to double (the exact value rounded to
// nearest, ties to even), whatever the library's log10 does: the PSNR texts depend on every bit
// of it, and a library log10 need not round correctly. Taken once per measure, so it is
// evaluated the wide way every time (a few microseconds).
#pragma once

// x positive and finite.
double CorrectlyRoundedLog10(double x);
