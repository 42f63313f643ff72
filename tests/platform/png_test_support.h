// For tests that write PNG files: a scratch folder, and libpng's own reader of what was written.
#pragma once

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace png_testing {

// A fresh folder, removed with its contents when the test ends.
class TScratch {
 public:
  explicit TScratch(const std::string& stem = "png") {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "_XXXXXX")).string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~TScratch() { std::filesystem::remove_all(root_); }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  std::string operator/(const std::string& name) const { return root_ + "/" + name; }
  const std::string& Root() const { return root_; }
  // Every name in the folder, hidden temporary files included, sorted.
  std::vector<std::string> Names(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/" + sub))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string root_;
};

struct TPngPixels {
  bool ok = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom
  // Red, green, blue of pixel (x, y).
  const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const {
    return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
  }
};

// The file as libpng decodes it to 8-bit RGB; ok false when libpng refuses it.
inline TPngPixels ReadPng(const std::string& path) {
  TPngPixels pixels;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_RGB;
  pixels.rgb.resize(PNG_IMAGE_SIZE(image));
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.ok = png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return pixels;
}

}  // namespace png_testing
