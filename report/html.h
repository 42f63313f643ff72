// Texts of the report's page: escaping for HTML and for file URLs, and the numbers of the table
// as its sorting script compares them.
#pragma once

#include <optional>
#include <string>

// `text` as HTML character data or a quoted attribute value: & < > " ' as character references.
std::string HtmlEscape(const std::string& text);

// `name` as a relative URL path segment: every byte but ASCII letters, digits and - . _ ~ as
// %XX, so that any file name (spaces, #, %, ?, bytes that are not UTF-8) names its file.
std::string UrlEscape(const std::string& name);

// The number a table cell shows, read with the run's decimal separator: the texts of FloatToStr
// ("48.1308036086791", "1.5E-5", "1000000000", "-INF", "NAN") and whole numbers. Nothing for
// any other text, the empty one included.
std::optional<double> CellNumber(const std::string& text, const std::string& separator);

// The value as the page's script reads it back with Number(): the shortest text that gives the
// same double, "Infinity" and "-Infinity"; nothing for NaN (sorted with the empty cells).
std::optional<std::string> NumberKey(double value);

// `value` with `decimals` digits after the separator, as the page's own labels show numbers.
std::string FixedText(double value, int decimals, const std::string& separator);
