// The report's writing thread: rows of several files posted from several threads arrive whole
// and in order; a failure comes back to the poster; a pipe dropped with rows pending ends.
#include "report/row_pipe.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/errors.h"
#include "platform/png_test_support.h"

namespace {

using png_testing::ReadPng;
using png_testing::TScratch;

std::vector<std::uint8_t> Row(int width, int y, int seed) {
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = static_cast<std::uint8_t>(i * 7 + y * 3 + seed);
  return row;
}

TEST(RowPipe, RowsOfTwoPostersArriveInOrder) {
  TScratch folder("pipe");
  const int width = 37, height = 50;
  TPngFileWriter first(folder / "first.png", width, height);
  TPngFileWriter second(folder / "second.png", width, height);
  TThumbnail thumbnail(width, height, 8);
  {
    TRowPipe pipe(3 * width, 2);  // a small ring: the posters wait for room
    std::thread other([&] {
      for (int y = 0; y < height; ++y)
        pipe.Post(&second, nullptr, Row(width, y, 1).data(), 3 * width);
    });
    for (int y = 0; y < height; ++y)
      pipe.Post(&first, &thumbnail, Row(width, y, 0).data(), 3 * width);
    other.join();
    pipe.Drain();
  }
  first.Commit();
  second.Commit();
  TThumbnail want(width, height, 8);
  for (int y = 0; y < height; ++y)
    want.AddRow(Row(width, y, 0).data());
  for (int y = 0; y < want.Size().height; ++y)
    for (int x = 0; x < 3 * want.Size().width; ++x)
      ASSERT_EQ(thumbnail.Row(y)[x], want.Row(y)[x]) << x << ", " << y;
  for (const auto& [name, seed] : {std::pair{"first.png", 0}, std::pair{"second.png", 1}}) {
    const png_testing::TPngPixels back = ReadPng(folder / name);
    ASSERT_TRUE(back.ok) << name;
    for (int y = 0; y < height; ++y) {
      const std::vector<std::uint8_t> row = Row(width, y, seed);
      for (int x = 0; x < width; ++x)
        ASSERT_TRUE(back.At(x, y)[0] == row[3 * x + 2] && back.At(x, y)[2] == row[3 * x])
            << name << " " << x << ", " << y;
    }
  }
}

TEST(RowPipe, AFailureComesBackOnceAndLaterRowsAreDropped) {
  TScratch folder("pipe");
  TPngFileWriter file(folder / "one.png", 4, 1);
  const std::vector<std::uint8_t> row = Row(4, 0, 0);
  TRowPipe pipe(row.size());
  pipe.Post(&file, nullptr, row.data(), row.size());
  pipe.Post(&file, nullptr, row.data(), row.size());  // past the last row: the writer throws
  EXPECT_THROW(pipe.Drain(), std::logic_error);
  EXPECT_NO_THROW(pipe.Post(&file, nullptr, row.data(), row.size()));
  EXPECT_NO_THROW(pipe.Drain());
}

TEST(RowPipe, DroppedWithRowsPending) {
  TScratch folder("pipe");
  TPngFileWriter file(folder / "big.png", 2000, 400);
  const std::vector<std::uint8_t> row = Row(2000, 0, 0);
  TRowPipe pipe(row.size(), 4);
  for (int y = 0; y < 100; ++y)
    pipe.Post(&file, nullptr, row.data(), row.size());
}  // the pipe stops before the file goes

}  // namespace
