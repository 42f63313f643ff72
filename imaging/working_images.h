// The working images of the loaded picture and the row table in which every image is held.
//
// Row table: H row references, each to a separately allocated row of W elements; row 0 is the
// top of the picture, element 0 of a row its leftmost pixel, addressed image[row][column].
// Every operation takes the row table, then the height, then the width.
#pragma once

#include <cstdint>
#include <new>

#include "platform/errors.h"
#include "platform/memory.h"

class TBitmap;

struct TRGBPixel {
  std::int32_t R;
  std::int32_t G;
  std::int32_t B;
};

// One mosaic pixel: the green sample and the other sample (red on odd columns, blue on even).
struct TCFASample {
  std::int32_t G;
  std::int32_t C;
};

// Releases `height` rows, then the table; null tables are ignored. Sets `rows` to null.
template <class T>
void ReleaseRows(T**& rows, std::int32_t height) {
  if (rows == nullptr) return;
  for (std::int32_t r = 0; r < height; ++r)
    delete[] rows[r];
  delete[] rows;
  rows = nullptr;
}

// A row table of height rows of width uninitialised elements. Raises EOutOfMemory (with nothing
// left allocated) when memory cannot be had or the table would exceed physical memory.
template <class T>
T** AllocateRows(std::int32_t height, std::int32_t width) {
  if (height < 0 || width < 0) throw EOutOfMemory();
  const std::uint64_t row_bytes = CheckedBytes(static_cast<std::uint64_t>(width), sizeof(T));
  EnsureFitsInMemory(CheckedBytes(static_cast<std::uint64_t>(height), row_bytes + sizeof(T*)));
  T** rows = new (std::nothrow) T*[static_cast<std::size_t>(height)];
  if (rows == nullptr) throw EOutOfMemory();
  for (std::int32_t r = 0; r < height; ++r) {
    rows[r] = new (std::nothrow) T[static_cast<std::size_t>(width)];
    if (rows[r] == nullptr) {
      ReleaseRows(rows, r);
      throw EOutOfMemory();
    }
  }
  return rows;
}

// Owns a temporary row table for the length of one command or pass.
template <class T>
class TRowTable {
 public:
  TRowTable(std::int32_t height, std::int32_t width)
      : rows_(AllocateRows<T>(height, width)), height_(height), width_(width) {}
  ~TRowTable() { ReleaseRows(rows_, height_); }
  TRowTable(const TRowTable&) = delete;
  TRowTable& operator=(const TRowTable&) = delete;

  T** Rows() const { return rows_; }
  T* operator[](std::int32_t row) const { return rows_[row]; }
  std::int32_t Height() const { return height_; }
  std::int32_t Width() const { return width_; }

 private:
  T** rows_;
  std::int32_t height_;
  std::int32_t width_;
};

// Process-wide state of the shell.
extern std::int32_t ImageWidth;
extern std::int32_t ImageHeight;
extern TRGBPixel** OriginalImage;
extern TCFASample** CFAImage;
extern TRGBPixel** RecoveredImage;
extern bool BuffersAllocated;

// The three working images live in one block of memory asked for as huge pages (row tables and
// rows alike; each row of W pixels, rows still reached through their tables, [row][column]), so
// that a large picture's first touch costs a page fault every 2 MiB, not every 4 KiB. The block
// is obtained and freed at the two points of Load File where the images are made and released.

// Releases the previous images (the block and with it the three tables). BuffersAllocated stays
// as it is.
void ReleaseWorkingImages();

// Allocates CFAImage, OriginalImage, RecoveredImage for ImageHeight x ImageWidth and sets
// BuffersAllocated. When memory cannot be had nothing stays allocated, BuffersAllocated is false,
// and EOutOfMemory is raised.
void AllocateWorkingImages();

// Copies a row of `width` 24-bit pixels (bytes 3c, 3c+1, 3c+2 = B, G, R) into `out`.
void CopyBgrRowToPixels(const std::uint8_t* bgr, TRGBPixel* out, std::int32_t width);

// Copies every pixel of a 24-bit bitmap (bytes 3c, 3c+1, 3c+2 = B, G, R) into `image`.
void CopyBitmapToImage(const TBitmap& bitmap, TRGBPixel** image, std::int32_t height,
                       std::int32_t width);
