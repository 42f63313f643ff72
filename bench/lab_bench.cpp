// The sRGB-decoded measures (metrics/srgb/) on the benchmark pictures against their clamped
// reconstruction: Lab rows, DE76, DE2000 and Zipper, reference and fast, each from the pixels
// as a simple caller feeds them (both pictures converted; the fast forms convert only the pairs
// that differ). Shared/picture and Shared/pair: the three together for several reconstructions
// of a picture, what the picture costs once and what each reconstruction adds. And the --verify
// check of the fast measures against their definitions on random pictures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/verify.h"
#include "cfa/demosaic.h"
#include "imaging/working_images.h"
#include "metrics/srgb/srgb_measures.h"
#include "metrics/srgb/srgb_pixel.h"
#include "metrics/srgb/srgb_reference.h"
#include "metrics/srgb/srgb_rows.h"
#include "metrics/srgb/zipper.h"
#include "platform/errors.h"

namespace {

// The picture's clamped reconstruction, made once.
TRGBPixel** Recovered(const TBenchPicture& p) {
  static std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<TRowTable<TRGBPixel>>>
      cache;
  auto& recovered = cache[{p.width, p.height}];
  if (!recovered) {
    recovered = std::make_unique<TRowTable<TRGBPixel>>(p.height, p.width);
    DemosaicCFA(p.cfa, recovered->Rows(), p.height, p.width);
    ClampRecovered(recovered->Rows(), p.height, p.width);
  }
  return recovered->Rows();
}

using TMeasure = double (*)(const TBenchPicture&);

void Run(benchmark::State& state, TMeasure measure, std::int32_t width, std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  Recovered(p);
  for (auto _ : state) {
    double value = measure(p);
    benchmark::DoNotOptimize(value);
  }
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

double LabReference(const TBenchPicture& p) {
  double sum = 0;
  for (std::int32_t i = 0; i < p.height; ++i) {
    for (std::int32_t j = 0; j < p.width; ++j)
      sum += SrgbLabOfPixel(p.original[i][j]).L;
  }
  return sum;
}

double LabFast(const TBenchPicture& p) {
  TLabRowBuffer lab(p.width);
  double sum = 0;
  for (std::int32_t i = 0; i < p.height; ++i)
    sum += lab.Convert(p.original[i]).L[i % p.width];
  return sum;
}

template <class TAccumulator>
double Fast(const TBenchPicture& p) {
  TAccumulator accumulator(p.height, p.width, 3);
  accumulator.AddRows(p.original, Recovered(p), 0, p.height);
  return static_cast<double>(accumulator.Value());
}

// The three measures of several reconstructions of one picture, split as the pieces allow:
// what depends on the original alone (its Lab rows and Zipper's neighbours, once a picture) and
// what each reconstruction adds (its Lab rows converted where they differ from the original's,
// DE76 and DE2000 from both rows' Lab, Zipper's count). `part` times one and pauses the other.
enum class TPart { kPicture, kPair };

template <TPart part>
void RunShared(benchmark::State& state, std::int32_t width, std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  TRGBPixel** recovered = Recovered(p);
  const TMeasuredRegion region = MeasuredRegion(height, width, 3);
  std::vector<std::unique_ptr<TLabRowBuffer>> lab[2];
  for (int image = 0; image < 2; ++image) {
    for (int slot = 0; slot < 3; ++slot)
      lab[image].push_back(std::make_unique<TLabRowBuffer>(width));
  }
  std::vector<std::uint8_t> neighbour(width);
  std::vector<double> distance(width);
  const auto pause = [&](TPart timed) {
    if (timed != part) state.PauseTiming();
  };
  const auto resume = [&](TPart timed) {
    if (timed != part) state.ResumeTiming();
  };
  for (auto _ : state) {
    TMeanDeltaE76 de76(height, width, 3);
    TMeanDeltaE2000 de2000(height, width, 3);
    TZipper zipper(height, width, 3);
    TSrgbRow rows[2][3];
    const auto around = [&](int image, std::int32_t i) {
      return TSrgbRows3{i > 0 ? &rows[image][(i - 1) % 3] : nullptr, &rows[image][i % 3],
                        i + 1 < height ? &rows[image][(i + 1) % 3] : nullptr};
    };
    const auto count = [&](std::int32_t i) {
      pause(TPart::kPicture);
      ZipperNeighbourRow(around(0, i), width, region.first_column, region.end_column,
                         neighbour.data(), distance.data());
      resume(TPart::kPicture);
      pause(TPart::kPair);
      zipper.AddAnalysedRow(i, neighbour.data(), distance.data(), around(0, i), around(1, i));
      resume(TPart::kPair);
    };
    for (std::int32_t i = 0; i < height; ++i) {
      pause(TPart::kPicture);
      rows[0][i % 3] = lab[0][i % 3]->Convert(p.original[i]);
      resume(TPart::kPicture);
      pause(TPart::kPair);
      rows[1][i % 3] = lab[1][i % 3]->ConvertLike(rows[0][i % 3], recovered[i], 0, width);
      de76.AddLabRow(rows[0][i % 3], rows[1][i % 3], i);
      de2000.AddLabRow(rows[0][i % 3], rows[1][i % 3], i);
      resume(TPart::kPair);
      if (i - 1 >= region.first_row && i - 1 < region.end_row) count(i - 1);
    }
    double values[3] = {static_cast<double>(de76.Value()), static_cast<double>(de2000.Value()),
                        static_cast<double>(zipper.Value())};
    benchmark::DoNotOptimize(values);
  }
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

template <long double (*kReference)(TRGBPixel**, TRGBPixel**, std::int32_t, std::int32_t,
                                    std::int32_t)>
double Reference(const TBenchPicture& p) {
  return static_cast<double>(kReference(p.original, Recovered(p), p.height, p.width, 3));
}

const bool kRegistered = [] {
  const std::pair<const char*, TMeasure> stages[] = {
      {"Lab/reference", LabReference},
      {"Lab/fast", LabFast},
      {"DE76/reference", Reference<metrics_reference::MeanDeltaE76>},
      {"DE76/fast", Fast<TMeanDeltaE76>},
      {"DE2000/reference", Reference<metrics_reference::MeanDeltaE2000>},
      {"DE2000/fast", Fast<TMeanDeltaE2000>},
      {"Zipper/reference", Reference<metrics_reference::Zipper>},
      {"Zipper/fast", Fast<TZipper>},
  };
  for (auto [w, h] : {std::pair{768, 512}, {6000, 4000}}) {
    for (const auto& [stage, measure] : stages) {
      char name[96];
      std::snprintf(name, sizeof name, "%s/%dx%d", stage, w, h);
      auto* b = benchmark::RegisterBenchmark(
          name, [=, measure = measure](benchmark::State& s) { Run(s, measure, w, h); });
      b->Unit(benchmark::kMillisecond);
      const bool reference = std::string(stage).find("reference") != std::string::npos;
      if (reference && w > 1000) b->Iterations(1);  // seconds each
    }
    char name[96];
    std::snprintf(name, sizeof name, "Shared/picture/%dx%d", w, h);
    benchmark::RegisterBenchmark(name, [=](benchmark::State& s) {
      RunShared<TPart::kPicture>(s, w, h);
    })->Unit(benchmark::kMillisecond);
    std::snprintf(name, sizeof name, "Shared/pair/%dx%d", w, h);
    benchmark::RegisterBenchmark(name, [=](benchmark::State& s) {
      RunShared<TPart::kPair>(s, w, h);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// --verify: a random pair of a random size (1 x 1 up, so empty regions too) and kind, a random
// border 0..4; the fast means within their bound of the definitions' (or both failing), Zipper
// the definition's bits.
bool VerifySrgbMeasures(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const bool large = random() % 8 == 0;
  const std::int32_t h = 1 + static_cast<std::int32_t>(random() % (large ? 300 : 30));
  const std::int32_t w = 1 + static_cast<std::int32_t>(random() % (large ? 300 : 30));
  const std::int32_t border = static_cast<std::int32_t>(random() % 5);
  const int kind = static_cast<int>(random() % 4);
  TRowTable<TRGBPixel> first(h, w), second(h, w);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-3, 3), few(0, 2);
  for (std::int32_t i = 0; i < h; ++i) {
    for (std::int32_t j = 0; j < w; ++j) {
      TRGBPixel p{level(random), level(random), level(random)}, q = p;
      if (kind == 0) q = {level(random), level(random), level(random)};
      if (kind == 1) q.R = std::clamp(p.R + small(random), 0, 255);
      if (kind == 2) p = q = {80 * few(random), 80 * few(random), 80 * few(random)};
      if (kind == 2 && few(random) == 0) q.G = 80 * few(random);
      first[i][j] = p;
      second[i][j] = q;
    }
  }
  const auto outcome = [](auto measure, long double& value) {
    try {
      value = measure();
      return true;
    } catch (const EInvalidOp&) {
      return false;
    }
  };
  bool ok = true;
  const auto check = [&](const char* name, auto fast, auto defined, double bound) {
    long double a = 0, b = 0;
    const bool fa = outcome(fast, a), fb = outcome(defined, b);
    const bool same = fa == fb && (!fa || std::fabs(a - b) <= bound * b);
    if (!same) {
      std::fprintf(stderr, "%s on %d x %d, border %d, kind %d: fast %.21Lg, definition %.21Lg\n",
                   name, w, h, border, kind, a, b);
    }
    ok = ok && same;
  };
  const auto fed = [&](auto accumulator) {
    accumulator.AddRows(first.Rows(), second.Rows(), 0, h);
    return accumulator.Value();
  };
  check(
      "DE76", [&] { return fed(TMeanDeltaE76(h, w, border)); },
      [&] { return metrics_reference::MeanDeltaE76(first.Rows(), second.Rows(), h, w, border); },
      1e-9);
  check(
      "DE2000", [&] { return fed(TMeanDeltaE2000(h, w, border)); },
      [&] { return metrics_reference::MeanDeltaE2000(first.Rows(), second.Rows(), h, w, border); },
      1e-9);
  check(
      "Zipper",
      [&] {
        TZipper zipper(h, w, border);
        zipper.AddRows(first.Rows(), second.Rows(), 0, h);
        return zipper.Value();
      },
      [&] { return metrics_reference::Zipper(first.Rows(), second.Rows(), h, w, border); }, 0);
  return ok;
}

const bool kVerifier = RegisterVerifier("SrgbMeasures", VerifySrgbMeasures);

}  // namespace
