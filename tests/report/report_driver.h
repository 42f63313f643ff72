// Feeds a report synthetic pictures, as a run would: rows of the original, the mosaic view, the
// reconstruction's view and the per-pixel Delta E, and the table's cells, without running the
// pipeline.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command/heat_map.h"
#include "command/pairs.h"
#include "platform/float_to_str.h"
#include "report/run_report.h"

namespace report_testing {

struct TSyntheticPicture {
  std::string file;  // the file cell
  std::string name;  // NAME of its images
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> original, mosaic, recovered;  // rows of 3 * width bytes: B, G, R
  std::vector<double> delta_e;                            // a value a pixel
  std::string error;             // the error cell; with rows_before_failure, the run fails
  int rows_before_failure = -1;  // -1: every row passes; otherwise End(false) after this many
  const std::uint8_t* Pixel(const std::vector<std::uint8_t>& view, int x, int y) const {
    return view.data() + 3 * (static_cast<std::size_t>(y) * width + x);
  }
};

// The false-colour mosaic: even columns B, G, 0; odd columns 0, G, R.
inline void PaintMosaicView(TSyntheticPicture& p) {
  p.mosaic = p.original;
  for (std::size_t i = 0; i < p.mosaic.size(); i += 3) {
    const bool odd = (i / 3) % static_cast<std::size_t>(p.width) % 2 == 1;
    (odd ? p.mosaic[i] : p.mosaic[i + 2]) = 0;
  }
}

// A picture: `paint(x, y)` the original's blue, green, red, `miss(x, y)` what the reconstruction
// adds to each; Delta E stands in as the RGB distance over 4 (any values do for the report).
inline TSyntheticPicture MakePicture(const std::string& file, const std::string& name,
                                     std::int32_t width, std::int32_t height,
                                     const std::function<std::array<int, 3>(int, int)>& paint,
                                     const std::function<std::array<int, 3>(int, int)>& miss) {
  TSyntheticPicture p;
  p.file = file;
  p.name = name;
  p.width = width;
  p.height = height;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  p.original.resize(3 * pixels);
  p.recovered.resize(3 * pixels);
  p.delta_e.resize(pixels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const std::array<int, 3> colour = paint(x, y);
      const std::array<int, 3> off = miss(x, y);
      double squares = 0;
      for (int k = 0; k < 3; ++k) {
        const int value = std::clamp(colour[k], 0, 255);
        const int got = std::clamp(value + off[k], 0, 255);
        p.original[3 * i + k] = static_cast<std::uint8_t>(value);
        p.recovered[3 * i + k] = static_cast<std::uint8_t>(got);
        squares += static_cast<double>(got - value) * (got - value);
      }
      p.delta_e[i] = std::sqrt(squares) / 4;
    }
  }
  PaintMosaicView(p);
  return p;
}

// A picture that fails: no rows at all (a file that does not decode) or some rows, then End(false).
inline TSyntheticPicture FailedPicture(const std::string& file, const std::string& name,
                                       const std::string& error, std::int32_t width = 0,
                                       std::int32_t height = 0, int rows = 0) {
  TSyntheticPicture p = MakePicture(
      file, name, width, height,
      [](int x, int y) {
        return std::array<int, 3>{x, y, 9};
      },
      [](int, int) { return std::array<int, 3>{}; });
  p.error = error;
  p.rows_before_failure = rows;
  return p;
}

// Runs the picture's rows through an observer of the report, as a run of the window's pair
// would; with `compare`, as a run of two pairs: the picture's rows are the first pair's, the
// second pair's (rggb:bilinear; the views inverted, Delta E 30 less the first's) come between
// them.
inline void Feed(TRunReport& report, std::size_t index, const TSyntheticPicture& p,
                 bool compare = false) {
  const std::unique_ptr<TPictureObserver> observer = report.Observe(index, p.name);
  const bool complete = p.rows_before_failure < 0;
  const std::vector<TRunPair> pairs =
      compare ? std::vector<TRunPair>{DefaultPair(), ParsePair("rggb:bilinear")}
              : std::vector<TRunPair>{DefaultPair()};
  if (p.rows_before_failure == 0 && p.width == 0) {
    observer->End(std::vector<bool>(pairs.size(), false));  // failed before its size was known
    return;
  }
  observer->Begin(p.height, p.width, pairs);
  const TMeasuredRegion region = MeasuredRegion(p.height, p.width);
  const int rows = complete ? p.height : p.rows_before_failure;
  const std::size_t line = 3 * static_cast<std::size_t>(p.width);
  std::vector<std::uint8_t> heat(line), other_heat(line);
  std::vector<std::uint8_t> other_mosaic(line), other_recovered(line);
  std::vector<double> other_delta_e(static_cast<std::size_t>(p.width));
  for (int y = 0; y < rows; ++y) {
    const double* delta_e = p.delta_e.data() + static_cast<std::size_t>(y) * p.width;
    HeatMapRow(delta_e, y, region, p.width, heat.data());
    observer->Row({0, y, p.Pixel(p.original, 0, y), p.Pixel(p.mosaic, 0, y),
                   p.Pixel(p.recovered, 0, y), delta_e, heat.data()});
    if (!compare) continue;
    for (std::size_t i = 0; i < line; ++i) {
      other_mosaic[i] = static_cast<std::uint8_t>(255 - p.Pixel(p.mosaic, 0, y)[i]);
      other_recovered[i] = static_cast<std::uint8_t>(255 - p.Pixel(p.recovered, 0, y)[i]);
    }
    for (std::size_t c = 0; c < other_delta_e.size(); ++c)
      other_delta_e[c] = 30 - delta_e[c];
    HeatMapRow(other_delta_e.data(), y, region, p.width, other_heat.data());
    observer->Row({1, y, p.Pixel(p.original, 0, y), other_mosaic.data(), other_recovered.data(),
                   other_delta_e.data(), other_heat.data()});
  }
  observer->End(std::vector<bool>(pairs.size(), complete));
}

// The table's cells of a picture as a run prints them (values as FloatToStr gives them): plane
// and colour PSNR over the measured region, 1000000000 when nothing differs, the mean RGB
// distance and the mean of delta_e; a failed picture has its file and its error only.
inline std::vector<std::string> Cells(const TSyntheticPicture& p, const std::string& separator) {
  std::vector<std::string> cells(10);
  cells[0] = p.file;
  cells[9] = p.error;
  if (p.rows_before_failure >= 0 || p.width < 7 || p.height < 7) return cells;
  cells[1] = std::to_string(p.width);
  cells[2] = std::to_string(p.height);
  std::array<double, 3> squares{};  // B, G, R
  double distance = 0, delta_e = 0;
  const double n = static_cast<double>(p.width - 6) * (p.height - 6);
  for (int y = 3; y < p.height - 3; ++y) {
    for (int x = 3; x < p.width - 3; ++x) {
      double pixel = 0;
      for (int k = 0; k < 3; ++k) {
        const double d = p.Pixel(p.recovered, x, y)[k] - p.Pixel(p.original, x, y)[k];
        squares[k] += d * d;
        pixel += d * d;
      }
      distance += std::sqrt(pixel);
      delta_e += p.delta_e[static_cast<std::size_t>(y) * p.width + x];
    }
  }
  const auto psnr = [&](double sum, double count) {
    return sum == 0 ? 1000000000.0 : 10 * std::log10(255.0 * 255.0 * count / sum);
  };
  const std::array<double, 6> values = {
      psnr(squares[1], n), psnr(squares[2], n),
      psnr(squares[0], n), psnr(squares[0] + squares[1] + squares[2], 3 * n),
      distance / n,        delta_e / n};
  for (std::size_t i = 0; i < values.size(); ++i)
    cells[3 + i] = FloatToStr(values[i], separator);
  return cells;
}

// The mean row: the mean of each column over the pictures with a value, 1000000000 when any of
// them is 1000000000.
inline std::vector<std::string> MeanCells(const std::vector<std::vector<std::string>>& rows,
                                          const std::string& separator) {
  std::vector<std::string> mean(10);
  mean[0] = "mean";
  for (std::size_t c = 1; c < 9; ++c) {
    double sum = 0;
    int count = 0;
    bool sentinel = false;
    for (const std::vector<std::string>& row : rows) {
      if (row[c].empty()) continue;
      std::string text = row[c];
      if (separator != ".")
        if (const std::size_t at = text.find(separator); at != std::string::npos)
          text.replace(at, separator.size(), ".");
      const double value = std::stod(text);
      sentinel = sentinel || value == 1000000000.0;
      sum += value;
      ++count;
    }
    if (count) mean[c] = FloatToStr(sentinel ? 1000000000.0 : sum / count, separator);
  }
  return mean;
}

inline std::vector<std::string> Header() {
  return {"file",    "width", "height", "G Plane",     "R Plane",
          "B Plane", "Color", "MeanSE", "MeanDCIELab", "error"};
}

// Feeds every picture (index = place) and writes the page.
inline TReportTable RunReport(TRunReport& report, const std::vector<TSyntheticPicture>& pictures,
                              const std::string& separator = ".") {
  TReportTable table;
  table.header = Header();
  table.decimal_separator = separator;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    Feed(report, i, pictures[i]);
    table.pictures.push_back(Cells(pictures[i], separator));
  }
  table.means = {MeanCells(table.pictures, separator)};
  report.WritePage(table);
  return table;
}

// The pictures of the browser test and the page's tests: edges with a zipper, fine detail with
// false colour (under a name full of characters HTML and URLs treat specially), an exact
// reconstruction (PSNR 1000000000), one too small for a window, and one that does not decode.
inline std::vector<TSyntheticPicture> SamplePictures() {
  std::vector<TSyntheticPicture> pictures;
  pictures.push_back(MakePicture(
      "photos/zipper.bmp", "zipper", 200, 136,
      [](int x, int y) {
        return std::array<int, 3>{40 + x / 2, 90 + (x / 25 % 2) * 120, 200 - y};
      },
      [](int x, int y) {
        const bool edge = x % 25 == 0 && x > 100;
        const int zig = (y % 2 ? 1 : -1) * (edge ? 60 : 2);
        return std::array<int, 3>{zig, -zig / 2, (x + y) % 5 - 2};
      }));
  pictures.push_back(MakePicture(
      "fine <detail> & 'colour' #1 %.jpg", "fine <detail> & 'colour' #1 %", 150, 100,
      [](int x, int y) {
        const int stripe = (x + y) % 4 < 2 ? 230 : 30;
        return std::array<int, 3>{stripe, stripe, stripe};
      },
      [](int x, int y) {
        const bool detail = x > 60 && x < 110 && y > 20 && y < 70;
        return std::array<int, 3>{detail ? 70 : 1, 0, detail ? -50 : 0};
      }));
  pictures.push_back(MakePicture(
      "identical.bmp", "identical", 64, 48,
      [](int x, int y) {
        return std::array<int, 3>{x * 4, y * 5, 128};
      },
      [](int, int) { return std::array<int, 3>{}; }));
  pictures.push_back(MakePicture(
      "tiny.bmp", "tiny", 20, 20,
      [](int x, int y) {
        return std::array<int, 3>{x * 10, 99, y};
      },
      [](int x, int) {
        return std::array<int, 3>{x % 3, 0, 0};
      }));
  pictures.push_back(FailedPicture("broken.jpg", "broken", "JPEG error #52."));
  return pictures;
}

}  // namespace report_testing
