// The report's charts as inline SVG: bars of a value per picture, the histogram of per-pixel
// Delta E, and the colour bar of the heat map. Texts are escaped here; sizes are in pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/heat_map.h"
#include "metrics/psnr/psnr_value.h"
#include "report/histogram.h"

// An axis from `bottom` to `top` in ticks `step` apart, labelled with `decimals` digits.
struct TAxis {
  double top;
  double step;
  int decimals;
  double bottom = 0;
};

// The axis that holds `largest` with about five ticks of 1, 2 or 5 times a power of ten; 0 to 1
// when `largest` is not above 0.
TAxis NiceAxis(double largest);

// The axis that holds smallest .. largest (0 <= smallest <= largest) in about five such ticks,
// starting at the last tick below `smallest` (0 at the lowest), so that values far from 0
// still differ in length: 30.1 .. 41.7 on 30 to 45 in steps of 5. Not above 0: NiceAxis.
TAxis RangeAxis(double smallest, double largest);

struct TBarShape {
  bool present;   // false: no value, no bar
  bool capped;    // kTooSmallToMeasure: drawn past the axis's end, broken, labelled
  double length;  // of the axis, 0 to 1 (1 for a capped bar)
};

struct TBarLayout {
  TAxis axis;  // fits every value but the capped ones
  std::vector<TBarShape> bars;
};

// Negative values are drawn as 0. `from_below`: the axis is RangeAxis of the values, not from 0.
TBarLayout LayOutBars(const std::vector<std::optional<double>>& values, bool from_below = false);

struct TBar {
  std::string label;            // the picture
  std::optional<double> value;  // empty: no bar
  std::string text;             // the value as the table shows it
};

// Horizontal bars, one a picture, on an axis titled `axis_title` (with its unit); `from_below`
// as for LayOutBars.
std::string BarChartSvg(const std::string& title, const std::string& axis_title,
                        const std::vector<TBar>& bars, const std::string& separator,
                        bool from_below = false);

// `label` names the difference ("Delta E", "CIEDE2000").
// Share of the measured pixels in each bin, coloured as the heat maps on a scale from 0 to `top`
// colour the bin's middle.
std::string HistogramSvg(const TDeltaEHistogram& histogram, const std::string& separator,
                         double top = kErrorMapTop, const std::string& label = "Delta E");

// The heat map's scale, 0 to `top` with labelled ticks, the last "top+", and the frame's grey;
// `id` makes its gradient's name unique in the page.
std::string ColourBarSvg(const std::string& id, double top = kErrorMapTop,
                         const std::string& separator = ".", const std::string& label = "Delta E");
