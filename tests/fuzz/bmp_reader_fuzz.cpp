// libFuzzer target of the BMP reader: the bytes as a BMP file. Every input must give a picture
// of the size its header states or one of the platform's errors with the bitmap untouched; the
// row reader must give the same rows, asked for a few at a time; a picture that loads must come
// back unchanged through the writer. Anything else (a crash, a sanitizer report, a leak, a hang)
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/picture_reader.h"

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (std::int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3) != 0)
      return false;
  return true;
}

// The rows of `reader`, 1, 2, 3, ... at a time, into a bitmap.
TBitmap RowsOf(TPictureReader& reader) {
  TBitmap rows;
  rows.SetSize(reader.Width(), reader.Height());
  std::vector<std::uint8_t*> pointers;
  for (std::int32_t count = 1; reader.RowsLeft() > 0; ++count) {
    const std::int32_t first = reader.Height() - reader.RowsLeft();
    pointers.clear();
    for (std::int32_t i = 0; i < count && i < reader.RowsLeft(); ++i)
      pointers.push_back(rows.ScanLine(first + i));
    reader.ReadRows(pointers.data(), static_cast<std::int32_t>(pointers.size()));
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<TPictureReader> reader;
  try {
    reader = OpenBmpReader(data, size);
  } catch (const Exception&) {
  }
  // Keeps the fuzzer fast: large pictures only repeat what small ones exercise.
  if (reader && static_cast<std::int64_t>(reader->Width()) * reader->Height() > 1024 * 1024)
    return 0;

  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(1, 1);
  bitmap.ScanLine(0)[0] = 42;
  try {
    ReadBmp(data, size, bitmap);
  } catch (const Exception&) {
    if (bitmap.Width() != 1 || bitmap.Height() != 1 || bitmap.ScanLine(0)[0] != 42) std::abort();
    if (reader) std::abort();  // the headers were read, so the pixels must be too
    return 0;
  }
  if (!reader) std::abort();
  if (bitmap.Width() != reader->Width() || bitmap.Height() != reader->Height()) std::abort();
  if (!SamePixels(RowsOf(*reader), bitmap)) std::abort();

  const std::vector<std::uint8_t> file = EncodeBmp(bitmap);
  TBitmap back;
  ReadBmp(file.data(), file.size(), back);
  if (!SamePixels(bitmap, back)) std::abort();
  return 0;
}
