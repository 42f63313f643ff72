// Windows bitmap writing: an uncompressed 24-bit BMP, bottom row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// The whole file: 54 bytes of headers and the padded rows; empty for a 0 x 0 bitmap.
std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap);

// Writes EncodeBmp(bitmap) under `path`, replacing any file there only once the whole file is
// written. EFCreateError ("Cannot create file %s") or EWriteError ("Stream write error").
void SaveBmpFile(const TBitmap& bitmap, const std::string& path);
