// Zipper: a hand-worked picture with a zipper edge; the neighbour chosen and its distance
// against the definition's on pictures full of ties; the original's analysis shared by two
// reconstructions gives each one's own bits; pictures too small for a neighbour.
#include "metrics/srgb/zipper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "metrics/metrics_test_support.h"
#include "metrics/srgb/srgb_pixel.h"
#include "metrics/srgb/srgb_reference.h"

namespace {

using metrics_test::SameBits;
using metrics_test::TImage;

long double Whole(TImage& original, TImage& recovered, std::int32_t border) {
  TZipper zipper(original.Height(), original.Width(), border);
  zipper.AddRows(original.Rows(), recovered.Rows(), 0, original.Height());
  return zipper.Value();
}

// Greys 100 left of a vertical edge and 200 right of it, 4 x 6; the reconstruction puts grey
// 150 on the edge's left column in rows 0 and 2, as a zipper does. Each pixel's neighbour is its
// first neighbour in row order of the same grey (distance 0); only (0, 2) and (2, 2) then differ
// from theirs in the reconstruction ((0, 1) and (1, 1), by grey 150 against 100, far above 2.3):
// 2 of 24 pixels zip, and inside a border of 1, (2, 2) alone of 8.
TEST(ZipperTest, HandWorkedZipperEdge) {
  TImage original(4, 6), recovered(4, 6);
  for (std::int32_t i = 0; i < 4; ++i) {
    for (std::int32_t j = 0; j < 6; ++j) {
      const std::int32_t v = j < 3 ? 100 : 200;
      original[i][j] = recovered[i][j] = {v, v, v};
    }
  }
  recovered[0][2] = recovered[2][2] = {150, 150, 150};
  EXPECT_EQ(metrics_reference::ZipperNeighbour(original.Rows(), 4, 6, 0, 2), 3);  // (0, 1)
  EXPECT_EQ(metrics_reference::ZipperNeighbour(original.Rows(), 4, 6, 2, 2), 0);  // (1, 1)
  EXPECT_EQ(metrics_reference::ZipperNeighbour(original.Rows(), 4, 6, 1, 3), 1);  // (0, 3)
  EXPECT_GT(DeltaE76OfPixels({150, 150, 150}, {100, 100, 100}), 10);
  EXPECT_TRUE(SameBits(Whole(original, recovered, 0), 100.0L * 2 / 24));
  EXPECT_TRUE(SameBits(Whole(original, recovered, 1), 100.0L * 1 / 8));
  EXPECT_TRUE(SameBits(metrics_reference::Zipper(original.Rows(), recovered.Rows(), 4, 6, 0),
                       100.0L * 2 / 24));
  EXPECT_EQ(Whole(original, original, 0), 0.0L);
}

// Pictures of three colours (most neighbours tie), of noise, and of a few close colours (near
// ties of other colours): ZipperNeighbourRow gives the definition's neighbour for every pixel,
// and its distance within the bound; every size from 1 x 1 (no neighbour) up.
TEST(ZipperTest, NeighboursAreTheDefinitions) {
  std::mt19937_64 random(8);
  std::uniform_int_distribution<std::int32_t> level(0, 255), few(0, 2), close(120, 122);
  for (int kind = 0; kind < 3; ++kind) {
    for (std::int32_t h = 1; h <= 9; ++h) {
      for (std::int32_t w = 1; w <= 9; ++w) {
        TImage image(h, w);
        for (std::int32_t i = 0; i < h; ++i) {
          for (std::int32_t j = 0; j < w; ++j) {
            image[i][j] = kind == 0   ? TRGBPixel{90 * few(random), 90, 40 * few(random)}
                          : kind == 1 ? TRGBPixel{level(random), level(random), level(random)}
                                      : TRGBPixel{close(random), close(random), 120};
          }
        }
        std::vector<std::unique_ptr<TLabRowBuffer>> lab;
        std::vector<TSrgbRow> rows;
        for (std::int32_t i = 0; i < h; ++i) {
          lab.push_back(std::make_unique<TLabRowBuffer>(w));
          rows.push_back(lab.back()->Convert(image[i]));
        }
        std::vector<std::uint8_t> neighbour(w);
        std::vector<double> distance(w);
        for (std::int32_t i = 0; i < h; ++i) {
          const TSrgbRows3 around{i > 0 ? &rows[i - 1] : nullptr, &rows[i],
                                  i + 1 < h ? &rows[i + 1] : nullptr};
          ZipperNeighbourRow(around, w, 0, w, neighbour.data(), distance.data());
          for (std::int32_t j = 0; j < w; ++j) {
            const int k = metrics_reference::ZipperNeighbour(image.Rows(), h, w, i, j);
            ASSERT_EQ(neighbour[j], k < 0 ? kNoNeighbour : k)
                << "kind " << kind << ", " << w << " x " << h << " at " << i << ", " << j;
            if (k < 0) continue;
            const std::int32_t qi = i + (k < 3 ? -1 : k < 5 ? 0 : 1);
            const std::int32_t qj = j + (k == 0 || k == 3 || k == 5 ? -1
                                         : k == 1 || k == 6         ? 0
                                                                    : 1);
            EXPECT_NEAR(distance[j], DeltaE76OfPixels(image[i][j], image[qi][qj]), kDeltaE76Bound);
          }
        }
      }
    }
  }
}

// One analysis of the original, handed to two reconstructions' accumulators, gives the bits of
// each one's AddRows.
TEST(ZipperTest, SharedAnalysisGivesEachPairsBits) {
  std::mt19937_64 random(9);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-9, 9);
  const std::int32_t h = 23, w = 37, border = 2;
  TImage original(h, w), first(h, w), second(h, w);
  for (std::int32_t i = 0; i < h; ++i) {
    for (std::int32_t j = 0; j < w; ++j) {
      const std::int32_t v = (i / 4 + j / 5) % 2 == 0 ? 40 : 200;  // blocks with edges
      original[i][j] = {v, std::clamp(v + small(random), 0, 255), v};
      first[i][j] = second[i][j] = original[i][j];
      first[i][j].R = std::clamp(first[i][j].R + 4 * small(random), 0, 255);
      second[i][j].B = level(random) % 3 == 0 ? level(random) : second[i][j].B;
    }
  }
  std::vector<std::unique_ptr<TLabRowBuffer>> lab;
  std::vector<TSrgbRow> rows[3];
  TImage* images[3] = {&original, &first, &second};
  for (int image = 0; image < 3; ++image) {
    for (std::int32_t i = 0; i < h; ++i) {
      lab.push_back(std::make_unique<TLabRowBuffer>(w));
      rows[image].push_back(lab.back()->Convert((*images[image])[i]));
    }
  }
  const auto around = [&](int image, std::int32_t i) {
    return TSrgbRows3{i > 0 ? &rows[image][i - 1] : nullptr, &rows[image][i],
                      i + 1 < h ? &rows[image][i + 1] : nullptr};
  };
  TZipper shared_first(h, w, border), shared_second(h, w, border);
  std::vector<std::uint8_t> neighbour(w);
  std::vector<double> distance(w);
  for (std::int32_t i = border; i < h - border; ++i) {
    ZipperNeighbourRow(around(0, i), w, border, w - border, neighbour.data(), distance.data());
    shared_first.AddAnalysedRow(i, neighbour.data(), distance.data(), around(0, i), around(1, i));
    shared_second.AddAnalysedRow(i, neighbour.data(), distance.data(), around(0, i), around(2, i));
  }
  const long double own_first = Whole(original, first, border);
  const long double own_second = Whole(original, second, border);
  EXPECT_GT(own_first, 0);
  EXPECT_NE(own_first, own_second);
  EXPECT_TRUE(SameBits(shared_first.Value(), own_first));
  EXPECT_TRUE(SameBits(shared_second.Value(), own_second));
  EXPECT_TRUE(
      SameBits(own_first, metrics_reference::Zipper(original.Rows(), first.Rows(), h, w, border)));
}

// Where the fast values tie, or lie at 2.3, the pixels decide by the definition. Rows whose Lab
// is made up for the purpose (not the pixels' own) put the fast values exactly there: the
// outcome then follows the pixels, whichever way they point.
TEST(ZipperTest, NearTiesAreSettledByTheDefinition) {
  std::vector<std::unique_ptr<std::vector<double>>> planes;  // L, then a and b (zero)
  const auto row_of = [&](const std::vector<TRGBPixel>& pixels, const std::vector<double>& L) {
    planes.push_back(std::make_unique<std::vector<double>>(L));
    planes.push_back(std::make_unique<std::vector<double>>(L.size(), 0.0));
    const double* zero = planes.back()->data();
    return TSrgbRow{pixels.data(), planes[planes.size() - 2]->data(), zero, zero};
  };
  // The middle pixel's left and right neighbours lie at exactly 1 in the made-up Lab: the
  // pixels name the right one (101 against 0) or the left one.
  for (const bool right : {true, false}) {
    const std::vector<TRGBPixel> pixels = {right ? TRGBPixel{0, 0, 0} : TRGBPixel{101, 100, 100},
                                           {100, 100, 100},
                                           right ? TRGBPixel{101, 100, 100} : TRGBPixel{0, 0, 0}};
    const TSrgbRow row = row_of(pixels, {51, 50, 49});
    std::uint8_t neighbour[3];
    double distance[3];
    ZipperNeighbourRow({nullptr, &row, nullptr}, 3, 1, 2, neighbour, distance);
    EXPECT_EQ(neighbour[1], right ? 4 : 3);
    EXPECT_EQ(distance[1], DeltaE76OfPixels(pixels[1], pixels[right ? 2 : 0]));
  }
  // p and q equal in the original; in the reconstruction 2.3 apart in the made-up Lab: the
  // pixels say zip (apart) or not (equal).
  const std::vector<TRGBPixel> flat = {{90, 90, 90}, {90, 90, 90}};
  const TSrgbRow original = row_of(flat, {40, 40});
  const std::uint8_t neighbour[2] = {4, 3};
  const double distance[2] = {0, 0};
  for (const bool apart : {true, false}) {
    const std::vector<TRGBPixel> pixels = {{90, 90, 90}, apart ? TRGBPixel{200, 90, 90} : flat[1]};
    const TSrgbRow recovered = row_of(pixels, {50, 50 + srgb::kZipperThreshold});
    EXPECT_EQ(CountZippers(neighbour, distance, {nullptr, &original, nullptr},
                           {nullptr, &recovered, nullptr}, 0, 2),
              apart ? 2 : 0);
  }
}

// A 1 x 1 picture measured whole has one pixel and no neighbour: 0, not an error; a row or a
// column alone has neighbours on one line.
TEST(ZipperTest, PicturesOfOneRowOrColumn) {
  TImage dot(1, 1), dot_changed(1, 1);
  dot[0][0] = {1, 2, 3};
  dot_changed[0][0] = {200, 2, 3};
  EXPECT_EQ(Whole(dot, dot_changed, 0), 0.0L);
  TImage row(1, 5), row_changed(1, 5), column(5, 1), column_changed(5, 1);
  for (std::int32_t j = 0; j < 5; ++j) {
    row[0][j] = row_changed[0][j] = column[j][0] = column_changed[j][0] = {50, 50, 50};
  }
  row_changed[0][1] = column_changed[1][0] = {250, 50, 50};
  // (0, 0) against (0, 1), (0, 1) against (0, 0), (0, 2) against (0, 1): 3 of 5.
  EXPECT_TRUE(SameBits(Whole(row, row_changed, 0), 100.0L * 3 / 5));
  EXPECT_TRUE(SameBits(Whole(column, column_changed, 0), 100.0L * 3 / 5));
}

}  // namespace
