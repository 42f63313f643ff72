// The report of a run fed by the driver: every image as the rows gave it, the thumbnails and
// crops, pictures that fail, images that cannot be written, and pictures on several threads.
#include "report/run_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/errors.h"
#include "platform/png_test_support.h"
#include "command/heat_map.h"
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

std::vector<std::uint8_t> HeatMap(const TSyntheticPicture& p) {
  std::vector<std::uint8_t> map(p.original.size());
  for (int y = 0; y < p.height; ++y)
    HeatMapRow(p.delta_e.data() + static_cast<std::size_t>(y) * p.width, y,
               MeasuredRegion(p.height, p.width), p.width,
               map.data() + 3 * static_cast<std::size_t>(y) * p.width);
  return map;
}

TEST(RunReport, ImagesOfAPicture) {
  TScratch folder("report");
  TRunReport report(folder.Root());
  const std::vector<TSyntheticPicture> pictures = report_testing::SamplePictures();
  report_testing::RunReport(report, pictures);
  const TSyntheticPicture& p = pictures[0];
  const std::vector<std::uint8_t> heat = HeatMap(p);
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
                      [&](int x, int y) { return p.Pixel(*view, x, y); }));
    TThumbnail thumbnail(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
      thumbnail.AddRow(p.Pixel(*view, 0, y));
    EXPECT_EQ(images.thumbnail.width, thumbnail.Size().width);
    EXPECT_TRUE(Holds(folder / ReportThumbnail("zipper", kind), thumbnail.Size().width,
                      thumbnail.Size().height,
                      [&](int x, int y) { return thumbnail.Row(y) + 3 * x; }));
  }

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
      EXPECT_TRUE(Holds(file, 128, 128, [&](int x, int y) {
        return p.Pixel(*view, window.column + x / 4, window.row + y / 4);
      }));
    }
  }
  // The zipper runs down the edges at x = 125, 150, 175: the worst windows hold them.
  for (const TWindow& window : images.windows)
    EXPECT_TRUE(window.column <= 175 && window.column + 31 >= 125) << window.column;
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

// A folder that vanished: the picture gets no images, the error is kept, the page still comes.
TEST(RunReport, ImagesThatCannotBeWritten) {
  TScratch folder("report");
  TRunReport report(folder.Root());
  std::filesystem::remove_all(folder / "images");
  const std::vector<TSyntheticPicture> pictures = {report_testing::SamplePictures()[2]};
  report_testing::RunReport(report, pictures);
  const std::string file = folder / "images/identical.original.png";
  EXPECT_EQ(report.ImagesError(), "Cannot create file " + file);
  EXPECT_FALSE(report.Images(0).written);
  EXPECT_NE(Slurp(folder / "index.html")
                .find("No images: the report&#39;s images could not be written: Cannot create "
                      "file " +
                      file),
            std::string::npos);

  EXPECT_THROW(TRunReport under_a_file(folder / "index.html/sub"), EFCreateError);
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
  table.mean = report_testing::MeanCells(table.pictures, ".");
  alone.WritePage(table);
  together.WritePage(table);
  EXPECT_EQ(Slurp(one / "index.html"), Slurp(many / "index.html"));
  EXPECT_EQ(one.Names("images"), many.Names("images"));
}

}  // namespace
