/*
 * Turns report texts into the forms the page needs: HTML character references, percent-encoded URL
 * path segments, and numbers. CellNumber reads a cell's text with the run's decimal separator.
 * NumberKey writes the resulting double as the key the sort script reads back with Number().
 * FixedText formats label numbers with the same separator.
 */
#include "report/html.h"

#include <charconv>
#include <cmath>
#include <system_error>

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UrlEscape(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High four bits, then low four bits: a space (0x20) becomes "%20" and a byte 0xE9 becomes
      // "%E9".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<double> CellNumber(const std::string& text, const std::string& separator) {
  // The special texts match only whole and in this case, so "nan" or "+INF" go on to the digit
  // check and fail there.
  if (text == "NAN") return std::nan("");
  if (text == "INF") return HUGE_VAL;
  if (text == "-INF") return -HUGE_VAL;
  // [-]digits[SEPARATOR digits][E[-]digits], nothing else.
  std::string plain;
  std::size_t i = 0;
  // Appends a run of digits to plain and reports whether at least one was read, so "5,", "-" and
  // "1E" all give nothing.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      plain += text[i++];
    return i > from;
  };
  if (i < text.size() && text[i] == '-') plain += text[i++];
  if (!digits()) return std::nullopt;
  // With an empty separator no fraction part is accepted, only whole numbers with an optional
  // exponent.
  if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
    i += separator.size();
    plain += '.';
    if (!digits()) return std::nullopt;
  }
  // Only an uppercase E with an optional '-' is read; "1e5" and "1E+5" are rejected.
  if (i < text.size() && text[i] == 'E') {
    plain += text[i++];
    if (i < text.size() && text[i] == '-') plain += text[i++];
    if (!digits()) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A value outside the double range, such as "1E999", makes from_chars report an error and gives
  // nothing.
  if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return value;
}

std::optional<std::string> NumberKey(double value) {
  if (std::isnan(value)) return std::nullopt;
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  // Without a format, to_chars writes the shortest text that reads back as the same double, e.g.
  // 0.1 as "0.1" and 1e21 as "1e+21". Both are texts that Number() accepts.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FixedText(double value, int decimals, const std::string& separator) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A value too wide for 64 characters in fixed notation, such as 1e100, falls back to its
  // shortest text.
  if (result.ec != std::errc()) return NumberKey(value).value_or("NaN");
  std::string text(buffer, result.ptr);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, separator);
  // -0.001 with two decimals prints as "-0.00". Every character after the sign is a '0' or belongs
  // to the separator, so the minus is dropped.
  if (text[0] == '-' && text.find_first_not_of("0" + separator, 1) == std::string::npos)
    text.erase(0, 1);  // no "-0.00"
  return text;
}
