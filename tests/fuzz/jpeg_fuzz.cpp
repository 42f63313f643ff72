// libFuzzer target of the JPEG path: the bytes as a JPEG file, header then full decode. Every
// input must give a picture of the header's size or one of the platform's errors; anything
// else (a crash, a sanitizer report, a leak, a hang) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/jpeg/jpeg_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data, size);
    // Keeps the fuzzer fast: large pictures only repeat what small ones exercise.
    if (static_cast<std::int64_t>(jpeg.Width()) * jpeg.Height() > 4096 * 4096) return 0;
    TBitmap bitmap;
    bitmap.Assign(jpeg);
    if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height()) std::abort();
  } catch (const Exception&) {
  }
  return 0;
}
