// The Bayer methods (malvar, menon) on the benchmark pictures' rggb mosaic, one thread, from the
// mosaic rows to the clamped TRGBPixel rows: streamed into a ring of 16 output rows as the batch
// reads them (fast; fast-baseline with the baseline's kernels), or into a whole picture
// (fast-picture), and the plain references. Beside
// them, in the same run and on the same mosaic, the OpenCV peers they are measured against
// (when OpenCV is there): cv::demosaicing's bilinear (for malvar) and VNG (for menon) with one
// thread into a preallocated Mat (our rggb is OpenCV's BayerBG). And the --verify checks of both
// kernels, at every kernel set, against their references.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_pictures.h"
#include "bench/verify.h"
#include "cfa/method.h"
#include "cfa/pattern.h"
#include "imaging/working_images.h"
#include "simd/simd_level.h"

#ifdef MOSAICLAB_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr std::int32_t kOutputRing = 16;

std::string Name(const char* stage, std::int32_t width, std::int32_t height) {
  char name[96];
  std::snprintf(name, sizeof name, "%s/%dx%d", stage, width, height);
  return name;
}

void SetRate(benchmark::State& state, std::int32_t width, std::int32_t height) {
  state.SetLabel(BenchPicture(width, height).source);
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

// The picture's rggb mosaic, made once.
const TRowTable<std::uint8_t>& Mosaic(std::int32_t width, std::int32_t height) {
  static std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<TRowTable<std::uint8_t>>>
      cache;
  auto& mosaic = cache[{width, height}];
  if (!mosaic) {
    const TBenchPicture& p = BenchPicture(width, height);
    const TCfaPattern rggb = TCfaPattern::Parse("rggb");
    mosaic = std::make_unique<TRowTable<std::uint8_t>>(height, width);
    for (std::int32_t r = 0; r < height; ++r)
      SamplePatternRow(rggb, r, p.original[r], (*mosaic)[r], width);
  }
  return *mosaic;
}

void Touch(const TRowTable<TRGBPixel>& rows) {
  for (std::int32_t r = 0; r < rows.Height(); ++r)
    std::memset(static_cast<void*>(rows[r]), 0,
                sizeof(TRGBPixel) * static_cast<std::size_t>(rows.Width()));
}

// The streamed kernel into `ring` output rows reused in turn (the picture's height for a whole
// picture), with the kernels of at most `level`.
void BM_Streamed(benchmark::State& state, const char* method_name, std::int32_t ring,
                 TSimdLevel level, std::int32_t width, std::int32_t height) {
  const TMethod& method = *FindMethod(method_name);
  const TCfaPattern rggb = TCfaPattern::Parse("rggb");
  const TRowTable<std::uint8_t>& mosaic = Mosaic(width, height);
  TRowTable<TRGBPixel> out(ring, width);
  Touch(out);
  TMethodRows rows;
  rows.input = [&mosaic](std::int32_t r) {
    TMosaicRow line;
    line.samples = mosaic[r];
    return line;
  };
  rows.output = [&out, ring](std::int32_t r) { return out[r % ring]; };
  SetSimdCap(level);
  for (auto _ : state) {
    method.streamed(rggb, height, width, rows);
    benchmark::ClobberMemory();
  }
  SetSimdCap(TSimdLevel::Avx512);
  SetRate(state, width, height);
}

void BM_Reference(benchmark::State& state, const char* method_name, std::int32_t width,
                  std::int32_t height) {
  const TMethod& method = *FindMethod(method_name);
  const TCfaPattern rggb = TCfaPattern::Parse("rggb");
  const TRowTable<std::uint8_t>& mosaic = Mosaic(width, height);
  TRowTable<TRGBPixel> out(height, width);
  Touch(out);
  for (auto _ : state) {
    method.reference(rggb, {nullptr, mosaic.Rows()}, out.Rows(), height, width);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

#ifdef MOSAICLAB_HAVE_OPENCV
void BM_OpenCv(benchmark::State& state, int code, std::int32_t width, std::int32_t height) {
  cv::setNumThreads(1);
  const TRowTable<std::uint8_t>& mosaic = Mosaic(width, height);
  cv::Mat bayer(height, width, CV_8UC1), bgr(height, width, CV_8UC3, cv::Scalar::all(0));
  for (std::int32_t r = 0; r < height; ++r)
    std::memcpy(bayer.ptr(r), mosaic[r], static_cast<std::size_t>(width));
  for (auto _ : state) {
    cv::demosaicing(bayer, bgr, code);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}
#endif

const bool kRegistered = [] {
  for (auto [w, h] : {std::pair{768, 512}, {6000, 4000}}) {
    for (const char* method : {"malvar", "menon"}) {
      const std::string stage = std::string(method) == "malvar" ? "Malvar" : "Menon";
      benchmark::RegisterBenchmark(Name((stage + "/fast").c_str(), w, h).c_str(), BM_Streamed,
                                   method, kOutputRing, TSimdLevel::Avx512, w, h)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(Name((stage + "/fast-baseline").c_str(), w, h).c_str(),
                                   BM_Streamed, method, kOutputRing, TSimdLevel::Baseline, w, h)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(Name((stage + "/fast-picture").c_str(), w, h).c_str(),
                                   BM_Streamed, method, h, TSimdLevel::Avx512, w, h)
          ->Unit(benchmark::kMillisecond);
      // One iteration of a reference on 6000 x 4000 takes tens of seconds and exceeds the
      // minimum time by itself.
      benchmark::RegisterBenchmark(Name((stage + "/reference").c_str(), w, h).c_str(), BM_Reference,
                                   method, w, h)
          ->Unit(benchmark::kMillisecond);
    }
#ifdef MOSAICLAB_HAVE_OPENCV
    benchmark::RegisterBenchmark(Name("Malvar/opencv-bilinear", w, h).c_str(), BM_OpenCv,
                                 static_cast<int>(cv::COLOR_BayerBG2BGR), w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("Menon/opencv-vng", w, h).c_str(), BM_OpenCv,
                                 static_cast<int>(cv::COLOR_BayerBG2BGR_VNG), w, h)
        ->Unit(benchmark::kMillisecond);
#endif
  }
  return true;
}();

// A random mosaic of a random size from 3 x 3 (mostly small, sometimes a few hundred pixels a
// side), phase and kind of content, through the streamed kernel at every kernel set of the
// machine; every pixel must equal the reference's.
bool VerifyBayer(const char* method_name, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const bool large = random() % 8 == 0;
  const std::int32_t height = 3 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  const std::int32_t width = 3 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  const char* const phases[] = {"rggb", "bggr", "grbg", "gbrg"};
  const TCfaPattern pattern = TCfaPattern::Parse(phases[random() % 4]);
  const int kind = static_cast<int>(random() % 4);
  TRowTable<std::uint8_t> mosaic(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      std::uint32_t v;
      switch (kind) {
        case 0:  // noise
          v = static_cast<std::uint32_t>(random() & 0xff);
          break;
        case 1:  // extremes only
          v = (random() & 1) * 255;
          break;
        case 2:  // ramps with hard edges
          v = (r * 5 + c * 3) % 256 ^ ((c / 7 + r / 5) % 2) * 255;
          break;
        default:  // smooth with a little noise
          v = static_cast<std::uint32_t>(128 + (r + c) % 64 + random() % 3);
      }
      mosaic[r][c] = static_cast<std::uint8_t>(v);
    }
  const TMethod& method = *FindMethod(method_name);
  TRowTable<TRGBPixel> expected(height, width), actual(height, width);
  method.reference(pattern, {nullptr, mosaic.Rows()}, expected.Rows(), height, width);
  bool same = true;
  for (TSimdLevel level : {TSimdLevel::Baseline, TSimdLevel::Avx2}) {
    if (!SimdLevelSupported(level)) continue;
    SetSimdCap(level);
    ReconstructImage(method, pattern, {nullptr, mosaic.Rows()}, actual.Rows(), height, width);
    SetSimdCap(TSimdLevel::Avx512);
    for (std::int32_t r = 0; r < height && same; ++r)
      for (std::int32_t c = 0; c < width && same; ++c) {
        const TRGBPixel e = expected[r][c], a = actual[r][c];
        if (e.R != a.R || e.G != a.G || e.B != a.B) {
          std::fprintf(stderr,
                       "%s on %s, %d x %d at level %d, (%d, %d): reference %d %d %d, fast %d %d "
                       "%d\n",
                       method_name, pattern.Name().c_str(), width, height, static_cast<int>(level),
                       r, c, e.R, e.G, e.B, a.R, a.G, a.B);
          same = false;
        }
      }
  }
  return same;
}

const bool kVerifiers =
    RegisterVerifier("Malvar", [](std::uint64_t seed) { return VerifyBayer("malvar", seed); }) &&
    RegisterVerifier("Menon", [](std::uint64_t seed) { return VerifyBayer("menon", seed); });

}  // namespace
