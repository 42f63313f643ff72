// Inside the BMP writer: the bytes of a 24-bit BMP file produced piece by piece, so that a file
// can be written without holding a second copy of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class TBitmap;

// Receives consecutive pieces of the file.
using TBmpSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// The 54 header bytes, then the rows bottom row first, each padded with zero bytes to a multiple
// of 4. Nothing for an empty bitmap. EWriteError when the file would not fit the 32-bit sizes
// of the headers.
void WriteBmpPieces(const TBitmap& bitmap, const TBmpSink& sink);
