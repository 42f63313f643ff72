#include "command/load_picture.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "command/fault_guard.h"
#include "command/memory_budget.h"
#include "platform/bitmap.h"

bool IsBmpFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  return extension.size() == 3 &&
         std::tolower(static_cast<unsigned char>(extension[0])) == 'b' &&
         std::tolower(static_cast<unsigned char>(extension[1])) == 'm' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'p';
}

std::unique_ptr<TPictureReader> OpenPicture(const std::string& path) {
  return IsBmpFileName(path) ? OpenBmpReader(path) : OpenJpegReader(path);
}

void DecodePicture(const std::string& path, TBitmap& out) {
  // A fault inside the decoder (libjpeg's float IDCT turning an out-of-range sum into an
  // integer raises "invalid" without failing) fails the load here, before anything changed.
  TFaultGuard guard;
  const std::unique_ptr<TPictureReader> reader = OpenPicture(path);
  const std::int32_t height = reader->Height();
  const std::int32_t width = reader->Width();
  EnsureLoadFits(height, width, reader->DecoderBytes());
  TBitmap decoded;
  decoded.SetPixelFormat(TPixelFormat::pf24bit);
  decoded.SetSize(width, height);
  constexpr std::int32_t kChunk = 16;
  std::uint8_t* rows[kChunk];
  for (std::int32_t r = 0; r < height; r += kChunk) {
    const std::int32_t count = std::min(kChunk, height - r);
    for (std::int32_t k = 0; k < count; ++k)
      rows[k] = decoded.ScanLine(r + k);
    reader->ReadRows(rows, count);
  }
  guard.Check();
  out.Swap(decoded);
}
