/*
 * Chooses a picture reader from the file name's extension by one of two rules. The window's rule
 * sends only bmp to the BMP reader and everything else to JPEG. The batch's rule looks the
 * extension up in kExtensions and falls back to JPEG. DecodePicture uses the window's rule and
 * checks the memory budget from the header before any row is read. It decodes into a local bitmap
 * under a fault guard and swaps that into the output only after every step succeeded.
 */
#include "command/load_picture.h"

#include <cctype>
#include <filesystem>

#include "command/fault_guard.h"
#include "command/memory_budget.h"
#include "platform/bitmap.h"

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  // When the absolute path cannot be formed, the path is returned as given rather than failing.
  return error ? path : full.lexically_normal().string();
}

namespace {

constexpr TPictureExtension kExtensions[] = {
    {"bmp", TPictureFormat::kBmp}, {"jpg", TPictureFormat::kJpeg}, {"jpeg", TPictureFormat::kJpeg},
    {"png", TPictureFormat::kPng}, {"tif", TPictureFormat::kTiff}, {"tiff", TPictureFormat::kTiff},
    {"ppm", TPictureFormat::kPnm}, {"pgm", TPictureFormat::kPnm},  {"pnm", TPictureFormat::kPnm},
};

// The text after the last "." of the file name, in lower case; empty without a dot.
std::string LowerExtensionOf(const std::string& path) {
  // Only '/' separates folders here; the dot is searched in the name after the last slash, so
  // "dir.v2/picture" has no extension.
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Example: "photo.JPG" gives "jpg"; "README" gives an empty extension.
  if (dot == std::string::npos) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

const TPictureExtension* FindExtension(const std::string& path) {
  const std::string extension = LowerExtensionOf(path);
  // Searched in table order; an extension not in the table gives null.
  for (const TPictureExtension& e : kExtensions)
    if (extension == e.extension) return &e;
  return nullptr;
}

}  // namespace

bool IsBmpFileName(const std::string& path) {
  return LowerExtensionOf(path) == "bmp";
}

std::span<const TPictureExtension> PictureExtensions() {
  return kExtensions;
}

TPictureFormat PictureFormatOf(const std::string& path) {
  const TPictureExtension* e = FindExtension(path);
  // An unknown or empty extension falls back to JPEG, as OpenPicture does.
  return e != nullptr ? e->format : TPictureFormat::kJpeg;
}

bool IsReadablePictureName(const std::string& path) {
  return FindExtension(path) != nullptr;
}

std::unique_ptr<TPictureReader> OpenPicture(const std::string& path) {
  return IsBmpFileName(path) ? OpenBmpReader(path) : OpenJpegReader(path);
}

std::unique_ptr<TPictureReader> OpenAnyPicture(const std::string& path) {
  switch (PictureFormatOf(path)) {
    case TPictureFormat::kBmp:
      return OpenBmpReader(path);
    case TPictureFormat::kPng:
      return OpenPngReader(path);
    case TPictureFormat::kTiff:
      return OpenTiffReader(path);
    case TPictureFormat::kPnm:
      return OpenPnmReader(path);
    case TPictureFormat::kJpeg:
      break;
  }
  return OpenJpegReader(path);
}

void DecodePicture(const std::string& path, TBitmap& out) {
  // A fault inside the decoder is the load's error here, before anything changed.
  TFaultGuard guard;
  const std::unique_ptr<TPictureReader> reader = OpenPicture(path);
  // Checked before ReadPictureInto allocates rows, so a picture that does not fit fails with
  // nothing decoded.
  EnsureLoadFits(reader->Height(), reader->Width(), reader->DecoderBytes());
  TBitmap decoded;
  ReadPictureInto(*reader, decoded);
  // The fault check comes before the swap, so a fault leaves out unchanged.
  guard.Check();
  out.Swap(decoded);
}
