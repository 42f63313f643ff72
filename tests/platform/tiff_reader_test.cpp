// The TIFF reader on files made at run time by PIL and libtiff's own tools: grey, inverted grey,
// palette, RGB and their alpha forms, every compression, strips and tiles, contiguous and planar,
// JPEG-compressed YCbCr as libtiff's tiff2rgba converts it; every other form refused with what
// it holds, broken files with libtiff's message.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/picture_reader.h"
#include "tests/platform/picture_tools.h"
#include "tests/platform/scratch_folder.h"
#include "tests/platform/tiff_craft.h"

namespace {

using namespace picture_tools;
using testing_support::TScratchFolder;

enum class TExpect { kRgb, kGrey, kInvertedGrey, kPalette, kSameAs };

// PIL's files of w x h (NAME-WxH.tif), and the pictures refused, 5 x 4.
constexpr char kPilFiles[] = R"(
for size in sys.argv[2:]:
    w, h = (int(v) for v in size.split("x"))
    at = lambda name: "%s/%s-%dx%d.tif" % (sys.argv[1], name, w, h)
    image("RGB", w, h, rgb).save(at("rgb"))
    image("RGB", w, h, rgb).save(at("rgb-lzw"), compression="tiff_lzw")
    image("RGBA", w, h, lambda x, y: rgb(x, y) + (alpha(x, y),)).save(at("rgba"))
    image("L", w, h, grey).save(at("grey"))
    image("LA", w, h, lambda x, y: (grey(x, y), alpha(x, y))).save(at("grey-alpha"))
    palette_image(w, h, 200).save(at("palette"))
    palette_image(w, h, 16).save(at("palette16"), compression="tiff_adobe_deflate")
at = lambda name: "%s/%s.tif" % (sys.argv[1], name)
for mode in ("CMYK", "F", "I", "I;16", "1", "LAB", "YCbCr"):
    Image.new(mode, (5, 4)).save(at(mode.replace(";", "")))
image("L", 5, 4, grey).save(at("second-page"))
)";

// libtiff's tools on PIL's files: "SOURCE OPTIONS NAME" runs tiffcp OPTIONS SOURCE NAME.
const char* const kTiffcpFiles[][3] = {
    {"rgb", "-c none -r 1", "rgb-row-strips"},
    {"rgb", "-c lzw", "rgb-tiffcp-lzw"},
    {"rgb", "-c zip", "rgb-zip"},
    {"rgb", "-c packbits", "rgb-packbits"},
    {"rgb", "-t -w 16 -l 16", "rgb-tiles"},
    {"rgb", "-p separate", "rgb-planar"},
    {"rgb", "-p separate -c lzw -t -w 16 -l 16", "rgb-planar-tiles"},
    {"rgba", "-p separate", "rgba-planar"},
    {"rgba", "-t -w 32 -l 16 -c zip", "rgba-tiles"},
    {"grey", "-t -w 16 -l 16", "grey-tiles"},
    {"grey-alpha", "-p separate -c lzw", "grey-alpha-planar"},
    {"palette", "-t -w 16 -l 32 -c lzw", "palette-tiles"},
    {"rgb", "-c jpeg -r 16", "jpeg"},
    {"rgb", "-c jpeg -t -w 16 -l 16", "jpeg-tiles"},
    {"rgb", "-c jpeg -p separate -r 16", "jpeg-planar"},
};

struct TTiffCase {
  const char* name;  // the file is NAME-WxH.tif
  TExpect expect;
  const char* same_as = "";  // kSameAs: the picture of this file (NAME-WxH.tif), alpha dropped
};

const TTiffCase kCases[] = {
    {"rgb", TExpect::kRgb},
    {"rgb-lzw", TExpect::kRgb},
    {"rgba", TExpect::kRgb},
    {"grey", TExpect::kGrey},
    {"grey-alpha", TExpect::kGrey},
    {"palette", TExpect::kPalette},
    {"palette16", TExpect::kPalette},
    {"rgb-row-strips", TExpect::kRgb},
    {"rgb-tiffcp-lzw", TExpect::kRgb},
    {"rgb-zip", TExpect::kRgb},
    {"rgb-packbits", TExpect::kRgb},
    {"rgb-tiles", TExpect::kRgb},
    {"rgb-planar", TExpect::kRgb},
    {"rgb-planar-tiles", TExpect::kRgb},
    {"rgba-planar", TExpect::kRgb},
    {"rgba-tiles", TExpect::kRgb},
    {"grey-tiles", TExpect::kGrey},
    {"grey-alpha-planar", TExpect::kGrey},
    {"palette-tiles", TExpect::kPalette},
    {"inverted", TExpect::kInvertedGrey},
    {"rotated", TExpect::kRgb},
    {"two-pages", TExpect::kRgb},
    {"jpeg", TExpect::kSameAs, "jpeg-rgba"},
    {"jpeg-tiles", TExpect::kSameAs, "jpeg-tiles-rgba"},
};

const int kSizes[][2] = {{1, 1}, {2, 3}, {37, 23}, {300, 2}};

std::string Sized(const std::string& name, int w, int h) {
  return name + "-" + std::to_string(w) + "x" + std::to_string(h) + ".tif";
}

class TiffFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TScratchFolder;
    have_ = Have("python3-pil") && Have("tiffcp") && Have("tiffset") && Have("tiff2rgba");
    if (!have_) return;
    std::string sizes;
    for (const auto& [w, h] : kSizes)
      sizes += " " + std::to_string(w) + "x" + std::to_string(h);
    ASSERT_TRUE(RunPil(std::string(kPilPictures) + kPilFiles, folder_->Path() + sizes));
    const auto at = [](const std::string& name) { return *folder_ / name; };
    for (const auto& [w, h] : kSizes) {
      for (const auto& [from, options, to] : kTiffcpFiles)
        ASSERT_TRUE(RunCommand(std::string("tiffcp ") + options + " " + at(Sized(from, w, h)) +
                               " " + at(Sized(to, w, h))))
            << to;
      // MinIsWhite (the grey values stored as they are, to be read inverted), a rotation to be
      // ignored, a second page to be ignored, and libtiff's own conversion of the JPEG files.
      ASSERT_TRUE(RunCommand("cp " + at(Sized("grey", w, h)) + " " + at(Sized("inverted", w, h)) +
                             " && tiffset -s 262 0 " + at(Sized("inverted", w, h))));
      ASSERT_TRUE(RunCommand("cp " + at(Sized("rgb", w, h)) + " " + at(Sized("rotated", w, h)) +
                             " && tiffset -s 274 3 " + at(Sized("rotated", w, h))));
      ASSERT_TRUE(RunCommand("tiffcp " + at(Sized("rgb", w, h)) + " " + at("second-page.tif") +
                             " " + at(Sized("two-pages", w, h))));
      for (const char* jpeg : {"jpeg", "jpeg-tiles"})
        ASSERT_TRUE(RunCommand("tiff2rgba -c none " + at(Sized(jpeg, w, h)) + " " +
                               at(Sized(std::string(jpeg) + "-rgba", w, h))));
    }
  }
  static void TearDownTestSuite() { delete folder_; }

  static TScratchFolder* folder_;
  static bool have_;
};

TScratchFolder* TiffFiles::folder_ = nullptr;
bool TiffFiles::have_ = false;

#define REQUIRE_TOOLS() \
  if (!have_) GTEST_SKIP() << "PIL or libtiff's tools (tiffcp, tiffset, tiff2rgba) are not here"

TRows Expected(const TTiffCase& c, int w, int h) {
  return RowsOf(w, h, [&](int x, int y) -> std::array<std::uint8_t, 3> {
    switch (c.expect) {
      case TExpect::kRgb:
        return Rgb(x, y);
      case TExpect::kGrey:
        return GreyPixel(Grey(x, y));
      case TExpect::kInvertedGrey:
        return GreyPixel(static_cast<std::uint8_t>(255 - Grey(x, y)));
      case TExpect::kPalette:
        return Entry(Index(x, y, c.name == std::string("palette16") ? 16 : 200));
      case TExpect::kSameAs:
        break;
    }
    return {};
  });
}

// Every supported layout at every size, from the file and from memory: the stored values (grey
// inverted for MinIsWhite, extra samples dropped, Orientation and later pages ignored), and the
// JPEG files exactly as tiff2rgba converts them.
TEST_F(TiffFiles, EverySupportedLayoutReadsToItsStoredValues) {
  REQUIRE_TOOLS();
  for (const TTiffCase& c : kCases)
    for (const auto& [w, h] : kSizes) {
      const std::string path = *folder_ / Sized(c.name, w, h);
      SCOPED_TRACE(path);
      const TRows want = c.expect == TExpect::kSameAs
                             ? AllRows(*OpenTiffReader(*folder_ / Sized(c.same_as, w, h)))
                             : Expected(c, w, h);
      const std::unique_ptr<TPictureReader> reader = OpenTiffReader(path);
      ASSERT_EQ(reader->Width(), w);
      ASSERT_EQ(reader->Height(), h);
      EXPECT_EQ(FirstDifference(AllRows(*reader), want), "");
      EXPECT_EQ(reader->Warnings(), std::vector<std::string>());
      const std::vector<std::uint8_t> bytes = FileBytes(path);
      EXPECT_EQ(FirstDifference(AllRows(*OpenTiffReader(bytes.data(), bytes.size())), want), "");
    }
}

std::string ReadError(const std::vector<std::uint8_t>& bytes) {
  return ErrorOf([&] {
    const std::unique_ptr<TPictureReader> reader = OpenTiffReader(bytes.data(), bytes.size());
    AllRows(*reader);
  });
}

// What is not read is named by its tag's value; what libtiff refuses is its message.
TEST_F(TiffFiles, RefusedFilesSayWhatTheyHold) {
  REQUIRE_TOOLS();
  const struct {
    std::string file;
    std::string error;
  } refused[] = {
      {"CMYK.tif", "TIFF Photometric 5 (separated, CMYK) is not supported"},
      {"LAB.tif", "TIFF Photometric 8 (CIE L*a*b*) is not supported"},
      {"YCbCr.tif", "TIFF Photometric 6 (YCbCr, not JPEG) is not supported"},
      {Sized("jpeg-planar", 37, 23),
       "TIFF Photometric 6 (YCbCr in separate planes) is not supported"},
      {"F.tif", "TIFF SampleFormat 3 (IEEE floating point) is not supported"},
      {"I.tif", "TIFF SampleFormat 2 (signed integer) is not supported"},
      {"I16.tif", "16-bit samples are not supported"},
      {"1.tif", "TIFF BitsPerSample 1 is not supported"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(ReadError(FileBytes(*folder_ / c.file)), c.error) << c.file;

  const std::vector<std::uint8_t> strips = FileBytes(*folder_ / Sized("rgb", 37, 23));
  std::vector<std::uint8_t> lzw = FileBytes(*folder_ / Sized("rgb-tiffcp-lzw", 37, 23));
  std::memset(lzw.data() + 8, 0xFF, 64);  // tiffcp puts the first strip right after the header
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;
  } broken[] = {
      {"empty", {}, "TIFF error: Cannot read TIFF header"},
      {"a PNG",
       {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
       "TIFF error: Not a TIFF or MDI file, bad magic number 20617 (0x5089)"},
      {"cut inside the strip", std::vector<std::uint8_t>(strips.begin(), strips.begin() + 1000),
       "TIFF error: Read error at scanline 4294967295; got 860 bytes, expected 2553"},
      {"LZW data damaged", lzw, "TIFF error: Using code not yet in table"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadError(c.bytes), c.error);
  }
}

std::uint64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// A 60000 x 60000 picture of one strip, the file holding 6 bytes of it: opening allocates
// nothing large, the reader says it holds little, and the first row fails with libtiff's
// message. What a reader holds while it reads is within what it said it would.
TEST_F(TiffFiles, NothingLargeBeforeTheFirstRowsAndNoMoreThanSaid) {
  const std::vector<std::uint8_t> claim =
      tiff_craft::OneStrip(60000, 60000, 3, 1, {1, 2, 3, 4, 5, 6});
  const std::unique_ptr<TPictureReader> reader = OpenTiffReader(claim.data(), claim.size());
  EXPECT_EQ(reader->Width(), 60000);
  EXPECT_LT(reader->DecoderBytes(), std::uint64_t{64} << 20);
  std::vector<std::uint8_t> row(3 * 60000);
  std::uint8_t* pointer[1] = {row.data()};
  EXPECT_EQ(ErrorOf([&] { reader->ReadRows(pointer, 1); }).rfind("TIFF error: Read error", 0), 0u);
  EXPECT_LT(PeakResidentBytes(), std::uint64_t{1} << 30);

  REQUIRE_TOOLS();
  for (const char* name : {"rgb-lzw", "rgb-planar-tiles", "rgba-tiles", "jpeg", "palette"}) {
    SCOPED_TRACE(name);
    const std::uint64_t before = HeapInUse();
    const std::unique_ptr<TPictureReader> r = OpenTiffReader(*folder_ / Sized(name, 300, 2));
    std::uint64_t held = 0;
    std::vector<std::uint8_t> line(3 * 300);
    std::uint8_t* at[1] = {line.data()};
    while (r->RowsLeft() > 0) {
      r->ReadRows(at, 1);
      held = std::max(held, HeapInUse() - std::min(before, HeapInUse()));
    }
    EXPECT_LE(held, r->DecoderBytes());
  }
}

// A reader that failed part way fails the same on every later call.
TEST_F(TiffFiles, AfterAnErrorEveryReadFailsTheSame) {
  REQUIRE_TOOLS();
  std::vector<std::uint8_t> bytes = FileBytes(*folder_ / Sized("rgb", 300, 2));
  bytes.resize(bytes.size() - 500);
  const std::unique_ptr<TPictureReader> reader = OpenTiffReader(bytes.data(), bytes.size());
  std::vector<std::uint8_t> row(3 * 300);
  std::uint8_t* pointer[1] = {row.data()};
  const std::string first = ErrorOf([&] {
    reader->ReadRows(pointer, 1);
    reader->ReadRows(pointer, 1);
  });
  EXPECT_EQ(first.rfind("TIFF error: ", 0), 0u) << first;
  EXPECT_EQ(ErrorOf([&] { reader->ReadRows(pointer, 1); }), first);
}

// Readers on several threads at once, as the batch runs them: each keeps its own file's
// messages, whatever the others meet at the same time.
TEST_F(TiffFiles, ReadersOnSeveralThreadsKeepTheirOwnMessages) {
  REQUIRE_TOOLS();
  std::vector<std::uint8_t> damaged = FileBytes(*folder_ / Sized("rgb-tiffcp-lzw", 300, 2));
  std::memset(damaged.data() + 8, 0xFF, 64);
  std::vector<std::uint8_t> cut = FileBytes(*folder_ / Sized("rgb", 300, 2));
  cut.resize(cut.size() - 500);
  const std::vector<std::uint8_t> good = FileBytes(*folder_ / Sized("rgb-planar-tiles", 37, 23));
  const std::vector<std::uint8_t>* files[] = {&damaged, &cut, &good};
  std::string expected[3];
  for (int f = 0; f < 3; ++f)
    expected[f] = ReadError(*files[f]);
  EXPECT_EQ(expected[2], "");
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        if (ReadError(*files[(t + i) % 3]) != expected[(t + i) % 3]) ++mismatches;
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
