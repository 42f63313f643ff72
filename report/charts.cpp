/*
 * Builds the report's charts as SVG text. The helpers format coordinates with one decimal, turn
 * colours into hex, and escape visible text. NiceAxis and RangeAxis choose the ticks, and
 * LayOutBars places optional values as bar shapes on that axis. BarChartSvg, HistogramSvg and
 * ColourBarSvg each open the svg element and draw the grid and ticks first. They then add one
 * group per item, with a title tooltip, and draw the axis lines last. Histogram bins and the
 * colour bar take their colours from ViridisColour, so they match the heat maps.
 */
#include "report/charts.h"

#include <algorithm>
#include <cmath>

#include "command/heat_map.h"
#include "report/html.h"

namespace {

// An SVG coordinate.
std::string At(double value) {
  // The decimal point is always "." here, whatever separator the labels use, because SVG attribute
  // numbers need it.
  return FixedText(value, 1, ".");
}

// Each channel becomes two lowercase hex digits, high nibble first, so the frame grey 128 gives
// "#808080".
std::string Hex(const TMapColour& colour) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (std::uint8_t part : {colour.r, colour.g, colour.b}) {
    text += kHex[part >> 4];
    text += kHex[part & 15];
  }
  return text;
}

// The extra attributes get a leading space only when there are any. Only the text is escaped; the
// coordinates are plain numbers.
std::string Text(double x, double y, const std::string& text, const std::string& extra = "") {
  return "<text x=\"" + At(x) + "\" y=\"" + At(y) + "\"" + (extra.empty() ? "" : " " + extra) +
         ">" + HtmlEscape(text) + "</text>";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& style) {
  return "<line x1=\"" + At(x1) + "\" y1=\"" + At(y1) + "\" x2=\"" + At(x2) + "\" y2=\"" + At(y2) +
         "\" " + style + "/>";
}

std::string Rect(double x, double y, double w, double h, const std::string& extra) {
  return "<rect x=\"" + At(x) + "\" y=\"" + At(y) + "\" width=\"" + At(w) + "\" height=\"" + At(h) +
         "\" " + extra + "/>";
}

std::string Open(double width, double height, const std::string& label) {
  return "<svg class=\"chart\" width=\"" + At(width) + "\" height=\"" + At(height) +
         "\" viewBox=\"0 0 " + At(width) + " " + At(height) + "\" role=\"img\" aria-label=\"" +
         HtmlEscape(label) + "\">";
}

// At most `limit` characters (UTF-8 sequences kept whole), an ellipsis for the rest.
std::string Shortened(const std::string& text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so each multi-byte character counts
    // once.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The cut falls at the first byte of character limit + 1, so no sequence is split. The result
    // may be longer in bytes than `limit`, since the ellipsis alone takes three bytes.
    if (++count > limit) return text.substr(0, i) + "\u2026";
  }
  return text;
}

constexpr const char* kAxisStyle = "class=\"axis\"";
constexpr const char* kGridStyle = "class=\"grid\"";

}  // namespace

// Example: largest 37 gives rough 7.4, magnitude 1, residual 7.4, so step 10, top 40 and 0
// decimals. Largest 0.83 gives step 0.2, top 1.0 and 1 decimal.
TAxis NiceAxis(double largest) {
  // NaN fails the comparison, so NaN, 0, negative and infinite values all get 0 to 1 in steps of
  // 0.2.
  if (!(largest > 0) || !std::isfinite(largest)) return {1, 0.2, 1};
  const double rough = largest / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  const double residual = rough / magnitude;
  const double step = (residual <= 1 ? 1 : residual <= 2 ? 2 : residual <= 5 ? 5 : 10) * magnitude;
  // The factor keeps an exact multiple from rounding up by a step: 40 with step 10 keeps top 40,
  // not 50.
  const double top = std::ceil(largest / step * (1 - 1e-12)) * step;
  // One decimal per power of ten below 1 in the step. The 1e-9 keeps a log10 that lands just below
  // an integer, such as -1, from costing an extra digit.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  return {top, step, decimals};
}

// Example: 30.1 .. 41.7 gives a spread of 11.6 and step 5. Bottom is floor(30.1 / 5) * 5 = 30 and
// top is ceil(41.7 / 5) * 5 = 45.
TAxis RangeAxis(double smallest, double largest) {
  if (!(smallest > 0) || !std::isfinite(smallest) || !(largest >= smallest))
    return NiceAxis(largest);
  // The ticks of the spread (of a twentieth of the value when there is none to speak of).
  const TAxis spread = NiceAxis(std::max(largest - smallest, largest / 20));
  double bottom = std::floor(smallest / spread.step) * spread.step;
  // A smallest value lying exactly on a tick moves bottom one step down, so its bar keeps some
  // length: smallest 30 gives 25.
  if (bottom >= smallest) bottom -= spread.step;
  bottom = std::max(bottom, 0.0);
  const double top =
      std::max(std::ceil(largest / spread.step * (1 - 1e-12)) * spread.step, bottom + spread.step);
  return {top, spread.step, spread.decimals, bottom};
}

TBarLayout LayOutBars(const std::vector<std::optional<double>>& values, bool from_below) {
  double largest = 0, smallest = HUGE_VAL;
  for (const std::optional<double>& value : values) {
    // Capped values and infinities are left out, so the axis fits only the bars that get a real
    // length.
    if (value && *value != kTooSmallToMeasure && std::isfinite(*value)) {
      largest = std::max(largest, *value);
      // Negatives count as 0 for the bottom of the range, matching how they are drawn.
      smallest = std::min(smallest, std::max(*value, 0.0));
    }
  }
  TBarLayout layout{
      from_below && smallest <= largest ? RangeAxis(smallest, largest) : NiceAxis(largest), {}};
  const double span = layout.axis.top - layout.axis.bottom;
  for (const std::optional<double>& value : values) {
    if (!value || std::isnan(*value)) {
      layout.bars.push_back({false, false, 0});
    } else if (*value == kTooSmallToMeasure || *value == HUGE_VAL) {
      layout.bars.push_back({true, true, 1});
    } else {
      // Example: 35 on the 30 to 45 axis gives (35 - 30) / 15 = 0.333. Values below bottom clamp
      // to 0.
      layout.bars.push_back(
          {true, false, std::clamp((*value - layout.axis.bottom) / span, 0.0, 1.0)});
    }
  }
  return layout;
}

std::string BarChartSvg(const std::string& title, const std::string& axis_title,
                        const std::vector<TBar>& bars, const std::string& separator,
                        bool from_below) {
  std::vector<std::optional<double>> values;
  // Room for at least 4 characters of label, at an estimated 7 px each.
  std::size_t longest = 4;
  for (const TBar& bar : bars) {
    values.push_back(bar.value);
    // Byte size of the shortened label, capped at 30, so a long label gives x0 = 16 + 7 * 30 =
    // 226.
    longest = std::max(longest, std::min<std::size_t>(Shortened(bar.label, 28).size(), 30));
  }
  const TBarLayout layout = LayOutBars(values, from_below);
  const double x0 = 16 + 7.0 * static_cast<double>(longest);
  const double plot = 320;
  const double width = x0 + plot + 96;
  const double top = 36, row = 22;
  // At least one row, so an empty chart still has a plot area.
  const double bottom = top + row * static_cast<double>(std::max<std::size_t>(bars.size(), 1));
  const double height = bottom + 46;

  std::string svg = Open(width, height, title);
  svg += Text(0, 18, title, "class=\"title\"");
  const TAxis& axis = layout.axis;
  // The 1 + 1e-12 lets the tick at top be drawn despite rounding: 30 to 45 in steps of 5 draws 30,
  // 35, 40 and 45.
  for (int i = 0; axis.bottom + axis.step * i <= axis.top * (1 + 1e-12); ++i) {
    const double v = axis.bottom + axis.step * i;
    const double x = x0 + plot * (v - axis.bottom) / (axis.top - axis.bottom);
    svg += Line(x, top, x, bottom, kGridStyle);
    svg += Line(x, bottom, x, bottom + 5, kAxisStyle);
    svg += Text(x, bottom + 18, FixedText(v, layout.axis.decimals, separator),
                "text-anchor=\"middle\"");
  }
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const TBarShape& shape = layout.bars[i];
    const double y = top + row * static_cast<double>(i);
    // The tooltip carries the full label and the table's text, which the shortened label and
    // rounded number may not show.
    svg += "<g><title>" +
           HtmlEscape(bars[i].label + ": " +
                      (shape.present ? bars[i].text : std::string("no value"))) +
           "</title>";
    svg += Text(x0 - 8, y + 15, Shortened(bars[i].label, 28), "text-anchor=\"end\"");
    if (!shape.present) {
      svg += Text(x0 + 6, y + 15, "no value", "class=\"note\"");
    } else if (shape.capped) {
      // Past the axis's end, broken by two slanted gaps: the bar has no length on this axis.
      svg += Rect(x0, y + 3, plot + 18, 16, "class=\"bar capped\"");
      // Both slanted strokes fall in the 18 px the capped bar runs past the plot's end.
      for (double gap : {plot + 4, plot + 9}) {
        svg += "<path d=\"M" + At(x0 + gap) + " " + At(y + 20) + " L" + At(x0 + gap + 4) + " " +
               At(y + 2) + "\" class=\"break\"/>";
      }
      svg +=
          Text(x0 + 6, y + 15, bars[i].text + " (too small to measure)", "class=\"capped-label\"");
    } else {
      svg += Rect(x0, y + 4, plot * shape.length, 14, "class=\"bar\"");
      // Two digits past the axis's: the exact text is in the bar's title.
      svg += Text(x0 + plot * shape.length + 6, y + 15,
                  FixedText(*bars[i].value, layout.axis.decimals + 2, separator));
    }
    svg += "</g>";
  }
  // The axis lines are drawn after the bars and grid so they lie on top.
  svg += Line(x0, top, x0, bottom, kAxisStyle);
  svg += Line(x0, bottom, x0 + plot, bottom, kAxisStyle);
  svg +=
      Text(x0 + plot / 2, bottom + 38, axis_title, "text-anchor=\"middle\" class=\"axis-title\"");
  return svg + "</svg>";
}

std::string HistogramSvg(const TDeltaEHistogram& histogram, const std::string& separator,
                         double top_colour, const std::string& label) {
  const std::uint64_t total = histogram.Total();
  // With no pixels counted, every share stays 0, so NiceAxis(0) gives an axis of 0 to 1.
  std::vector<double> shares(kHistogramBins, 0.0);  // per cent
  double largest = 0;
  for (std::size_t i = 0; i < kHistogramBins; ++i) {
    if (total > 0)
      shares[i] = 100.0 * static_cast<double>(histogram.counts[i]) / static_cast<double>(total);
    largest = std::max(largest, shares[i]);
  }
  const TAxis axis = NiceAxis(largest);
  const double x0 = 64, bin = 15, gap = 24;  // the last bin stands apart: it has no upper end
  const double top = 36, plot = 200, bottom = top + plot;
  const double right = x0 + bin * static_cast<double>(kHistogramBins) + gap;
  const double width = right + 24, height = bottom + 50;
  // Every bin sits at x0 + 15 i, except that the last bin also moves right by the gap.
  const auto left_of = [&](std::size_t i) {
    return x0 + bin * static_cast<double>(i) + (i + 1 == kHistogramBins ? gap : 0);
  };

  std::string svg = Open(width, height, "Histogram of per-pixel " + label);
  svg += Text(0, 18, "Per-pixel " + label + " over the run", "class=\"title\"");
  for (int i = 0; axis.step * i <= axis.top * (1 + 1e-12); ++i) {
    const double v = axis.step * i;
    // SVG y grows downward, so higher shares get smaller y.
    const double y = bottom - plot * v / axis.top;
    svg += Line(x0, y, right, y, kGridStyle);
    svg += Line(x0 - 5, y, x0, y, kAxisStyle);
    svg += Text(x0 - 8, y + 4, FixedText(v, axis.decimals, separator), "text-anchor=\"end\"");
  }
  for (std::size_t i = 0; i < kHistogramBins; ++i) {
    const bool last = i + 1 == kHistogramBins;
    const double from = kHistogramBinWidth * static_cast<double>(i);
    const std::string range = last ? FixedText(kHistogramTop, 0, separator) + " and above"
                                   : FixedText(from, 1, separator) + " to " +
                                         FixedText(from + kHistogramBinWidth, 1, separator);
    const double h = plot * shares[i] / axis.top;
    svg += "<g><title>" +
           HtmlEscape(label + " " + range + ": " + std::to_string(histogram.counts[i]) +
                      " pixels (" + FixedText(shares[i], 2, separator) + "%)") +
           "</title>";
    // Colour of the bin's middle on the heat-map scale: bin 3 (1.5 to 2.0) with top_colour 10 uses
    // t = 1.75 / 10 = 0.175.
    svg +=
        Rect(left_of(i) + 1, bottom - h, bin - 2, h,
             "fill=\"" + Hex(ViridisColour((from + kHistogramBinWidth / 2) / top_colour)) + "\"");
    svg += "</g>";
  }
  // Ticks every 2 Delta E at 30 px each (15 px a bin of 0.5), so 20 lands at the end of bin 39,
  // left of the gap.
  for (int v = 0; v <= static_cast<int>(kHistogramTop); v += 2) {
    const double x = x0 + bin * v / kHistogramBinWidth;
    svg += Line(x, bottom, x, bottom + 5, kAxisStyle);
    svg += Text(x, bottom + 18, std::to_string(v), "text-anchor=\"middle\"");
  }
  // The last bin gets its own "20+" label, centred under it past the gap.
  svg += Text(left_of(kHistogramBins - 1) + bin / 2, bottom + 18,
              std::to_string(static_cast<int>(kHistogramTop)) + "+", "text-anchor=\"middle\"");
  svg += Line(x0, top, x0, bottom, kAxisStyle);
  svg += Line(x0, bottom, right, bottom, kAxisStyle);
  svg += Text(x0 + (right - x0) / 2, bottom + 40,
              (label == "Delta E" ? "Delta E (CIELab)" : label + " (sRGB-decoded Lab)") +
                  ", bins of " + FixedText(kHistogramBinWidth, 1, separator),
              "text-anchor=\"middle\" class=\"axis-title\"");
  // The rotation turns about the text's own anchor point, so the title stays beside the plot's
  // middle.
  svg += Text(14, top + plot / 2, "share of measured pixels (%)",
              "text-anchor=\"middle\" class=\"axis-title\" transform=\"rotate(-90 14 " +
                  At(top + plot / 2) + ")\"");
  return svg + "</svg>";
}

std::string ColourBarSvg(const std::string& id, double top, const std::string& separator,
                         const std::string& label) {
  const double x0 = 76, length = 256, grey_x = x0 + length + 28;
  std::string svg = Open(grey_x + 150, 44, label + " colour scale");
  svg += "<defs><linearGradient id=\"" + HtmlEscape(id) + "\">";
  // Nine stops at 0, 1/8 .. 1, the points between which ViridisColour interpolates, so the
  // gradient matches the map's colours.
  for (int i = 0; i <= 8; ++i) {
    svg += "<stop offset=\"" + FixedText(i / 8.0, 3, ".") + "\" stop-color=\"" +
           Hex(ViridisColour(i / 8.0)) + "\"/>";
  }
  svg += "</linearGradient></defs>";
  svg += Text(0, 17, label);
  svg += Rect(x0, 6, length, 14, "fill=\"url(#" + HtmlEscape(id) + ")\"");
  // Ticks of 1, 2 or 5 times a power of ten, about five of them.
  const TAxis axis = NiceAxis(top);
  // Example: top 10 gives step 2 and 5 ticks, 0 to 10, the last labelled "10+".
  const int ticks = static_cast<int>(std::lround(top / axis.step));
  for (int i = 0; i <= ticks; ++i) {
    const double v = i * axis.step;
    // Positions are scaled by `top`, not by the axis's top, so each tick sits where the gradient
    // has that value.
    const double x = x0 + length * v / top;
    svg += Line(x, 20, x, 25, kAxisStyle);
    svg += Text(x, 37, FixedText(v, axis.decimals, separator) + (i == ticks ? "+" : ""),
                "text-anchor=\"middle\"");
  }
  const std::string grey = Hex({kErrorMapFrameGrey, kErrorMapFrameGrey, kErrorMapFrameGrey});
  svg += Rect(grey_x, 6, 14, 14, "fill=\"" + grey + "\"");
  svg += Text(grey_x + 20, 17, "frame, not measured");
  return svg + "</svg>";
}
