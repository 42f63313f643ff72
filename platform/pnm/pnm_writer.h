// Binary PGM files (P5, maxval 255) of one 8-bit grey value a pixel, written a row at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A PGM file streamed into a temporary file beside the target (TReplacingFile): the header
// "P5\n<width> <height>\n255\n", then the rows top to bottom, each `width` bytes as given.
// Commit() puts the whole file under the target's name; a writer destroyed without a Commit (or
// after a failed one) removes its temporary file and leaves the target as it was. EFCreateError
// ("Cannot create file %s") when the file cannot be made, EWriteError ("Stream write error") for
// a failed write or a side of 0; after any error the writer writes nothing more.
class TPgmFileWriter {
 public:
  TPgmFileWriter(const std::string& path, std::int32_t width, std::int32_t height);
  ~TPgmFileWriter();
  TPgmFileWriter(const TPgmFileWriter&) = delete;
  TPgmFileWriter& operator=(const TPgmFileWriter&) = delete;

  // The next row, width bytes. std::logic_error past the last row.
  void WriteRow(const std::uint8_t* grey);
  // Writes the file out and gives it the target's name; std::logic_error before the last row.
  void Commit();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
