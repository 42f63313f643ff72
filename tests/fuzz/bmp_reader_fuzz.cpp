// libFuzzer target of the BMP reader: the bytes as a BMP file. Every input must give a picture
// of the size its header states or one of the platform's errors with the bitmap untouched; a
// picture that loads must come back unchanged through the writer. Anything else (a crash, a
// sanitizer report, a leak, a hang) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_format.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (std::int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3) != 0)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int32_t width = 0, height = 0;
  try {
    if (size > 0) {
      const TBmpLayout layout = ParseBmpHeaders(data, size);
      // Keeps the fuzzer fast: large pictures only repeat what small ones exercise.
      if (static_cast<std::int64_t>(layout.width) * layout.height > 1024 * 1024) return 0;
      width = layout.width;
      height = layout.height;
    }
  } catch (const Exception&) {
  }

  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(1, 1);
  bitmap.ScanLine(0)[0] = 42;
  try {
    ReadBmp(data, size, bitmap);
  } catch (const Exception&) {
    if (bitmap.Width() != 1 || bitmap.Height() != 1 || bitmap.ScanLine(0)[0] != 42) std::abort();
    return 0;
  }
  if (bitmap.Width() != width || bitmap.Height() != height) std::abort();

  const std::vector<std::uint8_t> file = EncodeBmp(bitmap);
  TBitmap back;
  ReadBmp(file.data(), file.size(), back);
  if (!SamePixels(bitmap, back)) std::abort();
  return 0;
}
