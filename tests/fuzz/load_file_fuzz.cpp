// libFuzzer target of the whole Load File command on the headless backend: the bytes become a
// file (named .bmp or .jpg by the first byte), the window loads it, and whatever loaded goes on
// through mosaic, Demosaic and every measure. Each command must either finish or show one of
// the platform's messages in the error box; the window must stay usable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "imaging/working_images.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/headless/headless_backend.h"
#include "platform/jpeg/jpeg_image.h"

namespace {

// Keeps the fuzzer fast: pictures beyond this many pixels only repeat what small ones exercise.
constexpr std::int64_t kMaxPixels = 512 * 512;

std::int32_t LittleEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return bytes == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

bool TooLarge(bool bmp, const std::uint8_t* data, std::size_t size) {
  if (bmp) {
    if (size < 26) return false;
    const std::int32_t header = LittleEndian(data + 14, 4);
    const int field = header == 12 ? 2 : 4;
    const std::int64_t w = LittleEndian(data + 18, field);
    const std::int64_t h = LittleEndian(data + 18 + field, field);
    return std::llabs(w) * std::llabs(h) > kMaxPixels;
  }
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data, size);
    return static_cast<std::int64_t>(jpeg.Width()) * jpeg.Height() > kMaxPixels;
  } catch (const Exception&) {
    return false;
  }
}

bool KnownMessage(const std::string& text) {
  static const char* const prefixes[] = {
      "Bitmap image is not valid.",        "Stream read error.", "JPEG error #", "Out of memory.",
      "Invalid floating point operation.", "Cannot open file "};
  for (const char* p : prefixes)
    if (text.rfind(p, 0) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool bmp = size > 0 && (data[0] & 1) == 0;
  const std::uint8_t* body = size > 0 ? data + 1 : data;
  const std::size_t body_size = size > 0 ? size - 1 : 0;
  if (TooLarge(bmp, body, body_size)) return 0;

  const std::string file =
      "/tmp/mosaiclab-load-fuzz-" + std::to_string(::getpid()) + (bmp ? ".bmp" : ".jpg");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(body), static_cast<std::streamsize>(body_size));

  {
    THeadlessBackend backend;
    Application->CreateForm(frmMain);
    backend.AnswerFileName(file);
    THeadlessBackend::Click(*frmMain, {"File", "Load File"});
    if (backend.Errors().empty()) {
      THeadlessBackend::Click(*frmMain, {"Color Transformation", "mosaic"});
      THeadlessBackend::Click(*frmMain, {"Color recovery", "Demosaic"});
      const std::vector<std::vector<std::string>> measures = {
          {"PSNR", "G Plane"}, {"PSNR", "R Plane"}, {"PSNR", "B Plane"},
          {"PSNR", "Color"},   {"MSE", "MeanSE"},   {"CIELab", "MeanDCIELab"}};
      for (const auto& m : measures)
        if (!THeadlessBackend::Click(*frmMain, m)) std::abort();  // Reconstructed must enable them
    }
    for (const std::string& e : backend.Errors())
      if (!KnownMessage(e)) std::abort();
    Application->DestroyForms();
    frmMain = nullptr;
  }
  ReleaseWorkingImages();
  BuffersAllocated = false;
  ImageWidth = ImageHeight = 0;
  std::remove(file.c_str());
  return 0;
}
