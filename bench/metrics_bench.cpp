// The measures (reference and fast) on the benchmark pictures against their clamped
// reconstruction, as the commands see them after Demosaic; the plane PSNR also as its command
// runs it, on copied planes (copy) or read in place by the accumulator (in_place). And the
// --verify checks of every fast measure against its reference, on random picture pairs and on
// the shared pictures against their reconstruction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/verify.h"
#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "command/load_picture.h"
#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "metrics/cielab/lab_pixel.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/psnr/psnr.h"
#include "metrics/reference.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "simd/simd_level.h"

namespace {

// The picture, its reconstruction, and their R planes (what "R Plane" measures).
struct TMeasured {
  std::unique_ptr<TRowTable<TRGBPixel>> recovered;
  std::unique_ptr<TRowTable<std::int32_t>> original_r, recovered_r;
};

const TMeasured& Measured(const TBenchPicture& p) {
  static std::map<std::pair<std::int32_t, std::int32_t>, TMeasured> cache;
  TMeasured& m = cache[{p.width, p.height}];
  if (!m.recovered) {
    m.recovered = std::make_unique<TRowTable<TRGBPixel>>(p.height, p.width);
    DemosaicCFA(p.cfa, m.recovered->Rows(), p.height, p.width);
    ClampRecovered(m.recovered->Rows(), p.height, p.width);
    m.original_r = std::make_unique<TRowTable<std::int32_t>>(p.height, p.width);
    m.recovered_r = std::make_unique<TRowTable<std::int32_t>>(p.height, p.width);
    ExtractChannel(p.original, m.original_r->Rows(), p.height, p.width, TChannel::R);
    ExtractChannel(m.recovered->Rows(), m.recovered_r->Rows(), p.height, p.width, TChannel::R);
  }
  return m;
}

std::string Name(const char* stage, std::int32_t width, std::int32_t height) {
  char name[96];
  std::snprintf(name, sizeof name, "%s/%dx%d", stage, width, height);
  return name;
}

template <class F>
void BM_Measure(benchmark::State& state, F measure, std::int32_t width, std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  const TMeasured& m = Measured(p);
  for (auto _ : state) {
    auto value = measure(p, m);
    benchmark::DoNotOptimize(value);
  }
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

using TPlane = long double (*)(std::int32_t**, std::int32_t**, std::int32_t, std::int32_t);
template <class T>
using TPair = T (*)(TRGBPixel**, TRGBPixel**, std::int32_t, std::int32_t);

void Register(const char* stage, bool slow_reference, auto reference, auto fast) {
  for (auto [w, h] : {std::pair{768, 512}, {6000, 4000}}) {
    auto* plain = benchmark::RegisterBenchmark(
        Name((std::string(stage) + "/reference").c_str(), w, h).c_str(),
        [=](benchmark::State& s) { BM_Measure(s, reference, w, h); });
    auto* quick =
        benchmark::RegisterBenchmark(Name((std::string(stage) + "/fast").c_str(), w, h).c_str(),
                                     [=](benchmark::State& s) { BM_Measure(s, fast, w, h); });
    plain->Unit(benchmark::kMillisecond);
    quick->Unit(benchmark::kMillisecond);
    if (slow_reference && w > 1000) plain->Iterations(1);  // seconds each
  }
}

template <class T>
auto OnPlanes(TPlane measure) {
  return [=](const TBenchPicture& p, const TMeasured& m) {
    return measure(m.original_r->Rows(), m.recovered_r->Rows(), p.height, p.width);
  };
}

template <class T>
auto OnImages(TPair<T> measure) {
  return [=](const TBenchPicture& p, const TMeasured& m) {
    return measure(p.original, m.recovered->Rows(), p.height, p.width);
  };
}

// Both planes of the channel copied from the images, then PlanePSNR on them.
long double CopiedPlanes(const TBenchPicture& p, const TMeasured& m) {
  TRowTable<std::int32_t> first(p.height, p.width), second(p.height, p.width);
  ExtractChannel(p.original, first.Rows(), p.height, p.width, TChannel::R);
  ExtractChannel(m.recovered->Rows(), second.Rows(), p.height, p.width, TChannel::R);
  return PlanePSNR(first.Rows(), second.Rows(), p.height, p.width);
}

long double InPlace(const TBenchPicture& p, const TMeasured& m) {
  TPlanePSNR psnr(p.height, p.width, TChannel::R);
  psnr.AddRows(p.original, m.recovered->Rows(), 0, p.height);
  return psnr.Value();
}

const bool kRegistered = [] {
  Register("PlanePSNR", false, OnPlanes<long double>(metrics_reference::PlanePSNR),
           OnPlanes<long double>(PlanePSNR));
  for (auto [w, h] : {std::pair{768, 512}, {6000, 4000}}) {
    using TVariant = long double (*)(const TBenchPicture&, const TMeasured&);
    for (const auto& [variant, measure] :
         {std::pair<const char*, TVariant>{"copy", CopiedPlanes}, {"in_place", InPlace}}) {
      benchmark::RegisterBenchmark(
          Name((std::string("PlanePSNR/") + variant).c_str(), w, h).c_str(),
          [=, measure = measure](benchmark::State& s) { BM_Measure(s, measure, w, h); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  Register("ColorPSNR", false, OnImages<long double>(metrics_reference::ColorPSNR),
           OnImages<long double>(ColorPSNR));
  Register("MeanColorDistance", false, OnImages<float>(metrics_reference::MeanColorDistance),
           OnImages<float>(MeanColorDistance));
  Register("MeanDeltaE", true, OnImages<long double>(metrics_reference::MeanDeltaE),
           OnImages<long double>(MeanDeltaE));
  return true;
}();

// --verify: a random pair of a random size (mostly small, sometimes a few hundred pixels a
// side; from 1 x 1 up, so empty regions too) and a random kind of content, at a vector level
// the seed picks (capped at what the processor has); every fast measure must give the
// reference's bits, or fail the same way.
template <class T, class F, class G>
bool Same(const char* name, F fast, G plain, std::int32_t h, std::int32_t w) {
  bool fast_failed = false, plain_failed = false;
  T a{}, b{};
  try {
    a = fast();
  } catch (const EInvalidOp&) {
    fast_failed = true;
  }
  try {
    b = plain();
  } catch (const EInvalidOp&) {
    plain_failed = true;
  }
  const bool same = fast_failed == plain_failed &&
                    (fast_failed || std::memcmp(&a, &b, std::min<std::size_t>(sizeof a, 10)) == 0);
  if (!same) {
    std::fprintf(stderr, "%s on %d x %d: fast %.21Lg%s, reference %.21Lg%s\n", name, h, w,
                 static_cast<long double>(a), fast_failed ? " (failed)" : "",
                 static_cast<long double>(b), plain_failed ? " (failed)" : "");
  }
  return same;
}

// Every fast measure against its reference on one pair, and DeltaERow against the definition.
bool SameMeasures(TRowTable<TRGBPixel>& first, TRowTable<TRGBPixel>& second) {
  const std::int32_t h = first.Height(), w = first.Width();
  TRowTable<std::int32_t> pa(h, w), pb(h, w);
  ExtractChannel(first.Rows(), pa.Rows(), h, w, TChannel::R);
  ExtractChannel(second.Rows(), pb.Rows(), h, w, TChannel::R);
  TRGBPixel** a = first.Rows();
  TRGBPixel** b = second.Rows();
  bool ok = Same<long double>(
      "PlanePSNR", [&] { return PlanePSNR(pa.Rows(), pb.Rows(), h, w); },
      [&] { return metrics_reference::PlanePSNR(pa.Rows(), pb.Rows(), h, w); }, h, w);
  ok = Same<long double>(
           "TPlanePSNR",
           [&] {
             TPlanePSNR psnr(h, w, TChannel::R);
             psnr.AddRows(a, b, 0, h);
             return psnr.Value();
           },
           [&] { return metrics_reference::PlanePSNR(pa.Rows(), pb.Rows(), h, w); }, h, w) &&
       ok;
  ok = Same<long double>(
           "ColorPSNR", [&] { return ColorPSNR(a, b, h, w); },
           [&] { return metrics_reference::ColorPSNR(a, b, h, w); }, h, w) &&
       ok;
  ok = Same<float>(
           "MeanColorDistance", [&] { return MeanColorDistance(a, b, h, w); },
           [&] { return metrics_reference::MeanColorDistance(a, b, h, w); }, h, w) &&
       ok;
  ok = Same<long double>(
           "MeanDeltaE", [&] { return MeanDeltaE(a, b, h, w); },
           [&] { return metrics_reference::MeanDeltaE(a, b, h, w); }, h, w) &&
       ok;
  std::vector<double> e(static_cast<std::size_t>(w));
  for (std::int32_t i = 0; i < h; ++i) {
    DeltaERow(a[i], b[i], w, e.data());
    for (std::int32_t j = 0; j < w; ++j) {
      const double expected = DeltaEOfPixels(a[i][j], b[i][j]);
      if (std::memcmp(&e[j], &expected, sizeof expected) != 0) {
        std::fprintf(stderr, "DeltaERow on %d x %d at %d, %d: %.17g, definition %.17g\n", h, w, i,
                     j, e[j], expected);
        return false;
      }
    }
  }
  return ok;
}

bool VerifyMeasures(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const bool large = random() % 8 == 0;
  const std::int32_t h = 1 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  const std::int32_t w = 1 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  const int kind = static_cast<int>(random() % 5);
  TRowTable<TRGBPixel> first(h, w), second(h, w);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-3, 3);
  for (std::int32_t i = 0; i < h; ++i) {
    for (std::int32_t j = 0; j < w; ++j) {
      TRGBPixel p{level(random), level(random), level(random)}, q = p;
      switch (kind) {
        case 0:  // unrelated noise
          q = {level(random), level(random), level(random)};
          break;
        case 1:  // a reconstruction-like copy: G kept, R and B a few levels off
          q.R = std::clamp(p.R + small(random), 0, 255);
          q.B = std::clamp(p.B + small(random), 0, 255);
          break;
        case 2:  // extremes only
          p = {255 * (level(random) & 1), 255 * (level(random) & 1), 255 * (level(random) & 1)};
          q = {255 * (level(random) & 1), 255 * (level(random) & 1), 255 * (level(random) & 1)};
          break;
        case 3: {  // one channel off, as after Demosaic (R on even columns, B on odd)
          std::int32_t& off = j % 2 == 0 ? q.R : q.B;
          off = std::clamp(off + small(random), 0, 255);
          break;
        }
        default:  // identical
          break;
      }
      first[i][j] = p;
      second[i][j] = q;
    }
  }
  constexpr TSimdLevel kLevels[] = {TSimdLevel::Baseline, TSimdLevel::Avx2, TSimdLevel::Avx512};
  SetSimdCap(kLevels[seed % 3]);
  const int capped = static_cast<int>(SimdLevel());
  const bool same = SameMeasures(first, second);
  SetSimdCap(TSimdLevel::Avx512);
  if (!same) std::fprintf(stderr, "at vector level %d (0 baseline, 1 AVX2, 2 AVX-512)\n", capped);
  return same;
}

// One of the shared pictures (kodak and mcmaster BMPs, chosen by the seed) against its
// reconstruction, as the commands see them after Demosaic.
bool VerifySharedMeasures(std::uint64_t seed) {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> found;
    for (const char* folder : {"kodak", "mcmaster"}) {
      const std::filesystem::path dir = std::filesystem::path(MOSAICLAB_SHARED_IMAGES) / folder;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".bmp") found.push_back(entry.path().string());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }();
  if (files.empty()) return true;  // no shared pictures here
  const std::string& file = files[seed % files.size()];
  TBitmap bitmap;
  DecodePicture(file, bitmap);
  const std::int32_t h = bitmap.Height(), w = bitmap.Width();
  TRowTable<TRGBPixel> original(h, w), recovered(h, w);
  TRowTable<TCFASample> cfa(h, w);
  CopyBitmapToImage(bitmap, original.Rows(), h, w);
  SampleMosaic(original.Rows(), cfa.Rows(), h, w);
  DemosaicCFA(cfa.Rows(), recovered.Rows(), h, w);
  ClampRecovered(recovered.Rows(), h, w);
  const bool same = SameMeasures(original, recovered);
  if (!same) std::fprintf(stderr, "on %s\n", file.c_str());
  return same;
}

const bool kVerifier = RegisterVerifier("Measures", VerifyMeasures);
const bool kSharedVerifier = RegisterVerifier("MeasuresOnShared", VerifySharedMeasures);

}  // namespace
