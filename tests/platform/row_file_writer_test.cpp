// The saved files' one interface: every format of every kind of row reads back to its rows
// (through our readers and, for PNG, libpng's own), the rows in the order each format takes,
// and no file under the target's name before Commit.
#include "platform/row_file_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/picture_reader.h"
#include "tests/platform/picture_tools.h"
#include "tests/platform/png_test_support.h"
#include "tests/platform/scratch_folder.h"

namespace {

using namespace picture_tools;
using testing_support::TScratchFolder;

// The rows given to a writer: blue, green, red (RGB's pattern) or one grey byte a pixel.
std::vector<std::uint8_t> RowGiven(TRowSamples samples, int width, int y) {
  std::vector<std::uint8_t> row;
  for (int x = 0; x < width; ++x) {
    if (samples == TRowSamples::kGrey) {
      row.push_back(Grey(x, y));
    } else {
      const auto bgr = Rgb(x, y);
      row.insert(row.end(), bgr.begin(), bgr.end());
    }
  }
  return row;
}

void Save(const std::unique_ptr<TRowFileWriter>& writer, TRowSamples samples, int width,
          int height) {
  for (int y = 0; y < height; ++y)
    writer->WriteRow(y, RowGiven(samples, width, y).data());
  writer->Commit();
}

TEST(RowFileWriter, EveryFormatAndRowKindReadsBack) {
  const struct {
    TSaveFormat format;
    TRowSamples samples;
  } kinds[] = {
      {TSaveFormat::kBmp, TRowSamples::kBgr},  {TSaveFormat::kBmp, TRowSamples::kGrey},
      {TSaveFormat::kPng, TRowSamples::kBgr},  {TSaveFormat::kPng, TRowSamples::kGrey},
      {TSaveFormat::kPgm, TRowSamples::kGrey},
  };
  TScratchFolder folder;
  for (const auto& kind : kinds)
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {5, 3}, {300, 7}}) {
      const std::string path = folder / ("picture" + std::string(SaveFormatExtension(kind.format)));
      SCOPED_TRACE(path + " " + std::to_string(w) + "x" + std::to_string(h) +
                   (kind.samples == TRowSamples::kGrey ? " grey" : ""));
      Save(OpenRowFileWriter(kind.format, path, w, h, kind.samples), kind.samples, w, h);
      const TRows want = RowsOf(w, h, [&](int x, int y) {
        return kind.samples == TRowSamples::kGrey ? GreyPixel(Grey(x, y)) : Rgb(x, y);
      });
      const std::unique_ptr<TPictureReader> reader =
          kind.format == TSaveFormat::kBmp   ? OpenBmpReader(path)
          : kind.format == TSaveFormat::kPng ? OpenPngReader(path)
                                             : OpenPnmReader(path);
      EXPECT_EQ(FirstDifference(AllRows(*reader), want), "");
      if (kind.format == TSaveFormat::kPng) {
        const png_testing::TPngPixels back = png_testing::ReadPng(path);
        ASSERT_TRUE(back.ok);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(std::vector<std::uint8_t>(back.At(x, y), back.At(x, y) + 3),
                      (std::vector<std::uint8_t>{want[y][3 * x + 2], want[y][3 * x + 1],
                                                 want[y][3 * x]}));
      }
      if (kind.format == TSaveFormat::kPgm) {
        std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = 0; y < h; ++y)
          for (const std::uint8_t v : RowGiven(TRowSamples::kGrey, w, y))
            pgm += static_cast<char>(v);
        const std::vector<std::uint8_t> bytes = FileBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), pgm);
      }
    }
}

// PNG and PGM files take their rows top to bottom, a BMP file in any order; a PGM file takes
// grey rows only; a PNG or PGM file of no pixels cannot be written.
TEST(RowFileWriter, RowsInTheOrderEachFormatTakes) {
  TScratchFolder folder;
  const std::vector<std::uint8_t> row(3 * 4, 9);
  for (const TSaveFormat format : {TSaveFormat::kPng, TSaveFormat::kPgm}) {
    const auto writer = OpenRowFileWriter(format, folder / "x", 4, 3, TRowSamples::kGrey);
    writer->WriteRow(0, row.data());
    EXPECT_THROW(writer->WriteRow(2, row.data()), std::logic_error);
    EXPECT_THROW(writer->WriteRow(0, row.data()), std::logic_error);
    writer->WriteRow(1, row.data());
    EXPECT_THROW(writer->Commit(), std::logic_error);  // a row is missing
    EXPECT_THROW(OpenRowFileWriter(format, folder / "x", 0, 3, TRowSamples::kGrey), EWriteError);
  }
  EXPECT_THROW(OpenRowFileWriter(TSaveFormat::kPgm, folder / "x.pgm", 4, 3, TRowSamples::kBgr),
               std::invalid_argument);

  const std::string path = folder / "reversed.bmp";
  const auto bmp = OpenRowFileWriter(TSaveFormat::kBmp, path, 6, 5);
  for (int y = 4; y >= 0; --y)
    bmp->WriteRow(y, RowGiven(TRowSamples::kBgr, 6, y).data());
  bmp->Commit();
  EXPECT_EQ(FirstDifference(AllRows(*OpenBmpReader(path)), RowsOf(6, 5, Rgb)), "");
}

// Nothing under the target's name until Commit, the earlier file kept until then, and nothing
// left behind by a writer that never commits.
TEST(RowFileWriter, TheTargetChangesOnlyOnCommit) {
  for (const TSaveFormat format : {TSaveFormat::kBmp, TSaveFormat::kPng, TSaveFormat::kPgm}) {
    SCOPED_TRACE(SaveFormatExtension(format));
    TScratchFolder folder;
    const std::string path = folder / "saved";
    WriteFile(path, {'o', 'l', 'd'});
    {
      const auto abandoned = OpenRowFileWriter(format, path, 2, 1, TRowSamples::kGrey);
      abandoned->WriteRow(0, RowGiven(TRowSamples::kGrey, 2, 0).data());
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"saved"});
    const auto writer = OpenRowFileWriter(format, path, 2, 1, TRowSamples::kGrey);
    writer->WriteRow(0, RowGiven(TRowSamples::kGrey, 2, 0).data());
    EXPECT_EQ(FileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    writer->Commit();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"saved"});
    EXPECT_NE(FileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
}

TEST(RowFileWriter, FormatNames) {
  TSaveFormat format = TSaveFormat::kBmp;
  EXPECT_TRUE(SaveFormatFromName("png", format));
  EXPECT_EQ(format, TSaveFormat::kPng);
  EXPECT_TRUE(SaveFormatFromName("pgm", format));
  EXPECT_EQ(format, TSaveFormat::kPgm);
  EXPECT_TRUE(SaveFormatFromName("bmp", format));
  EXPECT_EQ(format, TSaveFormat::kBmp);
  for (const char* name : {"PNG", ".png", "jpg", "", "pngx"})
    EXPECT_FALSE(SaveFormatFromName(name, format)) << name;
  EXPECT_EQ(format, TSaveFormat::kBmp);
}

}  // namespace
