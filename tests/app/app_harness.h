// The main window on the headless backend, fresh for every test: working images at their start
// values, frmMain created through the application (so FormCreate has run), a folder of its own
// for the test's files, and the menu driven as the user would drive it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/measure_items.h"
#include "app/unit1.h"
#include "command/measures.h"
#include "imaging/working_images.h"
#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/window_snapshot.h"

namespace app_test {

// Blue, green, red of one pixel.
using TBgr = std::array<std::uint8_t, 3>;

// An uncompressed 24-bit BMP file, rows stored bottom first (top first when `top_down`).
inline std::vector<std::uint8_t> Bmp24(std::int32_t width, std::int32_t height,
                                       const std::function<TBgr(std::int32_t, std::int32_t)>& pixel,
                                       bool top_down = false) {
  const std::uint32_t stride = (3 * static_cast<std::uint32_t>(width) + 3) / 4 * 4;
  const std::uint32_t size = stride * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out(54 + size, 0);
  auto put = [&out](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, 54 + size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(top_down ? -height : height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, size, 4);
  for (std::int32_t r = 0; r < height; ++r) {
    const std::int32_t stored = top_down ? r : height - 1 - r;
    for (std::int32_t c = 0; c < width; ++c) {
      const TBgr bgr = pixel(r, c);
      for (int k = 0; k < 3; ++k)
        out[54 + stored * stride + 3 * c + k] = bgr[k];
    }
  }
  return out;
}

// A picture whose every pixel differs from its neighbours: B = r + c, G = 2r + 3c, R = 5r + c.
inline TBgr Varied(std::int32_t r, std::int32_t c) {
  return {static_cast<std::uint8_t>(r + c), static_cast<std::uint8_t>(2 * r + 3 * c),
          static_cast<std::uint8_t>(5 * r + c)};
}

// The working images and their flag, as values (rows copied), for "nothing changed" checks.
struct TWorkingState {
  std::int32_t width, height;
  bool allocated;
  std::vector<std::int32_t> original, cfa, recovered;
  bool operator==(const TWorkingState&) const = default;
};

inline TWorkingState WorkingState() {
  TWorkingState s{ImageWidth, ImageHeight, BuffersAllocated, {}, {}, {}};
  if (!BuffersAllocated) return s;
  for (std::int32_t r = 0; r < ImageHeight; ++r)
    for (std::int32_t c = 0; c < ImageWidth; ++c) {
      const TRGBPixel o = OriginalImage[r][c], x = RecoveredImage[r][c];
      s.original.insert(s.original.end(), {o.R, o.G, o.B});
      s.recovered.insert(s.recovered.end(), {x.R, x.G, x.B});
      s.cfa.insert(s.cfa.end(), {CFAImage[r][c].G, CFAImage[r][c].C});
    }
  return s;
}

inline void ResetWorkingImages() {
  ReleaseWorkingImages();
  BuffersAllocated = false;
  ImageWidth = 0;
  ImageHeight = 0;
}

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    ResetWorkingImages();
    Application->SetTitle("mosaiclab");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("mosaiclab-app-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Application->CreateForm(frmMain);
  }
  ~MainWindowTest() override {
    Application->DestroyForms();
    frmMain = nullptr;
    ResetWorkingImages();
    std::filesystem::remove_all(dir_);
  }

  // A path in the test's own folder (the file need not exist).
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string WriteBmp(const std::string& name, std::int32_t width, std::int32_t height,
                       const std::function<TBgr(std::int32_t, std::int32_t)>& pixel = Varied) {
    return WriteFile(name, Bmp24(width, height, pixel));
  }

  // Chooses a menu command by its captions; false when the user could not reach it.
  bool Choose(const std::vector<std::string>& captions) {
    return THeadlessBackend::Click(*frmMain, captions);
  }

  // A measure of the table, by its menu item.
  bool ChooseMeasure(const TMeasure& measure) {
    return THeadlessBackend::Click(*MeasureItem(*frmMain, measure));
  }

  // "Load File" with the dialog answered by `path`.
  bool Load(const std::string& path) {
    backend_.AnswerFileName(path);
    return Choose({"File", "Load File"});
  }

  // "mosaic", then "Demosaic".
  bool Reconstruct() {
    return Choose({"Color Transformation", "mosaic"}) && Choose({"Color recovery", "Demosaic"});
  }

  // "Save File" with the dialog answered by `path`.
  bool Save(const std::string& path) {
    backend_.AnswerFileName(path);
    return Choose({"File", "Save File"});
  }

  THeadlessBackend backend_;  // installed before the form is made, for the test's whole life

 private:
  std::filesystem::path dir_;
};

}  // namespace app_test
