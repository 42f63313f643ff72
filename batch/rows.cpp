/*
 * Builds a run's column header and fills the cell texts of its picture rows and mean rows. The
 * constructor fixes the column order and records where width starts; PictureRow and MeanRow then
 * place measure c at width_column_ + 2 + c and the error in the last cell. Entries past the pairs
 * are scores, whose rows carry only a method name. MeanRow and MeanLeftOut both gather each
 * measure's values with MeasureColumns and pass them to ColumnMean, one for the mean's text and
 * the other for how many values it left out.
 */
#include "batch/rows.h"

#include "metrics/psnr/psnr_value.h"
#include "platform/float_to_str.h"

// One default pair, the default measures and pairs not chosen, so the header has no cfa or method
// column.
TRowLayout::TRowLayout() : TRowLayout({DefaultPair()}, DefaultMeasures(), false) {}

// Giving scores also turns on the cfa and method columns, since a score's row needs the method
// cell for its name.
TRowLayout::TRowLayout(std::vector<TRunPair> pairs, std::vector<const TMeasure*> measures,
                       bool pairs_chosen, std::vector<std::string> scores)
    : pairs_(std::move(pairs)),
      measures_(std::move(measures)),
      pairs_chosen_(pairs_chosen || !scores.empty()),
      scores_(std::move(scores)) {
  header_ = {"file"};
  if (pairs_chosen_) header_.insert(header_.end(), {"cfa", "method"});
  // This is 1 without cfa and method and 3 with them; with two measures the header is file, cfa,
  // method, width, height, m1, m2, error.
  width_column_ = header_.size();
  header_.insert(header_.end(), {"width", "height"});
  for (const TMeasure* measure : measures_)
    header_.push_back(measure->caption);
  header_.push_back("error");
}

bool TRowLayout::IsText(std::size_t column) const {
  // In that eight-column example, columns 0 to 2 and column 7 are text.
  return column < width_column_ || column + 1 == header_.size();
}

namespace {

// The cfa and method cells of an entry: a pair's pattern and method, a score's empty cfa and its
// name.
void LabelRow(TRow& row, std::size_t entry, const TRowLayout& layout) {
  // Pairs come first, then scores: with two pairs, entry 2 is score 0, and its cfa cell stays
  // empty.
  if (entry < layout.Pairs().size()) {
    row[1] = layout.Pairs()[entry].pattern.Name();
    row[2] = layout.Pairs()[entry].method->name;
  } else {
    row[2] = layout.Scores()[entry - layout.Pairs().size()];
  }
}

}  // namespace

TRow PictureRow(const TPictureResult& result, std::size_t pair, const TRowLayout& layout,
                const std::string& separator) {
  TRow row(layout.header_.size());
  row[0] = result.file;
  if (layout.pairs_chosen_) LabelRow(row, pair, layout);
  const std::size_t w = layout.width_column_;
  // A picture that failed to decode keeps empty width and height cells.
  if (result.decoded) {
    row[w] = std::to_string(result.width);
    row[w + 1] = std::to_string(result.height);
  }
  const TPairResult& outcome = result.pairs[pair];
  for (std::size_t i = 0; i < outcome.values.size(); ++i) {
    if (outcome.values[i]) row[w + 2 + i] = FloatToStr(*outcome.values[i], separator);
  }
  row.back() = outcome.ErrorText();
  return row;
}

std::optional<long double> ColumnMean(const std::vector<std::optional<long double>>& values,
                                      std::size_t* left_out) {
  long double sum = 0;
  std::size_t count = 0;
  std::size_t sentinels = 0;
  for (const std::optional<long double>& value : values) {
    if (!value) continue;
    if (*value == kTooSmallToMeasure) {
      ++sentinels;
      continue;
    }
    sum += *value;
    ++count;
  }
  // When only sentinels are present the mean is the sentinel itself, so nothing counts as left
  // out: {2, sentinel, none} gives mean 2 with 1 left out, and {sentinel, sentinel} gives the
  // sentinel with 0.
  if (left_out != nullptr) *left_out = count == 0 ? 0 : sentinels;
  if (count == 0) return sentinels == 0 ? std::nullopt : std::optional(kTooSmallToMeasure);
  return sum / static_cast<long double>(count);
}

namespace {

// Each measure's values of pair `pair` over the pictures, in input order.
std::vector<std::vector<std::optional<long double>>> MeasureColumns(
    const std::vector<TPictureResult>& results, std::size_t pair, std::size_t measures) {
  std::vector<std::vector<std::optional<long double>>> columns(measures);
  for (const TPictureResult& result : results) {
    const TPairResult& outcome = result.pairs[pair];
    // Bounded by the layout's measure count, so extra values never index past the columns.
    for (std::size_t i = 0; i < outcome.values.size() && i < measures; ++i) {
      if (outcome.values[i]) columns[i].push_back(*outcome.values[i]);
    }
  }
  return columns;
}

}  // namespace

TRow MeanRow(const std::vector<TPictureResult>& results, std::size_t pair, const TRowLayout& layout,
             const std::string& separator) {
  const auto columns = MeasureColumns(results, pair, layout.measures_.size());
  TRow row(layout.header_.size());
  row[0] = "mean";
  if (layout.pairs_chosen_) LabelRow(row, pair, layout);
  // Width and height stay empty: a mean size is no picture's.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // A measure no picture has leaves its cell empty.
    if (const std::optional<long double> mean = ColumnMean(columns[c])) {
      row[layout.width_column_ + 2 + c] = FloatToStr(*mean, separator);
    }
  }
  return row;
}

TLeftOut MeanLeftOut(const std::vector<TPictureResult>& results, std::size_t pair,
                     const TRowLayout& layout) {
  const auto columns = MeasureColumns(results, pair, layout.Measures().size());
  TLeftOut left_out;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    std::size_t n = 0;
    // Only the count is kept; the mean itself is dropped.
    ColumnMean(columns[c], &n);
    left_out.emplace_back(layout.Measures()[c]->caption, n);
  }
  return left_out;
}
