// Load File's decoding step: the file type rule, and a small file claiming a picture whose load
// would not fit refused by its header, before anything large is allocated.
#include "command/load_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "command/memory_budget.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "../platform/bmp_test_files.h"
#include "../platform/jpeg_craft.h"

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
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    TBitmap out;
    out.SetSize(2, 1);
    EXPECT_THROW(DecodePicture(path, out), EOutOfMemory);
    EXPECT_EQ(out.Width(), 2);
  }
  EXPECT_LT(PeakResidentBytes(), std::uint64_t{1} << 30);
  std::filesystem::remove_all(dir);
}

}  // namespace
