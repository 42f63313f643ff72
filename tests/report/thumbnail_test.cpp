// Thumbnails: their sizes, and each pixel the rounded mean of its box.
#include "report/thumbnail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Thumbnail, Sizes) {
  const struct {
    std::int32_t width, height;
    TThumbnailSize size;
  } cases[] = {
      {768, 512, {256, 171}},   {512, 768, {171, 256}}, {256, 256, {256, 256}},
      {100, 30, {100, 30}},     {257, 1, {256, 1}},     {1, 100000, {1, 256}},
      {6000, 4000, {256, 171}}, {1000, 2, {256, 1}},
  };
  for (const auto& c : cases) {
    const TThumbnailSize size = ThumbnailSize(c.width, c.height);
    EXPECT_EQ(size.width, c.size.width) << c.width << " x " << c.height;
    EXPECT_EQ(size.height, c.size.height) << c.width << " x " << c.height;
  }
}

// A 6 x 5 picture into a 4 x 3 thumbnail (side 4): boxes of 1 or 2 columns and rows.
TEST(Thumbnail, BoxMeans) {
  const std::int32_t w = 6, h = 5;
  std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(3 * w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      rows[y][3 * x] = static_cast<std::uint8_t>(10 * x + y);  // blue
      rows[y][3 * x + 1] = static_cast<std::uint8_t>(x == 0 && y == 0 ? 255 : 0);
      rows[y][3 * x + 2] = 7;
    }
  TThumbnail thumbnail(w, h, 4);
  ASSERT_EQ(thumbnail.Size().width, 4);
  ASSERT_EQ(thumbnail.Size().height, 3);
  for (const auto& row : rows)
    thumbnail.AddRow(row.data());
  // Columns 0-1 | 2 | 3-4 | 5 (x * 4 / 6) and rows 0-1 | 2-3 | 4 (y * 3 / 5).
  const int column_box[4][2] = {{0, 1}, {2, 2}, {3, 4}, {5, 5}};
  const int row_box[3][2] = {{0, 1}, {2, 3}, {4, 4}};
  for (int ty = 0; ty < 3; ++ty) {
    for (int tx = 0; tx < 4; ++tx) {
      int sum = 0, count = 0;
      for (int y = row_box[ty][0]; y <= row_box[ty][1]; ++y)
        for (int x = column_box[tx][0]; x <= column_box[tx][1]; ++x, ++count)
          sum += rows[y][3 * x];
      const std::uint8_t* p = thumbnail.Row(ty) + 3 * tx;
      EXPECT_EQ(p[0], (2 * sum + count) / (2 * count)) << tx << "," << ty;  // rounded half up
      EXPECT_EQ(p[2], 7);
    }
  }
  EXPECT_EQ(thumbnail.Row(0)[1], 64);  // 255 / 4 = 63.75
  EXPECT_EQ(thumbnail.Row(1)[1], 0);
}

// The heat map's thumbnail: the mean of the measured values in each box, NaN for a box with
// none (the frame alone).
TEST(Thumbnail, MeansOfTheMeasuredValues) {
  // 8 x 4 to 4 x 2: boxes of 2 x 2; measured columns 1 to 5 of rows 1 and 2.
  TValueThumbnail thumbnail(8, 4, 1, 6, 4);
  ASSERT_EQ(thumbnail.Size().width, 4);
  ASSERT_EQ(thumbnail.Size().height, 2);
  for (int y = 0; y < 4; ++y) {
    std::vector<double> row(8);
    for (int x = 0; x < 8; ++x)
      row[static_cast<std::size_t>(x)] = x >= 1 && x < 6 && y >= 1 && y < 3 ? 10 * y + x : 1e9;
    thumbnail.AddRow(row.data(), y >= 1 && y < 3);
  }
  // Box (0, 0): pixel (1, 1) alone; box (1, 0): (2, 1), (3, 1); box (3, 0): nothing measured.
  EXPECT_DOUBLE_EQ(thumbnail.Row(0)[0], 11);
  EXPECT_DOUBLE_EQ(thumbnail.Row(0)[1], 12.5);
  EXPECT_DOUBLE_EQ(thumbnail.Row(0)[2], 14.5);
  EXPECT_TRUE(std::isnan(thumbnail.Row(0)[3]));
  EXPECT_DOUBLE_EQ(thumbnail.Row(1)[0], 21);
  EXPECT_DOUBLE_EQ(thumbnail.Row(1)[2], 24.5);
}

}  // namespace
