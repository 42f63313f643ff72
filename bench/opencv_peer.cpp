// OpenCV's demosaicing as a peer, on the same Bayer mosaic as ours (the rggb mosaic of the
// benchmark picture, which OpenCV names BayerBG from its pixel (1, 1)), one thread, into a
// preallocated picture: its bilinear (COLOR_BayerBG2BGR) and VNG (COLOR_BayerBG2BGR_VNG). Built
// only when OpenCV is found (MOSAICLAB_HAVE_OPENCV).
#if MOSAICLAB_HAVE_OPENCV

#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "bench/bench_pictures.h"

namespace {

void BM_OpenCV(benchmark::State& state, int code, std::int32_t width, std::int32_t height) {
  cv::setNumThreads(1);
  std::uint8_t** mosaic = BenchPatternMosaic(width, height, "rggb");
  cv::Mat source(height, width, CV_8UC1);
  for (std::int32_t r = 0; r < height; ++r)
    std::memcpy(source.ptr(r), mosaic[r], static_cast<std::size_t>(width));
  cv::Mat out(height, width, CV_8UC3, cv::Scalar(0));
  for (auto _ : state) {
    cv::demosaicing(source, out, code);
    benchmark::ClobberMemory();
  }
  state.SetLabel(BenchPicture(width, height).source);
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
  for (auto [w, h] : {std::pair{768, 512}, {6000, 4000}}) {
    const std::string size = "/" + std::to_string(w) + "x" + std::to_string(h);
    benchmark::RegisterBenchmark(("OpenCV/bilinear" + size).c_str(), BM_OpenCV,
                                 cv::COLOR_BayerBG2BGR, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("OpenCV/vng" + size).c_str(), BM_OpenCV,
                                 cv::COLOR_BayerBG2BGR_VNG, w, h)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

#endif
