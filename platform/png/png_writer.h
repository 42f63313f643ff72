// PNG files of 24-bit or grey pictures written a row at a time, without the picture in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What a PNG file stores: 8-bit RGB (rows given as blue, green, red), 8-bit grey (rows of one
// byte a pixel) or 8-bit indices into a palette of 256 colours (rows of one byte a pixel; the
// palette written all black, for the caller to fill in place once the file is whole:
// PatchPngPalette).
enum class TPngColour { kRgb, kGrey, kPalette };

// How hard zlib works: kSmall (level 3, the saved files'), kFast (level 1 with run-length matches
// only: about half the time on a photograph, a tenth larger; palette indices Huffman-coded
// alone).
enum class TPngEffort { kSmall, kFast };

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
                 TPngColour colour = TPngColour::kRgb, TPngEffort effort = TPngEffort::kSmall);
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

// One colour of a palette.
struct TPngPaletteColour {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
};

// Writes the 256 colours into the palette of a PNG file written as kPalette (its PLTE chunk and
// that chunk's CRC, in place). EFOpenError ("Cannot open file %s") when the file cannot be
// opened for writing, EReadError ("Stream read error") when it has no such palette, EWriteError
// when the write fails.
void PatchPngPalette(const std::string& path, const TPngPaletteColour (&palette)[256]);
