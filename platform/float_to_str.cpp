// Text of a floating-point value. The digits come from the exact decimal expansion of the binary
// value (a 64-bit significand times a power of two is a finite decimal), so the one rounding to
// 15 significant digits sees the true remainder: no double rounding, no false ties.
#include "platform/float_to_str.h"

#include <langinfo.h>
#include <locale.h>

#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

std::string DecimalSeparator = ".";

void SetDecimalSeparatorFromLocale() {
  // A private locale object from the environment (LC_ALL, LC_NUMERIC, LANG): the process's own
  // locale, and with it every other number conversion, stays as it is.
  std::string separator;
  if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    if (const char* radix = nl_langinfo_l(RADIXCHAR, numeric)) separator = radix;
    freelocale(numeric);
  }
  DecimalSeparator = separator.empty() ? "." : separator;
}

namespace {

constexpr int kSignificantDigits = 15;

// Unsigned big integer, little-endian words of 32 bits.
using BigInt = std::vector<std::uint32_t>;

void MultiplySmall(BigInt& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& word : n) {
    const std::uint64_t product = static_cast<std::uint64_t>(word) * factor + carry;
    word = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) n.push_back(static_cast<std::uint32_t>(carry));
}

void ShiftLeft(BigInt& n, int bits) {
  const int words = bits / 32;
  const int rest = bits % 32;
  if (rest != 0) MultiplySmall(n, std::uint32_t{1} << rest);
  n.insert(n.begin(), static_cast<std::size_t>(words), 0u);
}

void MultiplyByPowerOfFive(BigInt& n, int exponent) {
  constexpr std::uint32_t kFive13 = 1220703125u;  // 5^13, the largest power of five in 32 bits
  for (; exponent >= 13; exponent -= 13)
    MultiplySmall(n, kFive13);
  std::uint32_t rest = 1;
  for (; exponent > 0; --exponent)
    rest *= 5;
  if (rest != 1) MultiplySmall(n, rest);
}

// The decimal digits of n (n > 0), most significant first, without leading zeros.
std::string DecimalDigits(BigInt n) {
  constexpr std::uint32_t kChunk = 1000000000u;  // nine digits per division
  std::vector<std::uint32_t> chunks;             // least significant first
  while (!n.empty()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = n.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | n[i];
      n[i] = static_cast<std::uint32_t>(current / kChunk);
      remainder = current % kChunk;
    }
    chunks.push_back(static_cast<std::uint32_t>(remainder));
    while (!n.empty() && n.back() == 0)
      n.pop_back();
  }
  std::string digits = std::to_string(chunks.back());
  for (std::size_t i = chunks.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(chunks[i]);
    digits.append(9 - part.size(), '0');
    digits += part;
  }
  return digits;
}

// Exact decimal expansion of a finite positive value: digits d1 d2 ... and the exponent E with
// value = 0.d1d2... * 10^E.
void ExactDecimal(long double magnitude, std::string& digits, int& exponent) {
  int binary_exponent = 0;
  const long double fraction = std::frexp(magnitude, &binary_exponent);  // in [0.5, 1)
  // The 64-bit significand as an integer; exact, as long double carries 64 bits.
  auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  int power_of_two = binary_exponent - 64;               // magnitude = significand * 2^power_of_two
  while ((significand & 1u) == 0 && power_of_two < 0) {  // fewer powers of five to expand
    significand >>= 1;
    ++power_of_two;
  }
  BigInt n = {static_cast<std::uint32_t>(significand),
              static_cast<std::uint32_t>(significand >> 32)};
  while (n.back() == 0)
    n.pop_back();
  int decimal_shift = 0;  // magnitude = n * 10^-decimal_shift
  if (power_of_two >= 0) {
    ShiftLeft(n, power_of_two);
  } else {
    // m / 2^k = m * 5^k / 10^k
    MultiplyByPowerOfFive(n, -power_of_two);
    decimal_shift = -power_of_two;
  }
  digits = DecimalDigits(std::move(n));
  exponent = static_cast<int>(digits.size()) - decimal_shift;
}

// Rounds to 15 significant digits, a tie away from zero, and drops trailing zeros.
void RoundDigits(std::string& digits, int& exponent) {
  if (digits.size() > kSignificantDigits) {
    // The exact remainder starts at the 16th digit: at least half a unit exactly when it is >= 5.
    const bool up = digits[kSignificantDigits] >= '5';
    digits.resize(kSignificantDigits);
    if (up) {
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9')
        digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      } else {
        ++digits[i - 1];
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
}

}  // namespace

std::string FloatToStr(long double value, const std::string& decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  std::string digits;
  int exponent = 0;
  ExactDecimal(std::fabs(value), digits, exponent);
  RoundDigits(digits, exponent);
  assert(!digits.empty() && digits[0] != '0');

  const int count = static_cast<int>(digits.size());
  std::string text = value < 0 ? "-" : "";
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      text += '0';
      text += decimal_separator;
      text.append(static_cast<std::size_t>(-exponent), '0');
      text += digits;
    } else if (count <= exponent) {
      text += digits;
      text.append(static_cast<std::size_t>(exponent - count), '0');
    } else {
      text.append(digits, 0, static_cast<std::size_t>(exponent));
      text += decimal_separator;
      text.append(digits, static_cast<std::size_t>(exponent));
    }
  } else {
    text += digits[0];
    if (count > 1) {
      text += decimal_separator;
      text.append(digits, 1);
    }
    text += 'E';
    text += std::to_string(exponent - 1);  // "-" when negative, no plus, no leading zeros
  }
  return text;
}

std::string FloatToStr(long double value) {
  return FloatToStr(value, DecimalSeparator);
}
