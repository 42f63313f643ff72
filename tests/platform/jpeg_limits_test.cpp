// Hostile JPEG streams: a tiny file whose header claims a gigantic picture, and a progressive
// file of a great many scans. Both are refused before the damage, with a clear error.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/jpeg/jpeg_image.h"
#include "platform/jpeg_craft.h"
#include "platform/memory.h"

namespace {

std::uint64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

void Decode(const std::vector<std::uint8_t>& bytes, TBitmap& out) {
  TJPEGImage jpeg;
  jpeg.LoadFromMemory(bytes.data(), bytes.size());
  out.Assign(jpeg);
}

// The header alone is cheap: loading reads the claimed size without touching the pixels.
TEST(JpegLimits, HugeClaimedSizeIsReadFromTheHeaderAlone) {
  const std::vector<std::uint8_t> bytes =
      jpeg_craft::Craft({.width = 65500, .height = 65500, .components = 3, .data_bytes = 2});
  ASSERT_LT(bytes.size(), 258u);
  TJPEGImage jpeg;
  jpeg.LoadFromMemory(bytes.data(), bytes.size());
  EXPECT_EQ(jpeg.Width(), 65500);
  EXPECT_EQ(jpeg.Height(), 65500);
}

// A progressive 65500 x 65500 picture needs a 12.9 GB bitmap and 25.7 GB of coefficients held
// between its scans: refused as out of memory before either is allocated.
TEST(JpegLimits, PictureBeyondPhysicalMemoryIsRefusedBeforeAllocating) {
  const std::uint64_t needed = 65500ull * 65500 * 3 + 3ull * 8188 * 8188 * 128;
  if (PhysicalMemoryBytes() > needed) GTEST_SKIP() << "this machine could hold the picture";
  const std::vector<std::uint8_t> bytes = jpeg_craft::Craft(
      {.width = 65500, .height = 65500, .components = 3, .progressive = true, .data_bytes = 2});
  ASSERT_LT(bytes.size(), 258u);
  TBitmap out;
  out.SetSize(1, 1);
  try {
    Decode(bytes, out);
    ADD_FAILURE() << "decoded a picture beyond physical memory";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "Out of memory");
  }
  EXPECT_EQ(out.Width(), 1);
  EXPECT_LT(PeakResidentBytes(), std::uint64_t{1} << 30);
}

// Up to kMaxJpegScans scans decode; one more is refused with its own message.
TEST(JpegLimits, ProgressiveFileWithTooManyScansIsRefused) {
  TBitmap out;
  Decode(jpeg_craft::Craft({.progressive = true, .scans = kMaxJpegScans}), out);
  EXPECT_EQ(out.Width(), 8);

  out = TBitmap();
  try {
    Decode(jpeg_craft::Craft({.progressive = true, .scans = kMaxJpegScans + 1}), out);
    ADD_FAILURE() << "decoded a file of " << kMaxJpegScans + 1 << " scans";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "JPEG file has more than 1000 scans");
  }
  EXPECT_TRUE(out.Empty());
}

}  // namespace
