// Which reader a picture file goes to, and decoding it the way Load File does.
#pragma once

#include <string>

class TBitmap;

// The extension is the text after the last "." of the file name (the part after the last "/");
// "bmp" in any letter case selects the BMP reader, everything else the JPEG decoder.
bool IsBmpFileName(const std::string& path);

// Decodes the file with the reader its name selects into `out` (24-bit rows); `out` is
// unchanged on error. Raises the errors of the readers.
void DecodePictureFile(const std::string& path, TBitmap& out);
