// The PNG writer: what libpng's reader gets back, and files that never appear half written.
#include "platform/png/png_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/png_test_support.h"

namespace {

using png_testing::ReadPng;
using png_testing::TScratch;

// Blue x, green y, red x * y + seed, rows of 3 * width bytes.
std::vector<std::uint8_t> PatternRow(std::int32_t width, std::int32_t y, int seed) {
  // Each pixel takes three bytes: x, then y, then x * y + seed, each cut to its low 8 bits. At
  // width 300, x = 257 stores 1. The width is widened before the multiply so 3 * width cannot
  // overflow int.
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
  for (std::int32_t x = 0; x < width; ++x) {
    row[3 * x] = static_cast<std::uint8_t>(x);
    row[3 * x + 1] = static_cast<std::uint8_t>(y);
    row[3 * x + 2] = static_cast<std::uint8_t>(x * y + seed);
  }
  return row;
}

void WritePattern(TPngFileWriter& writer, std::int32_t width, std::int32_t height, int seed) {
  for (std::int32_t y = 0; y < height; ++y)
    writer.WriteRow(PatternRow(width, y, seed).data());
}

void SavePattern(const std::string& path, std::int32_t width, std::int32_t height, int seed) {
  TPngFileWriter writer(path, width, height);
  WritePattern(writer, width, height, seed);
  writer.Commit();
}

// True when the file holds the pattern, stored red, green, blue.
::testing::AssertionResult HoldsPattern(const std::string& path, std::int32_t width,
                                        std::int32_t height, int seed) {
  // libpng hands back red first, so the given row's bytes are compared in reverse. For x 2, y 3,
  // seed 1, the row gives {2, 3, 7} and libpng must read red 7, green 3, blue 2.
  const png_testing::TPngPixels back = ReadPng(path);
  if (!back.ok) return ::testing::AssertionFailure() << "libpng cannot read " << path;
  if (back.width != static_cast<std::uint32_t>(width) ||
      back.height != static_cast<std::uint32_t>(height))
    return ::testing::AssertionFailure() << "size " << back.width << " x " << back.height;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::vector<std::uint8_t> row = PatternRow(width, y, seed);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = back.At(x, y);
      if (p[0] != row[3 * x + 2] || p[1] != row[3 * x + 1] || p[2] != row[3 * x])
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Only this project's Exception is turned into its message, and an empty string means nothing was
// thrown. std::logic_error and other types pass straight through, which is why those cases use
// EXPECT_THROW.
std::string ErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

TEST(PngWriter, RoundTripThroughLibpng) {
  TScratch folder;
  for (const auto& [width, height] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {7, 1}, {1, 9}, {300, 41}, {4099, 2}}) {
    const std::string path =
        folder / (std::to_string(width) + "x" + std::to_string(height) + ".png");
    // The width doubles as the seed, so the red bytes differ from one size to the next.
    SavePattern(path, width, height, width);
    EXPECT_TRUE(HoldsPattern(path, width, height, width)) << width << " x " << height;
  }
  // There is one entry per size, so any leftover temporary file would raise the count above six.
  EXPECT_EQ(folder.Names().size(), 6u);  // no temporary file left beside them
}

// The fast effort stores the same pixels; a palette file's colours are filled in place once
// it is whole, its CRC with them (libpng refuses a palette whose CRC is wrong).
TEST(PngWriter, FastEffortAndPalettesFilledInPlace) {
  TScratch folder;
  TPngFileWriter fast(folder / "fast.png", 300, 41, TPngColour::kRgb, TPngEffort::kFast);
  WritePattern(fast, 300, 41, 5);
  fast.Commit();
  EXPECT_TRUE(HoldsPattern(folder / "fast.png", 300, 41, 5));

  const std::string path = folder / "indices.png";
  TPngFileWriter indices(path, 256, 3, TPngColour::kPalette, TPngEffort::kFast);
  std::vector<std::uint8_t> row(256);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 256; ++x)
      row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x + y);
    indices.WriteRow(row.data());
  }
  indices.Commit();
  TPngPaletteColour palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                  static_cast<std::uint8_t>(i / 2)};
  for (int twice = 0; twice < 2; ++twice) {  // a second patch replaces the first
    PatchPngPalette(path, palette);
    const png_testing::TPngPixels back = ReadPng(path);
    ASSERT_TRUE(back.ok);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 256; ++x) {
        const TPngPaletteColour& want = palette[(x + y) % 256];
        const std::uint8_t* got = back.At(x, y);
        ASSERT_TRUE(got[0] == want.r && got[1] == want.g && got[2] == want.b) << x << ", " << y;
      }
    // Swapping the two end entries makes the second patch differ from the first, so reading it
    // back shows that the patch replaced the colours rather than being ignored.
    std::swap(palette[0], palette[255]);
  }

  // fast.png was written as RGB and holds no palette to fill, so the patch reports EReadError's
  // message.
  EXPECT_EQ(ErrorOf([&] { PatchPngPalette(folder / "fast.png", palette); }),
            EReadError().Message());
  EXPECT_EQ(ErrorOf([&] { PatchPngPalette(folder / "none.png", palette); }),
            "Cannot open file " + folder / "none.png");
}

// The earlier file stays whole until Commit; a writer given up on leaves it as it was and
// nothing beside it.
TEST(PngWriter, TargetChangesOnlyOnCommit) {
  TScratch folder;
  const std::string path = folder / "picture.png";
  SavePattern(path, 5, 4, 1);
  {
    TPngFileWriter abandoned(path, 8, 8);
    WritePattern(abandoned, 8, 3, 2);
    // Only three of the eight rows were given, so Commit refuses. Leaving the block destroys the
    // writer, which must leave the earlier 5 x 4 file as it was.
    EXPECT_THROW(abandoned.Commit(), std::logic_error);  // five rows short
  }
  EXPECT_TRUE(HoldsPattern(path, 5, 4, 1));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.png"});

  TPngFileWriter writer(path, 6, 2);
  WritePattern(writer, 6, 2, 3);
  // Rows 0 and 1 already fill the 2-row picture, so a third row is refused. The target is still
  // the old picture until Commit.
  EXPECT_THROW(writer.WriteRow(PatternRow(6, 2, 3).data()), std::logic_error);
  EXPECT_TRUE(HoldsPattern(path, 5, 4, 1));
  writer.Commit();
  EXPECT_TRUE(HoldsPattern(path, 6, 2, 3));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.png"});
}

TEST(PngWriter, FilesThatCannotBeMade) {
  TScratch folder;
  std::filesystem::create_directory(folder / "a folder.png");
  const std::string missing = folder / "missing/picture.png";
  // The parent folder does not exist, so the file cannot be created and construction itself
  // throws.
  EXPECT_EQ(ErrorOf([&] { TPngFileWriter(missing, 2, 2); }), "Cannot create file " + missing);
  // A zero width or height is refused at construction with the stream error.
  EXPECT_EQ(ErrorOf([&] { TPngFileWriter(folder / "empty.png", 0, 3); }), "Stream write error");
  EXPECT_EQ(ErrorOf([&] { TPngFileWriter(folder / "empty.png", 3, 0); }), "Stream write error");
  // The target name is taken by a folder, so saving fails with the create message.
  EXPECT_EQ(ErrorOf([&] { SavePattern(folder / "a folder.png", 2, 2, 0); }),
            "Cannot create file " + folder / "a folder.png");
  // The failed attempts left nothing behind, not even hidden temporaries.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a folder.png"});
}

// A disk that fills part way (a file-size limit in a child process): "Stream write error", the
// earlier file unchanged, no temporary file, and the writer refuses every later row.
TEST(PngWriter, WriteFailureKeepsTheEarlierFile) {
  TScratch folder;
  const std::string path = folder / "picture.png";
  SavePattern(path, 3, 3, 7);
  // The file-size limit is set in a forked child, so it binds only that process.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    // The pixels come from a linear congruential generator, using its top byte. The limit is 8192
    // bytes against 3,000,000 bytes of pixels, so compression cannot keep the file under it.
    std::vector<std::uint8_t> noise(3 * 1000);
    std::uint32_t state = 1;
    std::string first, later;
    try {
      TPngFileWriter writer(path, 1000, 1000);
      for (int y = 0; y < 1000 && first.empty(); ++y) {
        for (std::uint8_t& byte : noise)
          byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        first = ErrorOf([&] { writer.WriteRow(noise.data()); });
      }
      // If every row was accepted, the failure can only show up when Commit writes out the rest.
      if (first.empty()) first = ErrorOf([&] { writer.Commit(); });
      later = ErrorOf([&] { writer.WriteRow(noise.data()); });
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(first == "Stream write error" && later == first ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // WIFEXITED fails if the child was killed by a signal rather than exiting.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message or none";
  // The parent checks that the child's failed write left the 3 x 3 file and folder untouched.
  EXPECT_TRUE(HoldsPattern(path, 3, 3, 7));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture.png"});
}

}  // namespace
