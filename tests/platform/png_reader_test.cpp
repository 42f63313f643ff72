// The PNG reader on files made by PIL and ImageMagick at run time: every colour type and depth,
// palettes with and without transparency, interlaced or not, all read to the stored values;
// 16-bit files and broken ones refused with what they are; an interlaced file holds its picture,
// any other a row.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/picture_reader.h"
#include "tests/platform/picture_tools.h"
#include "tests/platform/scratch_folder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace picture_tools;
using testing_support::TScratchFolder;

// What a case's file must read as.
enum class TExpect { kRgb, kGrey, kPalette, kNarrowGrey, kBilevel };

struct TPngCase {
  const char* name;  // the file is NAME-WxH.png
  const char* tool;  // "python3-pil" or "convert"
  TExpect expect;
  int parameter = 0;  // palette entries, or bits of a narrow grey
};

// Every file PIL makes of a picture of w x h (NAME-WxH.png), from the formulas both sides share.
constexpr char kPilFiles[] = R"(
import struct
from PIL import PngImagePlugin
for size in sys.argv[2:]:
    w, h = (int(v) for v in size.split("x"))
    at = lambda name: "%s/%s-%dx%d.png" % (sys.argv[1], name, w, h)
    image("RGB", w, h, rgb).save(at("rgb"))
    image("RGBA", w, h, lambda x, y: rgb(x, y) + (alpha(x, y),)).save(at("rgba"))
    image("L", w, h, grey).save(at("grey"))
    image("LA", w, h, lambda x, y: (grey(x, y), alpha(x, y))).save(at("grey-alpha"))
    image("1", w, h, lambda x, y: 255 if (x + y) % 3 == 0 else 0).save(at("bilevel"))
    for n in (2, 4, 16, 200):
        palette_image(w, h, n).save(at("palette%d" % n))
    palette_image(w, h, 10).save(at("palette-alpha"), transparency=bytes(range(0, 200, 20)))
    palette_image(w, h, 10).save(at("palette-transparent"), transparency=3)
    image("L", w, h, grey).save(at("grey-transparent"), transparency=5)
    image("RGB", w, h, rgb).save(at("rgb-transparent"), transparency=(1, 2, 3))
    for bits in (2, 4):
        image("L", w, h, lambda x, y: narrow_grey(x, y, bits)).save(at("grey%d-source" % bits))
    # Colour chunks whose values would fail or change the picture if they were read.
    info = PngImagePlugin.PngInfo()
    info.add(b"gAMA", struct.pack(">I", 0))
    info.add(b"sRGB", b"\x09")
    info.add(b"cHRM", bytes(32))
    info.add(b"prVt", b"a private chunk")
    image("RGB", w, h, rgb).save(at("chunks"), pnginfo=info, icc_profile=b"not a profile")
    image("I;16", w, h, lambda x, y: 1000 * x + y).save(at("grey16"))
)";

// ImageMagick's files from PIL's: narrow greys and the interlaced forms.
const char* const kConvertFiles[][2] = {
    {"grey2-source", "-define png:bit-depth=2 -define png:color-type=0 PNG:grey2"},
    {"grey4-source", "-define png:bit-depth=4 -define png:color-type=0 PNG:grey4"},
    {"rgb", "-interlace PNG PNG24:interlaced-rgb"},
    {"rgba", "-interlace PNG PNG32:interlaced-rgba"},
    {"palette200", "-interlace PNG PNG8:interlaced-palette"},
    {"grey2-source",
     "-interlace PNG -define png:bit-depth=2 -define png:color-type=0 PNG:interlaced-grey2"},
    {"grey", "-interlace PNG -define png:bit-depth=8 -define png:color-type=0 PNG:interlaced-grey"},
    {"rgb", "-depth 16 PNG48:rgb16"},
};

const TPngCase kCases[] = {
    {"rgb", "python3-pil", TExpect::kRgb},
    {"rgba", "python3-pil", TExpect::kRgb},
    {"grey", "python3-pil", TExpect::kGrey},
    {"grey-alpha", "python3-pil", TExpect::kGrey},
    {"bilevel", "python3-pil", TExpect::kBilevel},
    {"palette2", "python3-pil", TExpect::kPalette, 2},
    {"palette4", "python3-pil", TExpect::kPalette, 4},
    {"palette16", "python3-pil", TExpect::kPalette, 16},
    {"palette200", "python3-pil", TExpect::kPalette, 200},
    {"palette-alpha", "python3-pil", TExpect::kPalette, 10},
    {"palette-transparent", "python3-pil", TExpect::kPalette, 10},
    {"grey-transparent", "python3-pil", TExpect::kGrey},
    {"rgb-transparent", "python3-pil", TExpect::kRgb},
    {"chunks", "python3-pil", TExpect::kRgb},
    {"grey2", "convert", TExpect::kNarrowGrey, 2},
    {"grey4", "convert", TExpect::kNarrowGrey, 4},
    {"interlaced-rgb", "convert", TExpect::kRgb},
    {"interlaced-rgba", "convert", TExpect::kRgb},
    {"interlaced-palette", "convert", TExpect::kPalette, 200},
    {"interlaced-grey2", "convert", TExpect::kNarrowGrey, 2},
    {"interlaced-grey", "convert", TExpect::kGrey},
};

const int kSizes[][2] = {{1, 1}, {2, 3}, {3, 2}, {37, 23}, {300, 2}};

std::string SizeName(int w, int h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

TRows Expected(const TPngCase& c, int w, int h) {
  return RowsOf(w, h, [&](int x, int y) -> std::array<std::uint8_t, 3> {
    switch (c.expect) {
      case TExpect::kRgb:
        return Rgb(x, y);
      case TExpect::kGrey:
        return GreyPixel(Grey(x, y));
      case TExpect::kPalette:
        return Entry(Index(x, y, c.parameter));
      case TExpect::kNarrowGrey:
        return GreyPixel(NarrowGrey(x, y, c.parameter));
      case TExpect::kBilevel:
        return GreyPixel((x + y) % 3 == 0 ? 255 : 0);
    }
    return {};
  });
}

// The files of every case at every size, made once for the whole suite.
class PngFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TScratchFolder;
    std::string sizes;
    for (const auto& [w, h] : kSizes)
      sizes += " " + SizeName(w, h);
    if (!Have("python3-pil")) return;
    ASSERT_TRUE(RunPil(std::string(kPilPictures) + kPilFiles, folder_->Path() + sizes));
    if (!Have("convert")) return;
    for (const auto& [w, h] : kSizes)
      for (const auto& [from, to] : kConvertFiles) {
        const std::string size = "-" + SizeName(w, h) + ".png";
        const std::string target =
            std::string(to).replace(std::string(to).rfind(':') + 1, 0, folder_->Path() + "/");
        ASSERT_TRUE(RunCommand("convert " + *folder_ / (from + size) + " " + target + size))
            << target;
      }
  }
  static void TearDownTestSuite() { delete folder_; }

  // The path of a made file, or "" (the test skips) when its tool is missing.
  static std::string Made(const char* tool, const std::string& name) {
    if (!Have("python3-pil") || !Have(tool)) return "";
    return *folder_ / name;
  }

  static TScratchFolder* folder_;
};

TScratchFolder* PngFiles::folder_ = nullptr;

// The stored values of every form at every size, from the file and from memory alike; the
// transparency of palettes, greys and colours and every colour chunk ignored, alpha dropped.
TEST_F(PngFiles, EveryColourTypeDepthAndInterlaceReadsToItsStoredValues) {
  int read = 0;
  for (const TPngCase& c : kCases)
    for (const auto& [w, h] : kSizes) {
      const std::string path = Made(c.tool, std::string(c.name) + "-" + SizeName(w, h) + ".png");
      if (path.empty()) continue;
      SCOPED_TRACE(path);
      const std::unique_ptr<TPictureReader> reader = OpenPngReader(path);
      ASSERT_EQ(reader->Width(), w);
      ASSERT_EQ(reader->Height(), h);
      EXPECT_EQ(FirstDifference(AllRows(*reader), Expected(c, w, h)), "");
      EXPECT_EQ(reader->Warnings(), std::vector<std::string>());
      const std::vector<std::uint8_t> bytes = FileBytes(path);
      EXPECT_EQ(
          FirstDifference(AllRows(*OpenPngReader(bytes.data(), bytes.size())), Expected(c, w, h)),
          "");
      ++read;
    }
  if (read == 0) GTEST_SKIP() << "neither PIL nor ImageMagick is here";
}

// The CRC of a chunk's type and data, as the file stores it after them.
void FixCrc(std::vector<std::uint8_t>& png, std::size_t chunk) {
  const std::uint32_t length = static_cast<std::uint32_t>(png[chunk]) << 24 |
                               static_cast<std::uint32_t>(png[chunk + 1]) << 16 |
                               static_cast<std::uint32_t>(png[chunk + 2]) << 8 | png[chunk + 3];
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &png[chunk + 4], length + 4));
  for (int i = 0; i < 4; ++i)
    png[chunk + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// Where a chunk of the type begins (its length field).
std::size_t ChunkAt(const std::vector<std::uint8_t>& png, const char* type) {
  for (std::size_t at = 8; at + 8 <= png.size();) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    at += 12 + (static_cast<std::size_t>(png[at]) << 24 |
                static_cast<std::size_t>(png[at + 1]) << 16 |
                static_cast<std::size_t>(png[at + 2]) << 8 | png[at + 3]);
  }
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

// The error of opening and reading every row, "" when there is none.
std::string ReadError(const std::vector<std::uint8_t>& bytes) {
  return ErrorOf([&] {
    const std::unique_ptr<TPictureReader> reader = OpenPngReader(bytes.data(), bytes.size());
    AllRows(*reader);
  });
}

// 16-bit samples are named; what libpng refuses, at any point of the file, is its message; a
// file that ends early says so. Nothing crashes or reads past the data.
TEST_F(PngFiles, RefusedFilesSayWhatTheyAre) {
  const std::string rgb = Made("python3-pil", "rgb-37x23.png");
  if (rgb.empty()) GTEST_SKIP() << "PIL is not here";
  const std::vector<std::uint8_t> good = FileBytes(rgb);
  const std::size_t ihdr = ChunkAt(good, "IHDR"), idat = ChunkAt(good, "IDAT");
  const std::size_t iend = ChunkAt(good, "IEND");
  const auto with = [&](auto change) {
    std::vector<std::uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {"16-bit grey", FileBytes(*folder_ / "grey16-37x23.png"), "16-bit samples are not supported"},
      {"empty", {}, "PNG error: the file is empty"},
      {"a BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "PNG error: Not a PNG file"},
      {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8),
       "PNG error: the file ends early"},
      {"cut inside IHDR", std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
       "PNG error: the file ends early"},
      {"cut inside IDAT", std::vector<std::uint8_t>(good.begin(), good.begin() + idat + 40),
       "PNG error: the file ends early"},
      {"cut before IEND", std::vector<std::uint8_t>(good.begin(), good.begin() + iend),
       "PNG error: the file ends early"},
      {"IHDR's CRC wrong", with([&](auto& b) { b[ihdr + 8] ^= 1; }), "PNG error: IHDR: CRC error"},
      {"width 0", with([&](auto& b) { b[ihdr + 8 + 3] = 0, FixCrc(b, ihdr); }),
       "PNG error: Invalid IHDR data"},
      {"16 bits in the header, 8 in the data",
       with([&](auto& b) { b[ihdr + 16] = 16, FixCrc(b, ihdr); }),
       "16-bit samples are not supported"},
      {"colour type 5", with([&](auto& b) { b[ihdr + 17] = 5, FixCrc(b, ihdr); }),
       "PNG error: Invalid IHDR data"},
      {"image data not zlib", with([&](auto& b) { b[idat + 8] = 0xFF, FixCrc(b, idat); }),
       "PNG error: IDAT: invalid window size (libpng)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadError(c.bytes), c.error);
  }
  if (Have("convert")) {
    EXPECT_EQ(ErrorOf([&] { OpenPngReader(*folder_ / "rgb16-37x23.png"); }),
              "16-bit samples are not supported");
  }
}

// A reader that failed part way fails the same on every later call; the rows before are whole.
TEST_F(PngFiles, AfterAnErrorEveryReadFailsTheSame) {
  const std::string rgb = Made("python3-pil", "rgb-300x2.png");
  if (rgb.empty()) GTEST_SKIP() << "PIL is not here";
  std::vector<std::uint8_t> bytes = FileBytes(rgb);
  bytes.resize(bytes.size() - 20);  // the second row's data is cut
  const std::unique_ptr<TPictureReader> reader = OpenPngReader(bytes.data(), bytes.size());
  std::vector<std::uint8_t> row(3 * 300);
  std::uint8_t* pointer[1] = {row.data()};
  const std::string first = ErrorOf([&] {
    reader->ReadRows(pointer, 1);
    reader->ReadRows(pointer, 1);
  });
  EXPECT_EQ(first, "PNG error: the file ends early");
  EXPECT_EQ(ErrorOf([&] { reader->ReadRows(pointer, 1); }), first);
}

// A damaged chunk libpng can skip is a warning in its words, and the picture still reads.
TEST_F(PngFiles, SkippedDamageIsAWarning) {
  const std::string path = Made("python3-pil", "chunks-37x23.png");
  if (path.empty()) GTEST_SKIP() << "PIL is not here";
  std::vector<std::uint8_t> bytes = FileBytes(path);
  bytes[ChunkAt(bytes, "prVt") + 9] ^= 1;
  const std::unique_ptr<TPictureReader> reader = OpenPngReader(bytes.data(), bytes.size());
  EXPECT_EQ(FirstDifference(AllRows(*reader), Expected({"", "", TExpect::kRgb}, 37, 23)), "");
  EXPECT_EQ(reader->Warnings(), std::vector<std::string>{"prVt: CRC error"});
}

std::uint64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// A PNG of 2^31 - 1 x 2^31 - 1 pixels (its IHDR and the start of its data): without interlace
// the reader holds rows; interlaced it must hold the picture, and refuses to at the first rows.
TEST_F(PngFiles, OnlyAnInterlacedPictureIsHeldWhole) {
  // The signature, IHDR (8-bit RGB, CRC to come) and the head of an IDAT chunk.
  std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  huge.insert(huge.end(), {0,    0,    0,    13, 'I', 'H', 'D', 'R', 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,
                           0xFF, 0xFF, 0xFF, 8,  2,   0,   0,   0,   0,    0,    0,    0});
  huge.insert(huge.end(), {0, 0, 0, 2, 'I', 'D', 'A', 'T'});
  FixCrc(huge, 8);
  const std::unique_ptr<TPictureReader> rows = OpenPngReader(huge.data(), huge.size());
  EXPECT_EQ(rows->Width(), 0x7FFFFFFF);
  EXPECT_LT(rows->DecoderBytes(), 2 * 8 * (std::uint64_t{1} << 31) + (2u << 20));
  huge[8 + 8 + 12] = 1;  // interlaced
  FixCrc(huge, 8);
  const std::unique_ptr<TPictureReader> whole = OpenPngReader(huge.data(), huge.size());
  EXPECT_GE(whole->DecoderBytes(), 3 * std::uint64_t{0x7FFFFFFF} * 0x7FFFFFFF);
  EXPECT_THROW(whole->ReadRows(nullptr, 0), EOutOfMemory);
  EXPECT_LT(PeakResidentBytes(), std::uint64_t{1} << 30);

  // What a reader holds while it reads is within what it said it would.
  for (const char* name : {"rgb-300x2.png", "interlaced-rgb-300x2.png", "palette16-37x23.png"}) {
    const std::string path = Made(name[0] == 'i' ? "convert" : "python3-pil", name);
    if (path.empty()) continue;
    SCOPED_TRACE(name);
    const std::uint64_t before = HeapInUse();
    const std::unique_ptr<TPictureReader> reader = OpenPngReader(path);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(reader->Width()));
    std::uint8_t* pointer[1] = {row.data()};
    std::uint64_t held = 0;
    while (reader->RowsLeft() > 0) {
      reader->ReadRows(pointer, 1);
      held = std::max(held, HeapInUse() - std::min(before, HeapInUse()));
    }
    EXPECT_LE(held, reader->DecoderBytes());
  }
}

// The BMP suite's reference renderings (PNGs of every colour type) against the same pixels as
// binary PPM files: alike in every pixel, the 16-bit ones refused.
TEST(PngReader, BmpSuiteRenderingsMatchTheirPpmFiles) {
  REQUIRE_SHARED_IMAGE(folder, "bmpsuite/html");
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".png") continue;
    const std::string png = entry.path().string();
    SCOPED_TRACE(png);
    fs::path ppm = entry.path();
    ppm.replace_extension(".ppm");
    std::unique_ptr<TPictureReader> reader;
    const std::string error = ErrorOf([&] { reader = OpenPngReader(png); });
    if (!error.empty()) {
      EXPECT_EQ(error, "16-bit samples are not supported");
      continue;
    }
    EXPECT_EQ(FirstDifference(AllRows(*reader), AllRows(*OpenPnmReader(ppm.string()))), "");
    ++compared;
  }
  EXPECT_GT(compared, 30);
}

}  // namespace
