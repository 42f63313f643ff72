// Loading and saving: JPEG decoding with the floating-point inverse DCT, BMP decoding and BMP
// encoding, from and to memory (the file system stays out of the figures), and the JPEG row
// reader over the file, every row into one reused row buffer (what streaming a picture costs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/jpeg/jpeg_image.h"
#include "platform/picture_reader.h"

namespace {

// "STAGE/VARIANT/WxH".
std::string Name(const char* stage, std::int32_t width, std::int32_t height) {
  // Names longer than the 95 characters the buffer holds are cut short by snprintf; a typical one
  // is "JpegRows/float/6000x4000".
  char name[96];
  std::snprintf(name, sizeof name, "%s/%dx%d", stage, width, height);
  return name;
}

// kIsRate divides the counter by the run's elapsed time, so this reports megapixels per second; at
// 768x512 each iteration adds 0.393216 MP.
void SetRate(benchmark::State& state, std::int32_t width, std::int32_t height) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

// MOSAICLAB_SHARED_IMAGES has to be defined as a string literal when building, and the relative
// path is appended after a slash.
std::string SharedPath(const std::string& relative) {
  return std::string(MOSAICLAB_SHARED_IMAGES) + "/" + relative;
}

void BM_JpegLoad(benchmark::State& state, std::string relative, std::int32_t width,
                 std::int32_t height) {
  // The file is read once, before timing, so only decoding is measured; a file that cannot be
  // opened leaves the vector empty and the benchmark is skipped.
  std::ifstream in(SharedPath(relative), std::ios::binary);
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  if (data.empty()) {
    state.SkipWithError((relative + " is absent").c_str());
    return;
  }
  TBitmap out;
  // A new TJPEGImage each iteration puts header parsing and decoder setup in the figures, while
  // out is reused across iterations.
  for (auto _ : state) {
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(data.data(), data.size());
    jpeg.DecodeTo(out);
    benchmark::DoNotOptimize(out.ScanLine(0));
  }
  // The size is checked after the loop, against the last decode only.
  if (out.Width() != width || out.Height() != height) state.SkipWithError("unexpected size");
  SetRate(state, width, height);
}

void BM_JpegRows(benchmark::State& state, std::string relative, std::int32_t width,
                 std::int32_t height) {
  const std::string path = SharedPath(relative);
  // The buffer holds three bytes per pixel, and the single row pointer below makes every ReadRows
  // call fill exactly one row.
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
  std::uint8_t* const rows[1] = {row.data()};
  // Unlike JpegLoad, opening and reading the file happen inside the timed loop, so file system
  // cost is part of these figures.
  for (auto _ : state) {
    std::unique_ptr<TPictureReader> reader;
    try {
      reader = OpenJpegReader(path);
    } catch (const Exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    if (reader->Width() != width || reader->Height() != height) {
      state.SkipWithError("unexpected size");
      return;
    }
    // Each row overwrites the same buffer, so memory use stays at one row whatever the height.
    while (reader->RowsLeft() > 0)
      reader->ReadRows(rows, 1);
    benchmark::DoNotOptimize(row.data());
  }
  SetRate(state, width, height);
}

void BM_BmpLoad(benchmark::State& state, std::int32_t width, std::int32_t height) {
  // The BMP is encoded from the generated picture once, outside timing, so this times only ReadBmp
  // into the reused bitmap.
  const std::vector<std::uint8_t> file = EncodeBmp(BenchPicture(width, height).bitmap);
  TBitmap out;
  for (auto _ : state) {
    ReadBmp(file.data(), file.size(), out);
    benchmark::DoNotOptimize(out.ScanLine(0));
  }
  SetRate(state, width, height);
}

void BM_BmpSave(benchmark::State& state, std::int32_t width, std::int32_t height) {
  const TBitmap& bitmap = BenchPicture(width, height).bitmap;
  for (auto _ : state) {
    // The vector is created in each iteration, so its allocation counts towards the encoding time.
    std::vector<std::uint8_t> file = EncodeBmp(bitmap);
    benchmark::DoNotOptimize(file.data());
  }
  SetRate(state, width, height);
}

// The immediately invoked lambda registers every benchmark during static initialisation, before
// main calls benchmark::Initialize.
const bool kRegistered = [] {
  struct Size {
    std::int32_t w, h;
    const char* jpeg;
  };
  // The JPEG paths supply only the load and row benchmarks; the BMP ones use the generated picture
  // of the same size.
  for (const Size& s :
       {Size{768, 512, "kodak/kodim01.jpg"}, Size{6000, 4000, "big/kodak-tiled-6000x4000.jpg"}}) {
    benchmark::RegisterBenchmark(Name("JpegLoad/float", s.w, s.h).c_str(), BM_JpegLoad,
                                 std::string(s.jpeg), s.w, s.h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("JpegRows/float", s.w, s.h).c_str(), BM_JpegRows,
                                 std::string(s.jpeg), s.w, s.h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("BmpLoad/decode", s.w, s.h).c_str(), BM_BmpLoad, s.w, s.h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("BmpSave/encode", s.w, s.h).c_str(), BM_BmpSave, s.w, s.h)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
