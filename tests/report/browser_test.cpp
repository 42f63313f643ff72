// The report in a real browser: headless Chromium opens the page from disk inside a harness
// page (an iframe, file access allowed), which checks that every image loaded, counts the
// table's rows and clicks column names to sort; the screenshot goes to the build folder.
// Chromium must be installed (Debian package chromium): without it the test fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/png_test_support.h"
#include "report/html.h"
#include "report_driver.h"

namespace {

namespace fs = std::filesystem;

// The browser on PATH, empty when there is none.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path candidate = fs::path(folder) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return "";
}

// Runs the harness; its result is one text of lines "key value", URI-encoded into the DOM.
constexpr const char* kHarness = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body style="margin:0">
<iframe id="report" src="report/index.html" style="display:block;border:0;width:100%;height:100vh"></iframe>
<pre id="result" hidden>not run</pre>
<script>
window.addEventListener('load', () => {
  const lines = [];
  try {
    const page = document.getElementById('report').contentDocument;
    const images = Array.from(page.images);
    lines.push('images ' + images.length);
    for (const image of images)
      if (!(image.complete && image.naturalWidth > 0)) lines.push('broken ' + image.getAttribute('src'));
    lines.push('charts ' + page.querySelectorAll('svg.chart').length);
    const table = page.getElementById('results-table');
    lines.push('body-rows ' + table.tBodies[0].rows.length);
    lines.push('foot-rows ' + table.tFoot.rows.length);
    for (const row of table.rows)
      lines.push('cells ' + Array.from(row.cells).map(c => c.textContent).join('\t'));
    const heads = Array.from(table.tHead.rows[0].cells);
    const error = heads[heads.length - 1].getBoundingClientRect();
    lines.push('error-column ' + (error.left >= 0 && error.right <= page.documentElement.clientWidth));
    const files = () => Array.from(table.rows).slice(1).map(r => r.cells[0].textContent).join('|');
    for (const name of ['width', 'Color', 'Color', 'file', 'error']) {
      heads.find(h => h.textContent === name).click();
      const head = heads.find(h => h.textContent === name);
      lines.push('sorted ' + name + ' ' + head.getAttribute('aria-sort') + ' ' + files());
    }
  } catch (e) {
    lines.push('exception ' + e);
  }
  document.getElementById('result').textContent = encodeURIComponent(lines.join('\n'));
});
</script>
</body></html>
)";

std::string Decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The file cells in the order the page's sort should give: `column`'s values, numbers by value
// or texts by characters, ties and empty cells after in input order, descending when asked.
std::string ExpectedOrder(const TReportTable& table, std::size_t column, bool numeric,
                          bool ascending) {
  std::vector<std::size_t> order(table.pictures.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  const auto key = [&](std::size_t i) { return table.pictures[i][column]; };
  const auto less = [&](std::size_t a, std::size_t b) {
    return numeric ? *CellNumber(key(a), table.decimal_separator) <
                         *CellNumber(key(b), table.decimal_separator)
                   : key(a) < key(b);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (key(a).empty() || key(b).empty()) return !key(a).empty() && key(b).empty();
    return ascending ? less(a, b) : less(b, a);
  });
  std::string files;
  for (std::size_t i : order)
    files += table.pictures[i][0] + "|";
  return files + "mean";
}

// What the harness found in the report under root/report, or why it could not tell.
struct TBrowserResult {
  std::string failure;  // empty when the harness ran
  std::map<std::string, std::string> result;
  std::vector<std::string> sorted, broken, cells;

  // The harness's line `key`, empty when it wrote none.
  std::string At(const std::string& key) const {
    const auto line = result.find(key);
    return line == result.end() ? "" : line->second;
  }
};

TBrowserResult OpenInBrowser(const std::string& chromium, const fs::path& root) {
  TBrowserResult out;
  std::ofstream(root / "harness.html") << kHarness;
  const fs::path screenshot = root / "report.png";
  const std::string command =
      "timeout 90 '" + chromium +
      "' --headless --no-sandbox --disable-gpu --disable-background-networking"
      " --no-first-run --user-data-dir='" +
      (root / "profile").string() +
      "' --allow-file-access-from-files --window-size=1280,2400 --screenshot='" +
      screenshot.string() + "' --dump-dom 'file://" + (root / "harness.html").string() + "' 2>'" +
      (root / "chromium.log").string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"cannot run chromium", {}, {}, {}, {}};
  std::string dom;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    dom.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    return {"chromium failed; see " + (root / "chromium.log").string(), {}, {}, {}, {}};
  const std::size_t open = dom.find("<pre id=\"result\" hidden=\"\">");
  if (open == std::string::npos) return {"no result in " + dom, {}, {}, {}, {}};
  const std::size_t from = dom.find('>', open) + 1;
  std::stringstream lines(Decoded(dom.substr(from, dom.find("</pre>", from) - from)));
  for (std::string line; std::getline(lines, line);) {
    const std::string key = line.substr(0, line.find(' '));
    const std::string value = line.substr(key.size() + 1);
    if (key == "sorted") {
      out.sorted.push_back(value);
    } else if (key == "cells") {
      out.cells.push_back(value);
    } else if (key == "broken") {
      out.broken.push_back(value);
    } else {
      out.result[key] = value;
    }
  }
  const png_testing::TPngPixels shot = png_testing::ReadPng(screenshot.string());
  if (!(shot.ok && shot.width > 0)) out.failure = "no screenshot " + screenshot.string();
  return out;
}

fs::path FreshRoot(const std::string& name) {
  const fs::path root = fs::path(MOSAICLAB_BINARY_DIR) / name;
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

TEST(ReportInBrowser, EveryImageLoadsAndTheTableSorts) {
  const std::string chromium = FindChromium();
  ASSERT_FALSE(chromium.empty()) << "chromium is not installed (Debian: apt-get install chromium)";

  const fs::path root = FreshRoot("report-browser-test");
  // A decimal comma: the page must read the table's own texts.
  TRunReport report((root / "report").string());
  const TReportTable table =
      report_testing::RunReport(report, report_testing::SamplePictures(), ",");
  TBrowserResult browser = OpenInBrowser(chromium, root);
  ASSERT_EQ(browser.failure, "");
  std::map<std::string, std::string>& result = browser.result;
  const std::vector<std::string>& sorted = browser.sorted;
  const std::vector<std::string>& broken = browser.broken;
  const std::vector<std::string>& cells = browser.cells;
  EXPECT_EQ(result["exception"], "");
  // Per picture with images: 4 thumbnails and 3 crops a window.
  std::size_t images = 0;
  for (std::size_t i = 0; i < table.pictures.size(); ++i)
    if (report.Images(i).written) images += 4 + 3 * report.Images(i).windows.size();
  EXPECT_EQ(result["images"], std::to_string(images));
  EXPECT_TRUE(broken.empty()) << "not loaded: " << broken.front();
  // A bar chart a measure, the histogram, 4 scales.
  EXPECT_EQ(result["charts"], std::to_string(6 + 1 + 4));
  EXPECT_EQ(result["error-column"], "true");  // within the 1280 pixels of the window
  EXPECT_EQ(result["body-rows"], std::to_string(table.pictures.size()));
  EXPECT_EQ(result["foot-rows"], "1");
  // The page shows the table's texts exactly: header, pictures in input order, the mean.
  std::vector<std::string> texts;
  const auto joined = [](const std::vector<std::string>& row) {
    std::string text;
    for (std::size_t c = 0; c < row.size(); ++c)
      text += (c ? "\t" : "") + row[c];
    return text;
  };
  texts.push_back(joined(table.header));
  for (const auto& row : table.pictures)
    texts.push_back(joined(row));
  texts.push_back(joined(table.means[0]));
  EXPECT_EQ(cells, texts);

  // Numbers by value (20 < 64 < 150, 1000000000 the largest), texts by characters, the empty
  // cells of the failed picture and the mean row last either way.
  ASSERT_EQ(sorted.size(), 5u);
  const auto expect = [&](std::size_t column, bool numeric, bool ascending) {
    return ExpectedOrder(table, column, numeric, ascending);
  };
  EXPECT_EQ(sorted[0], "width ascending " + expect(1, true, true));
  EXPECT_EQ(sorted[1], "Color ascending " + expect(6, true, true));
  EXPECT_EQ(sorted[2], "Color descending " + expect(6, true, false));
  EXPECT_EQ(sorted[3], "file ascending " + expect(0, false, true));
  EXPECT_EQ(sorted[4], "error ascending " + expect(9, false, true));
  EXPECT_EQ(sorted[0].rfind("width ascending tiny.bmp|identical.bmp|fine", 0), 0u) << sorted[0];
  EXPECT_EQ(sorted[2].rfind("Color descending identical.bmp|", 0), 0u) << sorted[2];
}

// A comparison of two pairs: every pair's thumbnails and the crops of the windows where they
// differ load, every row and mean row is in the table, the error column stays in view.
TEST(ReportInBrowser, AComparisonsImagesLoad) {
  const std::string chromium = FindChromium();
  ASSERT_FALSE(chromium.empty()) << "chromium is not installed (Debian: apt-get install chromium)";

  const fs::path root = FreshRoot("report-browser-comparison-test");
  TRunReport report((root / "report").string());
  const std::vector<report_testing::TSyntheticPicture> pictures = report_testing::SamplePictures();
  TReportTable table;
  table.header = report_testing::Header();
  table.pairs = {"stripe:gradient", "rggb:bilinear"};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    report_testing::Feed(report, i, pictures[i], true);
    table.pictures.push_back(report_testing::Cells(pictures[i], "."));
    table.pictures.push_back(report_testing::Cells(pictures[i], "."));
  }
  table.means.assign(2, report_testing::MeanCells(table.pictures, "."));
  report.WritePage(table);
  const TBrowserResult browser = OpenInBrowser(chromium, root);
  ASSERT_EQ(browser.failure, "");
  EXPECT_EQ(browser.At("exception"), "");
  // Per picture with images: the original, each pair's reconstruction, heat map and mosaic
  // (one a pattern); per window the original and each pair's reconstruction and heat map.
  std::size_t images = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i)
    if (report.Images(i).written) images += 7 + 5 * report.Images(i).compared.size();
  EXPECT_GT(images, 0u);
  EXPECT_EQ(browser.At("images"), std::to_string(images));
  EXPECT_TRUE(browser.broken.empty()) << "not loaded: " << browser.broken.front();
  // A chart a measure by pair and per picture, the histogram, 4 scales.
  EXPECT_EQ(browser.At("charts"), std::to_string(6 + 6 + 1 + 4));
  EXPECT_EQ(browser.At("body-rows"), std::to_string(table.pictures.size()));
  EXPECT_EQ(browser.At("foot-rows"), "2");
  EXPECT_EQ(browser.At("error-column"), "true");
}

}  // namespace
