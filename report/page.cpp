#include "report/page.h"

#include <algorithm>

#include "command/measures.h"
#include "report/charts.h"
#include "report/html.h"

namespace {

constexpr const char* kStyle = R"(
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
       color: #1d2327; margin: 24px auto; max-width: 1400px; padding: 0 16px; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 32px 0 8px; border-bottom: 1px solid #d0d4d8; padding-bottom: 4px; }
h3 { font-size: 16px; margin: 24px 0 4px; word-break: break-all; }
h4 { font-size: 14px; margin: 12px 0 4px; }
p { margin: 4px 0; }
.table { overflow-x: auto; }
table { border-collapse: collapse; font-size: 13px; font-variant-numeric: tabular-nums; }
th, td { padding: 3px 6px; border-bottom: 1px solid #e3e6e8; text-align: left; }
thead th { cursor: pointer; user-select: none; background: #f1f3f5; white-space: nowrap; }
thead th::after { content: " \2195"; color: #9aa1a7; }
thead th[aria-sort=ascending]::after { content: " \2191"; color: #1d2327; }
thead th[aria-sort=descending]::after { content: " \2193"; color: #1d2327; }
td.num, th.num { text-align: right; }
td.error { color: #a4262c; min-width: 12em; }
tfoot td { font-weight: 600; border-top: 2px solid #9aa1a7; }
.figures { display: flex; flex-wrap: wrap; gap: 12px; align-items: flex-start; }
.charts { display: flex; flex-wrap: wrap; column-gap: 48px; }
figure { margin: 0; }
figcaption { font-size: 12px; color: #50575e; }
img { display: block; border: 1px solid #d0d4d8; }
.crops { display: flex; gap: 4px; }
.crops img { image-rendering: pixelated; }
.note, .error { color: #a4262c; }
svg.chart { display: block; margin: 8px 0 16px; font-size: 12px; }
svg .title { font-weight: 600; font-size: 13px; }
svg .axis { stroke: #50575e; }
svg .grid { stroke: #e3e6e8; }
svg .bar { fill: #3b6ea8; }
svg .capped { fill: #24507f; }
svg .break { stroke: #fff; stroke-width: 2; }
svg text { fill: #1d2327; }
svg .note { fill: #50575e; font-style: italic; }
svg text.capped-label { fill: #fff; font-style: italic; }
)";

// Sorts the table by a column at a click on its name, ascending then descending: numbers by
// value, other texts by their characters; cells without a key (empty) last either way, equal
// keys in input order; the mean row, in the table's foot, is never moved.
constexpr const char* kSortScript = R"(
for (const table of document.querySelectorAll('table.sortable')) {
  const heads = Array.from(table.tHead.rows[0].cells);
  heads.forEach((head, column) => head.addEventListener('click', () => {
    const ascending = head.getAttribute('aria-sort') !== 'ascending';
    for (const other of heads) other.removeAttribute('aria-sort');
    head.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    const numeric = head.dataset.type === 'number';
    const key = row => {
      const text = row.cells[column].dataset.key;
      return text === undefined || !numeric ? text : Number(text);
    };
    const body = table.tBodies[0];
    const rows = Array.from(body.rows);
    rows.sort((a, b) => {
      const x = key(a), y = key(b);
      if (x === undefined || y === undefined) {
        if (x !== y) return x === undefined ? 1 : -1;
      } else if (x !== y) {
        return (x < y) === ascending ? -1 : 1;
      }
      return a.dataset.index - b.dataset.index;
    });
    for (const row of rows) body.appendChild(row);
  }));
}
)";

std::string Attribute(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + HtmlEscape(value) + "\"";
}

std::size_t ColumnIndex(const TReportTable& table, const std::string& name) {
  const auto at = std::find(table.header.begin(), table.header.end(), name);
  return static_cast<std::size_t>(at - table.header.begin());  // header.size() when absent
}

std::string CellOf(const std::vector<std::string>& row, std::size_t column) {
  return column < row.size() ? row[column] : std::string();
}

// The last part of a path.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PictureId(std::size_t index) {
  return "picture-" + std::to_string(index + 1);
}

std::string Cell(const std::string& text, bool number, const std::string& separator,
                 const std::string& inner, const std::string& classes) {
  std::string cell = "<td";
  std::string all_classes = classes;
  if (number) all_classes += all_classes.empty() ? "num" : " num";
  if (!all_classes.empty()) cell += Attribute("class", all_classes);
  if (!text.empty()) {
    if (!number) {
      cell += Attribute("data-key", text);
    } else if (const auto value = CellNumber(text, separator)) {
      if (const auto key = NumberKey(*value)) cell += Attribute("data-key", *key);
    }
  }
  return cell + ">" + inner + "</td>";
}

std::string Table(const TReportTable& table) {
  const std::vector<bool> numbers = NumberColumns(table);
  const std::size_t file = ColumnIndex(table, kFileColumn);
  const std::size_t error = table.header.empty() ? 0 : table.header.size() - 1;
  std::string html =
      "<div class=\"table\"><table class=\"sortable\" id=\"results-table\">\n<thead><tr>";
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    html += "<th scope=\"col\"" + Attribute("data-type", numbers[c] ? "number" : "text") +
            (numbers[c] ? " class=\"num\"" : "") + " title=\"Sort by this column\">" +
            HtmlEscape(table.header[c]) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < table.pictures.size(); ++i) {
    const std::vector<std::string>& row = table.pictures[i];
    html += "<tr" + Attribute("data-index", std::to_string(i)) + ">";
    for (std::size_t c = 0; c < table.header.size(); ++c) {
      const std::string text = CellOf(row, c);
      std::string inner = HtmlEscape(text);
      if (c == file) inner = "<a href=\"#" + PictureId(i) + "\">" + inner + "</a>";
      const bool failed = c == error && !text.empty();
      html += Cell(text, numbers[c], table.decimal_separator, inner, failed ? "error" : "");
    }
    html += "</tr>\n";
  }
  html += "</tbody>\n<tfoot><tr>";
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    const std::string text = CellOf(table.mean, c);
    html += Cell(text, numbers[c], table.decimal_separator, HtmlEscape(text), "");
  }
  return html + "</tr></tfoot>\n</table></div>\n";
}

std::string Charts(const TReportTable& table, const TDeltaEHistogram& histogram,
                   std::size_t measured_pictures) {
  const std::size_t file = ColumnIndex(table, kFileColumn);
  std::string html;
  const auto bars = [&](const char* column_name, const std::string& title,
                        const std::string& axis) {
    const std::size_t column = ColumnIndex(table, column_name);
    if (column == table.header.size()) return;
    std::vector<TBar> entries;
    for (const std::vector<std::string>& row : table.pictures) {
      const std::string text = CellOf(row, column);
      entries.push_back(
          {BaseName(CellOf(row, file)), CellNumber(text, table.decimal_separator), text});
    }
    html += BarChartSvg(title, axis, entries, table.decimal_separator) + "\n";
  };
  html += "<div class=\"charts\">\n";
  bars(MeasureOfMember("miPSNRColor")->caption, "Color PSNR per picture",
       "Color PSNR (dB), higher is better");
  bars(MeasureOfMember("MeanDCIELab1")->caption, "Mean Delta E per picture",
       "mean CIELab Delta E, lower is better");
  html += "</div>\n" + HistogramSvg(histogram, table.decimal_separator) + "\n";
  html += "<p>" + std::to_string(histogram.Total()) + " measured pixels of " +
          std::to_string(measured_pictures) + (measured_pictures == 1 ? " picture" : " pictures") +
          "; the last bin holds every Delta E of 20 and above.</p>\n";
  return html;
}

// A relative file path as a URL, each of its parts escaped.
std::string Url(const std::string& file) {
  std::string url;
  std::size_t from = 0;
  for (std::size_t slash; (slash = file.find('/', from)) != std::string::npos; from = slash + 1)
    url += UrlEscape(file.substr(from, slash - from)) + "/";
  return url + UrlEscape(file.substr(from));
}

std::string Image(const std::string& file, std::int32_t width, std::int32_t height,
                  const std::string& alt) {
  return "<img" + Attribute("src", Url(file)) + Attribute("width", std::to_string(width)) +
         Attribute("height", std::to_string(height)) + Attribute("alt", alt) + ">";
}

std::string Link(const std::string& file, const std::string& inner) {
  return "<a" + Attribute("href", Url(file)) + ">" + inner + "</a>";
}

std::string PictureSection(const TReportTable& table, std::size_t index,
                           const TPictureImages& images) {
  const std::vector<std::string>& row = table.pictures[index];
  const std::string file = CellOf(row, ColumnIndex(table, kFileColumn));
  const std::string& separator = table.decimal_separator;
  std::string html = "<article class=\"picture\"" + Attribute("id", PictureId(index)) + ">\n<h3>" +
                     HtmlEscape(file) + "</h3>\n";
  if (!images.written) {
    const std::string error = CellOf(row, table.header.empty() ? 0 : table.header.size() - 1);
    std::string why = !error.empty() ? error
                      : !images.error.empty()
                          ? "the report's images could not be written: " + images.error
                          : "the picture did not pass whole";
    return html + "<p class=\"error\">No images: " + HtmlEscape(why) + "</p>\n</article>\n";
  }
  html += "<p>" + std::to_string(images.width) + " \u00d7 " + std::to_string(images.height) +
          " pixels; each picture links to its full-size PNG.</p>\n<div class=\"figures\">\n";
  const struct {
    const char* kind;
    const char* caption;
  } views[] = {{"original", "original"},
               {"mosaic", "mosaic"},
               {"recovered", "reconstruction"},
               {"deltae", "Delta E"}};
  for (const auto& view : views) {
    html += "<figure>" +
            Link(ReportImage(images.name, view.kind),
                 Image(ReportThumbnail(images.name, view.kind), images.thumbnail.width,
                       images.thumbnail.height, file + ": " + view.caption)) +
            "<figcaption>" + view.caption + "</figcaption></figure>\n";
  }
  html += "</div>\n" + ColourBarSvg("scale-" + std::to_string(index + 1)) + "\n";
  html += "<h4" + Attribute("id", PictureId(index) + "-windows") + ">Where it fails</h4>\n";
  if (images.windows.empty()) {
    return html + "<p>No 32 \u00d7 32 window fits in the measured region.</p>\n</article>\n";
  }
  html += "<p>The " + std::to_string(images.windows.size()) +
          " windows of 32 \u00d7 32 pixels with the largest mean Delta E (a grid from (3, 3), "
          "windows wholly inside the measured region), 4\u00d7 zoom: original, reconstruction, "
          "Delta E.</p>\n<div class=\"figures\">\n";
  for (std::size_t k = 0; k < images.windows.size(); ++k) {
    const TWindow& window = images.windows[k];
    const std::string prefix = "window" + std::to_string(k + 1) + ".";
    const std::string where = "x " + std::to_string(window.column) + "\u2013" +
                              std::to_string(window.column + kWindowSide - 1) + ", y " +
                              std::to_string(window.row) + "\u2013" +
                              std::to_string(window.row + kWindowSide - 1);
    html += "<figure class=\"window\"><div class=\"crops\">";
    for (const auto& view : {views[0], views[2], views[3]}) {
      html += Image(ReportImage(images.name, prefix + view.kind), 4 * kWindowSide, 4 * kWindowSide,
                    file + ", " + where + ": " + view.caption);
    }
    html += "</div><figcaption>" + std::to_string(k + 1) + ". " + where + "; mean Delta E " +
            FixedText(window.mean_delta_e, 2, separator) + "</figcaption></figure>\n";
  }
  return html + "</div>\n</article>\n";
}

}  // namespace

std::string ReportImage(const std::string& name, const std::string& kind) {
  return "images/" + name + "." + kind + ".png";
}

std::string ReportThumbnail(const std::string& name, const std::string& kind) {
  return "images/" + name + "." + kind + ".small.png";
}

std::vector<bool> NumberColumns(const TReportTable& table) {
  std::vector<bool> numbers(table.header.size(), false);
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    bool any = false, all = true;
    const auto look = [&](const std::vector<std::string>& row) {
      const std::string text = CellOf(row, c);
      if (text.empty()) return;
      any = true;
      all = all && CellNumber(text, table.decimal_separator).has_value();
    };
    for (const std::vector<std::string>& row : table.pictures)
      look(row);
    look(table.mean);
    numbers[c] = any && all;
  }
  return numbers;
}

std::string PageHtml(const TReportTable& table, const std::vector<TPictureImages>& images,
                     const TDeltaEHistogram& histogram) {
  static const TPictureImages kNone;
  std::size_t failed = 0, measured = 0;
  const std::size_t error = table.header.empty() ? 0 : table.header.size() - 1;
  for (std::size_t i = 0; i < table.pictures.size(); ++i) {
    if (!CellOf(table.pictures[i], error).empty()) ++failed;
    if (i < images.size() && images[i].measured) ++measured;
  }
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>mosaiclab report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>mosaiclab report</h1>\n<p>" +
      std::to_string(table.pictures.size()) +
      (table.pictures.size() == 1 ? " picture" : " pictures") +
      (failed ? ", " + std::to_string(failed) + " with an error" : std::string()) +
      ". Click a column's name to sort the table by it; the mean row stays last.</p>\n";
  html += "<h2>Results</h2>\n" + Table(table);
  html += "<h2>Across pictures</h2>\n" + Charts(table, histogram, measured);
  html += "<h2>Pictures</h2>\n";
  for (std::size_t i = 0; i < table.pictures.size(); ++i)
    html += PictureSection(table, i, i < images.size() ? images[i] : kNone);
  return html + "<script>" + kSortScript + "</script>\n</body>\n</html>\n";
}
