/*
 * Builds the report as one self-contained HTML string. PageHtml writes a summary line, then the
 * comparison of pairs when there are several, the sortable results table, the charts across
 * pictures, and one section per picture; the sort script comes last. The table's rows are grouped
 * picture by picture, with PairCount rows per picture, so picture i starts at row i × PairCount.
 * Links from table cells to "#picture-N" and the per-picture section ids come from the same
 * PictureId. Image paths come from ReportImage and ReportThumbnail and are percent-encoded segment
 * by segment before they go into src and href.
 */
#include "report/page.h"

#include <algorithm>

#include "command/measures.h"
#include "report/charts.h"
#include "report/html.h"

namespace {

// Placed in the page's head by PageHtml. The classes it styles (num, file, error-column, crops,
// crop-spacer, spacer, warning) are the ones the functions below emit.
constexpr const char* kStyle = R"(
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
       color: #1d2327; margin: 24px auto; max-width: 1400px; padding: 0 16px; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 32px 0 8px; border-bottom: 1px solid #d0d4d8; padding-bottom: 4px; }
h3 { font-size: 16px; margin: 24px 0 4px; overflow-wrap: anywhere; }
h4 { font-size: 14px; margin: 12px 0 4px; }
p { margin: 4px 0; }
.table { overflow-x: auto; }
table { border-collapse: collapse; font-size: 13px; font-variant-numeric: tabular-nums; }
th, td { padding: 3px 6px; border-bottom: 1px solid #e3e6e8; text-align: left; }
thead th { background: #f1f3f5; white-space: nowrap; }
table.sortable thead th { cursor: pointer; user-select: none; }
table.sortable thead th::after { content: " \2195"; color: #9aa1a7; }
table.sortable thead th[aria-sort=ascending]::after { content: " \2191"; color: #1d2327; }
table.sortable thead th[aria-sort=descending]::after { content: " \2193"; color: #1d2327; }
td.num, th.num { text-align: right; }
td.file { min-width: 8em; max-width: 22em; overflow-wrap: anywhere; }
td.file a { color: inherit; }
.error-column { position: sticky; right: 0; background: #fff; min-width: 12em; max-width: 24em;
                overflow-wrap: anywhere; padding-left: 10px;
                box-shadow: -1px 0 0 #d0d4d8, -6px 0 6px -4px rgba(0, 0, 0, 0.18); }
thead th.error-column { background: #f1f3f5; }
td.error { color: #a4262c; }
tfoot td { font-weight: 600; border-top: 2px solid #9aa1a7; }
.figures { display: flex; flex-wrap: wrap; gap: 12px; align-items: flex-start; }
.charts { display: flex; flex-wrap: wrap; column-gap: 48px; }
figure { margin: 0; }
figcaption { font-size: 12px; color: #50575e; }
img { display: block; border: 1px solid #d0d4d8; }
.crops { display: flex; gap: 4px; margin-bottom: 4px; }
.crop-spacer { width: 130px; flex: none; }
figure.spacer { display: flex; align-items: center; }
.crops img { image-rendering: pixelated; }
.note, .error { color: #a4262c; }
.warning { color: #8a5300; }
p.table-note { font-size: 13px; color: #50575e; }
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

// Gives the attribute with a leading space and an escaped value, so results can be concatenated
// straight into a tag: Attribute("title", "a\"b") gives ` title="a&quot;b"`.
std::string Attribute(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + HtmlEscape(value) + "\"";
}

// The position of the first header equal to name; callers test the result against header.size() to
// learn whether the column exists.
std::size_t ColumnIndex(const TReportTable& table, const std::string& name) {
  const auto at = std::find(table.header.begin(), table.header.end(), name);
  return static_cast<std::size_t>(at - table.header.begin());  // header.size() when absent
}

// Rows shorter than the header read as empty cells, so no caller indexes past a row's end.
std::string CellOf(const std::vector<std::string>& row, std::size_t column) {
  return column < row.size() ? row[column] : std::string();
}

// The last part of a path.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What `path` is below `folder` (a CommonFolder of it).
std::string RelativeTo(const std::string& folder, const std::string& path) {
  // A prefix test only: a path that does not start with folder is returned whole.
  return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

// What the heat maps, histogram and windows measure: with a DE2000 column, CIEDE2000.
std::string MapLabel(const TReportTable& table) {
  // True when the table has the column named by kMapDeltaE2000Column. The returned label is also
  // used in the captions, the histogram note and the scale paragraph.
  return ColumnIndex(table, kMapDeltaE2000Column) < table.header.size() ? "CIEDE2000" : "Delta E";
}

// Pictures past the end of the warnings list get a static empty list, so the returned reference
// stays valid after the call.
const std::vector<std::string>& WarningsOf(const TReportTable& table, std::size_t picture) {
  static const std::vector<std::string> kNone;
  return picture < table.warnings.size() ? table.warnings[picture] : kNone;
}

// Puts between only between lines: {"a", "b"} with "; " gives "a; b", and an empty list gives "".
std::string Joined(const std::vector<std::string>& lines, const std::string& between) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? between : "") + lines[i];
  return text;
}

// Numbered from 1: index 0 gives "picture-1". The table's file links, the section ids and the
// "-windows" heading ids all depend on this one format.
std::string PictureId(std::size_t index) {
  return "picture-" + std::to_string(index + 1);
}

// The data-key attribute is what the sort script orders by. Text cells key on their raw text.
// Number cells key on NumberKey of the parsed value, so "1,5" with separator "," is keyed "1.5",
// which Number() reads. Empty cells, NaN and unparsable numbers get no key and are sorted last.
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

// The header row gets data-type="number" for columns that NumberColumns finds numeric, which tells
// the sort script to compare their keys as numbers.
std::string Table(const TReportTable& table) {
  const std::vector<bool> numbers = NumberColumns(table);
  const std::size_t file = ColumnIndex(table, kFileColumn);
  // The last column is treated as the error column; it is styled sticky on the right and red when
  // filled.
  const std::size_t error = table.header.empty() ? 0 : table.header.size() - 1;
  const std::string common = CommonFolder(table);
  std::string html =
      "<div class=\"table\"><table class=\"sortable\" id=\"results-table\">\n<thead><tr>";
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    // A numeric error column gets "num error-column", a text one just "error-column".
    const std::string classes = std::string(numbers[c] ? "num" : "") +
                                (c == error ? numbers[c] ? " error-column" : "error-column" : "");
    html += "<th scope=\"col\"" + Attribute("data-type", numbers[c] ? "number" : "text") +
            (classes.empty() ? "" : Attribute("class", classes)) +
            " title=\"Sort by this column\">" + HtmlEscape(table.header[c]) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < table.pictures.size(); ++i) {
    const std::vector<std::string>& row = table.pictures[i];
    // Rows come pair by pair within each picture: with 3 pairs, rows 0–2 belong to picture 0 and
    // row 4 to picture 1.
    const std::size_t picture = i / table.PairCount();
    // The row's original position; the sort script uses it to keep rows with equal keys in input
    // order.
    html += "<tr" + Attribute("data-index", std::to_string(i)) + ">";
    for (std::size_t c = 0; c < table.header.size(); ++c) {
      const std::string text = CellOf(row, c);
      std::string inner = HtmlEscape(text);
      std::string classes;
      if (c == file) {
        // The link shows the path below the common folder, while the title attribute keeps the
        // full path.
        inner = "<a href=\"#" + PictureId(picture) + "\"" + Attribute("title", text) + ">" +
                HtmlEscape(RelativeTo(common, text)) + "</a>";
        const std::vector<std::string>& warnings = WarningsOf(table, picture);
        if (!warnings.empty()) {
          inner += " <span class=\"warning\"" +
                   Attribute("title", "warning: " + Joined(warnings, "; ")) + ">\u26a0</span>";
        }
        classes = "file";
      }
      // This replaces any class set above, so the error column's cells carry only the error
      // classes.
      if (c == error) classes = text.empty() ? "error-column" : "error-column error";
      html += Cell(text, numbers[c], table.decimal_separator, inner, classes);
    }
    html += "</tr>\n";
  }
  html += "</tbody>\n<tfoot>";
  // Mean rows go in tfoot, have no data-index and lie outside tBodies[0], so the sort script never
  // reorders them.
  for (const std::vector<std::string>& mean : table.means) {
    html += "<tr>";
    for (std::size_t c = 0; c < table.header.size(); ++c) {
      const std::string text = CellOf(mean, c);
      html += Cell(text, numbers[c], table.decimal_separator, HtmlEscape(text),
                   c == error ? "error-column" : "");
    }
    html += "</tr>";
  }
  html += "</tfoot>\n</table></div>\n";
  for (const std::string& note : table.notes)
    html += "<p class=\"table-note\">" + HtmlEscape(note) + "</p>\n";
  return html;
}

// What a measure's charts say of it; the PSNRs and SSIM lie far from 0, their axes start below
// the smallest bar.
struct TChartText {
  // Matched whole against a column's header text.
  const char* caption;
  // Chart title; MeasureChart appends " per picture" or " by pair".
  const char* title;
  const char* axis;
  // Passed to BarChartSvg as its last argument.
  bool from_below;
};

// Looked up by exact header text; headers not listed here get charts titled and labelled with the
// header itself.
constexpr TChartText kChartTexts[] = {
    {"G Plane", "G plane PSNR", "G plane PSNR (dB), higher is better", true},
    {"R Plane", "R plane PSNR", "R plane PSNR (dB), higher is better", true},
    {"B Plane", "B plane PSNR", "B plane PSNR (dB), higher is better", true},
    {"Color", "Color PSNR", "Color PSNR (dB), higher is better", true},
    {"MeanSE", "Mean RGB distance", "mean Euclidean RGB distance, lower is better", false},
    {"MeanDCIELab", "Mean Delta E", "mean CIELab Delta E, lower is better", false},
    {"PSNR_R", "PSNR of R", "PSNR of R (dB), higher is better", true},
    {"PSNR_G", "PSNR of G", "PSNR of G (dB), higher is better", true},
    {"PSNR_B", "PSNR of B", "PSNR of B (dB), higher is better", true},
    {"CPSNR", "CPSNR", "colour PSNR (dB), higher is better", true},
    {"SSIM", "SSIM", "mean SSIM, higher is better", true},
    {"DE76", "Mean CIE76", "mean CIE76 Delta E (sRGB-decoded Lab), lower is better", false},
    {"DE2000", "Mean CIEDE2000", "mean CIEDE2000 (sRGB-decoded Lab), lower is better", false},
    {"Zipper", "Zipper effect", "pixels showing the zipper effect (%), lower is better", false},
};

// A linear search. An unknown caption gives null texts and from_below false, which MeasureChart
// replaces with the caption.
TChartText ChartText(const std::string& caption) {
  for (const TChartText& text : kChartTexts)
    if (caption == text.caption) return text;
  return {nullptr, nullptr, nullptr, false};
}

// The columns of the run's measures, in the table's order.
std::vector<std::size_t> MeasureColumns(const TReportTable& table) {
  std::vector<std::size_t> columns;
  for (std::size_t c = 0; c < table.header.size(); ++c)
    if (MeasureOfColumn(table.header[c]) != nullptr) columns.push_back(c);
  return columns;
}

// The bar chart of a measure's column over `rows`, each bar labelled by `label(row)`.
template <class TLabel>
std::string MeasureChart(const TReportTable& table, std::size_t column,
                         const std::vector<std::vector<std::string>>& rows, const TLabel& label,
                         const std::string& title_end) {
  // One bar per row, carrying the label, the parsed number (nothing for an empty or unparsable
  // cell) and the cell's raw text.
  const std::string& caption = table.header[column];
  const TChartText text = ChartText(caption);
  std::vector<TBar> entries;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string cell = CellOf(rows[i], column);
    entries.push_back({label(i), CellNumber(cell, table.decimal_separator), cell});
  }
  return BarChartSvg((text.title ? text.title : caption) + title_end,
                     text.axis ? text.axis : caption, entries, table.decimal_separator,
                     text.from_below) +
         "\n";
}

std::string Charts(const TReportTable& table, const TDeltaEHistogram& histogram,
                   std::size_t measured_pictures, double scale) {
  const std::size_t file = ColumnIndex(table, kFileColumn);
  const std::size_t pairs = table.PairCount();
  // A bar's label is the file's base name, plus the pair's name when there are several pairs. With
  // 2 pairs, row 3 is the second picture's pairs[1].
  const auto label = [&](std::size_t i) {
    const std::string name = BaseName(CellOf(table.pictures[i], file));
    return pairs > 1 ? name + " " + table.pairs[i % pairs] : name;
  };
  std::string html = "<div class=\"charts\">\n";
  for (std::size_t column : MeasureColumns(table))
    html += MeasureChart(table, column, table.pictures, label, " per picture");
  const std::string map_label = MapLabel(table);
  html += "</div>\n" + HistogramSvg(histogram, table.decimal_separator, scale, map_label) + "\n";
  // Reports how many pixels the histogram holds and how many pictures were measured; the count
  // comes from PageHtml, which counts images flagged as measured.
  html += "<p>" + std::to_string(histogram.Total()) + " measured pixels of " +
          std::to_string(measured_pictures) + (measured_pictures == 1 ? " picture" : " pictures") +
          (pairs > 1 ? ", every pair's" : "") + "; the last bin holds every " + map_label +
          " of 20 and above.</p>\n";
  return html;
}

// With several pairs: each pair's means as a table, and a chart a measure by pair.
std::string Comparison(const TReportTable& table) {
  // One row per pair and one column per measure, read from table.means[p]. A pair without a mean
  // row shows empty cells.
  const std::vector<std::size_t> columns = MeasureColumns(table);
  std::string html =
      "<p>The mean of every measure over the pictures, pair by pair (the mean rows of the "
      "table).</p>\n<div class=\"table\"><table id=\"comparison-table\">\n<thead><tr><th "
      "scope=\"col\">pair</th>";
  for (std::size_t c : columns)
    html += "<th scope=\"col\" class=\"num\">" + HtmlEscape(table.header[c]) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (std::size_t p = 0; p < table.pairs.size(); ++p) {
    html += "<tr><th scope=\"row\">" + HtmlEscape(table.pairs[p]) + "</th>";
    for (std::size_t c : columns)
      html += "<td class=\"num\">" +
              HtmlEscape(p < table.means.size() ? CellOf(table.means[p], c) : "") + "</td>";
    html += "</tr>\n";
  }
  html += "</tbody></table></div>\n<div class=\"charts\">\n";
  // Padded with empty rows, or cut, to one row per pair, so every pair gets a bar and each row
  // index stays valid for table.pairs; a padded row's cells parse to nothing.
  std::vector<std::vector<std::string>> means = table.means;
  means.resize(table.pairs.size());
  for (std::size_t c : columns)
    html += MeasureChart(
        table, c, means, [&](std::size_t p) { return table.pairs[p]; }, " by pair");
  return html + "</div>\n";
}

// A relative file path as a URL, each of its parts escaped.
std::string Url(const std::string& file) {
  std::string url;
  std::size_t from = 0;
  for (std::size_t slash; (slash = file.find('/', from)) != std::string::npos; from = slash + 1)
    url += UrlEscape(file.substr(from, slash - from)) + "/";
  return url + UrlEscape(file.substr(from));
}

// The width and height attributes set the displayed size; Crop uses them to show a window at four
// times its pixel size.
std::string Image(const std::string& file, std::int32_t width, std::int32_t height,
                  const std::string& alt) {
  return "<img" + Attribute("src", Url(file)) + Attribute("width", std::to_string(width)) +
         Attribute("height", std::to_string(height)) + Attribute("alt", alt) + ">";
}

std::string Link(const std::string& file, const std::string& inner) {
  return "<a" + Attribute("href", Url(file)) + ">" + inner + "</a>";
}

// x is the column and y the row, both inclusive across kWindowSide pixels. With a side of 32, row
// 3 and column 35 give "x 35–66, y 3–34".
std::string Where(std::int32_t row, std::int32_t column) {
  return "x " + std::to_string(column) + "\u2013" + std::to_string(column + kWindowSide - 1) +
         ", y " + std::to_string(row) + "\u2013" + std::to_string(row + kWindowSide - 1);
}

// A thumbnail that links to its full-size image. Both paths derive from images.name and kind, e.g.
// "images/<name>.deltae.small.png" and "images/<name>.deltae.png".
std::string Figure(const TPictureImages& images, const std::string& kind, const std::string& alt,
                   const std::string& caption) {
  return "<figure>" +
         Link(ReportImage(images.name, kind),
              Image(ReportThumbnail(images.name, kind), images.thumbnail.width,
                    images.thumbnail.height, alt)) +
         "<figcaption>" + HtmlEscape(caption) + "</figcaption></figure>\n";
}

// The window's own image file, scaled to 4 × kWindowSide square; the stylesheet keeps the pixels
// sharp.
std::string Crop(const TPictureImages& images, const std::string& kind, const std::string& alt) {
  return Image(ReportImage(images.name, kind), 4 * kWindowSide, 4 * kWindowSide, alt);
}

// One pair: its four images and the windows of largest mean Delta E.
std::string OnePair(const TPictureImages& images, const std::string& file, std::size_t index,
                    const std::string& separator, double scale, const std::string& label) {
  // Image kind and caption of each view. The last caption is the map label, so it reads CIEDE2000
  // when the table has that column.
  const struct {
    const char* kind;
    std::string caption;
  } views[] = {{"original", "original"},
               {"mosaic", "mosaic"},
               {"recovered", "reconstruction"},
               {"deltae", label}};
  std::string html = "<div class=\"figures\">\n";
  for (const auto& view : views)
    html += Figure(images, view.kind, file + ": " + view.caption, view.caption);
  // The id includes the picture's number, so each picture's colour bar is distinct within the
  // page.
  html += "</div>\n" + ColourBarSvg("scale-" + std::to_string(index + 1), scale, separator, label) +
          "\n";
  html += "<h4" + Attribute("id", PictureId(index) + "-windows") + ">Where it fails</h4>\n";
  // With no windows, the section ends after the heading and this note.
  if (images.windows.empty())
    return html + "<p>No 32 \u00d7 32 window fits in the measured region.</p>\n";
  html += "<p>The " + std::to_string(images.windows.size()) +
          " windows of 32 \u00d7 32 pixels with the largest mean " + label +
          " (a grid from (3, 3), windows wholly inside the measured region), 4\u00d7 zoom: "
          "original, reconstruction, " +
          label + ".</p>\n<div class=\"figures\">\n";
  for (std::size_t k = 0; k < images.windows.size(); ++k) {
    const TWindow& window = images.windows[k];
    // Window images are named by kind with a "window<k>." prefix, e.g.
    // "<name>.window1.deltae.png".
    const std::string prefix = "window" + std::to_string(k + 1) + ".";
    const std::string where = Where(window.row, window.column);
    html += "<figure class=\"window\"><div class=\"crops\">";
    // Crops show views 0, 2 and 3 (original, reconstruction and map); the mosaic is left out.
    for (const auto& view : {views[0], views[2], views[3]})
      html += Crop(images, prefix + view.kind, file + ", " + where + ": " + view.caption);
    html += "</div><figcaption>" + std::to_string(k + 1) + ". " + where + "; mean " + label + " " +
            FixedText(window.mean_delta_e, 2, separator) + "</figcaption></figure>\n";
  }
  return html + "</div>\n";
}

// Several pairs: the original and every pair's reconstruction side by side, their Delta E maps
// and mosaics below them, and the windows where the pairs differ most.
std::string SeveralPairs(const TPictureImages& images, const std::string& file, std::size_t index,
                         const std::string& separator, double scale, const std::string& label) {
  // Three rows of thumbnails, each with one figure per pair: reconstructions after the original,
  // then the maps, then the mosaics.
  std::string html =
      "<div class=\"figures\">\n" + Figure(images, "original", file + ": original", "original");
  for (const TPairImages& pair : images.pairs)
    html += Figure(images, pair.recovered, file + ": " + pair.caption + " reconstruction",
                   pair.caption);
  // Takes the original's place in the rows below, so each pair's map and mosaic line up under its
  // reconstruction. The 2 extra pixels match the 1-pixel border the stylesheet gives every img.
  html += "</div>\n<div class=\"figures\">\n<figure class=\"spacer\"" +
          Attribute("style", "width:" + std::to_string(images.thumbnail.width + 2) + "px") +
          "><figcaption>" + label + "</figcaption></figure>\n";
  for (const TPairImages& pair : images.pairs)
    html += Figure(images, pair.deltae, file + ": " + pair.caption + " " + label,
                   pair.caption + " " + label);
  html += "</div>\n<div class=\"figures\">\n<figure class=\"spacer\"" +
          Attribute("style", "width:" + std::to_string(images.thumbnail.width + 2) + "px") +
          "><figcaption>mosaic</figcaption></figure>\n";
  for (const TPairImages& pair : images.pairs)
    html += Figure(images, pair.mosaic, file + ": " + pair.caption + " mosaic",
                   pair.caption + " mosaic");
  html += "</div>\n" + ColourBarSvg("scale-" + std::to_string(index + 1), scale, separator, label) +
          "\n";
  html += "<h4" + Attribute("id", PictureId(index) + "-windows") +
          ">Where the pairs differ most</h4>\n";
  // With no compared windows, the section ends after the heading and this note.
  if (images.compared.empty())
    return html + "<p>No 32 \u00d7 32 window fits in the measured region.</p>\n";
  html += "<p>The " + std::to_string(images.compared.size()) +
          " windows of 32 \u00d7 32 pixels where the pairs' mean " + label +
          " spreads most (the largest less the smallest; a grid from (3, 3), windows wholly "
          "inside the measured region), 4\u00d7 zoom: the original and each pair's "
          "reconstruction, each pair's " +
          label + " below.</p>\n";
  for (std::size_t k = 0; k < images.compared.size(); ++k) {
    const TComparedWindow& window = images.compared[k];
    const std::string prefix = "window" + std::to_string(k + 1) + ".";
    const std::string where = Where(window.row, window.column);
    html += "<figure class=\"window\"><div class=\"crops\">" +
            Crop(images, prefix + "original", file + ", " + where + ": original");
    for (const TPairImages& pair : images.pairs)
      html += Crop(images, prefix + pair.recovered, file + ", " + where + ": " + pair.caption);
    // The spacer stands where the original's crop is in the row above, so each pair's map crop
    // sits under that pair's reconstruction.
    html += "</div><div class=\"crops\"><span class=\"crop-spacer\"></span>";
    for (const TPairImages& pair : images.pairs)
      html += Crop(images, prefix + pair.deltae,
                   file + ", " + where + ": " + pair.caption + " " + label);
    html += "</div><figcaption>" + std::to_string(k + 1) + ". " + where + "; spread " +
            FixedText(window.spread, 2, separator) + "; mean " + label;
    // Lists only as many means as both the pairs and the window have, e.g. " A 1.20, B 3.40".
    for (std::size_t p = 0; p < images.pairs.size() && p < window.means.size(); ++p)
      html += (p ? ", " : " ") + HtmlEscape(images.pairs[p].caption) + " " +
              FixedText(window.means[p], 2, separator);
    html += "</figcaption></figure>\n";
  }
  return html;
}

// Reads the picture's name from its first row, index × pairs. The heading shows the relative path,
// with the full path as its title.
std::string PictureSection(const TReportTable& table, std::size_t index,
                           const TPictureImages& images, const std::string& common, double scale) {
  const std::size_t pairs = table.PairCount();
  const std::vector<std::string>& row = table.pictures[index * pairs];
  const std::string path = CellOf(row, ColumnIndex(table, kFileColumn));
  const std::string file = RelativeTo(common, path);
  std::string html = "<article class=\"picture\"" + Attribute("id", PictureId(index)) + ">\n<h3" +
                     Attribute("title", path) + ">" + HtmlEscape(file) + "</h3>\n";
  for (const std::string& warning : WarningsOf(table, index))
    html += "<p class=\"warning\">\u26a0 The decoder warned: " + HtmlEscape(warning) +
            " The values are those of the picture as completed.</p>\n";
  // Without written images, the section shows one reason and closes. The reason is the first
  // non-empty error cell among the picture's pair rows; failing that, images.error; failing that,
  // a general text.
  if (!images.written) {
    const std::size_t error_column = table.header.empty() ? 0 : table.header.size() - 1;
    std::string error;
    for (std::size_t p = 0; p < pairs && error.empty(); ++p)
      error = CellOf(table.pictures[index * pairs + p], error_column);
    std::string why = !error.empty() ? error
                      : !images.error.empty()
                          ? "the report's images could not be written: " + images.error
                          : "the picture did not pass whole";
    return html + "<p class=\"error\">No images: " + HtmlEscape(why) + "</p>\n</article>\n";
  }
  html += "<p>" + std::to_string(images.width) + " \u00d7 " + std::to_string(images.height) +
          " pixels; each picture links to its full-size PNG.</p>\n";
  const std::string label = MapLabel(table);
  // The several-pairs layout needs per-pair images; with none, OnePair is used even for a run with
  // several pairs.
  html += pairs > 1 && !images.pairs.empty()
              ? SeveralPairs(images, file, index, table.decimal_separator, scale, label)
              : OnePair(images, file, index, table.decimal_separator, scale, label);
  return html + "</article>\n";
}

}  // namespace

// E.g. name "x", kind "deltae" gives "images/x.deltae.png"; Url escapes it before it goes into a
// src or href.
std::string ReportImage(const std::string& name, const std::string& kind) {
  return "images/" + ReportImageName(name, kind);
}

std::string ReportThumbnail(const std::string& name, const std::string& kind) {
  return "images/" + ReportThumbnailName(name, kind);
}

std::string ReportImageName(const std::string& name, const std::string& kind) {
  return name + "." + kind + ".png";
}

// The thumbnail of the same image: "x.deltae.small.png".
std::string ReportThumbnailName(const std::string& name, const std::string& kind) {
  return name + "." + kind + ".small.png";
}

// Starts from the first path's folder, including its final '/', and shrinks it to the longest
// prefix every path shares. Paths without a '/', or an empty path, make the result "".
std::string CommonFolder(const std::vector<std::string>& paths) {
  if (paths.empty()) return "";
  std::string common = paths[0].substr(0, paths[0].find_last_of('/') + 1);
  for (const std::string& path : paths) {
    std::size_t same = 0;
    while (same < common.size() && same < path.size() && common[same] == path[same])
      ++same;
    // Whole parts only: back to the last '/' both share.
    const std::size_t slash = same == 0 ? std::string::npos : common.rfind('/', same - 1);
    common.resize(slash == std::string::npos ? 0 : slash + 1);
  }
  return common;
}

std::string CommonFolder(const TReportTable& table) {
  const std::size_t file = ColumnIndex(table, kFileColumn);
  std::vector<std::string> paths;
  for (const std::vector<std::string>& row : table.pictures)
    paths.push_back(CellOf(row, file));
  return CommonFolder(paths);
}

// A column is numeric when it has at least one non-empty cell among the pictures and means, and
// every non-empty cell parses with CellNumber. A column with only empty cells, such as an error
// column with no errors, is text.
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
    for (const std::vector<std::string>& row : table.means)
      look(row);
    numbers[c] = any && all;
  }
  return numbers;
}

std::string PageHtml(const TReportTable& table, const std::vector<TPictureImages>& images,
                     const TDeltaEHistogram& histogram, double scale) {
  // Stands in for pictures that have no images entry, so PictureSection always gets an object.
  static const TPictureImages kNone;
  const std::size_t pairs = table.PairCount(), pictures = table.PictureCount();
  std::size_t failed = 0, measured = 0, warned = 0;
  const std::size_t error = table.header.empty() ? 0 : table.header.size() - 1;
  // A picture counts as failed once if any of its pair rows has an error, so 3 failing pairs still
  // count as one.
  for (std::size_t i = 0; i < pictures; ++i) {
    bool any = false;
    for (std::size_t p = 0; p < pairs; ++p)
      any = any || !CellOf(table.pictures[i * pairs + p], error).empty();
    if (any) ++failed;
    if (!WarningsOf(table, i).empty()) ++warned;
    if (i < images.size() && images[i].measured) ++measured;
  }
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>mosaiclab report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>mosaiclab report</h1>\n<p>" +
      std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures") +
      (pairs > 1 ? ", " + std::to_string(pairs) + " pairs" : std::string()) +
      (failed ? ", " + std::to_string(failed) + " with an error" : std::string()) +
      (warned ? ", " + std::to_string(warned) + " with a warning (\u26a0)" : std::string()) +
      ". Click a column's name to sort the table by it; the mean " +
      (pairs > 1 ? "rows stay" : "row stays") + " last.</p>\n";
  // Sections in page order: the comparison only with several pairs, then the table, the charts
  // across pictures, and the pictures.
  if (pairs > 1) html += "<h2>Comparison</h2>\n" + Comparison(table);
  html += "<h2>Results</h2>\n" + Table(table);
  html += "<h2>Across pictures</h2>\n" + Charts(table, histogram, measured, scale);
  const std::string label = MapLabel(table);
  html += "<h2>Pictures</h2>\n<p>The heat maps colour " + label + " from 0 to " +
          FixedText(scale, scale < 1 ? 1 : 0, table.decimal_separator) +
          " and above, the scale fitted to the run: the 99th percentile of the per-pixel " + label +
          " of every measured pixel, rounded up to 1, 2 or 5 times a power of ten, the same for "
          "every picture." +
          (label == "Delta E" ? std::string()
                              : " " + label + ": on sRGB-decoded Lab, as the DE2000 column.") +
          "</p>\n";
  const std::string common = CommonFolder(table);
  for (std::size_t i = 0; i < pictures; ++i)
    html += PictureSection(table, i, i < images.size() ? images[i] : kNone, common, scale);
  // The script comes after the body's content, so every sortable table has already been parsed
  // when it runs and wires up the headers.
  return html + "<script>" + kSortScript + "</script>\n</body>\n</html>\n";
}
