// The report of a run fed by the driver: every image as the rows gave it, the thumbnails and
// crops, pictures that fail, images that cannot be written, and pictures on several threads.
#include "report/run_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "command/heat_map.h"
#include "metrics/srgb/srgb_pixel.h"
#include "platform/errors.h"
#include "platform/png_test_support.h"
#include "report/error_scale.h"
#include "report_driver.h"

namespace {

using png_testing::ReadPng;
using png_testing::TPngPixels;
using png_testing::TScratch;
using report_testing::TSyntheticPicture;

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// True when the PNG holds `width` x `height` pixels of `pixel(x, y)` (blue, green, red).
template <class TPixel>
::testing::AssertionResult Holds(const std::string& path, int width, int height,
                                 const TPixel& pixel) {
  const TPngPixels png = ReadPng(path);
  if (!png.ok) return ::testing::AssertionFailure() << "cannot read " << path;
  if (png.width != static_cast<std::uint32_t>(width) ||
      png.height != static_cast<std::uint32_t>(height))
    return ::testing::AssertionFailure() << path << ": " << png.width << " x " << png.height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* want = pixel(x, y);
      const std::uint8_t* got = png.At(x, y);
      if (got[0] != want[2] || got[1] != want[1] || got[2] != want[0])
        return ::testing::AssertionFailure() << path << " at (" << x << ", " << y << ")";
    }
  return ::testing::AssertionSuccess();
}

// The heat map as the report shows it: Delta E to a tenth, coloured on the scale from 0 to
// `scale`, the frame grey; blue, green, red.
std::vector<std::uint8_t> HeatMap(const TSyntheticPicture& p, double scale) {
  TPngPaletteColour palette[256];
  ScalePalette(scale, palette);
  std::vector<std::uint8_t> map(p.original.size()), indices(static_cast<std::size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    IndexRow(p.delta_e.data() + static_cast<std::size_t>(y) * p.width, y,
             MeasuredRegion(p.height, p.width), p.width, indices.data());
    for (int x = 0; x < p.width; ++x) {
      std::uint8_t* out = map.data() + 3 * (static_cast<std::size_t>(y) * p.width + x);
      const TPngPaletteColour& colour = palette[indices[static_cast<std::size_t>(x)]];
      out[0] = colour.b;
      out[1] = colour.g;
      out[2] = colour.r;
    }
  }
  return map;
}

TEST(RunReport, ImagesOfAPicture) {
  TScratch folder("report");
  TRunReport report(folder.Root());
  const std::vector<TSyntheticPicture> pictures = report_testing::SamplePictures();
  report_testing::RunReport(report, pictures);
  const TSyntheticPicture& p = pictures[0];
  // The 99th percentile of the run's Delta E (RGB distance / 4 here) lies above 10.
  EXPECT_EQ(report.Scale(), 20);
  const std::vector<std::uint8_t> heat = HeatMap(p, report.Scale());
  const std::array<std::pair<const char*, const std::vector<std::uint8_t>*>, 4> views = {
      {{"original", &p.original},
       {"mosaic", &p.mosaic},
       {"recovered", &p.recovered},
       {"deltae", &heat}}};

  const TPictureImages images = report.Images(0);
  ASSERT_TRUE(images.written) << images.error;
  EXPECT_TRUE(images.measured);
  EXPECT_EQ(images.width, p.width);
  EXPECT_EQ(images.height, p.height);
  for (const auto& [kind, view] : views) {
    EXPECT_TRUE(Holds(folder / ReportImage("zipper", kind), p.width, p.height,
                      [&, view = view](int x, int y) { return p.Pixel(*view, x, y); }));
    TThumbnail thumbnail(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
      thumbnail.AddRow(p.Pixel(*view, 0, y));
    if (view == &heat) continue;  // below
    EXPECT_EQ(images.thumbnail.width, thumbnail.Size().width);
    EXPECT_TRUE(Holds(folder / ReportThumbnail("zipper", kind), thumbnail.Size().width,
                      thumbnail.Size().height,
                      [&](int x, int y) { return thumbnail.Row(y) + 3 * x; }));
  }

  // The heat map's thumbnail: each box's mean Delta E over its measured pixels, coloured.
  TValueThumbnail means(p.width, p.height, 3, p.width - 3);
  for (int y = 0; y < p.height; ++y)
    means.AddRow(p.delta_e.data() + static_cast<std::size_t>(y) * p.width,
                 y >= 3 && y < p.height - 3);
  TPngPaletteColour palette[256];
  ScalePalette(report.Scale(), palette);
  EXPECT_TRUE(Holds(folder / ReportThumbnail("zipper", "deltae"), means.Size().width,
                    means.Size().height, [&](int x, int y) {
                      const double mean = means.Row(y)[x];
                      const TPngPaletteColour& c =
                          palette[std::isnan(mean) ? kFrameIndex : DeltaEIndex(mean)];
                      static thread_local std::uint8_t bgr[3];
                      bgr[0] = c.b;
                      bgr[1] = c.g;
                      bgr[2] = c.r;
                      return bgr;
                    }));

  // The three worst windows, each view's crop the window's pixels at 4x.
  TWorstWindows worst(p.height, p.width);
  for (int y = 0; y < p.height; ++y)
    worst.AddRow(y, p.delta_e.data() + static_cast<std::size_t>(y) * p.width);
  ASSERT_EQ(images.windows.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const TWindow& window = images.windows[k];
    EXPECT_EQ(window.row, worst.Worst()[k].row);
    EXPECT_EQ(window.column, worst.Worst()[k].column);
    EXPECT_EQ(window.mean_delta_e, worst.Worst()[k].mean_delta_e);
    for (const auto& [kind, view] : views) {
      if (view == &p.mosaic) continue;
      const std::string file =
          folder / ReportImage("zipper", "window" + std::to_string(k + 1) + "." + kind);
      EXPECT_TRUE(Holds(file, 128, 128, [&, view = view](int x, int y) {
        return p.Pixel(*view, window.column + x / 4, window.row + y / 4);
      }));
    }
  }
  // The zipper runs down the edges at x = 125, 150, 175: the worst windows hold them.
  for (const TWindow& window : images.windows)
    EXPECT_TRUE(window.column <= 175 && window.column + 31 >= 125) << window.column;
}

// Two pairs: each pair's images under its own names (the original once), and the windows where
// the pairs' means spread most, each shown for both pairs.
TEST(RunReport, ImagesOfAComparison) {
  TScratch folder("report");
  TRunReport report(folder.Root());
  const TSyntheticPicture p = report_testing::SamplePictures()[0];
  report_testing::Feed(report, 0, p, true);
  TReportTable table;
  table.header = report_testing::Header();
  table.pairs = {"stripe:gradient", "rggb:bilinear"};
  table.pictures.assign(2, report_testing::Cells(p, "."));
  report.WritePage(table);
  const TPictureImages images = report.Images(0);
  ASSERT_TRUE(images.written) << images.error;
  ASSERT_EQ(images.pairs.size(), 2u);
  EXPECT_EQ(images.pairs[1].caption, "rggb:bilinear");
  EXPECT_EQ(images.pairs[0].recovered, "stripe.gradient.recovered");
  EXPECT_EQ(images.pairs[1].mosaic, "rggb.mosaic");
  EXPECT_TRUE(Holds(folder / ReportImage("zipper", "stripe.gradient.recovered"), p.width, p.height,
                    [&](int x, int y) { return p.Pixel(p.recovered, x, y); }));
  std::vector<std::uint8_t> inverted = p.recovered;
  for (std::uint8_t& byte : inverted)
    byte = static_cast<std::uint8_t>(255 - byte);
  EXPECT_TRUE(Holds(folder / ReportImage("zipper", "rggb.bilinear.recovered"), p.width, p.height,
                    [&](int x, int y) { return p.Pixel(inverted, x, y); }));
  EXPECT_FALSE(std::filesystem::exists(folder / ReportImage("zipper", "rggb.original")));

  // The second pair's Delta E is 30 less the first's: the spread of a window is |30 - 2 m|, m
  // its mean under the first pair.
  TWorstWindows first(p.height, p.width);
  TSpreadRanking ranking;
  for (int y = 0; y < p.height; ++y) {
    if (!first.AddRow(y, p.delta_e.data() + static_cast<std::size_t>(y) * p.width)) continue;
    for (const TWindow& w : first.Band())
      ranking.Add(TComparedWindow::Of(w.row, w.column, {w.mean_delta_e, 30 - w.mean_delta_e}));
  }
  ASSERT_EQ(images.compared.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const TComparedWindow& window = images.compared[k];
    EXPECT_EQ(window.row, ranking.Worst()[k].row);
    EXPECT_EQ(window.column, ranking.Worst()[k].column);
    ASSERT_EQ(window.means.size(), 2u);
    EXPECT_NEAR(window.spread, std::abs(30 - 2 * window.means[0]), 1e-9);
    const std::string prefix = "window" + std::to_string(k + 1) + ".";
    const std::vector<std::uint8_t>& mirror = inverted;
    for (const auto& [kind, view] :
         {std::pair{"original", &p.original}, std::pair{"stripe.gradient.recovered", &p.recovered},
          std::pair{"rggb.bilinear.recovered", &mirror}}) {
      EXPECT_TRUE(Holds(folder / ReportImage("zipper", prefix + kind), 128, 128,
                        [&, view = view](int x, int y) {
                          return p.Pixel(*view, window.column + x / 4, window.row + y / 4);
                        }))
          << kind;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(
        folder / ReportImage("zipper", prefix + "rggb.bilinear.deltae")));
  }
}

// With DE2000 among the run's measures the maps and windows are of the per-pixel CIEDE2000 of
// the views (the definition's, to well within a tenth), and the page says so.
TEST(RunReport, MapsOfCiede2000WithThatMeasure) {
  TScratch folder("report");
  std::vector<const TMeasure*> measures = DefaultMeasures();
  measures.push_back(MeasureOfColumn("DE2000"));
  TRunReport report(folder.Root(), measures);
  const TSyntheticPicture p = report_testing::SamplePictures()[0];
  report_testing::Feed(report, 0, p);
  TReportTable table;
  table.header = report_testing::Header();
  table.header.insert(table.header.end() - 1, "DE2000");
  table.pictures = {report_testing::Cells(p, ".")};
  table.pictures[0].insert(table.pictures[0].end() - 1, "1.5");
  report.WritePage(table);

  TSyntheticPicture de2000 = p;
  TWorstWindows worst(p.height, p.width);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* o = p.Pixel(p.original, x, y);
      const std::uint8_t* r = p.Pixel(p.recovered, x, y);
      de2000.delta_e[static_cast<std::size_t>(y) * p.width + x] =
          DeltaE2000OfPixels({o[2], o[1], o[0]}, {r[2], r[1], r[0]});
    }
    worst.AddRow(y, de2000.delta_e.data() + static_cast<std::size_t>(y) * p.width);
  }
  const std::vector<std::uint8_t> heat = HeatMap(de2000, report.Scale());
  EXPECT_TRUE(Holds(folder / ReportImage("zipper", "deltae"), p.width, p.height,
                    [&](int x, int y) { return de2000.Pixel(heat, x, y); }));
  const TPictureImages images = report.Images(0);
  ASSERT_EQ(images.windows.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(images.windows[k].row, worst.Worst()[k].row);
    EXPECT_EQ(images.windows[k].column, worst.Worst()[k].column);
    EXPECT_NEAR(images.windows[k].mean_delta_e, worst.Worst()[k].mean_delta_e, 1e-9);
  }
  const std::string page = Slurp(folder / "index.html");
  EXPECT_NE(page.find("Per-pixel CIEDE2000 over the run"), std::string::npos);
  EXPECT_NE(page.find("; mean CIEDE2000 "), std::string::npos);
  EXPECT_EQ(page.find("mean Delta E"), std::string::npos);
}

TEST(RunReport, WhatEachPictureLeaves) {
  TScratch folder("report");
  TRunReport report(folder.Root());
  std::vector<TSyntheticPicture> pictures = report_testing::SamplePictures();
  pictures.push_back(report_testing::FailedPicture("cut.bmp", "cut", "Stream read error.", 50, 40,
                                                   12));  // fails after 12 rows
  report_testing::RunReport(report, pictures);

  std::uint64_t measured = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const TPictureImages images = report.Images(i);
    const bool whole = pictures[i].rows_before_failure < 0;
    EXPECT_EQ(images.written, whole) << pictures[i].name;
    EXPECT_EQ(images.measured, whole) << pictures[i].name;
    if (whole)
      measured += static_cast<std::uint64_t>(pictures[i].width - 6) * (pictures[i].height - 6);
  }
  EXPECT_TRUE(report.Images(3).windows.empty());  // tiny: no window fits
  EXPECT_TRUE(report.ImagesError().empty());

  // 4 full size + 4 thumbnails a picture, 9 crops a picture with three windows, nothing for the
  // failed ones, no temporary file anywhere.
  std::size_t files = 0;
  for (const std::string& name : folder.Names("images")) {
    EXPECT_NE(name[0], '.') << name;
    EXPECT_NE(name.rfind("cut.", 0), 0u) << name;
    EXPECT_NE(name.rfind("broken.", 0), 0u) << name;
    ++files;
  }
  std::size_t want = 0;
  for (std::size_t i = 0; i < 4; ++i)
    want += 8 + 3 * report.Images(i).windows.size();
  EXPECT_EQ(files, want);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"images", "index.html"}));

  const std::string page = Slurp(folder / "index.html");
  EXPECT_NE(page.find(std::to_string(measured) + " measured pixels of 4 pictures"),
            std::string::npos);
  EXPECT_NE(page.find("No images: JPEG error #52."), std::string::npos);
  EXPECT_NE(page.find("No images: Stream read error."), std::string::npos);
}

// Images that cannot be written (a NAME too long for a file): the picture gets no images and
// keeps its error, the page still comes; the first such picture in input order gives the run's
// error, however many clean ones end after it. A NAME with folders keeps them.
TEST(RunReport, ImagesThatCannotBeWritten) {
  TScratch folder("report");
  std::vector<TSyntheticPicture> pictures = report_testing::SamplePictures();
  pictures.resize(4);
  pictures[0].name = "train/" + pictures[0].name;
  pictures[1].name = std::string(300, 'g');
  pictures[3].name = std::string(300, 'l');
  {
    TRunReport report(folder.Root());
    for (std::size_t i : {3, 0, 1, 2})  // in time: the later failure first, clean ones after
      report_testing::Feed(report, i, pictures[i]);
    const std::string error = report.ImagesError();
    EXPECT_EQ(error.rfind("Cannot create file ", 0), 0u) << error;
    EXPECT_NE(error.find("/" + std::string(300, 'g') + "."), std::string::npos) << error;
    EXPECT_FALSE(report.Images(1).written);
    EXPECT_FALSE(report.Images(3).written);
    EXPECT_TRUE(report.Images(2).written);
    EXPECT_TRUE(report.Images(0).written);
    TReportTable table;
    table.header = report_testing::Header();
    for (const TSyntheticPicture& p : pictures)
      table.pictures.push_back(report_testing::Cells(p, "."));
    report.WritePage(table);
    EXPECT_EQ(report.ImagesError(), error);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "images/train/zipper.original.png"));
    EXPECT_NE(Slurp(folder / "index.html")
                  .find("No images: the report&#39;s images could not be written: Cannot create "
                        "file "),
              std::string::npos);
  }
  EXPECT_THROW(TRunReport under_a_file(folder / "index.html/sub"), EFCreateError);
}

// A report into the folder of an earlier one: the images folder is the new run's alone, put in
// place at the page; a report that ends without its page leaves the earlier one as it was.
TEST(RunReport, AnEarlierReportsImagesGoAsAWhole) {
  TScratch folder("report");
  const std::vector<TSyntheticPicture> samples = report_testing::SamplePictures();
  const auto run = [&](const TSyntheticPicture& p, bool page) {
    TRunReport report(folder.Root());
    report_testing::Feed(report, 0, p);
    TReportTable table;
    table.header = report_testing::Header();
    table.pictures = {report_testing::Cells(p, ".")};
    if (page) report.WritePage(table);
  };
  run(samples[2], true);  // identical
  const std::vector<std::string> first = folder.Names("images");
  EXPECT_EQ(first.size(), 8u + 3u);  // one window
  for (const std::string& name : first)
    EXPECT_EQ(name.rfind("identical.", 0), 0u) << name;
  run(samples[3], false);  // tiny, no page
  EXPECT_EQ(folder.Names("images"), first);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"images", "index.html"}));
  run(samples[3], true);
  const std::vector<std::string> second = folder.Names("images");
  EXPECT_EQ(second.size(), 8u);
  for (const std::string& name : second)
    EXPECT_EQ(name.rfind("tiny.", 0), 0u) << name;
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"images", "index.html"}));
}

TEST(RunReport, EachPictureAndNameOnce) {
  TScratch folder("report");
  TRunReport report(folder.Root());
  auto first = report.Observe(0, "kodim01");
  EXPECT_THROW(report.Observe(1, "kodim01"), std::logic_error);
  EXPECT_THROW(report.Observe(0, "kodim02"), std::logic_error);
  first->End({false});
}

// Pictures on four threads at once give what one thread gives.
TEST(RunReport, PicturesOnSeveralThreads) {
  std::vector<TSyntheticPicture> pictures;
  for (int i = 0; i < 8; ++i) {
    TSyntheticPicture p = report_testing::SamplePictures()[i % 2];
    p.name += std::to_string(i);
    pictures.push_back(std::move(p));
  }
  TScratch one("report"), many("report");
  TRunReport alone(one.Root()), together(many.Root());
  for (std::size_t i = 0; i < pictures.size(); ++i)
    report_testing::Feed(alone, i, pictures[i]);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < pictures.size(); i += 4)
        report_testing::Feed(together, i, pictures[i]);
    });
  for (std::thread& thread : threads)
    thread.join();
  TReportTable table;
  table.header = report_testing::Header();
  for (const TSyntheticPicture& p : pictures)
    table.pictures.push_back(report_testing::Cells(p, "."));
  table.means = {report_testing::MeanCells(table.pictures, ".")};
  alone.WritePage(table);
  together.WritePage(table);
  EXPECT_EQ(Slurp(one / "index.html"), Slurp(many / "index.html"));
  EXPECT_EQ(one.Names("images"), many.Names("images"));
}

}  // namespace
