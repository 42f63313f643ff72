// PNG files of 24-bit pictures written a row at a time, without the picture in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A PNG file (8-bit RGB, not interlaced) streamed through libpng into a temporary file beside
// the target (TReplacingFile): rows top to bottom, each given as blue, green, red and stored as
// red, green, blue. Commit() puts the whole file under the target's name; a writer destroyed
// without a Commit (or after a failed one) removes its temporary file and leaves the target as
// it was. EFCreateError ("Cannot create file %s") when the file cannot be made, EWriteError
// ("Stream write error") for a failed write or a size PNG cannot hold (a side of 0 or above
// 2^31 - 1); after any error the writer writes nothing more.
class TPngFileWriter {
 public:
  TPngFileWriter(const std::string& path, std::int32_t width, std::int32_t height);
  ~TPngFileWriter();
  TPngFileWriter(const TPngFileWriter&) = delete;
  TPngFileWriter& operator=(const TPngFileWriter&) = delete;

  // The next row, 3 * width bytes: blue, green, red. std::logic_error past the last row.
  void WriteRow(const std::uint8_t* bgr);
  // Ends the file and gives it the target's name; std::logic_error before the last row.
  void Commit();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
