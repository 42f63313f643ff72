// The row readers: what cannot hold a picture (a pipe, a socket, a folder, an endless device) is
// refused at once; rows come in display order, the same whatever number is asked for at a time,
// from every layout of the stored rows; nothing large is allocated before the first rows.
#include "platform/picture_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/errors.h"
#include "platform/jpeg/jpeg_image.h"
#include "platform/jpeg_craft.h"
#include "platform/memory.h"
#include "tests/platform/bmp_test_files.h"
#include "tests/platform/picture_tools.h"
#include "tests/platform/scratch_folder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TScratchFolder;

// The message of what `body` raises, "" when it raises nothing.
std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

using picture_tools::AllRows;
using picture_tools::WriteFile;

std::vector<std::vector<std::uint8_t>> RowsOf(const TBitmap& bitmap) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y)
    rows.emplace_back(bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  return rows;
}

// Neither reader, nor the whole-picture loads over them, reads what holds no picture file; an
// endless device is read no further than its first bytes show; a failing read is an error.
TEST(PictureReader, WhatIsNoFileIsRefusedAtOnce) {
  TScratchFolder folder;
  const std::string fifo = folder / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait forever
  const std::string socket_path = folder / "socket.jpg";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::listen(listening, 1);
  const std::string sub_folder = folder / "photos.bmp";
  fs::create_directory(sub_folder);

  const struct {
    std::string path, bmp, jpeg;  // the messages; "*" for any error
  } cases[] = {
      {fifo, "Cannot open file " + fifo, "Cannot open file " + fifo},
      {socket_path, "Cannot open file " + socket_path, "Cannot open file " + socket_path},
      {sub_folder, "Cannot open file " + sub_folder, "Cannot open file " + sub_folder},
      {folder / "missing.bmp", "Cannot open file " + folder / "missing.bmp",
       "Cannot open file " + folder / "missing.bmp"},
      {"/dev/zero", "Bitmap image is not valid", "JPEG error #52"},
      {"/dev/urandom", "*", "*"},
      {"/proc/self/mem", "Stream read error", "Stream read error"},  // reading fails (EIO)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto matches = [](const std::string& got, const std::string& want) {
      return want == "*" ? !got.empty() : got == want;
    };
    EXPECT_PRED2(matches, MessageOf([&] { OpenBmpReader(c.path); }), c.bmp);
    EXPECT_PRED2(matches, MessageOf([&] { OpenJpegReader(c.path)->DecoderBytes(); }), c.jpeg);
    TBitmap bitmap;
    EXPECT_PRED2(matches, MessageOf([&] { LoadBmpFile(c.path, bitmap); }), c.bmp);
    EXPECT_PRED2(matches, MessageOf([&] {
                   TJPEGImage jpeg;
                   jpeg.LoadFromFile(c.path);
                   bitmap.Assign(jpeg);
                 }),
                 c.jpeg);
  }
  ::close(listening);
}

// The PNG, TIFF and PPM/PGM readers refuse the same things as the first two, each with its
// own message for the devices.
TEST(PictureReader, TheOtherReadersRefuseWhatIsNoFileAtOnce) {
  TScratchFolder folder;
  const std::string fifo = folder / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sub_folder = folder / "photos.tif";
  fs::create_directory(sub_folder);
  using TOpen = std::unique_ptr<TPictureReader> (*)(const std::string&);
  const TOpen readers[] = {OpenPngReader, OpenTiffReader, OpenPnmReader};
  const struct {
    std::string path;
    std::string messages[3];  // PNG, TIFF, PNM; "*" for any error
  } cases[] = {
      {fifo, {"Cannot open file " + fifo, "Cannot open file " + fifo, "Cannot open file " + fifo}},
      {sub_folder,
       {"Cannot open file " + sub_folder, "Cannot open file " + sub_folder,
        "Cannot open file " + sub_folder}},
      {"/dev/zero",
       {"PNG error: Not a PNG file", "TIFF error: Not a TIFF or MDI file, bad magic number 0 (0x0)",
        "PNM error: the file does not begin with P5 or P6"}},
      {"/dev/urandom", {"*", "*", "*"}},
      {"/proc/self/mem", {"Stream read error", "Stream read error", "Stream read error"}},
  };
  for (const auto& c : cases)
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(c.path + " " + std::to_string(r));
      const std::string got = MessageOf([&] {
        const std::unique_ptr<TPictureReader> reader = readers[r](c.path);
        std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(reader->Width()));
        std::uint8_t* const pointer[1] = {row.data()};
        if (reader->RowsLeft() > 0) reader->ReadRows(pointer, 1);
      });
      if (c.messages[r] == "*")
        EXPECT_NE(got, "");
      else
        EXPECT_EQ(got, c.messages[r]);
    }
}

// Stored pixels of a generated picture: 24-bit and 32-bit pixels hold the colour
// (7x + y, x + 3y, x ^ y); 4-bit ones the index (3x + y) % 16 into DistinctPalette.
std::vector<std::uint8_t> ColourOf(int x, int y) {
  return {static_cast<std::uint8_t>(7 * x + y), static_cast<std::uint8_t>(x + 3 * y),
          static_cast<std::uint8_t>(x ^ y)};
}

struct TLayoutCase {
  const char* what;
  std::uint16_t bits;
  std::int32_t width, height;
  bool top_down;
  std::int64_t keep = -1;  // bytes of pixel data kept; -1: all
};

// The file of a case and the rows a reader must give for it (black where the data was cut).
void MakeCase(const TLayoutCase& c, std::vector<std::uint8_t>& file,
              std::vector<std::vector<std::uint8_t>>& rows) {
  bmp_test::TBmpFile f;
  f.bits = c.bits;
  f.width = c.width;
  f.height = c.top_down ? -c.height : c.height;
  if (c.bits == 4) f.palette = bmp_test::DistinctPalette(16);
  const std::uint64_t stride = (static_cast<std::uint64_t>(c.width) * c.bits + 31) / 32 * 4;
  const std::uint64_t keep = c.keep < 0 ? stride * c.height : static_cast<std::uint64_t>(c.keep);
  f.pixels.assign(stride * c.height, 0);
  rows.assign(c.height, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(c.width), 0));
  for (int stored = 0; stored < c.height; ++stored) {
    const int y = c.top_down ? stored : c.height - 1 - stored;
    std::uint8_t* at = f.pixels.data() + stored * stride;
    for (int x = 0; x < c.width; ++x) {
      std::vector<std::uint8_t> bgr = ColourOf(x, y);
      std::uint64_t last_byte = 0;  // of the pixel, counted from the start of the pixel data
      if (c.bits == 4) {
        const int index = (3 * x + y) % 16;
        at[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        bgr = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index + 100),
               static_cast<std::uint8_t>(index + 200)};
        last_byte = stored * stride + x / 2;
      } else {
        const int bytes = c.bits / 8;
        std::memcpy(at + bytes * x, bgr.data(), 3);
        last_byte = stored * stride + bytes * x + bytes - 1;
      }
      if (last_byte < keep) std::memcpy(rows[y].data() + 3 * x, bgr.data(), 3);
    }
  }
  f.pixels.resize(keep);
  file = f.Build();
}

// Rows read at their offsets, in display order, in blocks of neighbouring rows or in pieces of
// long rows, from a file on disk and from memory: exactly the stored pixels, black past the end.
TEST(PictureReader, BmpRowsInDisplayOrderFromEveryLayout) {
  const TLayoutCase cases[] = {
      {"24-bit rows in several blocks", 24, 1000, 200, false},
      {"24-bit rows in several blocks, top-down", 24, 1000, 200, true},
      {"cut inside the second block", 24, 1000, 200, false, 3000 * 90 + 1001},
      {"cut inside a top-down block", 24, 1000, 200, true, 3000 * 70 + 5},
      {"long 24-bit rows in pieces", 24, 70001, 3, false},
      {"long rows cut inside a piece", 24, 70001, 3, false, 210004 + 200000},
      {"long 4-bit rows in pieces", 4, 400003, 2, true},
      {"long 32-bit rows in pieces", 32, 50001, 2, false, 200004 + 196609},
      {"4-bit, odd width", 4, 7, 5, false},
      {"one column", 32, 1, 70000, false},
  };
  TScratchFolder folder;
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> file;
    std::vector<std::vector<std::uint8_t>> want;
    MakeCase(c, file, want);
    const std::string path = folder / "picture.bmp";
    WriteFile(path, file);
    const std::unique_ptr<TPictureReader> reader = OpenBmpReader(path);
    ASSERT_EQ(reader->Width(), c.width);
    ASSERT_EQ(reader->Height(), c.height);
    EXPECT_LE(reader->DecoderBytes(), 3u << 16);
    EXPECT_TRUE(AllRows(*reader) == want);
    EXPECT_TRUE(AllRows(*OpenBmpReader(file.data(), file.size())) == want);
    TBitmap bitmap;
    LoadBmpFile(path, bitmap);
    EXPECT_TRUE(RowsOf(bitmap) == want);
  }
}

TBitmap Reference(const std::string& path) {
  TBitmap bitmap;
  LoadBmpFile(path, bitmap);
  return bitmap;
}

// The JPEG rows, a few at a time, against djpeg's float decode: the committed fixtures, and the
// shared pictures whose rows come out of the decoder in different ways (upsampled chroma, all
// scans absorbed first, grey widened, four components converted).
TEST(PictureReader, JpegRowsMatchDjpegFloatDecode) {
  std::vector<std::pair<std::string, std::string>> files = {
      {testing_support::Fixture("jpeg/onepixel.jpg"),
       testing_support::Fixture("jpeg/onepixel.djpeg-float.bmp")},
      {testing_support::Fixture("jpeg/cmyk-13x9.jpg"),
       testing_support::Fixture("jpeg/cmyk-13x9.djpeg-float.bmp")},
      {testing_support::Fixture("jpeg/ycck-13x9.jpg"),
       testing_support::Fixture("jpeg/ycck-13x9.djpeg-float.bmp")},
  };
  for (const char* name : {"kodim23-422", "kodim23-progressive", "kodim23-cmyk", "testimgari"}) {
    const std::string jpeg = testing_support::SharedImage(std::string("jpeg/") + name + ".jpg");
    if (!jpeg.empty())
      files.emplace_back(jpeg, jpeg.substr(0, jpeg.size() - 4) + ".djpeg-float.bmp");
  }
  const std::string grey = testing_support::SharedImage("jpeg/kodim23-gray.jpg");
  if (!grey.empty())
    files.emplace_back(grey, grey.substr(0, grey.size() - 4) + ".djpeg-float-rgb24.bmp");

  for (const auto& [jpeg, reference] : files) {
    SCOPED_TRACE(jpeg);
    const TBitmap want = Reference(reference);
    const std::unique_ptr<TPictureReader> reader = OpenJpegReader(jpeg);
    ASSERT_EQ(reader->Width(), want.Width());
    ASSERT_EQ(reader->Height(), want.Height());
    EXPECT_TRUE(AllRows(*reader) == RowsOf(want));
  }
}

std::uint64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Opening reads the header alone: the size a caller refuses a picture by, and what the decoder
// will hold. The readers check only what they allocate themselves, at the first rows: a row of a
// picture far too large to load whole is read; an RLE picture, decoded whole, is refused then.
TEST(PictureReader, NothingLargeBeforeTheFirstRows) {
  const std::vector<std::uint8_t> progressive = jpeg_craft::Craft(
      {.width = 65500, .height = 65500, .components = 3, .progressive = true, .data_bytes = 2});
  const std::unique_ptr<TPictureReader> jpeg =
      OpenJpegReader(progressive.data(), progressive.size());
  EXPECT_EQ(jpeg->Width(), 65500);
  EXPECT_EQ(jpeg->Height(), 65500);
  EXPECT_GE(jpeg->DecoderBytes(), 3ull * 8188 * 8188 * 128);  // the coefficients of all scans
  const std::vector<std::uint8_t> baseline =
      jpeg_craft::Craft({.width = 65500, .height = 65500, .components = 3, .data_bytes = 2});
  EXPECT_LT(OpenJpegReader(baseline.data(), baseline.size())->DecoderBytes(), 1ull << 30);

  bmp_test::TBmpFile huge;  // 60000 x 60000 24-bit, top row first, of which the file holds a pixel
  huge.width = 60000;
  huge.height = -60000;
  huge.pixels = {1, 2, 3};
  const std::vector<std::uint8_t> bmp = huge.Build();
  const std::unique_ptr<TPictureReader> rows = OpenBmpReader(bmp.data(), bmp.size());
  EXPECT_LE(rows->DecoderBytes(), 3u << 16);
  std::vector<std::uint8_t> row(3 * 60000, 0xA5);
  std::uint8_t* const pointer[1] = {row.data()};
  rows->ReadRows(pointer, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.begin() + 4),
            (std::vector<std::uint8_t>{1, 2, 3, 0}));
  EXPECT_EQ(row.back(), 0);

  bmp_test::TBmpFile rle;
  rle.width = INT_MAX;
  rle.height = 1000;
  rle.bits = 8;
  rle.compression = 1;
  rle.palette = bmp_test::DistinctPalette(2);
  rle.pixels = {1, 1, 0, 1};
  const std::vector<std::uint8_t> rle_file = rle.Build();
  const std::unique_ptr<TPictureReader> whole = OpenBmpReader(rle_file.data(), rle_file.size());
  EXPECT_GE(whole->DecoderBytes(), 3ull * INT_MAX * 1000);
  EXPECT_THROW(whole->ReadRows(pointer, 0), EOutOfMemory);
  EXPECT_LT(PeakResidentBytes(), std::uint64_t{1} << 30);
}

// A fatal error part way leaves the decoder of no further use: every later call fails the same.
TEST(PictureReader, AfterAnErrorEveryReadFails) {
  std::vector<std::uint8_t> bad_scan = jpeg_craft::Craft({.progressive = true, .scans = 2});
  bad_scan[bad_scan.size() - 6] = 5;  // the second scan's spectral start is past its end
  const std::unique_ptr<TPictureReader> reader = OpenJpegReader(bad_scan.data(), bad_scan.size());
  std::vector<std::uint8_t> row(3 * 8);
  std::uint8_t* const pointer[1] = {row.data()};
  const std::string first = MessageOf([&] { reader->ReadRows(pointer, 1); });
  EXPECT_EQ(first.rfind("JPEG error #", 0), 0u) << first;
  EXPECT_EQ(MessageOf([&] { reader->ReadRows(pointer, 1); }), first);
}

// What libjpeg completes is a warning in its own words, the rows being what it made of the
// data; what it refuses carries its message as the reason. The BMP reader says why it refuses.
TEST(PictureReader, WarningsAndReasonsInTheLibrarysWords) {
  std::vector<std::uint8_t> jpeg;
  {
    std::ifstream in(testing_support::Fixture("jpeg/cmyk-13x9.jpg"), std::ios::binary);
    jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::uint8_t> extraneous = jpeg;
  const std::uint8_t huffman[] = {0xFF, 0xC4};  // before the first Huffman table
  extraneous.insert(std::search(extraneous.begin(), extraneous.end(), huffman, huffman + 2),
                    {0x12, 0x34, 0x56});
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + 500);  // inside the scan
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
  } completed[] = {
      {"whole", jpeg, {}},
      {"cut",
       cut,
       {"Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment"}},
      {"bytes before the last marker",
       extraneous,
       {"Corrupt JPEG data: 3 extraneous bytes before marker 0xc4"}},
  };
  for (const auto& c : completed) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<TPictureReader> reader = OpenJpegReader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(AllRows(*reader).size(), 9u);
    EXPECT_EQ(reader->Warnings(), c.warnings);
  }
  const std::string truncated = testing_support::SharedImage("jpeg/truncated.jpg");
  if (!truncated.empty()) {
    const std::unique_ptr<TPictureReader> reader = OpenJpegReader(truncated);
    EXPECT_TRUE(AllRows(*reader) ==
                RowsOf(Reference(testing_support::SharedImage("jpeg/truncated.djpeg-float.bmp"))));
    EXPECT_EQ(reader->Warnings(),
              (std::vector<std::string>{"Premature end of JPEG file",
                                        "Corrupt JPEG data: premature end of data segment"}));
  }

  const auto ReasonOf = [](const std::function<void()>& body) {
    try {
      body();
    } catch (const Exception& e) {
      return e.Message() + " / " + e.Reason();
    }
    return std::string();
  };
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(ReasonOf([&] { OpenJpegReader(png.data(), png.size()); }),
            "JPEG error #52 / Not a JPEG file: starts with 0x89 0x50");
  EXPECT_EQ(ReasonOf([&] { OpenJpegReader(png.data(), 0); }), "JPEG error #41 / Empty input file");
  std::vector<std::uint8_t> bad_scan = jpeg_craft::Craft({.progressive = true, .scans = 2});
  bad_scan[bad_scan.size() - 6] = 5;  // the second scan's spectral start is past its end
  const std::unique_ptr<TPictureReader> failing = OpenJpegReader(bad_scan.data(), bad_scan.size());
  std::vector<std::uint8_t> row(3 * 8);
  std::uint8_t* const pointer[1] = {row.data()};
  const std::string first = ReasonOf([&] { failing->ReadRows(pointer, 1); });
  EXPECT_EQ(first, "JPEG error #" + std::to_string(JERR_BAD_PROGRESSION) +
                       " / Invalid progressive parameters Ss=5 Se=0 Ah=0 Al=0");
  EXPECT_EQ(ReasonOf([&] { failing->ReadRows(pointer, 1); }), first);

  bmp_test::TBmpFile bmp;
  const auto with = [&](auto change) {
    bmp_test::TBmpFile f;
    change(f);
    return f.Build();
  };
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string reason;
  } refused[] = {
      {with([](auto& f) { f.magic = "MB"; }), "The file does not begin with BM"},
      {with([](auto& f) { f.header_size = 66; }), "No BMP has an information header of 66 bytes"},
      {with([](auto& f) { f.planes = 2; }), "The header gives 2 planes, not 1"},
      {with([](auto& f) { f.width = 0; }), "The header gives a size of 0 x 1"},
      {with([](auto& f) { f.bits = 3; }), "No BMP has 3 bits a pixel"},
      {with([](auto& f) { f.compression = 1; }),
       "RLE8 compression with 24 bits a pixel is not valid"},
      {with([](auto& f) { f.compression = 4; }), "Compression 4 is not supported"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(ReasonOf([&] { OpenBmpReader(c.bytes.data(), c.bytes.size()); }),
              "Bitmap image is not valid / " + c.reason);
}

}  // namespace
