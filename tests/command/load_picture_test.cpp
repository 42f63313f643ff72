// Load File's decoding step: the file type rule, and a small file claiming a picture whose load
// would not fit refused by its header, before anything large is allocated.
#include "command/load_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "../platform/bmp_test_files.h"
#include "../platform/jpeg_craft.h"
#include "command/error_text.h"
#include "command/memory_budget.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/memory.h"

namespace {

TEST(FileTypeRule, ExtensionAfterTheLastDotOfTheNameDecides) {
  struct Case {
    const char* path;
    bool bmp;
  } cases[] = {
      {"/home/u/my.pictures/photo.bmp", true},
      {"/home/u/my.pictures/photo.BMP", true},
      {"/home/u/my.pictures/photo.Bmp", true},
      {"photo.bmp", true},
      {"/home/u/photo.jpg", false},
      {"/home/u/photo.JPEG", false},
      {"/home/u/photo.bmp.jpg", false},
      {"/home/u/photo", false},
      {"/home/u/my.bmp/photo", false},  // the folder's dot does not count
      {"/home/u/photo.bmpx", false},
      {"/home/u/photo.", false},
      {"/home/u/.bmp", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsBmpFileName(c.path), c.bmp) << c.path;
}

// The batch's rule: the extension in any letter case picks one of five readers, every other name
// the JPEG decoder, as in the window; the table is what a folder walk picks up.
TEST(FileTypeRule, TheBatchsRuleByExtensionInAnyCase) {
  const struct {
    const char* path;
    TPictureFormat format;
    bool walked;
  } cases[] = {
      {"/p/photo.bmp", TPictureFormat::kBmp, true},
      {"/p/photo.BMP", TPictureFormat::kBmp, true},
      {"/p/photo.jpg", TPictureFormat::kJpeg, true},
      {"/p/photo.JPEG", TPictureFormat::kJpeg, true},
      {"/p/photo.png", TPictureFormat::kPng, true},
      {"/p/photo.PnG", TPictureFormat::kPng, true},
      {"/p/photo.tif", TPictureFormat::kTiff, true},
      {"/p/photo.TIFF", TPictureFormat::kTiff, true},
      {"/p/photo.ppm", TPictureFormat::kPnm, true},
      {"/p/photo.Pgm", TPictureFormat::kPnm, true},
      {"/p/photo.pnm", TPictureFormat::kPnm, true},
      {"/p/photo.jpe", TPictureFormat::kJpeg, false},
      {"/p/photo.gif", TPictureFormat::kJpeg, false},
      {"/p/photo", TPictureFormat::kJpeg, false},
      {"/p/photo.", TPictureFormat::kJpeg, false},
      {"/p/my.png/photo", TPictureFormat::kJpeg, false},
      {"/p/photo.png.jpg", TPictureFormat::kJpeg, true},
      {"/p/photo.tiff.", TPictureFormat::kJpeg, false},
      {"/p/.png", TPictureFormat::kPng, true},
      {"/p/photo.pngx", TPictureFormat::kJpeg, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PictureFormatOf(c.path), c.format) << c.path;
    EXPECT_EQ(IsReadablePictureName(c.path), c.walked) << c.path;
  }
  std::string extensions;
  for (const TPictureExtension& e : PictureExtensions())
    extensions += std::string(extensions.empty() ? "" : " ") + e.extension;
  EXPECT_EQ(extensions, "bmp jpg jpeg png tif tiff ppm pgm pnm");
}

// A file goes to the reader its name picks, whatever it holds, and the error says so: the
// window's text alone, and the batch's with the reason. The window's rule is unchanged.
TEST(FileTypeRule, OpenAnyPictureGoesByTheNameAlone) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mosaiclab-rule-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A PNG signature and the start of an empty chunk: a few bytes of a PNG, under every name.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(20, 0);
  const struct {
    const char* name;
    std::string box, batch, window;
  } cases[] = {
      {"a.jpg", "JPEG error #52.", "JPEG error #52. Not a JPEG file: starts with 0x89 0x50",
       "JPEG error #52."},
      {"a.tif", "TIFF error: Not a TIFF or MDI file, bad magic number 20617 (0x5089)",
       "TIFF error: Not a TIFF or MDI file, bad magic number 20617 (0x5089)", "JPEG error #52."},
      {"a.PPM", "PNM error: the file does not begin with P5 or P6.",
       "PNM error: the file does not begin with P5 or P6.", "JPEG error #52."},
      {"a.bmp", "Bitmap image is not valid.",
       "Bitmap image is not valid. The file does not begin with BM", "Bitmap image is not valid."},
      {"a.png", "PNG error: [00][00][00][00]: invalid chunk type.",
       "PNG error: [00][00][00][00]: invalid chunk type.", "JPEG error #52."},
  };
  const auto texts = [](const std::function<void()>& open) {
    try {
      open();
    } catch (...) {
      return std::make_pair(ErrorBoxTextOf(std::current_exception()),
                            ErrorTextWithReasonOf(std::current_exception()));
    }
    return std::make_pair(std::string(), std::string());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(texts([&] { OpenAnyPicture(path)->DecoderBytes(); }), std::make_pair(c.box, c.batch));
    EXPECT_EQ(texts([&] { OpenPicture(path)->DecoderBytes(); }).first, c.window);
  }
  std::filesystem::remove_all(dir);
}

std::uint64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// A 60000 x 60000 BMP (a 10.8 GB bitmap the machine could hold, but not the 137 GB Load File
// holds for it) and a baseline 65500 x 65500 JPEG (163 GB), each a file of a few hundred bytes.
TEST(DecodePicture, AClaimBeyondWhatLoadFileHoldsIsRefusedByItsHeader) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mosaiclab-claims-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  bmp_test::TBmpFile bmp;
  bmp.width = bmp.height = 60000;
  bmp.pixels = {1, 2, 3, 0};
  const std::vector<std::uint8_t> jpeg =
      jpeg_craft::Craft({.width = 65500, .height = 65500, .components = 3, .data_bytes = 2});
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int32_t side;
  } claims[] = {{"claim.bmp", bmp.Build(), 60000}, {"claim.jpg", jpeg, 65500}};
  for (const auto& [name, bytes, side] : claims) {
    SCOPED_TRACE(name);
    if (LoadFileBytes(side, side, 0) <= MemoryLimitBytes())
      GTEST_SKIP() << "this machine could hold the picture";
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    TBitmap out;
    out.SetSize(2, 1);
    EXPECT_THROW(DecodePicture(path, out), EOutOfMemory);
    EXPECT_EQ(out.Width(), 2);
  }
  EXPECT_LT(PeakResidentBytes(), std::uint64_t{1} << 30);
  std::filesystem::remove_all(dir);
}

}  // namespace
