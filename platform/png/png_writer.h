// PNG files of 24-bit or grey pictures written a row at a time, without the picture in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What a PNG file stores: 8-bit RGB (rows given as blue, green, red) or 8-bit grey (rows of one
// byte a pixel).
enum class TPngColour { kRgb, kGrey };

// A PNG file (8-bit RGB or grey, not interlaced) streamed through libpng into a temporary file
// beside the target (TReplacingFile): rows top to bottom, RGB ones each given as blue, green,
// red and stored as red, green, blue. Commit() puts the whole file under the target's name; a
// writer destroyed without a Commit (or after a failed one) removes its temporary file and leaves
// the target as it was. EFCreateError ("Cannot create file %s") when the file cannot be made,
// EWriteError
// ("Stream write error") for a failed write or a size PNG cannot hold (a side of 0 or above
// 2^31 - 1); after any error the writer writes nothing more.
class TPngFileWriter {
 public:
  TPngFileWriter(const std::string& path, std::int32_t width, std::int32_t height,
                 TPngColour colour = TPngColour::kRgb);
  ~TPngFileWriter();
  TPngFileWriter(const TPngFileWriter&) = delete;
  TPngFileWriter& operator=(const TPngFileWriter&) = delete;

  // The next row: 3 * width bytes, blue, green, red, or width grey bytes. std::logic_error past
  // the last row.
  void WriteRow(const std::uint8_t* row);
  // Ends the file and gives it the target's name; std::logic_error before the last row.
  void Commit();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
