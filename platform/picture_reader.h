// A picture file read row by row: the header when it is opened, then the rows in display order
// (row 0 the top row of the picture, whichever way the file stores them) as 24-bit rows, three
// bytes a pixel, blue, green, red. Grey and four-component JPEGs and BMPs of every depth are
// converted to those rows. Nothing large is allocated before the first rows are asked for, so a
// caller can refuse a picture by its header's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TPictureReader {
 public:
  virtual ~TPictureReader() = default;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

  // A bound on what the decoder itself allocates while the rows are read, besides the rows it
  // hands out (libjpeg's tables, buffers and, for a multi-scan JPEG, the whole coefficient
  // buffer; the whole decoded picture of an RLE BMP).
  virtual std::uint64_t DecoderBytes() const = 0;

  // Fills the next `count` rows (each 3 * Width() bytes). The first call starts the decode.
  // Errors of the data (EJPEG, EReadError, EOutOfMemory, the scan limit) are raised here; rows
  // handed out before stay as they were. Asking for more rows than remain is a programming error.
  virtual void ReadRows(std::uint8_t* const* rows, std::int32_t count) = 0;

  // Rows not asked for yet.
  std::int32_t RowsLeft() const { return height_ - next_row_; }

 protected:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t next_row_ = 0;  // the readers advance it
};

// Opens a file for reading without blocking: a folder, a named pipe or a socket cannot be opened
// (EFOpenError "Cannot open file <path>"); regular files and devices are read only as far as
// their content asks for.
//
// The JPEG decoder: EFOpenError; EJPEG with the library's code when the data is no JPEG (52: no
// start-of-image marker; 41: an empty file). Full size, 8-bit RGB, the floating-point inverse DCT
// and the library's defaults otherwise.
std::unique_ptr<TPictureReader> OpenJpegReader(const std::string& path);

// The BMP reader: EFOpenError; EInvalidGraphic ("Bitmap image is not valid") when the file does
// not begin with "BM" or its header describes no bitmap; EReadError ("Stream read error") when
// the file ends inside its headers or its colour table. A file of zero bytes is a 0 x 0 picture;
// pixels the file lacks are black.
std::unique_ptr<TPictureReader> OpenBmpReader(const std::string& path);

// The same readers over `size` bytes at `data`, which must outlive the reader.
std::unique_ptr<TPictureReader> OpenJpegReader(const std::uint8_t* data, std::size_t size);
std::unique_ptr<TPictureReader> OpenBmpReader(const std::uint8_t* data, std::size_t size);

class TBitmap;

// Every row of `reader` into a fresh 24-bit bitmap, swapped into `out` once complete (so `out`
// is as it was on any error). Refuses up front, with EOutOfMemory, a picture whose bitmap would
// not fit beside what the decoder holds.
void ReadPictureInto(TPictureReader& reader, TBitmap& out);
