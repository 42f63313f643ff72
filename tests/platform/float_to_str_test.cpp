// FloatToStr: 15 significant digits of the exact binary value, ties away from zero.
#include "platform/float_to_str.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

struct Case {
  long double value;
  const char* text;
};

TEST(FloatToStr, TextOfEveryKindOfValue) {
  const float sqrt3_single = std::sqrt(3.0f);  // 1.73205077648162841796875 exactly
  const Case cases[] = {
      // The result display's examples.
      {1000000000.0L, "1000000000"},
      {1e15L, "1E15"},
      {999999999999999.0L, "999999999999999"},
      {0.0001, "0.0001"},
      {0.0001L, "0.0001"},
      {0.00001, "1E-5"},
      {2.0 / 3.0, "0.666666666666667"},
      {2.0L / 3.0L, "0.666666666666667"},
      {sqrt3_single, "1.73205077648163"},
      {-2.5L, "-2.5"},
      {0.000123456L, "0.000123456"},
      {100.0L, "100"},
      {48.1308036086791L, "48.1308036086791"},
      {123456789012345678.0L, "1.23456789012346E17"},
      // Ties: exact halves go away from zero, where round-half-even would keep the even digit.
      {100000000000000.5L, "100000000000001"},
      {999999999999998.5L, "999999999999999"},
      {-100000000000000.5L, "-100000000000001"},
      // Just below a tie: the exact digits are ...0.49999237..., a 16-digit decimal would say .5.
      {std::nextafter(100000000000000.5L, 0.0L), "100000000000000"},
      {std::nextafter(999999999999998.5L, 1e16L), "999999999999999"},
      // Rounding carries into a new leading digit and across the notation bound.
      {9999999999999995.0L, "1E16"},
      {999999999999999.5L, "1E15"},
      {9999999999999994.0L, "9.99999999999999E15"},
      // Notation bounds: E from -3 to 15 is fixed.
      {0.001L, "0.001"},
      {0.00012L, "0.00012"},
      {0.000099L, "9.9E-5"},
      {123456789012345.0L, "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {12345678901234.5L, "12345678901234.5"},
      {-1.5e-7L, "-1.5E-7"},
      {1.0L, "1"},
      {0.5L, "0.5"},
      {10.0L, "10"},
      // Extremes of the 80-bit type: the smallest denormal and the largest finite value.
      {LDBL_TRUE_MIN, "3.64519953188247E-4951"},
      {LDBL_MAX, "1.18973149535723E4932"},
      {-LDBL_MAX, "-1.18973149535723E4932"},
      {DBL_MAX, "1.79769313486232E308"},
      // Values that are not numbers and zeros of both signs.
      {NAN, "NAN"},
      {-NAN, "NAN"},
      {INFINITY, "INF"},
      {-INFINITY, "-INF"},
      {0.0L, "0"},
      {-0.0L, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value, "."), c.text) << "value " << static_cast<double>(c.value);
  }
}

TEST(FloatToStr, SeparatorGivenOrGlobal) {
  EXPECT_EQ(FloatToStr(48.1308036086791L, ","), "48,1308036086791");
  EXPECT_EQ(FloatToStr(0.000123456L, ","), "0,000123456");
  EXPECT_EQ(FloatToStr(-1.5e-7L, ","), "-1,5E-7");
  EXPECT_EQ(FloatToStr(1000000000.0L, ","), "1000000000");  // no digit grouping

  EXPECT_EQ(DecimalSeparator, ".");
  EXPECT_EQ(FloatToStr(48.1308036086791L), "48.1308036086791");
  DecimalSeparator = ",";
  EXPECT_EQ(FloatToStr(48.1308036086791L), "48,1308036086791");
  DecimalSeparator = ".";
}

// The separator comes from the environment's numeric locale; the process's own locale stays.
TEST(FloatToStr, SeparatorFromLocale) {
  const std::string before = setlocale(LC_NUMERIC, nullptr);
  setenv("LC_ALL", "C", 1);
  SetDecimalSeparatorFromLocale();
  EXPECT_EQ(DecimalSeparator, ".");

  setenv("LC_ALL", "de_DE.UTF-8", 1);
  if (locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr))) {
    freelocale(german);
    SetDecimalSeparatorFromLocale();
    EXPECT_EQ(DecimalSeparator, ",");
  }
  setenv("LC_ALL", "no_SUCH.locale", 1);  // a locale that cannot be had gives "."
  SetDecimalSeparatorFromLocale();
  EXPECT_EQ(DecimalSeparator, ".");

  unsetenv("LC_ALL");
  DecimalSeparator = ".";
  EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), before);
}

}  // namespace
