// The measures with a chosen border (SSIM, CPSNR, PSNR_R) at the window's border of 3, reference
// and fast, on the benchmark pictures against their clamped reconstruction; the window's four
// PSNRs read in four passes (their own accumulators) against one pass of TChannelSums; and the
// --verify checks of these fast forms against their references on random pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "bench/bench_pictures.h"
#include "bench/verify.h"
#include "cfa/demosaic.h"
#include "imaging/working_images.h"
#include "metrics/psnr/bordered_psnr.h"
#include "metrics/psnr/channel_sums.h"
#include "metrics/psnr/psnr.h"
#include "metrics/reference.h"
#include "metrics/ssim/ssim.h"
#include "platform/errors.h"
#include "simd/simd_level.h"

namespace {

constexpr std::int32_t kBorder = 3;

// The clamped reconstruction of a benchmark picture, made once.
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

using TMeasureOf = long double (*)(TRGBPixel**, TRGBPixel**, std::int32_t, std::int32_t);

void BM_Measure(benchmark::State& state, TMeasureOf measure, std::int32_t width,
                std::int32_t height, TSimdLevel cap) {
  const TBenchPicture& p = BenchPicture(width, height);
  TRGBPixel** recovered = Recovered(p);
  SetSimdCap(cap);
  for (auto _ : state) {
    long double value = measure(p.original, recovered, p.height, p.width);
    benchmark::DoNotOptimize(value);
  }
  SetSimdCap(TSimdLevel::Avx512);
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

template <class TAccumulator, class... TArgs>
long double Fed(TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w, TArgs... args) {
  TAccumulator accumulator(h, w, args...);
  accumulator.AddRows(a, b, 0, h);
  return accumulator.Value();
}

// The window's four PSNRs as each accumulator reads both images: four passes.
long double FourPasses(TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
  return Fed<TPlanePSNR>(a, b, h, w, TChannel::G) + Fed<TPlanePSNR>(a, b, h, w, TChannel::R) +
         Fed<TPlanePSNR>(a, b, h, w, TChannel::B) + Fed<TColorPSNR>(a, b, h, w);
}

// The same four from one TChannelSums.
long double OnePass(TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
  TChannelSums sums(h, w);
  sums.AddRows(a, b, 0, h);
  return WindowPlanePSNR(sums, TChannel::G) + WindowPlanePSNR(sums, TChannel::R) +
         WindowPlanePSNR(sums, TChannel::B) + WindowColorPSNR(sums);
}

struct TVariant {
  const char* name;  // STAGE/VARIANT
  TMeasureOf measure;
  bool slow;  // one iteration at 24 MP
  TSimdLevel cap = TSimdLevel::Avx512;
};

const TVariant kVariants[] = {
    {"SSIM/reference",
     [](TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
       return metrics_reference::SSIM(a, b, h, w, kBorder);
     },
     true},
    {"SSIM/fast",
     [](TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
       return SSIM(a, b, h, w, kBorder);
     },
     false},
    {"SSIM/baseline",
     [](TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
       return SSIM(a, b, h, w, kBorder);
     },
     false, TSimdLevel::Baseline},
    {"CPSNR/reference",
     [](TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
       return metrics_reference::CPSNR(a, b, h, w, kBorder);
     },
     false},
    {"CPSNR/fast",
     [](TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
       return Fed<TCPSNR>(a, b, h, w, kBorder);
     },
     false},
    {"PSNR_R/reference",
     [](TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
       return metrics_reference::ChannelPSNR(a, b, h, w, TChannel::R, kBorder);
     },
     false},
    {"PSNR_R/fast",
     [](TRGBPixel** a, TRGBPixel** b, std::int32_t h, std::int32_t w) {
       return Fed<TChannelPSNR>(a, b, h, w, TChannel::R, kBorder);
     },
     false},
    {"WindowPSNRs/four_passes", FourPasses, false},
    {"WindowPSNRs/one_pass", OnePass, false},
};

const bool kRegistered = [] {
  for (const TVariant& variant : kVariants) {
    for (auto [w, h] : {std::pair{768, 512}, {6000, 4000}}) {
      char name[96];
      std::snprintf(name, sizeof name, "%s/%dx%d", variant.name, w, h);
      auto* benchmark = benchmark::RegisterBenchmark(
          name, [=](benchmark::State& s) { BM_Measure(s, variant.measure, w, h, variant.cap); });
      benchmark->Unit(benchmark::kMillisecond);
      if (variant.slow && w > 1000) benchmark->Iterations(1);  // tens of seconds
    }
  }
  return true;
}();

// --verify: a random pair of a random size (from 1 x 1, so pictures without a region or a
// window too), a random border and kind of content, at a vector level the seed picks; the
// PSNRs must give the reference's bits, SSIM be within 1e-9 of it, or both fail alike.
bool VerifyAdded(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const bool large = random() % 8 == 0;
  const std::int32_t h = 1 + static_cast<std::int32_t>(random() % (large ? 300 : 48));
  const std::int32_t w = 1 + static_cast<std::int32_t>(random() % (large ? 300 : 48));
  const std::int32_t border = static_cast<std::int32_t>(random() % 6);
  const int kind = static_cast<int>(random() % 3);
  TRowTable<TRGBPixel> first(h, w), second(h, w);
  std::uniform_int_distribution<std::int32_t> level(0, 255), small(-6, 6);
  for (std::int32_t i = 0; i < h; ++i) {
    for (std::int32_t j = 0; j < w; ++j) {
      const TRGBPixel p{level(random), level(random), level(random)};
      TRGBPixel q = p;
      if (kind == 0) {  // unrelated noise
        q = {level(random), level(random), level(random)};
      } else if (kind == 1) {  // a few levels off
        q = {std::clamp(p.R + small(random), 0, 255), std::clamp(p.G + small(random), 0, 255),
             std::clamp(p.B + small(random), 0, 255)};
      }
      first[i][j] = p;
      second[i][j] = q;
    }
  }
  constexpr TSimdLevel kLevels[] = {TSimdLevel::Baseline, TSimdLevel::Avx2, TSimdLevel::Avx512};
  SetSimdCap(kLevels[seed % 3]);
  TRGBPixel** a = first.Rows();
  TRGBPixel** b = second.Rows();
  const auto outcome = [](auto measure, bool* failed) {
    *failed = false;
    try {
      return static_cast<long double>(measure());
    } catch (const EInvalidOp&) {
      *failed = true;
      return 0.0L;
    }
  };
  bool ok = true;
  const auto check = [&](const char* name, auto fast, auto plain, long double tolerance) {
    bool fast_failed = false, plain_failed = false;
    const long double x = outcome(fast, &fast_failed), y = outcome(plain, &plain_failed);
    const bool same = fast_failed == plain_failed &&
                      (tolerance == 0 ? std::memcmp(&x, &y, 10) == 0
                                      : std::fabs(x - y) <= tolerance * std::fabs(y));
    if (!same) {
      std::fprintf(stderr, "%s on %d x %d, border %d: fast %.21Lg%s, reference %.21Lg%s\n", name, h,
                   w, border, x, fast_failed ? " (failed)" : "", y,
                   plain_failed ? " (failed)" : "");
      ok = false;
    }
  };
  check(
      "CPSNR", [&] { return Fed<TCPSNR>(a, b, h, w, border); },
      [&] { return metrics_reference::CPSNR(a, b, h, w, border); }, 0);
  for (const TChannel channel : {TChannel::R, TChannel::G, TChannel::B}) {
    check(
        "ChannelPSNR", [&] { return Fed<TChannelPSNR>(a, b, h, w, channel, border); },
        [&] { return metrics_reference::ChannelPSNR(a, b, h, w, channel, border); }, 0);
  }
  check(
      "SSIM", [&] { return SSIM(a, b, h, w, border); },
      [&] { return metrics_reference::SSIM(a, b, h, w, border); }, 1e-9L);
  SetSimdCap(TSimdLevel::Avx512);
  return ok;
}

const bool kVerifier = RegisterVerifier("AddedMeasures", VerifyAdded);

}  // namespace
