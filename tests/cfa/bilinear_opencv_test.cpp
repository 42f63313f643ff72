// Our bilinear method on the four Bayer tiles against OpenCV's (cv::demosaicing, COLOR_Bayer*2BGR),
// an independent implementation of the same means: equal on every pixel but the outermost rows
// and columns, where OpenCV fills its border its own way. OpenCV names a tile from pixel (1, 1),
// so that our rggb is its BayerBG. Built only when OpenCV is installed.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "cfa/method.h"
#include "cfa/pattern.h"
#include "command/load_picture.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "tests/cfa/grid.h"

namespace {

struct TPhase {
  const char* ours;
  int opencv;
};

const TPhase kPhases[] = {{"rggb", cv::COLOR_BayerBG2BGR},
                          {"bggr", cv::COLOR_BayerRG2BGR},
                          {"grbg", cv::COLOR_BayerGB2BGR},
                          {"gbrg", cv::COLOR_BayerGR2BGR}};

// The first pixel inside the outermost rows and columns where ours and OpenCV's differ, as
// "(y, x) channel: ours vs OpenCV", or empty.
std::string FirstDifference(const Grid<std::uint8_t>& mosaic, const TPhase& phase) {
  const std::int32_t height = mosaic.Height(), width = mosaic.Width();
  const TCfaPattern pattern = TCfaPattern::Parse(phase.ours);
  Grid<TRGBPixel> ours(height, width);
  ReconstructImage(*FindMethod("bilinear"), pattern, {nullptr, mosaic.Rows()}, ours.Rows(), height,
                   width);
  cv::Mat source(height, width, CV_8UC1);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      source.at<std::uint8_t>(y, x) = mosaic[y][x];
  cv::Mat theirs;
  cv::demosaicing(source, theirs, phase.opencv);
  for (std::int32_t y = 1; y + 1 < height; ++y)
    for (std::int32_t x = 1; x + 1 < width; ++x) {
      const cv::Vec3b bgr = theirs.at<cv::Vec3b>(y, x);
      const std::int32_t mine[3] = {ours[y][x].B, ours[y][x].G, ours[y][x].R};
      for (int k = 0; k < 3; ++k)
        if (mine[k] != bgr[k])
          return "(" + std::to_string(y) + ", " + std::to_string(x) + ") " + "BGR"[k] + ": " +
                 std::to_string(mine[k]) + " vs " + std::to_string(bgr[k]);
    }
  return "";
}

// Noise and the extremes alone (where means of two pairs' rounded means would go wrong), at
// sizes odd and even, narrower and wider than OpenCV's vector steps.
TEST(BilinearOpenCV, EqualInsideOnRandomMosaics) {
  std::mt19937 random(4);
  for (const auto& [height, width] : {std::pair{3, 3}, {61, 83}, {64, 64}, {301, 256}}) {
    for (const bool extremes : {false, true}) {
      Grid<std::uint8_t> mosaic(height, width);
      for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
          mosaic[y][x] = static_cast<std::uint8_t>(extremes ? (random() & 1) * 255 : random());
      for (const TPhase& phase : kPhases)
        EXPECT_EQ(FirstDifference(mosaic, phase), "")
            << phase.ours << ", " << width << " x " << height << (extremes ? ", extremes" : "");
    }
  }
}

TEST(BilinearOpenCV, EqualInsideOnAKodakPicture) {
  const std::string path = std::string(MOSAICLAB_SHARED_IMAGES) + "/kodak/kodim19.bmp";
  TBitmap bitmap;
  try {
    DecodePicture(path, bitmap);
  } catch (const Exception&) {
    GTEST_SKIP() << "no " << path;
  }
  const std::int32_t height = bitmap.Height(), width = bitmap.Width();
  Grid<TRGBPixel> original(height, width);
  CopyBitmapToImage(bitmap, original.Rows(), height, width);
  for (const TPhase& phase : kPhases) {
    const TCfaPattern pattern = TCfaPattern::Parse(phase.ours);
    Grid<std::uint8_t> mosaic(height, width);
    for (std::int32_t y = 0; y < height; ++y)
      SamplePatternRow(pattern, y, original[y], mosaic[y], width);
    EXPECT_EQ(FirstDifference(mosaic, phase), "") << phase.ours << " on " << path;
  }
}

}  // namespace
