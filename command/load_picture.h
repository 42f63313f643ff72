// Load File's decoding step: which reader a file goes to, and the picture decoded, checked
// against the memory budget before anything large is allocated, under the fault guard.
#pragma once

#include <memory>
#include <string>

#include "platform/picture_reader.h"

class TBitmap;

// The file type rule: the extension is the text after the last "." of the file name (the part
// after the last "/"); "bmp" in any letter case selects the BMP reader, everything else, the
// empty extension included, the JPEG decoder. The file's contents play no part.
bool IsBmpFileName(const std::string& path);

// A path as the file dialogs hand it to the commands, and as the messages name the file:
// absolute, "." and ".." taken out by the text alone (the path as given when the working folder
// cannot be read).
std::string FullPath(const std::string& path);

// Opens the reader the name selects (the header is read; nothing large is allocated).
std::unique_ptr<TPictureReader> OpenPicture(const std::string& path);

// The whole decoding step of Load File: opens the picture, checks that everything Load File
// will hold for it fits (EnsureLoadFits), decodes every row into a fresh 24-bit bitmap, and only
// then swaps it into `out`. A floating-point fault during the decode is the step's error. On
// any error `out` is as it was.
void DecodePicture(const std::string& path, TBitmap& out);
