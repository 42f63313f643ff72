// The committed PNG, TIFF and PPM/PGM fixtures (13 x 9 pictures of the formulas of
// picture_tools.h, made once by PIL, ImageMagick and libtiff's tools, see tests/README.md): each
// reads to its picture with no tool at hand, from the file and from memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/picture_reader.h"
#include "tests/platform/picture_tools.h"
#include "tests/test_support.h"

namespace {

using namespace picture_tools;
using TOpenFile = std::unique_ptr<TPictureReader> (*)(const std::string&);
using TOpenMemory = std::unique_ptr<TPictureReader> (*)(const std::uint8_t*, std::size_t);

TEST(PictureFixtures, EachReadsToItsPicture) {
  const auto grey = [](int x, int y) { return GreyPixel(Grey(x, y)); };
  const auto inverted = [](int x, int y) {
    return GreyPixel(static_cast<std::uint8_t>(255 - Grey(x, y)));
  };
  const auto palette = [](int n) { return [n](int x, int y) { return Entry(Index(x, y, n)); }; };
  const struct {
    const char* file;
    TOpenFile open;
    TOpenMemory open_memory;
    std::function<std::array<std::uint8_t, 3>(int, int)> pixel;  // none: as the file after it
    const char* same_as = "";
  } cases[] = {
      {"png/rgba-13x9.png", OpenPngReader, OpenPngReader, Rgb},
      {"png/interlaced-rgb-13x9.png", OpenPngReader, OpenPngReader, Rgb},
      {"png/palette16-13x9.png", OpenPngReader, OpenPngReader, palette(16)},
      {"tiff/rgba-planar-tiles-13x9.tif", OpenTiffReader, OpenTiffReader, Rgb},
      {"tiff/grey-zip-13x9.tif", OpenTiffReader, OpenTiffReader, grey},
      {"tiff/inverted-13x9.tif", OpenTiffReader, OpenTiffReader, inverted},
      {"tiff/palette-13x9.tif", OpenTiffReader, OpenTiffReader, palette(200)},
      {"tiff/jpeg-13x9.tif", OpenTiffReader, OpenTiffReader, nullptr, "tiff/jpeg-13x9.rgba.tif"},
      {"pnm/rgb-13x9.ppm", OpenPnmReader, OpenPnmReader, Rgb},
      {"pnm/grey-13x9.pgm", OpenPnmReader, OpenPnmReader, grey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = testing_support::Fixture(c.file);
    const TRows want = c.pixel ? RowsOf(13, 9, c.pixel)
                               : AllRows(*OpenTiffReader(testing_support::Fixture(c.same_as)));
    EXPECT_EQ(FirstDifference(AllRows(*c.open(path)), want), "");
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    EXPECT_EQ(FirstDifference(AllRows(*c.open_memory(bytes.data(), bytes.size())), want), "");
  }
}

}  // namespace
