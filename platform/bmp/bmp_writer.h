// Windows bitmap writing: an uncompressed 24-bit BMP, bottom row first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;

// The whole file: 54 bytes of headers and the padded rows; empty for a 0 x 0 bitmap.
std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap);

// Writes EncodeBmp(bitmap) under `path`, replacing any file there only once the whole file is
// written (TBmpFileWriter with every row). EFCreateError ("Cannot create file %s") or
// EWriteError ("Stream write error").
void SaveBmpFile(const TBitmap& bitmap, const std::string& path);

// A 24-bit BMP file written a row at a time, in any order, without the picture in memory: each
// row goes to its own offset (the file stores the bottom row first) of a temporary file beside
// the target, and Commit() puts the whole file under the target's name. A file that cannot be
// made fails at construction, before anything is created or cut: EWriteError when it would pass
// the 4 GiB of the format's 32-bit sizes, EFCreateError when it cannot be created. Until Commit
// has succeeded the target is as it was; a writer destroyed without a Commit (or after a failed
// one) removes its temporary file. Where the folder lets no new file be made but the target may
// be written, the target is written in place (then a failure part way leaves it incomplete).
class TBmpFileWriter {
 public:
  TBmpFileWriter(const std::string& path, std::int32_t width, std::int32_t height);
  ~TBmpFileWriter();
  TBmpFileWriter(const TBmpFileWriter&) = delete;
  TBmpFileWriter& operator=(const TBmpFileWriter&) = delete;

  // Row `row` (0 = top) of 3 * width bytes, blue, green, red. EWriteError.
  void WriteRow(std::int32_t row, const std::uint8_t* bgr);
  // Flushes the file to the disk and gives it the target's name; every row must have been
  // written. EWriteError, EFCreateError.
  void Commit();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
