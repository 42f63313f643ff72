// The base-10 logarithm of a double, correctly rounded to double (the exact value rounded to
// nearest, ties to even). The library's log10 is off by one unit in the last place for a good
// share of arguments; the PSNR texts depend on every one of those bits.
#pragma once

// x positive and finite.
double CorrectlyRoundedLog10(double x);

// The same value from the wide evaluation alone (no fast first step); kept visible so that the
// tests can exercise the path that settles the cases near a rounding midpoint.
double WideLog10(double x);
