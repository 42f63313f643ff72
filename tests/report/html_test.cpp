// The page's texts: escaping for HTML and file URLs, and the numbers the sorting compares.
#include "report/html.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// HtmlEscape turns each of the five characters HTML treats specially into an entity reference and
// copies every other byte unchanged, so multibyte UTF-8 names come through whole.
TEST(ReportHtml, Escaping) {
  EXPECT_EQ(HtmlEscape("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
  EXPECT_EQ(HtmlEscape("kodim01 \xc3\xa9"), "kodim01 \xc3\xa9");  // UTF-8 passes
  EXPECT_EQ(UrlEscape("kodim01.original-v2_~.png"), "kodim01.original-v2_~.png");
  // UrlEscape percent-encodes each byte outside the set kept above, with upper-case hex digits;
  // the slash is encoded too, so a name becomes one path segment.
  EXPECT_EQ(UrlEscape("a b#c?d%e&f/g\"h<"), "a%20b%23c%3Fd%25e%26f%2Fg%22h%3C");
  EXPECT_EQ(UrlEscape("\xc3\xa9\xff"), "%C3%A9%FF");  // bytes, UTF-8 or not
}

// CellNumber accepts a cell only if the whole text is a number written with the given separator as
// its decimal mark; a missing digit on either side, a plus sign, a bare exponent, hex or trailing
// space all give nullopt.
TEST(ReportHtml, CellNumbers) {
  const double inf = HUGE_VAL;
  const struct {
    const char* text;
    const char* separator;
    std::optional<double> value;
  } cases[] = {
      {"48.1308036086791", ".", 48.1308036086791},
      {"48,1308036086791", ",", 48.1308036086791},
      {"48.13", ",", std::nullopt},  // not with this separator
      {"48,13", ".", std::nullopt},
      {"2 dec 5", " dec ", 2.5},  // any separator text
      {"1000000000", ".", 1e9},
      {"768", ".", 768},
      {"-3.5E-5", ".", -3.5e-5},
      {"1.5E12", ".", 1.5e12},
      {"INF", ".", inf},
      {"-INF", ",", -inf},
      {"", ".", std::nullopt},
      {"mean", ".", std::nullopt},
      {"kodim01.bmp", ".", std::nullopt},
      {"1.", ".", std::nullopt},
      {".5", ".", std::nullopt},
      {"1E", ".", std::nullopt},
      {"+1", ".", std::nullopt},
      {"1 ", ".", std::nullopt},
      {"0x10", ".", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CellNumber(c.text, c.separator), c.value) << c.text << " with " << c.separator;
  // NAN parses but never equals itself, so it is checked with isnan outside the table.
  EXPECT_TRUE(std::isnan(CellNumber("NAN", ".").value()));
}

// NumberKey gives the text the page's script reads back as a number, Infinity spelled the script's
// way, and no key for NaN.
TEST(ReportHtml, NumberKeysAndLabels) {
  EXPECT_EQ(NumberKey(48.1308036086791), "48.1308036086791");
  EXPECT_EQ(NumberKey(1e9), "1e+09");  // Number("1e+09") in the page
  EXPECT_EQ(NumberKey(-3.5e-5), "-3.5e-05");
  EXPECT_EQ(NumberKey(HUGE_VAL), "Infinity");
  EXPECT_EQ(NumberKey(-HUGE_VAL), "-Infinity");
  EXPECT_EQ(NumberKey(std::nan("")), std::nullopt);
  EXPECT_EQ(FixedText(2.345, 1, "."), "2.3");
  // FixedText rounds the stored binary value: 2.345 goes down to 2.3, 2.35, stored just above,
  // goes up; a negative that rounds to zero loses its sign.
  EXPECT_EQ(FixedText(2.35, 1, ","), "2,4");  // 2.35000000000000008882
  EXPECT_EQ(FixedText(40, 0, ","), "40");
  EXPECT_EQ(FixedText(-0.001, 2, "."), "0.00");
  EXPECT_EQ(FixedText(-1.5, 2, "."), "-1.50");
}

}  // namespace
