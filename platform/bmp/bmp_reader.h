// Windows bitmap reading: every header form, depth and compression a BMP file can use,
// delivered as 24-bit rows (the row reader itself: OpenBmpReader in picture_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TBitmap;

// Decodes a whole BMP file held in memory into `out` (24-bit rows). Zero bytes give a 0 x 0
// picture. Errors: EInvalidGraphic ("Bitmap image is not valid"), EReadError ("Stream read
// error"), EOutOfMemory; `out` is unchanged on error.
void ReadBmp(const std::uint8_t* data, std::size_t size, TBitmap& out);

// The same from a file. EFOpenError when it cannot be opened (a folder, a named pipe too).
void LoadBmpFile(const std::string& path, TBitmap& out);
