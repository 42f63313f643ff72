// The page's markup: the table as the CSV has it (keys for sorting, the mean row apart), names
// escaped wherever they appear, links that name their files, and nothing fetched from outside.
#include "report/page.h"

#include <gtest/gtest.h>

#include "report_driver.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TReportTable SampleTable(const std::string& separator) {
  TReportTable table;
  table.header = report_testing::Header();
  table.decimal_separator = separator;
  for (const report_testing::TSyntheticPicture& p : report_testing::SamplePictures())
    table.pictures.push_back(report_testing::Cells(p, separator));
  table.mean = report_testing::MeanCells(table.pictures, separator);
  return table;
}

TEST(ReportPage, NumberColumns) {
  TReportTable table = SampleTable(",");
  const std::vector<bool> numbers = {false, true, true, true, true, true, true, true, true, false};
  EXPECT_EQ(NumberColumns(table), numbers);
  table.pictures[1][4] = "48.5";  // not a number with a decimal comma: the column sorts as text
  EXPECT_FALSE(NumberColumns(table)[4]);
  table.header.push_back("empty");
  EXPECT_FALSE(NumberColumns(table).back());
}

TEST(ReportPage, TableCellsAndKeys) {
  const TReportTable table = SampleTable(",");
  const std::string page = PageHtml(table, {}, TDeltaEHistogram{});
  const std::size_t body = page.find("<tbody>"), foot = page.find("<tfoot>");
  ASSERT_LT(body, foot);
  EXPECT_EQ(Count(page.substr(body, foot - body), "<tr data-index="), table.pictures.size());
  EXPECT_EQ(Count(page.substr(foot), "<tr>"), 1u);
  EXPECT_NE(page.find("<td class=\"num\" data-key=\"108.5\">108,5</td>", foot), std::string::npos);
  // Every cell text of the table is there as the CSV has it, the sentinel keyed as a number.
  for (const auto& row : table.pictures) {
    for (const std::string& cell : row) {
      if (!cell.empty() && cell.find_first_of("<>&'") == std::string::npos) {
        EXPECT_NE(page.find(">" + cell + "<"), std::string::npos) << cell;
      }
    }
  }
  EXPECT_NE(page.find("<td class=\"num\" data-key=\"1e+09\">1000000000</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"num\" data-key=\"200\">200</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"num\"></td>"), std::string::npos);  // no key: sorted last
  EXPECT_NE(page.find("<td class=\"error\" data-key=\"JPEG error #52.\">JPEG error #52.</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<th scope=\"col\" data-type=\"number\" class=\"num\""), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"col\" data-type=\"text\" title=\"Sort by this column\">file"),
            std::string::npos);
}

TEST(ReportPage, NamesEscapedAndImagesLinked) {
  const TReportTable table = SampleTable(".");
  std::vector<TPictureImages> images(table.pictures.size());
  images[0] = {"zipper", true, true, 200, 136, {200, 136}, {{67, 131, 1.16}}, ""};
  images[1] = {"fine <detail> & 'colour' #1 %", true, true, 150, 100, {150, 100}, {}, ""};
  images[4].name = "broken";
  const std::string page = PageHtml(table, images, TDeltaEHistogram{});

  EXPECT_EQ(page.find("<detail>"), std::string::npos);
  EXPECT_EQ(page.find("'colour'"), std::string::npos);
  const std::string escaped = "fine &lt;detail&gt; &amp; &#39;colour&#39; #1 %.jpg";
  EXPECT_NE(page.find("<a href=\"#picture-2\">" + escaped + "</a>"), std::string::npos);
  EXPECT_NE(page.find("<h3>" + escaped + "</h3>"), std::string::npos);
  const std::string url = "images/fine%20%3Cdetail%3E%20%26%20%27colour%27%20%231%20%25";
  EXPECT_NE(page.find("<a href=\"" + url + ".deltae.png\"><img src=\"" + url +
                      ".deltae.small.png\" width=\"150\" height=\"100\" alt=\"" + escaped +
                      ": Delta E\">"),
            std::string::npos);
  EXPECT_NE(page.find(">fine &lt;detail&gt; &amp; &#39;colour&#39; #1 \u2026</text>"),
            std::string::npos);

  // The window: its crops and where it lies.
  for (const char* kind : {"original", "recovered", "deltae"})
    EXPECT_NE(page.find("<img src=\"images/zipper.window1." + std::string(kind) +
                        ".png\" width=\"128\" height=\"128\""),
              std::string::npos)
        << kind;
  EXPECT_NE(page.find("1. x 131\u2013162, y 67\u201398; mean Delta E 1.16"), std::string::npos);
  EXPECT_NE(page.find("No 32 \u00d7 32 window fits"), std::string::npos);
  EXPECT_EQ(Count(page, "src=\"images/zipper."), 4u + 3u);

  // Pictures without images say why.
  EXPECT_NE(page.find("No images: JPEG error #52."), std::string::npos);
  EXPECT_EQ(Count(page, "No images: the picture did not pass whole"), 2u);  // never observed
  EXPECT_EQ(page.find("images/broken"), std::string::npos);

  // Offline: nothing from another place.
  for (const char* outside : {"http:", "https:", "//", "<link", "@import", "src=\"/"}) {
    const std::size_t at = page.find(outside);
    EXPECT_EQ(at, std::string::npos) << page.substr(at == std::string::npos ? 0 : at, 60);
  }
}

}  // namespace
