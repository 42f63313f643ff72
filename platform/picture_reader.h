// A picture file read row by row: the header when it is opened, then the rows in display order
// (row 0 the top row of the picture, whichever way the file stores them) as 24-bit rows, three
// bytes a pixel, blue, green, red. Grey and four-component JPEGs, BMPs of every depth, grey,
// palette and alpha PNGs and TIFFs and grey PGMs are converted to those rows (alpha is dropped,
// never composited). Nothing large is allocated before the first rows are asked for, so a
// caller can refuse a picture by its header's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Errors of the data (EJPEG, EPngError, ETiffError, EPnmError, EReadError, EOutOfMemory, the
  // scan limit) are raised here; rows handed out before stay as they were (the JPEG, PNG, TIFF
  // and PPM/PGM readers then fail the same on every later call). Asking for more rows than
  // remain is a programming error.
  virtual void ReadRows(std::uint8_t* const* rows, std::int32_t count) = 0;

  // Rows not asked for yet.
  std::int32_t RowsLeft() const { return height_ - next_row_; }

  // What the decoder's library warned of so far, in its own words ("Premature end of JPEG
  // file", "Corrupt JPEG data: 12 extraneous bytes before marker 0xd9"): data it completed or
  // skipped, the rows being what it made of them. Each text once, at most kMaxWarnings of them.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  static constexpr std::size_t kMaxWarnings = 16;

 protected:
  // Keeps a warning (once, within kMaxWarnings); never throws, so a library's callback may call
  // it.
  void AddWarning(const char* text) noexcept;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t next_row_ = 0;  // the readers advance it

 private:
  std::vector<std::string> warnings_;
};

// Opens a file for reading without blocking: a folder, a named pipe or a socket cannot be opened
// (EFOpenError "Cannot open file <path>"); regular files and devices are read only as far as
// their content asks for.
//
// The JPEG decoder: EFOpenError; EJPEG with the library's code, and its message as the reason
// ("JPEG error #52" "Not a JPEG file: starts with 0x89 0x50"), when the data is no JPEG (52: no
// start-of-image marker; 41: an empty file) or cannot be decoded. Full size, 8-bit RGB, the
// floating-point inverse DCT and the library's defaults otherwise. Data the library completes
// or skips (a truncated file ends in grey rows) is a warning, not an error.
std::unique_ptr<TPictureReader> OpenJpegReader(const std::string& path);

// The BMP reader: EFOpenError; EInvalidGraphic ("Bitmap image is not valid", with a reason such
// as "The file does not begin with BM") when the file does not begin with "BM" or its header
// describes no bitmap; EReadError ("Stream read error") when
// the file ends inside its headers or its colour table. A file of zero bytes is a 0 x 0 picture;
// pixels the file lacks are black.
std::unique_ptr<TPictureReader> OpenBmpReader(const std::string& path);

// The PNG reader (libpng): greyscale of 1, 2, 4 or 8 bits, grey with alpha, RGB, RGBA and
// palette pictures, interlaced or not; ancillary chunks (gAMA, cHRM, sRGB, iCCP, tRNS and the
// rest) are skipped: the rows are the stored values. EFOpenError; EUnsupportedPicture ("16-bit
// samples are not supported"); EPngError with libpng's message for a file libpng refuses,
// truncated ones included; EReadError when reading fails. An interlaced picture is decoded
// whole at the first rows (DecoderBytes counts it); any other is decoded a row at a time.
std::unique_ptr<TPictureReader> OpenPngReader(const std::string& path);

// The TIFF reader (libtiff), the first page only: 8-bit MinIsBlack, MinIsWhite (inverted),
// palette, RGB (extra samples such as alpha dropped) and JPEG-compressed YCbCr (as libjpeg
// converts it to RGB); contiguous or planar, strips or tiles, every compression libtiff decodes;
// the Orientation tag is ignored (row 0 is the first stored row). EFOpenError;
// EUnsupportedPicture naming the Photometric, BitsPerSample, SampleFormat or other value that is
// not read ("16-bit samples are not supported" for 16-bit samples); ETiffError with libtiff's
// message for a file libtiff refuses or fails to decode; EReadError when reading fails.
std::unique_ptr<TPictureReader> OpenTiffReader(const std::string& path);

// The PPM/PGM reader: binary P6 (RGB) and P5 (grey) with maxval 255, comments allowed in the
// header; the first picture of the file. EFOpenError; EUnsupportedPicture for the plain forms
// P1, P2, P3, the bitmap P4, the PAM P7 and any maxval but 255 ("16-bit samples are not
// supported" above 255); EPnmError for a header that describes no picture or pixels the file
// lacks; EReadError when reading fails.
std::unique_ptr<TPictureReader> OpenPnmReader(const std::string& path);

// The same readers over `size` bytes at `data`, which must outlive the reader.
std::unique_ptr<TPictureReader> OpenJpegReader(const std::uint8_t* data, std::size_t size);
std::unique_ptr<TPictureReader> OpenBmpReader(const std::uint8_t* data, std::size_t size);
std::unique_ptr<TPictureReader> OpenPngReader(const std::uint8_t* data, std::size_t size);
std::unique_ptr<TPictureReader> OpenTiffReader(const std::uint8_t* data, std::size_t size);
std::unique_ptr<TPictureReader> OpenPnmReader(const std::uint8_t* data, std::size_t size);

class TBitmap;

// Every row of `reader` into a fresh 24-bit bitmap, swapped into `out` once complete (so `out`
// is as it was on any error). Refuses up front, with EOutOfMemory, a picture whose bitmap would
// not fit beside what the decoder holds.
void ReadPictureInto(TPictureReader& reader, TBitmap& out);
