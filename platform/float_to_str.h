// Text of a floating-point value: general format with 15 significant digits.
#pragma once

#include <string>

// The regional decimal separator; "." until SetDecimalSeparatorFromLocale finds another.
extern std::string DecimalSeparator;

// Sets DecimalSeparator from the user's numeric locale (LC_NUMERIC / LC_ALL / LANG).
void SetDecimalSeparatorFromLocale();

// 15 significant digits of the exact binary value, ties away from zero; "NAN", "INF", "-INF";
// fixed notation for decimal exponents -3..15, otherwise d.dddE[-]x.
std::string FloatToStr(long double value);
std::string FloatToStr(long double value, const std::string& decimal_separator);
