// The BMP reader against BMP Suite 2.8 (shared corpus, skipped when absent): every good file
// gives the suite's own reference rendering, every questionable and bad file loads or is
// refused with one of the reader's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/errors.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

struct TReference {
  std::string file;       // "g/pal8.bmp"
  std::string rendering;  // "pal8.ppm"
  int bits = 0;
};

// The good files and their reference renderings as MANIFEST.txt names them ("= reference X.png"
// or "differs from X.png"; the .ppm beside each .png holds the same pixels).
std::vector<TReference> GoodFilesOfManifest(const std::string& manifest) {
  std::ifstream in(manifest);
  const std::regex line(
      R"(^(g/\S+\.bmp)\s+good\s.*?\s(\d+)\s+\d+ \S+.*(reference|from) (\S+)\.png)");
  std::vector<TReference> files;
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line))
      files.push_back({m[1], m[4].str() + ".ppm", std::stoi(m[2])});
  }
  return files;
}

// Binary PPM: "P6", width, height, 255, then red, green, blue per pixel, top row first.
bool ReadPpm(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) return false;
  in.get();
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(rgb.data()), rgb.size()));
}

// The largest channel difference between the decoded picture and the rendering; -1 for sizes.
int LargestDifference(const TBitmap& bitmap, int width, int height,
                      const std::vector<std::uint8_t>& rgb) {
  if (bitmap.Width() != width || bitmap.Height() != height) return -1;
  int largest = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int decoded = row[3 * x + 2 - c],
                  reference = rgb[(std::size_t(y) * width + x) * 3 + c];
        largest = std::max(largest, std::abs(decoded - reference));
      }
  }
  return largest;
}

TEST(BmpSuite, GoodFilesGiveTheReferenceRendering) {
  REQUIRE_SHARED_IMAGE(suite, "bmpsuite");
  const std::vector<TReference> files = GoodFilesOfManifest(suite + "/MANIFEST.txt");
  ASSERT_GE(files.size(), 20u) << "MANIFEST.txt not understood";
  std::set<std::string> listed;
  for (const TReference& f : files)
    listed.insert(f.file);
  for (const auto& entry : fs::directory_iterator(suite + "/g"))
    EXPECT_TRUE(listed.count("g/" + entry.path().filename().string()))
        << entry.path() << " has no reference in MANIFEST.txt";

  for (const TReference& f : files) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ReadPpm(suite + "/html/" + f.rendering, width, height, rgb)) << f.rendering;
    TBitmap bitmap;
    LoadBmpFile(suite + "/" + f.file, bitmap);
    const int tolerance = f.bits == 16 ? 1 : 0;  // 5- and 6-bit channels widened to 8 bits
    const int difference = LargestDifference(bitmap, width, height, rgb);
    EXPECT_TRUE(difference >= 0 && difference <= tolerance)
        << f.file << " against " << f.rendering << ": largest difference " << difference;
  }
}

// Questionable files this reader reads as the suite renders them (pixels the RLE codes skip are
// black: the "-b" renderings).
TEST(BmpSuite, QuestionableFilesReadAsTheSuiteRendersThem) {
  REQUIRE_SHARED_IMAGE(suite, "bmpsuite");
  const struct {
    const char* file;
    const char* rendering;
  } cases[] = {
      {"q/pal1p1.bmp", "pal1p1.ppm"},           {"q/pal2.bmp", "pal2.ppm"},
      {"q/pal2color.bmp", "pal2color.ppm"},     {"q/pal4rletrns.bmp", "pal4rletrns-b.ppm"},
      {"q/pal4rlecut.bmp", "pal4rlecut-b.ppm"}, {"q/pal8rletrns.bmp", "pal8rletrns-b.ppm"},
      {"q/pal8rlecut.bmp", "pal8rlecut-b.ppm"}, {"q/pal8offs.bmp", "pal8.ppm"},
      {"q/pal8os2-hs.bmp", "pal8.ppm"},         {"q/pal8os2-sz.bmp", "pal8.ppm"},
      {"q/pal8os2sp.bmp", "pal8.ppm"},          {"q/pal8os2v2.bmp", "pal8.ppm"},
      {"q/pal8os2v2-16.bmp", "pal8.ppm"},       {"q/pal8os2v2-40sz.bmp", "pal8.ppm"},
      {"q/pal8os2v2-sz.bmp", "pal8.ppm"},       {"q/pal8oversizepal.bmp", "pal8.ppm"},
      {"q/rgb16-231.bmp", "rgb16-231.ppm"},     {"q/rgb16-3103.bmp", "rgb16-3103.ppm"},
      {"q/rgb24largepal.bmp", "rgb24.ppm"},     {"q/rgb32-xbgr.bmp", "rgb24.ppm"},
      {"q/rgb32h52.bmp", "rgb24.ppm"},          {"q/rgb32fakealpha.bmp", "rgb24.ppm"},
  };
  for (const auto& c : cases) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(ReadPpm(suite + "/html/" + c.rendering, width, height, rgb)) << c.rendering;
    TBitmap bitmap;
    LoadBmpFile(suite + "/" + c.file, bitmap);
    EXPECT_EQ(LargestDifference(bitmap, width, height, rgb), 0) << c.file;
  }
}

TEST(BmpSuite, QuestionableAndBadFilesLoadOrAreRefused) {
  REQUIRE_SHARED_IMAGE(suite, "bmpsuite");
  const std::set<std::string> messages = {"Bitmap image is not valid", "Stream read error",
                                          "Out of memory"};
  int files = 0;
  for (const char* folder : {"q", "b", "x"}) {
    for (const auto& entry : fs::directory_iterator(suite + "/" + folder)) {
      ++files;
      TBitmap bitmap;
      try {
        LoadBmpFile(entry.path().string(), bitmap);
        EXPECT_GT(bitmap.Width(), 0) << entry.path();
      } catch (const Exception& e) {
        EXPECT_TRUE(messages.count(e.Message())) << entry.path() << ": " << e.Message();
      }
    }
  }
  EXPECT_GT(files, 60);
}

}  // namespace
