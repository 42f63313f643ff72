/*
 * Turns picture results into printed rows: the header, one row a picture, and a mean row whose
 * cells are ColumnMean over the pictures that have each value. A missing value stays an empty
 * string, so a failed measure or an undecoded size shows as a blank cell.
 */
#include "cli/report.h"

#include "metrics/psnr/psnr_value.h"
#include "platform/float_to_str.h"

namespace {
// Measure value i goes to cell 3 + i, after file, width and height.
constexpr std::size_t kFirstMeasureColumn = 3;
}

const TRow& HeaderRow() {
  static const TRow header = {"file",    "width", "height", "G Plane",     "R Plane",
                              "B Plane", "Color", "MeanSE", "MeanDCIELab", "error"};
  return header;
}

TRow PictureRow(const TPictureResult& result, const std::string& separator) {
  TRow row;
  row[0] = result.file;
  if (result.decoded) {
    row[1] = std::to_string(result.width);
    row[2] = std::to_string(result.height);
  }
  for (std::size_t i = 0; i < result.values.size(); ++i) {
    if (result.values[i]) row[kFirstMeasureColumn + i] = FloatToStr(*result.values[i], separator);
  }
  // The error text fills the last cell even when it is empty.
  row[kColumnCount - 1] = result.error;
  return row;
}

std::optional<long double> ColumnMean(const std::vector<std::optional<long double>>& values) {
  long double sum = 0;
  long long count = 0;
  for (const std::optional<long double>& value : values) {
    if (!value) continue;
    // One sentinel decides the whole column: it is returned at once, whatever the other values
    // hold.
    if (*value == kTooSmallToMeasure) return kTooSmallToMeasure;
    sum += *value;
    ++count;
  }
  if (count == 0) return std::nullopt;
  // Example: values 30, empty, 40 give a sum of 70 over a count of 2, so 35.
  return sum / static_cast<long double>(count);
}

TRow MeanRow(const std::vector<TPictureResult>& results, const std::string& separator) {
  std::array<std::vector<std::optional<long double>>, kColumnCount> columns;
  for (const TPictureResult& result : results) {
    if (result.decoded) {
      columns[1].push_back(static_cast<long double>(result.width));
      columns[2].push_back(static_cast<long double>(result.height));
    }
    for (std::size_t i = 0; i < result.values.size(); ++i) {
      if (result.values[i]) columns[kFirstMeasureColumn + i].push_back(*result.values[i]);
    }
  }
  TRow row;
  row[0] = "mean";
  // Column 0 holds "mean" and the last column, the error, stays empty, so only cells 1 to
  // kColumnCount - 2 are averaged.
  for (std::size_t c = 1; c + 1 < kColumnCount; ++c) {
    if (const std::optional<long double> mean = ColumnMean(columns[c])) {
      row[c] = FloatToStr(*mean, separator);
    }
  }
  return row;
}
