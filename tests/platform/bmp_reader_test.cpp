// The BMP reader on small files made in code: every failure it must recognise, the header
// forms, depths, colour tables and masks it must read, and RLE data that tries to write
// outside the picture.
#include "platform/bmp/bmp_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "tests/platform/bmp_test_files.h"
#include "tests/test_support.h"

#if defined(__GNUC__) && !defined(__clang__)
// The replacement operators below pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation since the last reset: shows that a crafted header does not
// make the reader ask for memory its picture does not need.
static std::atomic<std::size_t> largest_allocation{0};
// Records the largest request. On failure compare_exchange_weak reloads seen, so the loop ends
// once the stored value is at least size, even when another thread raised it first. A zero-byte
// request takes one byte so that a distinct non-null pointer comes back, and a failed malloc
// throws std::bad_alloc as operator new must.
void* operator new(std::size_t size) {
  std::size_t seen = largest_allocation.load();
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The plain and the sized delete both hand memory back to free, to match the malloc above.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using bmp_test::DistinctPalette;
using bmp_test::TBmpFile;

// "" when the bytes load, else the message of the error.
std::string ErrorOf(const std::vector<std::uint8_t>& bytes) {
  // Only Exception and its subclasses become a message; any other throw escapes and fails the
  // calling test.
  TBitmap bitmap;
  try {
    ReadBmp(bytes.data(), bytes.size(), bitmap);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

TBitmap Decode(const std::vector<std::uint8_t>& bytes) {
  TBitmap bitmap;
  ReadBmp(bytes.data(), bytes.size(), bitmap);
  return bitmap;
}

// The picture as text, rows from the top separated by "/": "." for black, the index of the
// DistinctPalette entry ("0".."9", then "a"...), "?" for any other colour.
std::string IndexRows(const TBitmap& bitmap) {
  // Rows are read top first through ScanLine, each pixel as blue, green, red bytes. A pixel names
  // entry b when green is b + 100 and red is b + 200, with b under 36 so it fits the digit string:
  // blue 3, green 103, red 203 prints "3". A colour matching entry 0 has green 100, so it never
  // collides with ".".
  std::string text;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    if (y > 0) text += '/';
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      if (b == 0 && g == 0 && r == 0)
        text += '.';
      else if (g == b + 100 && r == b + 200 && b < 36)
        text += "0123456789abcdefghijklmnopqrstuvwxyz"[b];
      else
        text += '?';
    }
  }
  return text;
}

// Blue, green, red of one pixel.
std::vector<int> Pixel(const TBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

// An 8-bit 2 x 2 picture: top row indices 1 2, bottom row 3 4 (rows padded to 4 bytes).
TBmpFile Indexed2x2() {
  TBmpFile f;
  f.width = 2;
  f.height = 2;
  f.bits = 8;
  f.palette = DistinctPalette(256);
  // The height is positive, so rows are stored bottom first: bytes 3 4 form the bottom row and 1 2
  // the top, each followed by two padding bytes to reach 4.
  f.pixels = {3, 4, 0, 0, 1, 2, 0, 0};
  return f;
}

struct TFailureCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  const char* message;
};

// Takes the vector by value and shrinks the copy; every caller passes a size below the built
// length.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(BmpReader, RefusesWhatIsNoBitmapWithItsMessage) {
  // Builds the valid 2 x 2 file with one change applied, so each case below differs from a
  // loadable file only in the fields it names.
  auto with = [](auto change) {
    TBmpFile f = Indexed2x2();
    change(f);
    return f.Build();
  };
  const std::vector<TFailureCase> cases = {
      {"not BM", with([](TBmpFile& f) { f.magic = "MB"; }), "Bitmap image is not valid"},
      {"planes 2", with([](TBmpFile& f) { f.planes = 2; }), "Bitmap image is not valid"},
      {"planes 0", with([](TBmpFile& f) { f.planes = 0; }), "Bitmap image is not valid"},
      {"header of 66 bytes", with([](TBmpFile& f) { f.header_size = 66; }),
       "Bitmap image is not valid"},
      {"header of 0 bytes", with([](TBmpFile& f) { f.header_size = 0; }),
       "Bitmap image is not valid"},
      {"header of 4 GB", with([](TBmpFile& f) { f.header_size = 0xFFFFFFFF; }),
       "Bitmap image is not valid"},
      {"compression 7", with([](TBmpFile& f) { f.compression = 7; }), "Bitmap image is not valid"},
      {"embedded JPEG", with([](TBmpFile& f) { f.compression = 4; }), "Bitmap image is not valid"},
      {"embedded PNG", with([](TBmpFile& f) { f.compression = 5; }), "Bitmap image is not valid"},
      {"RLE8 of 4 bits", with([](TBmpFile& f) { f.compression = 1, f.bits = 4; }),
       "Bitmap image is not valid"},
      {"RLE4 of 8 bits", with([](TBmpFile& f) { f.compression = 2; }), "Bitmap image is not valid"},
      {"bit fields of 8 bits", with([](TBmpFile& f) { f.compression = 3; }),
       "Bitmap image is not valid"},
      {"0 bits", with([](TBmpFile& f) { f.bits = 0; }), "Bitmap image is not valid"},
      {"3 bits", with([](TBmpFile& f) { f.bits = 3; }), "Bitmap image is not valid"},
      {"64 bits", with([](TBmpFile& f) { f.bits = 64; }), "Bitmap image is not valid"},
      {"30000 bits", with([](TBmpFile& f) { f.bits = 30000; }), "Bitmap image is not valid"},
      {"width 0", with([](TBmpFile& f) { f.width = 0; }), "Bitmap image is not valid"},
      {"width -127", with([](TBmpFile& f) { f.width = -127; }), "Bitmap image is not valid"},
      {"height 0", with([](TBmpFile& f) { f.height = 0; }), "Bitmap image is not valid"},
      {"height INT_MIN", with([](TBmpFile& f) { f.height = INT_MIN; }),
       "Bitmap image is not valid"},
      {"OS/2 Huffman", with([](TBmpFile& f) { f.header_size = 64, f.compression = 3, f.bits = 1; }),
       "Bitmap image is not valid"},
      {"1 byte", {'B'}, "Stream read error"},
      {"10 bytes", Cut(Indexed2x2().Build(), 10), "Stream read error"},
      {"10 bytes, not BM", std::vector<std::uint8_t>(10, 'x'), "Stream read error"},
      {"file header only", Cut(Indexed2x2().Build(), 14), "Stream read error"},
      {"ends inside the header", Cut(Indexed2x2().Build(), 40), "Stream read error"},
      {"ends inside the colour table", Cut(Indexed2x2().Build(), 54 + 100), "Stream read error"},
      {"ends inside the masks",
       Cut(with([](TBmpFile& f) {
             // The 40-byte header ends at offset 54, so a cut at 60 leaves the first 4-byte mask
             // whole and stops inside the second.
             f.bits = 16, f.compression = 3, f.masks = {0xF800, 0x7E0, 0x1F};
           }),
           60),
       "Stream read error"},
      {"colour count beyond the file",
       with([](TBmpFile& f) { f.colours_used = 0xFFFFFFFF, f.pixel_offset = 0; }),
       "Stream read error"},
      {"ends inside an OS/2 core colour table",
       Cut(with([](TBmpFile& f) {
             // The core header is 12 bytes, so 26 is where its colour table begins and the cut
             // falls 30 bytes into it.
             f.header_size = 12;
             f.palette = DistinctPalette(256, 3);
           }),
           26 + 30),
       "Stream read error"},
  };
  // ErrorOf returns an empty string when the bytes load, so a file that loads shows up as a
  // mismatch labelled with its case.
  for (const TFailureCase& c : cases)
    EXPECT_EQ(ErrorOf(c.bytes), c.message) << c.what;
}

TEST(BmpReader, ErrorLeavesTheBitmapAsItWas) {
  // Starts from a decoded picture so the failed read has content to keep; the rows must still read
  // 12/34 after the throw.
  TBitmap bitmap = Decode(Indexed2x2().Build());
  TBmpFile broken = Indexed2x2();
  broken.planes = 3;
  const std::vector<std::uint8_t> bytes = broken.Build();
  EXPECT_THROW(ReadBmp(bytes.data(), bytes.size(), bitmap), EInvalidGraphic);
  EXPECT_EQ(IndexRows(bitmap), "12/34");
}

TEST(BmpReader, ZeroByteFileIsAnEmptyPicture) {
  TBitmap bitmap = Decode(Indexed2x2().Build());
  // A null pointer with zero length is accepted: it replaces the earlier 2 x 2 content with an
  // empty 24-bit bitmap instead of throwing.
  ReadBmp(nullptr, 0, bitmap);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(BmpReader, MissingFileCannotBeOpened) {
  TBitmap bitmap;
  try {
    LoadBmpFile("/nonexistent/folder/picture.bmp", bitmap);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file /nonexistent/folder/picture.bmp");
  }
}

// A 24-bit picture whose top-left pixel is stored as 10, 20, 30 reads the same in both orders.
TEST(BmpReader, TwentyFourBitTopLeftPixelInBothRowOrders) {
  TBmpFile f;
  f.width = 2;
  f.height = 2;
  // These are the rows as the picture shows them, each 6 pixel bytes plus 2 padding. A negative
  // height stores the top row first, a positive height the bottom row first.
  const std::vector<std::uint8_t> top = {10, 20, 30, 1, 2, 3, 0, 0};
  const std::vector<std::uint8_t> bottom = {4, 5, 6, 7, 8, 9, 0, 0};
  for (bool top_down : {false, true}) {
    f.height = top_down ? -2 : 2;
    f.pixels = top_down ? top : bottom;
    // Appends the other row, so both files describe the same picture and every Pixel check is
    // identical for both orders.
    f.pixels.insert(f.pixels.end(), (top_down ? bottom : top).begin(),
                    (top_down ? bottom : top).end());
    const TBitmap bitmap = Decode(f.Build());
    ASSERT_EQ(bitmap.Width(), 2);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Pixel(bitmap, 0, 0), (std::vector<int>{10, 20, 30})) << top_down;
    EXPECT_EQ(Pixel(bitmap, 1, 0), (std::vector<int>{1, 2, 3})) << top_down;
    EXPECT_EQ(Pixel(bitmap, 0, 1), (std::vector<int>{4, 5, 6})) << top_down;
    EXPECT_EQ(Pixel(bitmap, 1, 1), (std::vector<int>{7, 8, 9})) << top_down;
  }
}

// The small files committed beside the tests (also seeds of the fuzz target), read from disk.
TEST(BmpReader, CommittedFixturesLoadFromDisk) {
  const struct {
    const char* file;
    const char* rows;
  } cases[] = {
      {"rle8-edges.bmp", "3456/...2/11.."},
      {"rle4-edges.bmp", "345../12121"},
      {"os2-core-pal1.bmp", "101100101"},
      {"truncated-pal8.bmp", ".../12."},
  };
  for (const auto& c : cases) {
    TBitmap bitmap;
    // Each expected string uses the IndexRows notation, so a wrong palette entry, row order or
    // black fill shows as a changed character.
    LoadBmpFile(testing_support::Fixture(std::string("bmp/") + c.file), bitmap);
    EXPECT_EQ(IndexRows(bitmap), c.rows) << c.file;
  }
  TBitmap bitmap;
  // The 16-bit file is checked by raw values: white, then full blue (Pixel lists blue first), then
  // full green.
  LoadBmpFile(testing_support::Fixture("bmp/rgb16-565.bmp"), bitmap);
  EXPECT_EQ(Pixel(bitmap, 0, 0), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(Pixel(bitmap, 1, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Pixel(bitmap, 2, 0), (std::vector<int>{0, 255, 0}));
  // The same bitmap is loaded again for each file, so each read must replace the previous picture.
  for (const char* file : {"rgb24-bottom-up.bmp", "rgb24-top-down.bmp"}) {
    LoadBmpFile(testing_support::Fixture(std::string("bmp/") + file), bitmap);
    EXPECT_EQ(Pixel(bitmap, 0, 0), (std::vector<int>{10, 20, 30})) << file;
    EXPECT_EQ(Pixel(bitmap, 1, 1), (std::vector<int>{7, 8, 9})) << file;
  }
}

TEST(BmpReader, PixelDataEndingEarlyLeavesBlack) {
  TBmpFile f = Indexed2x2();
  f.height = -2;  // top row first: 1 2 / 3 4
  // Each row is 2 index bytes and 2 padding. Cutting to 5 bytes keeps the top row and one pixel of
  // the next, giving 12/3., and 1 byte keeps only the first pixel. Pixels with no data stay black
  // instead of failing the read.
  f.pixels = {1, 2, 0, 0, 3, 4, 0, 0};
  struct {
    std::size_t pixel_bytes;
    const char* rows;
  } const cases[] = {{8, "12/34"}, {5, "12/3."}, {4, "12/.."}, {1, "1./.."}, {0, "../.."}};
  for (const auto& c : cases) {
    TBmpFile cut = f;
    cut.pixels.resize(c.pixel_bytes);
    EXPECT_EQ(IndexRows(Decode(cut.Build())), c.rows) << c.pixel_bytes;
  }
  TBmpFile far = f;
  // An offset past the end reads as no pixel data at all, so every pixel is black and no error is
  // raised.
  far.pixel_offset = 0x7FFFFFFF;  // pixel data beyond the end of the file
  EXPECT_EQ(IndexRows(Decode(far.Build())), "../..");

  TBmpFile rgb;  // a 24-bit row cut inside its second pixel
  rgb.width = 2;
  // The default depth stores 3 bytes per pixel, as in the two-row test above. Of these 5 bytes, 3
  // make the first pixel and 2 fall inside the second, which is left wholly black rather than
  // partly filled.
  rgb.pixels = {10, 20, 30, 40, 50};
  const TBitmap bitmap = Decode(rgb.Build());
  EXPECT_EQ(Pixel(bitmap, 0, 0), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(Pixel(bitmap, 1, 0), (std::vector<int>{0, 0, 0}));
}

TEST(BmpReader, EveryHeaderFormReadsTheSamePicture) {
  // Every header length listed must give the same rows; only the 12-byte core header needs a
  // palette of 3-byte entries.
  for (std::uint32_t header_size : {12u, 16u, 20u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    TBmpFile f = Indexed2x2();
    f.header_size = header_size;
    if (header_size == 12) f.palette = DistinctPalette(256, 3);
    EXPECT_EQ(IndexRows(Decode(f.Build())), "12/34") << header_size;
  }
}

TEST(BmpReader, ColourTablesOfAnyLength) {
  // Bits are read most significant first: 0xB2 0x80 is 1011 0010 1, the nine pixels, and 0x1B
  // splits into 0 1 2 3. With one entry, index 1 falls outside the table and prints black; a third
  // entry beyond what 1 bit can index changes nothing. With 3 of 256 entries used, indices 3 and
  // 255 lie outside the table and show black. With 300 entries, index 255 is not black but prints
  // ? because IndexRows only names entries below 36.
  struct {
    const char* what;
    std::uint16_t bits;
    std::uint32_t colours_used;
    int entries;
    std::vector<std::uint8_t> pixels;
    std::int32_t width;
    const char* rows;
  } const cases[] = {
      // 1 bit: 9 pixels 1 0 1 1 0 0 1 0 1
      {"1 bit, full table", 1, 0, 2, {0xB2, 0x80, 0, 0}, 9, "101100101"},
      {"1 bit, one entry", 1, 1, 1, {0xB2, 0x80, 0, 0}, 9, ".0..00.0."},
      {"1 bit, three entries", 1, 3, 3, {0xB2, 0x80, 0, 0}, 9, "101100101"},
      {"2 bits", 2, 0, 4, {0x1B, 0xC0, 0, 0}, 5, "01233"},
      {"4 bits, odd width", 4, 0, 16, {0x12, 0x3F, 0x50, 0}, 5, "123f5"},
      {"8 bits, 3 of 256 used", 8, 3, 3, {0, 2, 3, 0xFF, 0, 0, 0, 0}, 5, "02..0"},
      {"8 bits, 300 entries", 8, 300, 300, {0, 9, 0xFF, 0}, 3, "09?"},
  };
  for (const auto& c : cases) {
    TBmpFile f;
    f.width = c.width;
    f.bits = c.bits;
    f.colours_used = c.colours_used;
    f.palette = DistinctPalette(c.entries);
    f.pixels = c.pixels;
    EXPECT_EQ(IndexRows(Decode(f.Build())), c.rows) << c.what;
  }
  // A pixel offset inside the table ends it there (OS/2 files with a short table).
  TBmpFile os2 = Indexed2x2();
  os2.header_size = 12;
  // Only three 3-byte entries are written before the pixel data, so indices 1 and 2 of the top row
  // resolve, while 3 and 4 of the bottom row lie past the table and read black.
  os2.palette = DistinctPalette(3, 3);
  EXPECT_EQ(IndexRows(Decode(os2.Build())), "12/..");
}

TEST(BmpReader, MaskedChannelsScaleToEightBits) {
  struct {
    const char* what;
    std::uint32_t header_size, compression;
    std::uint16_t bits;
    std::vector<std::uint32_t> masks;
    std::uint32_t pixel;
    std::vector<int> bgr;
  } const cases[] = {
      {"16-bit default, white", 40, 0, 16, {}, 0x7FFF, {255, 255, 255}},
      {"16-bit default, 1 of 31", 40, 0, 16, {}, 0x0421, {8, 8, 8}},
      {"16-bit default, top bit ignored", 40, 0, 16, {}, 0x8000 | 16 << 10, {0, 0, 132}},
      {"565", 40, 3, 16, {0xF800, 0x07E0, 0x001F}, 0xFFFF, {255, 255, 255}},
      {"565, 1 of 63 green", 40, 3, 16, {0xF800, 0x07E0, 0x001F}, 1 << 5, {0, 4, 0}},
      {"mask above 16 bits ignored", 40, 3, 16, {0xF0000, 0x07E0, 0x001F}, 0xFFFF, {255, 255, 0}},
      {"no blue channel", 40, 3, 16, {0xFF00, 0x00FF, 0}, 0x8040, {0, 64, 128}},
      {"32-bit default", 40, 0, 32, {}, 0xFF112233, {0x33, 0x22, 0x11}},
      {"32-bit high bits",
       40,
       3,
       32,
       {0xFF000000, 0xFF0000, 0xFF00},
       0x11223344,
       {0x33, 0x22, 0x11}},
      {"10-bit channels", 40, 3, 32, {0x3FF00000, 0xFFC00, 0x3FF}, 0x3FF80804, {1, 128, 255}},
      {"a channel of all 32 bits", 40, 3, 32, {0xFFFFFFFF, 0, 0}, 0x80000000, {0, 0, 128}},
      {"scattered mask bits", 40, 3, 32, {0x5, 0, 0}, 0x5, {0, 0, 255}},
      {"overlapping masks", 40, 3, 32, {0xFF, 0xFF, 0xFF}, 0x7F, {127, 127, 127}},
      {"alpha bit fields",
       40,
       6,
       32,
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       0x80332211,
       {0x33, 0x22, 0x11}},
      {"masks in a 52-byte header",
       52,
       3,
       32,
       {0xFF, 0xFF00, 0xFF0000},
       0x332211,
       {0x33, 0x22, 0x11}},
      {"masks in a 56-byte header", 56, 3, 16, {0xF00, 0xF0, 0xF, 0xF000}, 0xF18F, {255, 136, 17}},
      {"masks in a 124-byte header",
       124,
       3,
       32,
       {0xFF, 0xFF00, 0xFF0000, 0},
       0x332211,
       {0x33, 0x22, 0x11}},
      {"v4 header, plain rows",
       108,
       0,
       32,
       {0xFF, 0xFF00, 0xFF0000, 0},
       0x332211,
       {0x11, 0x22, 0x33}},
  };
  // The expected values follow v * 255 / max for the bits each mask selects, rounded: 16 of 31
  // gives 131.6, so 132, and 1 of 63 gives 4. In the 10-bit case, red 1023, green 514 and blue 4
  // give 255, 128 and 1. A zero mask leaves its channel 0. With compression 0 the v4 masks are
  // ignored, so the bytes come back as stored.
  for (const auto& c : cases) {
    TBmpFile f;
    f.header_size = c.header_size;
    f.compression = c.compression;
    f.bits = c.bits;
    f.masks = c.masks;
    // The pixel is written little-endian in bits / 8 bytes, and the row is padded to 4 bytes: the
    // 16-bit pixel 0x0421 becomes 21 04 00 00.
    for (int i = 0; i < c.bits / 8; ++i)
      f.pixels.push_back(static_cast<std::uint8_t>(c.pixel >> 8 * i));
    f.pixels.resize(4, 0);
    EXPECT_EQ(Pixel(Decode(f.Build()), 0, 0), c.bgr) << c.what;
  }
}

// RLE data that runs, moves or ends where it should not: clipped, black where nothing was drawn.
TEST(BmpReader, RleCodesStayInsideThePicture) {
  // The codes come in pairs. A count and an index draw a run, 0 0 ends the row, 0 1 ends the
  // picture, 0 2 dx dy moves, and 0 n starts n literal values padded to an even byte count. In the
  // delta case, 1 1 draws 1 at the bottom left, 0 2 2 1 moves from x 1 to x 3 one row up, and 1 2
  // draws 2 there.
  struct {
    const char* what;
    std::uint32_t compression;
    std::vector<std::uint8_t> codes;
    const char* rows;  // 4 x 3 picture, top row first
  } const cases[] = {
      {"runs and end of rows", 1, {2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 1, 5, 0, 1}, "5.../3333/1122"},
      {"run past the row is clipped", 1, {9, 1, 0, 0, 1, 2, 0, 1}, "..../2.../1111"},
      {"delta", 1, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, "..../...2/1..."},
      {"delta past the row", 1, {0, 2, 200, 0, 3, 1, 0, 0, 1, 2, 0, 1}, "..../2.../...."},
      {"delta past the picture", 1, {1, 1, 0, 2, 0, 250, 4, 2, 0, 1}, "..../..../1..."},
      {"literal past the row", 1, {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 7, 0, 1}, "..../7.../1234"},
      {"odd literal keeps its padding", 1, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, "..../..../1234"},
      {"data ends inside a literal", 1, {0, 4, 1, 2}, "..../..../12.."},
      {"data ends inside a delta", 1, {1, 1, 0, 2, 1}, "..../..../1..."},
      {"runs stay in their row; no end code", 1, {4, 1, 4, 2, 0, 0, 4, 3}, "..../3333/1111"},
      {"rows beyond the picture", 1, {0, 0, 0, 0, 0, 0, 0, 0, 4, 1}, "..../..../...."},
      {"RLE4 run of nibbles", 2, {5, 0x12, 0, 0, 3, 0x34, 0, 1}, "..../343./1212"},
      {"RLE4 literal", 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, "..../..../1234"},
      {"RLE4 literal cut short", 2, {0, 4, 0x12}, "..../..../12.."},
  };
  // Rows fill bottom first. In the first case, 2 1 and 2 2 draw 1122 on the bottom row, 0 0 ends
  // it, 4 3 fills the middle, 1 5 starts the top and 0 1 ends the picture. The depth is 8 bits for
  // RLE8 and 4 bits for RLE4, matching their compression codes.
  for (const auto& c : cases) {
    TBmpFile f;
    f.width = 4;
    f.height = 3;
    f.bits = c.compression == 1 ? 8 : 4;
    f.compression = c.compression;
    f.palette = DistinctPalette(16);
    f.pixels = c.codes;
    EXPECT_EQ(IndexRows(Decode(f.Build())), c.rows) << c.what;
  }
  TBmpFile top_down;  // not allowed by the format, read in the order it claims
  top_down.width = 4;
  top_down.height = -2;
  top_down.bits = 8;
  top_down.compression = 1;
  top_down.palette = DistinctPalette(16);
  // The negative height makes the first decoded row the top one: 4 1 fills it with 1, 0 0 moves
  // down, and 4 2 fills the second row.
  top_down.pixels = {4, 1, 0, 0, 4, 2, 0, 1};
  EXPECT_EQ(IndexRows(Decode(top_down.Build())), "1111/2222");
}

// Headers that claim pictures or tables far larger than the file: refused or read without ever
// asking for more memory than the real picture needs.
TEST(BmpReader, HugeClaimsAllocateNothingBeyondThePicture) {
  const struct {
    std::int32_t width, height;
  } huge[] = {{INT_MAX, INT_MAX},
              {INT_MAX, INT_MIN + 1},
              {1 << 20, 1 << 20},
              {3000000, 2000000}};  // (Load File refuses far smaller claims: its working set)
  for (const auto& size : huge) {
    TBmpFile f;
    f.width = size.width;
    f.height = size.height;
    f.pixels = {1, 2, 3, 0};
    const std::vector<std::uint8_t> bytes = f.Build();
    // The counter is reset before each read, so the recorded maximum belongs to this decode alone.
    // The 4 bytes of pixel data are far too few, yet the reader must refuse with Out of memory
    // rather than allocate the claimed size. INT_MIN + 1 is a top-down height of INT_MAX rows.
    largest_allocation = 0;
    EXPECT_EQ(ErrorOf(bytes), "Out of memory") << size.width << " x " << size.height;
    EXPECT_LT(largest_allocation.load(), 4096u);
  }
  TBmpFile claims = Indexed2x2();  // 4 G colours, a 4 GB image size, an offset inside the table
  claims.colours_used = 0xFFFFFFFF;
  claims.pixel_offset = 54 + 1024;
  std::vector<std::uint8_t> bytes = claims.Build();
  // Offset 34 is the image size field of the 40-byte header (14 file bytes plus 20), set near 4
  // GB. The offset 54 + 1024 ends the table after 256 four-byte entries, so the picture still
  // decodes, and no claimed size may drive an allocation.
  bmp_test::Put32(bytes, 34, 0xFFFFFFF0);
  largest_allocation = 0;
  EXPECT_EQ(IndexRows(Decode(bytes)), "12/34");
  EXPECT_LT(largest_allocation.load(), 4096u);
}

}  // namespace
