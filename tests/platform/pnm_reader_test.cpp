// The PPM/PGM reader on files written here: the header in every form the format allows, the
// rows of P6 and P5 files, and every other form refused with what it is; PIL's own files read
// to PIL's pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/picture_reader.h"
#include "tests/platform/picture_tools.h"
#include "tests/platform/scratch_folder.h"

namespace {

using namespace picture_tools;
using testing_support::TScratchFolder;

std::vector<std::uint8_t> Bytes(const std::string& header, std::vector<std::uint8_t> pixels = {}) {
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

TRows Read(const std::vector<std::uint8_t>& bytes) {
  const std::unique_ptr<TPictureReader> reader = OpenPnmReader(bytes.data(), bytes.size());
  return AllRows(*reader);
}

// Whitespace of every kind and comments anywhere between the numbers; one whitespace byte, and
// no more, between the header and the pixels (whose first bytes may look like whitespace or a
// comment); bytes after the last row ignored.
TEST(PnmReader, HeaderFormsAndRows) {
  const std::vector<std::uint8_t> two_by_two = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const TRows rgb = {{3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}};
  const std::vector<std::uint8_t> looks_like_header = {' ', '#', '\n', 9, 10, 13};
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    TRows rows;
  } cases[] = {
      {"P6", Bytes("P6\n2 2\n255\n", two_by_two), rgb},
      {"P6, every kind of whitespace", Bytes("P6\t2\r\n2\v\f255 ", two_by_two), rgb},
      {"P6, comments", Bytes("P6#c\n# a comment\n2#x\n 2 # more\n255#last\n", two_by_two), rgb},
      {"P6, CR ends a comment", Bytes("P6 #c\r2 2 255\n", two_by_two), rgb},
      {"P6 with more after it", Bytes("P6 2 2 255\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99}),
       rgb},
      {"P6, pixels that look like a header",
       Bytes("P6 2 1 255\n", looks_like_header),
       {{'\n', '#', ' ', 13, 10, 9}}},
      {"P5",
       Bytes("P5 3 2 255\n", {0, 128, 255, 7, 8, 9}),
       {{0, 0, 0, 128, 128, 128, 255, 255, 255}, {7, 7, 7, 8, 8, 8, 9, 9, 9}}},
      {"P5, one pixel", Bytes("P5 1 1 255 ", {42}), {{42, 42, 42}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FirstDifference(Read(c.bytes), c.rows), "");
  }
}

// Rows in blocks: a picture taller than a block and one whose rows are each wider than one.
TEST(PnmReader, RowsInBlocksOfAnySize) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1000, 200}, {70001, 3}}) {
    SCOPED_TRACE(width);
    const TRows want = RowsOf(width, height, Rgb);
    std::string header = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    for (const auto& row : want)
      for (std::size_t x = 0; x < row.size(); x += 3)
        bytes.insert(bytes.end(), {row[x + 2], row[x + 1], row[x]});
    const std::unique_ptr<TPictureReader> reader = OpenPnmReader(bytes.data(), bytes.size());
    EXPECT_LE(reader->DecoderBytes(), std::max<std::uint64_t>(3 << 16, 3 * width));
    EXPECT_EQ(FirstDifference(AllRows(*reader), want), "");
  }
}

TEST(PnmReader, RefusedWithWhatTheFileIs) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {"P1", Bytes("P1 2 2 1 0 1 0"), "P1 (plain PBM) files are not supported"},
      {"P2", Bytes("P2 2 1 255 0 1"), "P2 (plain PGM) files are not supported"},
      {"P3", Bytes("P3 1 1 255 0 1 2"), "P3 (plain PPM) files are not supported"},
      {"P4", Bytes("P4 8 1\n", {0x55}), "P4 (PBM bitmap) files are not supported"},
      {"P7", Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", {1, 2, 3}),
       "P7 (PAM) files are not supported"},
      {"maxval 65535", Bytes("P6 1 1 65535\n", {0, 1, 0, 2, 0, 3}),
       "16-bit samples are not supported. The file's maxval is 65535"},
      {"maxval 256", Bytes("P5 1 1 256\n", {0, 1}),
       "16-bit samples are not supported. The file's maxval is 256"},
      {"maxval 100", Bytes("P6 1 1 100\n", {1, 2, 3}),
       "PNM maxval 100 is not supported (only 255)"},
      {"maxval 1", Bytes("P5 1 1 1\n", {1}), "PNM maxval 1 is not supported (only 255)"},
      {"maxval 0", Bytes("P5 1 1 0\n", {0}), "PNM error: maxval 0 is not valid (1 to 65535)"},
      {"maxval 70000", Bytes("P5 1 1 70000\n", {0}),
       "PNM error: maxval 70000 is not valid (1 to 65535)"},
      {"empty", {}, "PNM error: the file is empty"},
      {"a PNG", {0x89, 'P', 'N', 'G'}, "PNM error: the file does not begin with P5 or P6"},
      {"P8", Bytes("P8 1 1 255\n"), "PNM error: the file does not begin with P5 or P6"},
      {"P alone", Bytes("P"), "PNM error: the file does not begin with P5 or P6"},
      {"P6 without a separator", Bytes("P61 1 255\n", {1, 2, 3}),
       "PNM error: the file does not begin with P5 or P6"},
      {"magic alone", Bytes("P6"), "PNM error: the header ends before its width"},
      {"no height", Bytes("P6 2 # no height\n"), "PNM error: the header ends before its height"},
      {"a letter for the height", Bytes("P6 2 x 255\n"), "PNM error: the header has no height"},
      {"a number with a letter", Bytes("P6 2 3x 255\n"),
       "PNM error: the header's height is not a number"},
      {"a negative width", Bytes("P6 -2 3 255\n"), "PNM error: the header has no width"},
      {"maxval at the very end", Bytes("P6 2 3 255"),
       "PNM error: the header ends after its maxval"},
      {"width 0", Bytes("P6 0 3 255\n"),
       "PNM error: a picture of 0 x 3 is not read (1 to 2147483647 pixels a side)"},
      {"width beyond 2^31 - 1", Bytes("P6 99999999999999999999 3 255\n"),
       "PNM error: a picture of more than 2147483647 x 3 is not read (1 to 2147483647 pixels a "
       "side)"},
      {"a header longer than 1 MiB", Bytes("P6 1 1 #" + std::string(1 << 20, 'c') + "\n255\n"),
       "PNM error: the header is longer than 1 MiB"},
      {"no pixels", Bytes("P6 2 2 255\n"), "PNM error: the file ends inside row 0 of 2"},
      {"cut inside the second row", Bytes("P6 2 2 255\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
       "PNM error: the file ends inside row 1 of 2"},
      {"the last byte missing", Bytes("P5 3 2 255\n", {1, 2, 3, 4, 5}),
       "PNM error: the file ends inside row 1 of 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { Read(c.bytes); }), c.error);
  }
}

// The header alone decides the size; nothing is allocated before the rows, and then a block of
// rows, here a single row, of a picture far too large to hold whole.
TEST(PnmReader, AHugeClaimHoldsOneRow) {
  const std::vector<std::uint8_t> bytes = Bytes("P5 2000000000 2000000000 255\n", {1, 2, 3});
  const std::unique_ptr<TPictureReader> reader = OpenPnmReader(bytes.data(), bytes.size());
  EXPECT_EQ(reader->Width(), 2000000000);
  EXPECT_EQ(reader->DecoderBytes(), 2000000000u);  // one stored row
  EXPECT_EQ(ErrorOf([&] { reader->ReadRows(nullptr, 0); }), "");
}

// PIL's PPM and PGM files read to the pixels PIL wrote.
TEST(PnmReader, PilFilesReadToTheirPixels) {
  if (!Have("python3-pil")) GTEST_SKIP() << "PIL is not here";
  TScratchFolder folder;
  ASSERT_TRUE(RunPil(std::string(kPilPictures) + R"(
image("RGB", 37, 23, rgb).save(sys.argv[1] + "/rgb.ppm")
image("L", 37, 23, grey).save(sys.argv[1] + "/grey.pgm")
)",
                     folder.Path()));
  EXPECT_EQ(FirstDifference(AllRows(*OpenPnmReader(folder / "rgb.ppm")), RowsOf(37, 23, Rgb)), "");
  EXPECT_EQ(FirstDifference(AllRows(*OpenPnmReader(folder / "grey.pgm")),
                            RowsOf(37, 23, [](int x, int y) { return GreyPixel(Grey(x, y)); })),
            "");
}

}  // namespace
