/*
 * Checks a pixel bitmap through its public calls. A default bitmap is empty with the device
 * format, and new area is white (0xFF bytes). SetSize keeps the overlapping top-left pixels.
 * Assign makes an independent copy, while Swap moves the content and leaves the source empty. A
 * resize that cannot be met throws EOutOfMemory and leaves size and pixels unchanged. Every test
 * reads and writes rows through ScanLine as 3 * Width bytes.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/errors.h"

namespace {

// Assumes 3 bytes per pixel in each row, as every test here reads them back.
void Fill(TBitmap& bitmap, std::uint8_t value) {
  for (int r = 0; r < bitmap.Height(); ++r)
    for (int i = 0; i < 3 * bitmap.Width(); ++i)
      bitmap.ScanLine(r)[i] = value;
}

TEST(Bitmap, StartsEmpty) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
}

TEST(Bitmap, NewBitmapIsWhite) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetWidth(5);
  bitmap.SetHeight(3);
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 15; ++i)
      ASSERT_EQ(bitmap.ScanLine(r)[i], 0xFF);
}

// Resizing keeps the overlapping top-left content and paints new area white, whether the
// bitmap grows, shrinks, or both at once.
TEST(Bitmap, ResizeKeepsTopLeftAndWhitensNewArea) {
  struct Case {
    int w0, h0, w1, h1;
  };
  for (const Case& c : {Case{4, 3, 6, 5}, Case{6, 5, 2, 2}, Case{3, 6, 7, 2}, Case{5, 5, 0, 0}}) {
    TBitmap bitmap;
    bitmap.SetSize(c.w0, c.h0);
    Fill(bitmap, 7);
    bitmap.SetSize(c.w1, c.h1);
    ASSERT_EQ(bitmap.Width(), c.w1);
    ASSERT_EQ(bitmap.Height(), c.h1);
    for (int r = 0; r < c.h1; ++r)
      for (int x = 0; x < c.w1; ++x)
        for (int k = 0; k < 3; ++k) {
          // A pixel keeps its old value only inside both old dimensions: going from 4x3 to 6x5,
          // pixel (r 2, x 3) stays 7, while (r 3, x 0) and (r 0, x 4) are white.
          const bool kept = r < c.h0 && x < c.w0;
          ASSERT_EQ(bitmap.ScanLine(r)[3 * x + k], kept ? 7 : 0xFF)
              << c.w0 << "x" << c.h0 << " -> " << c.w1 << "x" << c.h1 << " at " << r << "," << x;
        }
  }
}

TEST(Bitmap, AssignCopiesAndSwapExchanges) {
  TBitmap a, b;
  a.SetPixelFormat(TPixelFormat::pf24bit);
  a.SetSize(2, 2);
  a.ScanLine(1)[5] = 42;
  b.Assign(a);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.ScanLine(1)[5], 42);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  b.ScanLine(1)[5] = 1;
  EXPECT_EQ(a.ScanLine(1)[5], 42);  // a deep copy

  TBitmap c;
  c.Swap(a);
  EXPECT_EQ(c.ScanLine(1)[5], 42);
  EXPECT_TRUE(a.Empty());
}

// A size beyond physical memory fails up front and leaves the bitmap as it was.
TEST(Bitmap, HugeSizeRaisesOutOfMemoryAndKeepsContent) {
  TBitmap bitmap;
  bitmap.SetSize(3, 3);
  Fill(bitmap, 9);
  // 3 * INT32_MAX * INT32_MAX bytes cannot be allocated, and the checks after the throw pass only
  // if nothing changed before it.
  const int huge = std::numeric_limits<std::int32_t>::max();
  EXPECT_THROW(bitmap.SetSize(huge, huge), EOutOfMemory);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.ScanLine(2)[8], 9);
}

}  // namespace
