// Load File's decoding step: which reader a file goes to, and the picture decoded, checked
// against the memory budget before anything large is allocated, under the fault guard.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/picture_reader.h"

class TBitmap;

// The file type rule: the extension is the text after the last "." of the file name (the part
// after the last "/"); "bmp" in any letter case selects the BMP reader, everything else, the
// empty extension included, the JPEG decoder. The file's contents play no part.
bool IsBmpFileName(const std::string& path);

// The file types of the batch, the report and Python: the extension (as above, in any letter
// case) picks the reader, and every extension not in the table, the empty one included, the
// JPEG decoder (so .jpg, .jpeg and every other name give what the window gives). The table is
// also what a folder walk picks up.
enum class TPictureFormat { kBmp, kJpeg, kPng, kTiff, kPnm };
struct TPictureExtension {
  const char* extension;  // lower case, without the dot
  TPictureFormat format;
};
// bmp, jpg, jpeg, png, tif, tiff, ppm, pgm, pnm, in that order.
std::span<const TPictureExtension> PictureExtensions();

// The format the batch's rule gives `path`.
TPictureFormat PictureFormatOf(const std::string& path);

// Whether a folder walk picks the file up: its extension is in PictureExtensions().
bool IsReadablePictureName(const std::string& path);

// Opens the reader the batch's rule selects (the header is read; nothing large is allocated).
std::unique_ptr<TPictureReader> OpenAnyPicture(const std::string& path);

// A path as the file dialogs hand it to the commands, and as the messages name the file:
// absolute, "." and ".." taken out by the text alone (the path as given when the working folder
// cannot be read).
std::string FullPath(const std::string& path);

// Opens the reader the window's rule selects (the header is read; nothing large is allocated).
std::unique_ptr<TPictureReader> OpenPicture(const std::string& path);

// The whole decoding step of Load File: opens the picture, checks that everything Load File
// will hold for it fits (EnsureLoadFits), decodes every row into a fresh 24-bit bitmap, and only
// then swaps it into `out`. A floating-point fault during the decode is the step's error. On
// any error `out` is as it was.
void DecodePicture(const std::string& path, TBitmap& out);
