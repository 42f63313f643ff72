// The shared Kodak and McMaster pictures converted at run time to PNG, TIFF and PPM by PIL,
// ImageMagick and tiffcp: every file reads to exactly the rows of the picture's BMP, so every
// measure of it is the BMP's. Every picture goes through PIL's PNG, LZW TIFF and PPM; three
// Kodak pictures (a portrait among them) through every other layout as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture_reader.h"
#include "tests/platform/picture_tools.h"
#include "tests/platform/scratch_folder.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace picture_tools;
using testing_support::TScratchFolder;

// argv: the scratch folder, then BMP paths; every BMP to NAME.png, NAME-lzw.tif and NAME.ppm,
// and for those named in THOROUGH the other forms PIL writes.
constexpr char kPilConversions[] = R"(
import os, sys
from PIL import Image
thorough = ("kodim01", "kodim04", "kodim23")
for path in sys.argv[2:]:
    name = os.path.splitext(os.path.basename(path))[0]
    at = lambda suffix: os.path.join(sys.argv[1], name + suffix)
    im = Image.open(path).convert("RGB")
    im.save(at(".png"), compress_level=1)
    im.save(at("-lzw.tif"), compression="tiff_lzw")
    im.save(at(".ppm"))
    if name in thorough:
        im.save(at(".tif"))
        rgba = im.copy()
        rgba.putalpha(128)
        rgba.save(at("-rgba.png"), compress_level=1)
        rgba.save(at("-rgba.tif"), compression="tiff_adobe_deflate")
)";

const char* const kThorough[] = {"kodim01", "kodim04", "kodim23"};

// tiffcp's layouts of the uncompressed TIFF: suffix and options.
const char* const kTiffcpLayouts[][2] = {
    {"-none.tif", "-c none"},       {"-tiffcp-lzw.tif", "-c lzw"},
    {"-zip.tif", "-c zip"},         {"-tiles.tif", "-t -w 64 -l 64"},
    {"-planar.tif", "-p separate"}, {"-planar-tiles.tif", "-p separate -t -w 64 -l 64 -c zip"},
};

std::vector<std::string> SharedBmps() {
  std::vector<std::string> paths;
  for (const char* folder : {"kodak", "mcmaster"}) {
    const std::string root = testing_support::SharedImage(folder);
    if (root.empty()) continue;
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.path().extension() == ".bmp") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TRows RowsOfFile(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  const std::unique_ptr<TPictureReader> reader = extension == ".png"   ? OpenPngReader(path)
                                                 : extension == ".tif" ? OpenTiffReader(path)
                                                 : extension == ".ppm" ? OpenPnmReader(path)
                                                                       : OpenBmpReader(path);
  return AllRows(*reader);
}

TEST(ConvertedPictures, EveryFormOfEverySharedPictureReadsToItsBmpRows) {
  const std::vector<std::string> bmps = SharedBmps();
  if (bmps.empty()) GTEST_SKIP() << "the shared Kodak and McMaster pictures are absent";
  if (!Have("python3-pil")) GTEST_SKIP() << "PIL is not here";
  TScratchFolder folder;
  std::string arguments = folder.Path();
  for (const std::string& bmp : bmps)
    arguments += " " + bmp;
  ASSERT_TRUE(RunPil(kPilConversions, arguments));

  std::vector<std::string> thorough_forms = {"-rgba.png", "-rgba.tif", ".tif"};
  if (Have("tiffcp"))
    for (const auto& [suffix, options] : kTiffcpLayouts)
      thorough_forms.push_back(suffix);
  if (Have("convert")) thorough_forms.push_back("-interlaced.png");
  for (const char* name : kThorough) {
    const std::string stem = folder / name;
    if (!fs::exists(stem + ".tif")) continue;  // not among the shared pictures
    if (Have("tiffcp")) {
      for (const auto& [suffix, options] : kTiffcpLayouts)
        ASSERT_TRUE(
            RunCommand(std::string("tiffcp ") + options + " " + stem + ".tif " + stem + suffix));
    }
    if (Have("convert")) {
      ASSERT_TRUE(
          RunCommand("convert " + stem + ".ppm -interlace PNG PNG24:" + stem + "-interlaced.png"));
    }
  }

  int compared = 0;
  for (const std::string& bmp : bmps) {
    const std::string name = fs::path(bmp).stem().string();
    const TRows want = RowsOfFile(bmp);
    std::vector<std::string> forms = {".png", "-lzw.tif", ".ppm"};
    if (std::find(std::begin(kThorough), std::end(kThorough), name) != std::end(kThorough))
      forms.insert(forms.end(), thorough_forms.begin(), thorough_forms.end());
    for (const std::string& form : forms) {
      const std::string path = folder / (name + form);
      SCOPED_TRACE(path);
      EXPECT_EQ(FirstDifference(RowsOfFile(path), want), "");
      ++compared;
    }
  }
  EXPECT_GE(compared, 3 * static_cast<int>(bmps.size()));
}

}  // namespace
