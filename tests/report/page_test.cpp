// The page's markup: the table as the CSV has it (keys for sorting, the mean row apart), names
// escaped wherever they appear, links that name their files, and nothing fetched from outside.
#include "report/page.h"

#include <gtest/gtest.h>

#include "report_driver.h"

namespace {

// Counts matches, overlapping ones included, because each search restarts one character past the
// last hit: "aa" in "aaa" counts 2.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The table a run of SamplePictures prints with this separator: the picture rows plus a single
// mean row computed from them.
TReportTable SampleTable(const std::string& separator) {
  TReportTable table;
  table.header = report_testing::Header();
  table.decimal_separator = separator;
  for (const report_testing::TSyntheticPicture& p : report_testing::SamplePictures())
    table.pictures.push_back(report_testing::Cells(p, separator));
  table.means = {report_testing::MeanCells(table.pictures, separator)};
  return table;
}

// A column is numeric only when each of its cells is empty or parses with the table's separator;
// file and error are text.
TEST(ReportPage, NumberColumns) {
  TReportTable table = SampleTable(",");
  const std::vector<bool> numbers = {false, true, true, true, true, true, true, true, true, false};
  EXPECT_EQ(NumberColumns(table), numbers);
  table.pictures[1][4] = "48.5";  // not a number with a decimal comma: the column sorts as text
  EXPECT_FALSE(NumberColumns(table)[4]);
  // A header without a cell in any row gives a column with no values, which does not count as
  // numeric.
  table.header.push_back("empty");
  EXPECT_FALSE(NumberColumns(table).back());
}

// The body holds one row per picture, marked with data-index, and the foot holds the mean row by
// itself.
TEST(ReportPage, TableCellsAndKeys) {
  const TReportTable table = SampleTable(",");
  const std::string page = PageHtml(table, {}, TDeltaEHistogram{}, 10);
  const std::size_t body = page.find("<tbody>"), foot = page.find("<tfoot>");
  ASSERT_LT(body, foot);
  EXPECT_EQ(Count(page.substr(body, foot - body), "<tr data-index="), table.pictures.size());
  EXPECT_EQ(Count(page.substr(foot), "<tr>"), 1u);
  // The key always uses a point so the script can parse it while the cell shows the CSV's comma:
  // the mean width is (200 + 150 + 64 + 20) / 4 = 108.5, the broken picture having no width.
  EXPECT_NE(page.find("<td class=\"num\" data-key=\"108.5\">108,5</td>", foot), std::string::npos);
  // Every cell text of the table is there as the CSV has it, the sentinel keyed as a number.
  for (const auto& row : table.pictures) {
    for (const std::string& cell : row) {
      // Cells with characters HTML escapes appear only in escaped form, and an empty cell would
      // match any empty element, so both are skipped.
      if (!cell.empty() && cell.find_first_of("<>&'") == std::string::npos) {
        EXPECT_NE(page.find(">" + cell + "<"), std::string::npos) << cell;
      }
    }
  }
  // The PSNR of identical.bmp, the sentinel, keeps its CSV text but gets the key 1e+09.
  EXPECT_NE(page.find("<td class=\"num\" data-key=\"1e+09\">1000000000</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"num\" data-key=\"200\">200</td>"), std::string::npos);
  // The broken picture's empty numeric cells carry no data-key at all.
  EXPECT_NE(page.find("<td class=\"num\"></td>"), std::string::npos);  // no key: sorted last
  EXPECT_NE(page.find("<td class=\"error-column error\" data-key=\"JPEG error #52.\">JPEG error "
                      "#52.</td>"),
            std::string::npos);
  // The error column's header is typed as text and carries its own class.
  EXPECT_NE(page.find("<th scope=\"col\" data-type=\"text\" class=\"error-column\""),
            std::string::npos);
  EXPECT_NE(page.find("<th scope=\"col\" data-type=\"number\" class=\"num\""), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"col\" data-type=\"text\" title=\"Sort by this column\">file"),
            std::string::npos);
}

// The zipper gets one 32-pixel window at y 67, x 131; the second picture none; the broken one only
// a name, which must not produce links.
TEST(ReportPage, NamesEscapedAndImagesLinked) {
  const TReportTable table = SampleTable(".");
  std::vector<TPictureImages> images(table.pictures.size());
  images[0] = {"zipper", true, true, 200, 136, {200, 136}, {{67, 131, 1.16}}, "", {}, {}};
  images[1] = {"fine <detail> & 'colour' #1 %", true, true, 150, 100, {150, 100}, {}, "", {}, {}};
  images[4].name = "broken";
  const std::string page = PageHtml(table, images, TDeltaEHistogram{}, 10);

  EXPECT_EQ(page.find("<detail>"), std::string::npos);
  EXPECT_EQ(page.find("'colour'"), std::string::npos);
  // The same escaped name must appear in the link's title and text, the section heading and the
  // image's alt text.
  const std::string escaped = "fine &lt;detail&gt; &amp; &#39;colour&#39; #1 %.jpg";
  EXPECT_NE(page.find("<a href=\"#picture-2\" title=\"" + escaped + "\">" + escaped + "</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<h3 title=\"" + escaped + "\">" + escaped + "</h3>"), std::string::npos);
  // The image path escapes every special character of the name, the space and the percent sign
  // included.
  const std::string url = "images/fine%20%3Cdetail%3E%20%26%20%27colour%27%20%231%20%25";
  EXPECT_NE(page.find("<a href=\"" + url + ".deltae.png\"><img src=\"" + url +
                      ".deltae.small.png\" width=\"150\" height=\"100\" alt=\"" + escaped +
                      ": Delta E\">"),
            std::string::npos);
  // The chart label is cut short and ends in an ellipsis, still escaped.
  EXPECT_NE(page.find(">fine &lt;detail&gt; &amp; &#39;colour&#39; #1 \u2026</text>"),
            std::string::npos);

  // The window: its crops and where it lies.
  for (const char* kind : {"original", "recovered", "deltae"})
    EXPECT_NE(page.find("<img src=\"images/zipper.window1." + std::string(kind) +
                        ".png\" width=\"128\" height=\"128\""),
              std::string::npos)
        << kind;
  // A window at x 131 and y 67 covers 131 to 162 and 67 to 98, its 32 pixels each way.
  EXPECT_NE(page.find("1. x 131\u2013162, y 67\u201398; mean Delta E 1.16"), std::string::npos);
  EXPECT_NE(page.find("No 32 \u00d7 32 window fits"), std::string::npos);
  // Three crops of the one window plus four other images of the zipper picture.
  EXPECT_EQ(Count(page, "src=\"images/zipper."), 4u + 3u);

  // Pictures without images say why.
  EXPECT_NE(page.find("No images: JPEG error #52."), std::string::npos);
  // identical and tiny keep default image entries, so both get this text.
  EXPECT_EQ(Count(page, "No images: the picture did not pass whole"), 2u);  // never observed
  EXPECT_EQ(page.find("images/broken"), std::string::npos);

  // Offline: nothing from another place.
  for (const char* outside : {"http:", "https:", "//", "<link", "@import", "src=\"/"}) {
    // On a hit, 60 characters from that place are printed to show the context.
    const std::size_t at = page.find(outside);
    EXPECT_EQ(at, std::string::npos) << page.substr(at == std::string::npos ? 0 : at, 60);
  }
}

// Names relative to the folder all pictures share, whole parts only; the full path stays the
// link's title.
TEST(ReportPage, NamesRelativeToTheCommonFolder) {
  // Only whole folder names count, the result ends in a slash, and a path with no folder makes it
  // empty.
  const struct {
    std::vector<std::string> paths;
    std::string common;
  } cases[] = {
      {{}, ""},
      {{"a.png"}, ""},
      {{"kodak/a.png"}, "kodak/"},
      {{"kodak/a.png", "kodak/b/c.png"}, "kodak/"},
      {{"data/kodak/a.png", "data/kodim/b.png"}, "data/"},  // not "data/kod"
      {{"/x/a.png", "/y/b.png"}, "/"},
      {{"kodak/a.png", "b.png"}, ""},
      {{"kodak", "kodak/a.png"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommonFolder(c.paths), c.common) << (c.paths.empty() ? "" : c.paths.back());

  // With one folder before every file, the link text drops it but the title keeps the full path;
  // zipper keeps photos/ because identical.bmp lies directly in that folder.
  TReportTable table = SampleTable(".");
  for (auto& row : table.pictures)
    row[0] = "/data/set one/" + row[0];
  const std::string page = PageHtml(table, {}, TDeltaEHistogram{}, 10);
  EXPECT_NE(page.find("<a href=\"#picture-1\" title=\"/data/set one/photos/zipper.bmp\">"
                      "photos/zipper.bmp</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<h3 title=\"/data/set one/identical.bmp\">identical.bmp</h3>"),
            std::string::npos);
}

// Several pairs: the comparison first (each pair's means as a table and a chart a measure by
// pair), every row in the table with a mean row a pair, each picture's pairs side by side and
// the windows where they differ most.
TEST(ReportPage, ComparisonOfPairs) {
  // Two pairs: each picture's row appears twice in a row, one per pair, with one mean row per
  // pair.
  const TReportTable one = SampleTable(".");
  TReportTable table;
  table.header = one.header;
  table.pairs = {"stripe:gradient", "rggb:bilinear"};
  for (const auto& row : one.pictures)
    for (int p = 0; p < 2; ++p)
      table.pictures.push_back(row);
  table.means = {one.means[0], one.means[0]};
  // A value found only in the second mean row, to find it in the comparison table.
  table.means[1][6] = "31.5";  // Color
  // PictureCount counts pictures, not rows: 5 pictures here against 10 rows.
  std::vector<TPictureImages> images(table.PictureCount());
  images[0] = {"zipper", true, true, 200, 136, {200, 136}, {}, "", {}, {}};
  images[0].pairs = {
      {"stripe:gradient", "mosaic", "stripe.gradient.recovered", "stripe.gradient.deltae", true},
      {"rggb:bilinear", "rggb.mosaic", "rggb.bilinear.recovered", "rggb.bilinear.deltae", true}};
  // A window at y 35, x 99 whose pairs' mean Delta E are 1.5 and 4.25, a spread of 4.25 - 1.5 =
  // 2.75.
  images[0].compared = {TComparedWindow::Of(35, 99, {1.5, 4.25})};
  const std::string page = PageHtml(table, images, TDeltaEHistogram{}, 10);

  const std::size_t comparison = page.find("<h2>Comparison</h2>");
  const std::size_t results = page.find("<h2>Results</h2>");
  ASSERT_LT(comparison, results);
  const std::string section = page.substr(comparison, results - comparison);
  EXPECT_NE(section.find("<tr><th scope=\"row\">rggb:bilinear</th>"), std::string::npos);
  EXPECT_NE(section.find(">31.5</td>"), std::string::npos);
  // One chart per numeric measure: the three planes, Color, MeanSE and MeanDCIELab.
  EXPECT_EQ(Count(section, "<svg class=\"chart\""), 6u);  // the six measures
  EXPECT_NE(section.find("Color PSNR by pair"), std::string::npos);

  // Searching from the Results heading skips the comparison table's own body and foot.
  const std::size_t body = page.find("<tbody>", results), foot = page.find("<tfoot>", results);
  EXPECT_EQ(Count(page.substr(body, foot - body), "<tr data-index="), table.pictures.size());
  // One mean row per pair.
  EXPECT_EQ(Count(page.substr(foot, page.find("</tfoot>") - foot), "<tr>"), 2u);
  // Rows link to pictures: the ten rows point at picture-1 to picture-5, none at picture-6.
  EXPECT_NE(page.find("<a href=\"#picture-5\""), std::string::npos);  // the last picture's rows
  EXPECT_EQ(page.find("<a href=\"#picture-6\""), std::string::npos);

  // Thumbnails: the original once, then each pair's mosaic, reconstruction and Delta E under that
  // pair's names.
  for (const char* kind : {"original", "stripe.gradient.recovered", "rggb.bilinear.recovered",
                           "rggb.bilinear.deltae", "rggb.mosaic"})
    EXPECT_NE(page.find("src=\"images/zipper." + std::string(kind) + ".small.png\""),
              std::string::npos)
        << kind;
  // The window's crops: the original once, each pair's reconstruction and Delta E.
  for (const char* kind : {"original", "stripe.gradient.recovered", "stripe.gradient.deltae",
                           "rggb.bilinear.recovered", "rggb.bilinear.deltae"})
    EXPECT_NE(page.find("src=\"images/zipper.window1." + std::string(kind) + ".png\""),
              std::string::npos)
        << kind;
  EXPECT_NE(page.find("1. x 99\u2013130, y 35\u201366; spread 2.75; mean Delta E "
                      "stripe:gradient 1.50, rggb:bilinear 4.25"),
            std::string::npos);
}

// A picture its decoder warned of is marked in the table, its section says what was said, and
// the notes on the mean rows stand under the table.
TEST(ReportPage, WarningsAndNotes) {
  // Warnings are indexed by picture: the first has none, the second two, the rest no entry.
  TReportTable table = SampleTable(".");
  table.warnings = {{}, {"Premature end of JPEG file", "Corrupt <data>"}};
  table.notes = {"mean: Color left out 1 value of 1000000000 (too small to measure)"};
  const std::string page = PageHtml(table, {}, TDeltaEHistogram{}, 10);
  // The summary counts broken.jpg's error and the one warned picture.
  EXPECT_NE(page.find("5 pictures, 1 with an error, 1 with a warning"), std::string::npos);
  EXPECT_EQ(Count(page, "<span class=\"warning\""), 1u);
  // The messages are joined with "; " and escaped inside the title.
  EXPECT_NE(page.find("title=\"warning: Premature end of JPEG file; Corrupt &lt;data&gt;\">"),
            std::string::npos);
  // Search from the second picture's section so the warnings are found there and not in the
  // table's title.
  const std::size_t section = page.find("<article class=\"picture\" id=\"picture-2\">");
  ASSERT_NE(section, std::string::npos);
  EXPECT_NE(page.find("The decoder warned: Premature end of JPEG file", section),
            std::string::npos);
  EXPECT_NE(page.find("The decoder warned: Corrupt &lt;data&gt;", section), std::string::npos);
  // The mean-row notes stand after the table closes.
  EXPECT_LT(page.find("</table>"),
            page.find("<p class=\"table-note\">mean: Color left out 1 value"));
}

}  // namespace
