#include "command/load_picture.h"

#include <cctype>
#include <filesystem>

#include "command/fault_guard.h"
#include "command/memory_budget.h"
#include "platform/bitmap.h"

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

bool IsBmpFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  return extension.size() == 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 'b' &&
         std::tolower(static_cast<unsigned char>(extension[1])) == 'm' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'p';
}

std::unique_ptr<TPictureReader> OpenPicture(const std::string& path) {
  return IsBmpFileName(path) ? OpenBmpReader(path) : OpenJpegReader(path);
}

void DecodePicture(const std::string& path, TBitmap& out) {
  // A fault inside the decoder is the load's error here, before anything changed.
  TFaultGuard guard;
  const std::unique_ptr<TPictureReader> reader = OpenPicture(path);
  EnsureLoadFits(reader->Height(), reader->Width(), reader->DecoderBytes());
  TBitmap decoded;
  ReadPictureInto(*reader, decoded);
  guard.Check();
  out.Swap(decoded);
}
