#include "imaging/working_images.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/bitmap.h"

namespace {

// Puts the shell's state back to its start values between tests.
class WorkingImages : public ::testing::Test {
 protected:
  void TearDown() override {
    ReleaseWorkingImages();
    ImageWidth = ImageHeight = 0;
    BuffersAllocated = false;
  }
};

TEST_F(WorkingImages, AllocateGivesThreeImagesOfTheSize) {
  ImageWidth = 7;
  ImageHeight = 5;
  AllocateWorkingImages();
  ASSERT_TRUE(BuffersAllocated);
  for (int r = 0; r < 5; ++r) {
    ASSERT_NE(OriginalImage[r], nullptr);
    ASSERT_NE(CFAImage[r], nullptr);
    ASSERT_NE(RecoveredImage[r], nullptr);
    OriginalImage[r][6] = {1, 2, 3};  // every row holds ImageWidth elements (ASan checks)
    CFAImage[r][6] = {4, 5};
    RecoveredImage[r][6] = {6, 7, 8};
  }
}

TEST_F(WorkingImages, ReleaseUsesThePreviousHeightThenReallocates) {
  ImageWidth = 640;
  ImageHeight = 480;
  AllocateWorkingImages();
  ReleaseWorkingImages();
  EXPECT_EQ(OriginalImage, nullptr);
  ImageWidth = 320;
  ImageHeight = 240;
  AllocateWorkingImages();
  OriginalImage[239][319] = {0, 0, 0};
  EXPECT_TRUE(BuffersAllocated);
}

TEST_F(WorkingImages, EmptyPictureGivesEmptyTables) {
  ImageWidth = ImageHeight = 0;
  AllocateWorkingImages();
  EXPECT_TRUE(BuffersAllocated);
  ReleaseWorkingImages();  // releases only the three empty tables
  AllocateWorkingImages();
  EXPECT_TRUE(BuffersAllocated);
}

// A size whose working images exceed physical memory fails before anything is allocated:
// no images, the flag false, the out-of-memory error.
TEST_F(WorkingImages, SizeBeyondPhysicalMemoryFailsUpFront) {
  ImageWidth = std::numeric_limits<std::int32_t>::max();
  ImageHeight = std::numeric_limits<std::int32_t>::max();
  BuffersAllocated = true;
  EXPECT_THROW(AllocateWorkingImages(), EOutOfMemory);
  EXPECT_FALSE(BuffersAllocated);
  EXPECT_EQ(OriginalImage, nullptr);
  EXPECT_EQ(CFAImage, nullptr);
  EXPECT_EQ(RecoveredImage, nullptr);
  ImageWidth = ImageHeight = 0;
}

TEST_F(WorkingImages, CopyBitmapTakesBlueGreenRedBytes) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(3, 2);
  bitmap.ScanLine(0)[0] = 10;  // B
  bitmap.ScanLine(0)[1] = 20;  // G
  bitmap.ScanLine(0)[2] = 30;  // R
  bitmap.ScanLine(1)[6] = 255;
  TRowTable<TRGBPixel> image(2, 3);
  CopyBitmapToImage(bitmap, image.Rows(), 2, 3);
  EXPECT_EQ(image[0][0].R, 30);
  EXPECT_EQ(image[0][0].G, 20);
  EXPECT_EQ(image[0][0].B, 10);
  EXPECT_EQ(image[1][2].B, 255);  // unsigned, not -1
  EXPECT_EQ(image[0][1].R, 255);  // white elsewhere
}

// Every width from none to a few steps of four pixels, each byte a different value: the row
// ends where it should (a guard pixel after it stays), whichever part copies which pixel.
TEST(CopyBgrRow, EveryWidthEveryByteInItsChannel) {
  for (std::int32_t width = 0; width <= 21; ++width) {
    SCOPED_TRACE(width);
    std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < bgr.size(); ++i)
      bgr[i] = static_cast<std::uint8_t>(255 - 7 * i);
    std::vector<TRGBPixel> out(static_cast<std::size_t>(width) + 1, TRGBPixel{-1, -1, -1});
    CopyBgrRowToPixels(bgr.data(), out.data(), width);
    for (std::int32_t c = 0; c < width; ++c) {
      EXPECT_EQ(out[c].B, bgr[3 * c]) << c;
      EXPECT_EQ(out[c].G, bgr[3 * c + 1]) << c;
      EXPECT_EQ(out[c].R, bgr[3 * c + 2]) << c;
    }
    EXPECT_EQ(out[width].R, -1);
  }
}

TEST(RowTable, AllocateRejectsNegativeAndHugeSizes) {
  EXPECT_THROW(AllocateRows<int>(-1, 4), EOutOfMemory);
  EXPECT_THROW(AllocateRows<TRGBPixel>(1 << 30, 1 << 30), EOutOfMemory);
  int** rows = AllocateRows<int>(0, 0);
  ReleaseRows(rows, 0);
  EXPECT_EQ(rows, nullptr);
}

}  // namespace
