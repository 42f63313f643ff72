// libFuzzer target of the JPEG path: the bytes as a JPEG file, header then full decode, and the
// row reader over the same bytes. Every input must give a picture of the header's size or one
// of the platform's errors, and the rows read a few at a time must be the rows of the whole
// decode (or fail where it fails); anything else (a crash, a sanitizer report, a leak, a hang)
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/jpeg/jpeg_image.h"
#include "platform/picture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap bitmap;
  bool decoded = false;
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data, size);
    // Keeps the fuzzer fast: large pictures only repeat what small ones exercise.
    if (static_cast<std::int64_t>(jpeg.Width()) * jpeg.Height() > 4096 * 4096) return 0;
    bitmap.Assign(jpeg);
    if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height()) std::abort();
    decoded = true;
  } catch (const Exception&) {
  }

  try {
    const std::unique_ptr<TPictureReader> reader = OpenJpegReader(data, size);
    std::vector<std::uint8_t> rows(3 * static_cast<std::size_t>(reader->Width()) * 3);
    std::uint8_t* pointers[3];
    for (std::int32_t count = 1; reader->RowsLeft() > 0; count = count % 3 + 1) {
      const std::int32_t first = reader->Height() - reader->RowsLeft();
      const std::int32_t n = count < reader->RowsLeft() ? count : reader->RowsLeft();
      for (std::int32_t i = 0; i < n; ++i)
        pointers[i] = rows.data() + 3 * static_cast<std::size_t>(reader->Width()) * i;
      reader->ReadRows(pointers, n);
      for (std::int32_t i = 0; decoded && i < n; ++i)
        if (std::memcmp(pointers[i], bitmap.ScanLine(first + i),
                        3 * static_cast<std::size_t>(reader->Width())) != 0)
          std::abort();
    }
    if (!decoded) std::abort();
  } catch (const Exception&) {
    if (decoded) std::abort();
  }
  return 0;
}
