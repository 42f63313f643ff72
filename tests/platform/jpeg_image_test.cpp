// The JPEG decoder against libjpeg-turbo's own djpeg: every picture of the shared JPEG corpus
// with a reference decode ("djpeg -dct float -bmp", greyscale ones "-rgb") must come out
// bit-identical; the files djpeg refuses must be refused with the library's code.
#include <gtest/gtest.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/errors.h"
#include "platform/jpeg/jpeg_image.h"
#include "platform/jpeg_craft.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TBitmap Decode(const std::string& path) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(path);
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  EXPECT_EQ(bitmap.Width(), jpeg.Width());
  EXPECT_EQ(bitmap.Height(), jpeg.Height());
  return bitmap;
}

// Empty when equal, else where and how they first differ.
std::string FirstDifference(const TBitmap& got, const TBitmap& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height())
    return "size " + std::to_string(got.Width()) + "x" + std::to_string(got.Height()) + " vs " +
           std::to_string(want.Width()) + "x" + std::to_string(want.Height());
  for (std::int32_t y = 0; y < got.Height(); ++y)
    for (std::int32_t i = 0; i < 3 * got.Width(); ++i)
      if (got.ScanLine(y)[i] != want.ScanLine(y)[i])
        return "row " + std::to_string(y) + " column " + std::to_string(i / 3) + " byte " +
               std::to_string(i % 3) + ": " + std::to_string(got.ScanLine(y)[i]) + " vs " +
               std::to_string(want.ScanLine(y)[i]);
  return {};
}

// The message and, for EJPEG, the code of what decoding `bytes` (load, then assign) raises.
std::string FailureOf(const std::vector<std::uint8_t>& bytes, int* code = nullptr) {
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(bytes.data(), bytes.size());
    TBitmap bitmap;
    bitmap.Assign(jpeg);
  } catch (const EJPEG& e) {
    if (code) *code = e.Code();
    return e.Message();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "decoded";
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

TEST(JpegImage, EveryCorpusPictureMatchesDjpegFloatDecode) {
  REQUIRE_SHARED_IMAGE(dir, "jpeg");
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".jpg") continue;
    const std::string stem = (fs::path(dir) / entry.path().stem()).string();
    std::string reference = stem + ".djpeg-float-rgb24.bmp";  // greyscale: the 24-bit decode
    if (!fs::exists(reference)) reference = stem + ".djpeg-float.bmp";
    if (!fs::exists(reference)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    TBitmap want;
    LoadBmpFile(reference, want);
    EXPECT_EQ(FirstDifference(Decode(entry.path().string()), want), "");
    ++compared;
  }
  EXPECT_GE(compared, 20);  // the corpus's README lists 22 references
}

TEST(JpegImage, RepoFixtureMatchesDjpegFloatDecode) {
  TBitmap want;
  LoadBmpFile(testing_support::Fixture("jpeg/onepixel.djpeg-float.bmp"), want);
  EXPECT_EQ(FirstDifference(Decode(testing_support::Fixture("jpeg/onepixel.jpg")), want), "");
}

// What djpeg refuses (MANIFEST.txt), refused with the library's own code.
TEST(JpegImage, FilesDjpegRefusesGiveTheLibrarysCode) {
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"testimgl.jpg", JERR_SOF_UNSUPPORTED},  // "Unsupported JPEG process: SOF type 0xc3"
      {"testorig12.jpg", JERR_BAD_PRECISION},  // "Unsupported JPEG data precision 12"
      {"monkey12.jpg", JERR_BAD_PRECISION},
  };
  for (const auto& c : cases) {
    REQUIRE_SHARED_IMAGE(path, std::string("jpeg/") + c.name);
    SCOPED_TRACE(c.name);
    int code = -1;
    EXPECT_EQ(FailureOf(FileBytes(path), &code), "JPEG error #" + std::to_string(c.code));
    EXPECT_EQ(code, c.code);
  }
}

// No start-of-image marker is 52 and empty data 41, whatever this libjpeg numbers them; an empty
// file is accepted by LoadFromFile and refused when decoded.
TEST(JpegImage, NoStartOfImageAndEmptyDataHaveFixedNumbers) {
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
  const std::vector<std::uint8_t> bmp{'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
  const std::vector<std::uint8_t> half_marker{0xFF};
  EXPECT_EQ(FailureOf(png), "JPEG error #52");
  EXPECT_EQ(FailureOf(bmp), "JPEG error #52");
  EXPECT_EQ(FailureOf(half_marker), "JPEG error #52");
  EXPECT_EQ(FailureOf({}), "JPEG error #41");

  TJPEGImage jpeg;
  EXPECT_THROW(jpeg.LoadFromMemory(png.data(), png.size()), EJPEG);
  jpeg.LoadFromMemory(nullptr, 0);
  EXPECT_EQ(jpeg.Width(), 0);
  EXPECT_EQ(jpeg.Height(), 0);
}

TEST(JpegImage, CorpusEmptyAndNotJpegFiles) {
  REQUIRE_SHARED_IMAGE(empty, "jpeg/empty.jpg");
  REQUIRE_SHARED_IMAGE(png, "jpeg/notjpeg.jpg");
  TJPEGImage jpeg;
  jpeg.LoadFromFile(empty);
  TBitmap bitmap;
  try {
    bitmap.Assign(jpeg);
    ADD_FAILURE() << "empty.jpg decoded";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), "JPEG error #41");
  }
  try {
    jpeg.LoadFromFile(png);
    ADD_FAILURE() << "notjpeg.jpg loaded";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), "JPEG error #52");
  }
}

TEST(JpegImage, MissingFileCannotBeOpened) {
  const std::string path = testing_support::Fixture("jpeg/no such file.jpg");
  TJPEGImage jpeg;
  try {
    jpeg.LoadFromFile(path);
    ADD_FAILURE() << "loaded a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + path);
  }
}

// A failed decode leaves the target bitmap exactly as it was; a good one replaces it whole.
TEST(JpegImage, FailedDecodeLeavesTheBitmapAsItWas) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(2, 3);
  bitmap.ScanLine(1)[4] = 7;

  std::vector<std::uint8_t> broken = jpeg_craft::Craft({});
  broken.resize(40);  // cut inside the quantisation table: no picture at all
  TJPEGImage jpeg;
  EXPECT_THROW(jpeg.LoadFromMemory(broken.data(), broken.size()), EJPEG);
  TJPEGImage empty;
  EXPECT_THROW(bitmap.Assign(empty), EJPEG);
  // A fatal error met in the middle of decoding: the second scan's spectral start is past its end.
  std::vector<std::uint8_t> bad_scan = jpeg_craft::Craft({.progressive = true, .scans = 2});
  bad_scan[bad_scan.size() - 6] = 5;
  int code = 0;
  EXPECT_EQ(FailureOf(bad_scan, &code), "JPEG error #" + std::to_string(JERR_BAD_PROGRESSION));
  jpeg.LoadFromMemory(bad_scan.data(), bad_scan.size());
  EXPECT_THROW(bitmap.Assign(jpeg), EJPEG);
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.ScanLine(1)[4], 7);

  const std::vector<std::uint8_t> good = jpeg_craft::Craft({.width = 9, .height = 17});
  jpeg.LoadFromMemory(good.data(), good.size());
  bitmap.Assign(jpeg);
  EXPECT_EQ(bitmap.Width(), 9);
  EXPECT_EQ(bitmap.Height(), 17);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
}

// Crafted streams whose every coefficient is 0 decode to mid grey: grey and colour, whole or cut
// short (a premature end is a warning; libjpeg fills the rest, as for truncated.jpg).
TEST(JpegImage, CraftedFlatPicturesDecodeToMidGrey) {
  const jpeg_craft::TCraft cases[] = {
      {.width = 1, .height = 1},
      {.width = 8, .height = 8, .components = 3},
      {.width = 17, .height = 9, .components = 3},
      {.width = 33, .height = 2, .components = 1, .progressive = true},
      {.width = 64, .height = 64, .components = 3, .data_bytes = 1},  // cut after one byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " components " +
                 std::to_string(c.components));
    const std::vector<std::uint8_t> bytes = jpeg_craft::Craft(c);
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(bytes.data(), bytes.size());
    TBitmap bitmap;
    bitmap.Assign(jpeg);
    ASSERT_EQ(bitmap.Width(), c.width);
    ASSERT_EQ(bitmap.Height(), c.height);
    int off_grey = 0;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
      for (std::int32_t i = 0; i < 3 * bitmap.Width(); ++i)
        off_grey += bitmap.ScanLine(y)[i] != 128;
    EXPECT_EQ(off_grey, 0);
  }
}

// The Kodak pictures as baseline JPEGs: all decode at their size.
TEST(JpegImage, KodakJpegsDecode) {
  REQUIRE_SHARED_IMAGE(dir, "kodak/kodim01.jpg");
  for (int i = 1; i <= 24; ++i) {
    const std::string name =
        std::string("kodak/kodim") + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
    REQUIRE_SHARED_IMAGE(path, name);
    SCOPED_TRACE(name);
    const TBitmap bitmap = Decode(path);
    const bool portrait = bitmap.Width() == 512;
    EXPECT_EQ(bitmap.Width(), portrait ? 512 : 768);
    EXPECT_EQ(bitmap.Height(), portrait ? 768 : 512);
  }
}

// Coefficients at the limit of 16 bits times a 16-bit quantisation table: libjpeg's plain float
// inverse DCT turns sums beyond the range of int into samples, which raises the "invalid" flag
// while the picture decodes without an error; the same block under a table of ones raises
// nothing. libjpeg-turbo's SSE2 float IDCT rounds by adding a magic constant, never converting,
// so it raises no flag: the plain one runs where the library has no vector code, or (as here, in
// a fresh process, because the library picks its code once) with JSIMD_FORCENONE=1.
TEST(JpegImage, ExtremeCoefficientsRaiseTheInvalidFlagInThePlainIdct) {
  const std::vector<std::uint8_t> extreme = jpeg_craft::ExtremeCoefficients();
  TJPEGImage jpeg;
  jpeg.LoadFromMemory(extreme.data(), extreme.size());
  TBitmap bitmap;
  EXPECT_NO_THROW(bitmap.Assign(jpeg));
  EXPECT_EQ(bitmap.Width(), 8);

  const char* forced = std::getenv("JSIMD_FORCENONE");
  if (forced == nullptr || std::string(forced) != "1") {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "JSIMD_FORCENONE=1 '" + self +
                                "' --gtest_filter=JpegImage.ExtremeCoefficients* >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the plain IDCT raised no flag (or an error)";
    return;
  }
  for (const int quant : {65535, 1}) {
    SCOPED_TRACE(quant);
    const std::vector<std::uint8_t> bytes = jpeg_craft::ExtremeCoefficients(quant);
    jpeg.LoadFromMemory(bytes.data(), bytes.size());
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_NO_THROW(bitmap.Assign(jpeg));
    const bool invalid = std::fetestexcept(FE_INVALID) != 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(invalid, quant == 65535);
  }
}

}  // namespace
