// The rows a run prints: one for each picture and pair, and a mean row for each pair, as cell
// texts in the order of the layout's columns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/measures.h"
#include "command/pairs.h"
#include "command/picture_run.h"

using TRow = std::vector<std::string>;

// The columns: file, then cfa and method when the pairs were chosen, width, height, each
// measure's caption, error.
class TRowLayout {
 public:
  // The run of no option: the window's pair and measures, without cfa and method columns.
  TRowLayout();
  TRowLayout(std::vector<TRunPair> pairs, std::vector<const TMeasure*> measures, bool pairs_chosen,
             std::vector<std::string> scores = {});

  const TRow& Header() const { return header_; }
  const std::vector<TRunPair>& Pairs() const { return pairs_; }
  const std::vector<const TMeasure*>& Measures() const { return measures_; }
  // The methods of outside reconstructions, whose rows follow the pairs' (cfa empty).
  const std::vector<std::string>& Scores() const { return scores_; }
  // The rows of a picture, and the mean rows: one a pair, then one a score.
  std::size_t Entries() const { return pairs_.size() + scores_.size(); }
  // Whether pairs, a pattern or a method were chosen: the rows carry cfa and method, and JSON's
  // mean is a list.
  bool PairsChosen() const { return pairs_chosen_; }
  // Whether the column holds text (file, cfa, method, error) rather than numbers.
  bool IsText(std::size_t column) const;
  // Whether the column holds whole numbers (width, height).
  bool IsCount(std::size_t column) const {
    return column == width_column_ || column == width_column_ + 1;
  }

 private:
  friend TRow PictureRow(const TPictureResult&, std::size_t, const TRowLayout&, const std::string&);
  friend TRow MeanRow(const std::vector<TPictureResult>&, std::size_t, const TRowLayout&,
                      const std::string&);
  std::vector<TRunPair> pairs_;
  std::vector<const TMeasure*> measures_;
  bool pairs_chosen_;
  std::vector<std::string> scores_;
  TRow header_;
  std::size_t width_column_;  // width, then height, then the measures
};

// The row of a picture's pair `pair` (an entry: a place after the pairs is a score's): each value
// as FloatToStr gives it with `separator`, empty when it failed; the error with its reason.
TRow PictureRow(const TPictureResult& result, std::size_t pair, const TRowLayout& layout,
                const std::string& separator);

// Mean of the measurable values present: their sum in long double, added in input order, over
// their count, so that the mean of one value is that value. A value of 1000000000 ("too small to
// measure") holds no size of an error and is left out, unless every value present is it (the
// mean is then 1000000000). Nothing when none is present. `left_out`, when given, is set to the
// number of values left out.
std::optional<long double> ColumnMean(const std::vector<std::optional<long double>>& values,
                                      std::size_t* left_out = nullptr);

// The mean row of pair `pair`: file "mean" (its cfa and method filled), width and height empty,
// then for each measure the mean over the pictures that have it (ColumnMean), as FloatToStr gives
// it; error empty.
TRow MeanRow(const std::vector<TPictureResult>& results, std::size_t pair, const TRowLayout& layout,
             const std::string& separator);

// How many values each measure's mean in the mean row of pair `pair` left out (ColumnMean): the
// measures' columns in the layout's order, each with its count (0 too).
using TLeftOut = std::vector<std::pair<std::string, std::size_t>>;
TLeftOut MeanLeftOut(const std::vector<TPictureResult>& results, std::size_t pair,
                     const TRowLayout& layout);
