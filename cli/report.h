// The rows a run prints: one a picture and the mean row, as cell texts in the CSV column order.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "command/picture_run.h"

// file, width, height, the six measures, error.
constexpr std::size_t kColumnCount = 10;
using TRow = std::array<std::string, kColumnCount>;

// The column names: file,width,height,G Plane,R Plane,B Plane,Color,MeanSE,MeanDCIELab,error.
const TRow& HeaderRow();

// A picture's row: each value as FloatToStr gives it with `separator`, empty when it failed.
TRow PictureRow(const TPictureResult& result, const std::string& separator);

// Mean of the values present: their sum in long double, added in input order, over their
// count, so that the mean of one value is that value; the sentinel when any of them is the
// sentinel; nothing when none is present.
std::optional<long double> ColumnMean(const std::vector<std::optional<long double>>& values);

// The mean row: file "mean", then for width, height and each measure the mean over the pictures
// that have it (ColumnMean), as FloatToStr gives it; error empty.
TRow MeanRow(const std::vector<TPictureResult>& results, const std::string& separator);
