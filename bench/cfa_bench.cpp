// Mosaic, the two views, DemosaicCFA (plain reference and fast) and the whole Demosaic command
// (the reconstruction, the clamp and the view), the single-sample patterns' mosaic rows and
// view, and the bilinear method (streamed and reference) on rggb, quad and xtrans, on the
// benchmark pictures; and the --verify checks of the fast reconstructions against the references.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/verify.h"
#include "cfa/bilinear.h"
#include "cfa/demosaic.h"
#include "cfa/method.h"
#include "cfa/mosaic.h"
#include "cfa/pattern.h"
#include "cfa/view_rows.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"
#include "simd/simd_level.h"

namespace {

using TDemosaic = void (*)(TCFASample**, TRGBPixel**, std::int32_t, std::int32_t);

// "STAGE/VARIANT/WxH".
std::string Name(const char* stage, std::int32_t width, std::int32_t height) {
  char name[96];
  std::snprintf(name, sizeof name, "%s/%dx%d", stage, width, height);
  return name;
}

// Touches every page of a fresh row table, so that the first iteration does not pay the page
// faults of the allocation.
template <class T>
void Touch(TRowTable<T>& rows) {
  for (std::int32_t r = 0; r < rows.Height(); ++r)
    std::memset(static_cast<void*>(rows[r]), 0, sizeof(T) * static_cast<std::size_t>(rows.Width()));
}

void SetRate(benchmark::State& state, std::int32_t width, std::int32_t height) {
  state.SetLabel(BenchPicture(width, height).source);
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

void BM_Mosaic(benchmark::State& state, std::int32_t width, std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  TRowTable<TCFASample> cfa(height, width);
  Touch(cfa);
  for (auto _ : state) {
    SampleMosaic(p.original, cfa.Rows(), height, width);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

// A view painted row by row, with the plain kernel or as dispatched.
template <class TRow>
using TPaintRow = void (*)(const TRow*, std::uint8_t*, std::int32_t);

template <class TRow>
void PaintRows(TBitmap& view, TRow** rows, std::int32_t height, std::int32_t width,
               TPaintRow<TRow> paint) {
  for (std::int32_t r = 0; r < height; ++r)
    paint(rows[r], view.ScanLine(r), width);
}

TBitmap ViewBitmap(std::int32_t width, std::int32_t height) {
  TBitmap view;
  view.SetPixelFormat(TPixelFormat::pf24bit);
  view.SetSize(width, height);
  return view;
}

// The view of the picture's mosaic or of its original pixels (standing in for a reconstruction).
template <class TRow>
void BM_View(benchmark::State& state, TPaintRow<TRow> paint, std::int32_t width,
             std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  TRow** rows;
  if constexpr (std::is_same_v<TRow, TCFASample>)
    rows = p.cfa;
  else
    rows = p.original;
  TBitmap view = ViewBitmap(width, height);
  for (auto _ : state) {
    PaintRows(view, rows, height, width, paint);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

void BM_DemosaicCFA(benchmark::State& state, TDemosaic demosaic, std::int32_t width,
                    std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  TRowTable<TRGBPixel> out(height, width);
  Touch(out);
  for (auto _ : state) {
    demosaic(p.cfa, out.Rows(), height, width);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

// The command as three passes (reference or fast reconstruction, then the clamp and the view),
// or, with no `demosaic`, as one pass of DemosaicStreamed: each row clamped, then painted while
// it is in cache.
void BM_DemosaicCommand(benchmark::State& state, TDemosaic demosaic, std::int32_t width,
                        std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  TRowTable<TRGBPixel> out(height, width);
  Touch(out);
  TBitmap view = ViewBitmap(width, height);
  TDemosaicRows rows;
  rows.input = [&p](std::int32_t r) { return p.cfa[r]; };
  rows.output = [&out](std::int32_t r) { return out[r]; };
  rows.done = [&](std::int32_t r) { PaintRecoveredRow(out[r], view.ScanLine(r), width); };
  for (auto _ : state) {
    if (demosaic == nullptr) {
      DemosaicStreamed(height, width, 0, height, true, rows);
    } else {
      demosaic(p.cfa, out.Rows(), height, width);
      ClampRecovered(out.Rows(), height, width);
      PaintRows(view, out.Rows(), height, width, PaintRecoveredRow);
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

using TSampleRow = void (*)(const TCfaPattern&, std::int32_t, const TRGBPixel*, std::uint8_t*,
                            std::int32_t);
using TPaintPatternRow = void (*)(const TCfaPattern&, std::int32_t, const std::uint8_t*,
                                  std::uint8_t*, std::int32_t);

// Rows a cached sampling reads again and again: in the caches, as the row the reader has just
// copied is.
constexpr std::int32_t kCachedRows = 4;

// The rggb mosaic of the picture, row by row, from the whole picture (memory-bound, as
// Mosaic/plain) or, `cached`, from the first kCachedRows rows over and over.
void BM_PatternSample(benchmark::State& state, TSampleRow sample, bool cached, std::int32_t width,
                      std::int32_t height) {
  const TBenchPicture& p = BenchPicture(width, height);
  const TCfaPattern pattern = TCfaPattern::Parse("rggb");
  TRowTable<std::uint8_t> mosaic(height, width);
  Touch(mosaic);
  for (auto _ : state) {
    for (std::int32_t r = 0; r < height; ++r)
      sample(pattern, r, p.original[cached ? r % kCachedRows : r], mosaic[r], width);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

void BM_PatternView(benchmark::State& state, TPaintPatternRow paint, std::int32_t width,
                    std::int32_t height) {
  std::uint8_t** mosaic = BenchPatternMosaic(width, height, "rggb");
  const TCfaPattern pattern = TCfaPattern::Parse("rggb");
  TBitmap view = ViewBitmap(width, height);
  for (auto _ : state) {
    for (std::int32_t r = 0; r < height; ++r)
      paint(pattern, r, mosaic[r], view.ScanLine(r), width);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

// Output rows the streamed bilinear writes into, reused as the streamed run reuses its ring.
constexpr std::int32_t kOutputRing = 16;

// The streamed bilinear from the picture's mosaic rows to clamped TRGBPixel rows (a ring of
// kOutputRing rows, as the streamed run hands them to the measures), or the reference over the
// whole picture.
void BM_Bilinear(benchmark::State& state, bool fast, const char* name, std::int32_t width,
                 std::int32_t height) {
  std::uint8_t** mosaic = BenchPatternMosaic(width, height, name);
  const TCfaPattern pattern = TCfaPattern::Parse(name);
  const TMethod& method = *FindMethod("bilinear");
  TRowTable<TRGBPixel> out(fast ? kOutputRing : height, width);
  Touch(out);
  TMethodRows rows;
  rows.input = [mosaic](std::int32_t r) { return TMosaicRow{nullptr, mosaic[r]}; };
  rows.output = [&out](std::int32_t r) { return out[r % kOutputRing]; };
  for (auto _ : state) {
    if (fast)
      method.streamed(pattern, height, width, rows);
    else
      method.reference(pattern, {nullptr, mosaic}, out.Rows(), height, width);
    benchmark::ClobberMemory();
  }
  SetRate(state, width, height);
}

const bool kRegistered = [] {
  for (auto [w, h] : {std::pair{768, 512}, {6000, 4000}}) {
    benchmark::RegisterBenchmark(Name("Mosaic/plain", w, h).c_str(), BM_Mosaic, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("MosaicView/plain", w, h).c_str(), BM_View<TCFASample>,
                                 PaintMosaicRowPlain, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("MosaicView/fast", w, h).c_str(), BM_View<TCFASample>,
                                 PaintMosaicRow, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("RecoveredView/plain", w, h).c_str(), BM_View<TRGBPixel>,
                                 PaintRecoveredRowPlain, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("RecoveredView/fast", w, h).c_str(), BM_View<TRGBPixel>,
                                 PaintRecoveredRow, w, h)
        ->Unit(benchmark::kMillisecond);
    // The references take seconds on 6000 x 4000: one iteration already exceeds the minimum
    // time, so no iteration count is forced (which would also change the names).
    benchmark::RegisterBenchmark(Name("DemosaicCFA/reference", w, h).c_str(), BM_DemosaicCFA,
                                 DemosaicCFAReference, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("DemosaicCFA/fast", w, h).c_str(), BM_DemosaicCFA,
                                 DemosaicCFA, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("DemosaicCommand/reference", w, h).c_str(),
                                 BM_DemosaicCommand, DemosaicCFAReference, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("DemosaicCommand/fast", w, h).c_str(), BM_DemosaicCommand,
                                 nullptr, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("DemosaicCommand/threepass", w, h).c_str(),
                                 BM_DemosaicCommand, DemosaicCFA, w, h)
        ->Unit(benchmark::kMillisecond);
    for (const bool cached : {false, true}) {
      benchmark::RegisterBenchmark(
          Name(cached ? "PatternSample/plain-cached" : "PatternSample/plain", w, h).c_str(),
          BM_PatternSample, SamplePatternRowPlain, cached, w, h)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(
          Name(cached ? "PatternSample/fast-cached" : "PatternSample/fast", w, h).c_str(),
          BM_PatternSample, SamplePatternRow, cached, w, h)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(Name("PatternView/plain", w, h).c_str(), BM_PatternView,
                                 PaintPatternMosaicRowPlain, w, h)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("PatternView/fast", w, h).c_str(), BM_PatternView,
                                 PaintPatternMosaicRow, w, h)
        ->Unit(benchmark::kMillisecond);
    for (const char* pattern : {"rggb", "quad", "xtrans"})
      for (const bool fast : {true, false}) {
        const std::string stage =
            std::string("Bilinear/") + (fast ? "fast/" : "reference/") + pattern;
        benchmark::RegisterBenchmark(Name(stage.c_str(), w, h).c_str(), BM_Bilinear, fast, pattern,
                                     w, h)
            ->Unit(benchmark::kMillisecond);
      }
  }
  return true;
}();

// A random mosaic of a random size (mostly small, sometimes a few hundred pixels a side) and a
// random kind of content; the fast reconstruction must equal the reference on every pixel.
bool VerifyDemosaic(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const bool large = random() % 8 == 0;
  const std::int32_t height = 1 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  const std::int32_t width = 1 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  const int kind = static_cast<int>(random() % 4);
  TRowTable<TCFASample> cfa(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      std::int32_t g, s;
      switch (kind) {
        case 0:  // noise
          g = static_cast<std::int32_t>(random() & 0xff),
          s = static_cast<std::int32_t>(random() & 0xff);
          break;
        case 1:  // extremes only
          g = (random() & 1) * 255, s = (random() & 1) * 255;
          break;
        case 2:  // ramps with hard edges
          g = ((r * 5 + c * 3) % 256), s = ((c / 7 + r / 5) % 2) * 255;
          break;
        default:  // smooth with a little noise
          g = 128 + (r + c) % 64 + static_cast<std::int32_t>(random() % 3);
          s = 100 + (r * c) % 50;
      }
      cfa[r][c] = {g, s};
    }
  TRowTable<TRGBPixel> expected(height, width), actual(height, width), banded(height, width);
  DemosaicCFAReference(cfa.Rows(), expected.Rows(), height, width);
  DemosaicCFA(cfa.Rows(), actual.Rows(), height, width);
  // The streamed form in two bands split at a random row.
  const std::int32_t split = static_cast<std::int32_t>(random() % (height + 1));
  TDemosaicRows rows;
  rows.input = [&cfa](std::int32_t r) { return cfa[r]; };
  rows.output = [&banded](std::int32_t r) { return banded[r]; };
  DemosaicStreamed(height, width, 0, split, false, rows);
  DemosaicStreamed(height, width, split, height, false, rows);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      const TRGBPixel e = expected[r][c];
      for (const TRGBPixel a : {actual[r][c], banded[r][c]}) {
        if (e.R != a.R || e.G != a.G || e.B != a.B) {
          std::fprintf(stderr,
                       "%d x %d (bands split at %d) at (%d, %d): reference %d %d %d, fast %d %d "
                       "%d\n",
                       height, width, split, r, c, e.R, e.G, e.B, a.R, a.G, a.B);
          return false;
        }
      }
    }
  return true;
}

const bool kVerifier = RegisterVerifier("DemosaicCFA", VerifyDemosaic);

}  // namespace

namespace {

// A named pattern or a random tile of up to 8 x 8 (letters drawn until all three are there).
TCfaPattern RandomPattern(std::mt19937_64& random) {
  const char* const named[] = {"rggb", "bggr", "grbg", "gbrg", "quad", "xtrans"};
  if (random() % 2 == 0) return TCfaPattern::Parse(named[random() % 6]);
  for (;;) {
    const std::uint64_t rows = 1 + random() % 8, columns = 1 + random() % 8;
    std::string tile;
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (r > 0) tile += '/';
      for (std::uint64_t c = 0; c < columns; ++c)
        tile += "RGB"[random() % 3];
    }
    try {
      return TCfaPattern::Parse(tile);
    } catch (const TPatternError&) {
      // a colour missing: draw again
    }
  }
}

// Half the checks at the baseline level, so that both the AVX2 kernels and the plain ones run.
struct TLevelOfSeed {
  explicit TLevelOfSeed(std::uint64_t seed) {
    SetSimdCap(seed % 2 == 0 ? TSimdLevel::Baseline : TSimdLevel::Avx512);
  }
  ~TLevelOfSeed() { SetSimdCap(TSimdLevel::Avx512); }
};

// A random pattern, size (mostly small, sometimes a few hundred pixels a side) and kind of
// content; the streamed bilinear must equal the reference on every pixel.
bool VerifyBilinear(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const TLevelOfSeed level(seed);
  const TCfaPattern pattern = RandomPattern(random);
  const bool large = random() % 8 == 0;
  const std::int32_t height = 2 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  const std::int32_t width = 2 + static_cast<std::int32_t>(random() % (large ? 400 : 40));
  if (!BilinearTooSmall(pattern, height, width).empty()) return true;
  const int kind = static_cast<int>(random() % 3);
  TRowTable<std::uint8_t> mosaic(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      mosaic[r][c] = static_cast<std::uint8_t>(kind == 0   ? random()
                                               : kind == 1 ? (random() & 1) * 255
                                                           : (r * 5 + c * 3) % 256);
  TRowTable<TRGBPixel> expected(height, width), actual(height, width);
  const TMethod& method = *FindMethod("bilinear");
  method.reference(pattern, {nullptr, mosaic.Rows()}, expected.Rows(), height, width);
  ReconstructImage(method, pattern, {nullptr, mosaic.Rows()}, actual.Rows(), height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      const TRGBPixel e = expected[r][c], a = actual[r][c];
      if (e.R != a.R || e.G != a.G || e.B != a.B) {
        std::fprintf(stderr, "%s, %d x %d at (%d, %d): reference %d %d %d, streamed %d %d %d\n",
                     pattern.Name().c_str(), width, height, r, c, e.R, e.G, e.B, a.R, a.G, a.B);
        return false;
      }
    }
  return true;
}

// A random pattern, row and width: the mosaic row and its view as the plain forms make them.
bool VerifyPatternRows(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const TLevelOfSeed level(seed);
  const TCfaPattern pattern = RandomPattern(random);
  const std::int32_t width = static_cast<std::int32_t>(random() % 300);
  const std::int32_t row = static_cast<std::int32_t>(random() % 20);
  std::vector<TRGBPixel> original(static_cast<std::size_t>(width));
  for (TRGBPixel& p : original)
    p = {static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()),
         static_cast<std::int32_t>(random())};
  std::vector<std::uint8_t> plain(width), fast(width), plain_view(3 * width), fast_view(3 * width);
  SamplePatternRowPlain(pattern, row, original.data(), plain.data(), width);
  SamplePatternRow(pattern, row, original.data(), fast.data(), width);
  PaintPatternMosaicRowPlain(pattern, row, plain.data(), plain_view.data(), width);
  PaintPatternMosaicRow(pattern, row, plain.data(), fast_view.data(), width);
  if (plain != fast || plain_view != fast_view) {
    std::fprintf(stderr, "%s, row %d, width %d: the %s differs from the plain form's\n",
                 pattern.Name().c_str(), row, width, plain != fast ? "mosaic" : "view");
    return false;
  }
  return true;
}

const bool kBilinearVerifiers = RegisterVerifier("Bilinear", VerifyBilinear) &&
                                RegisterVerifier("PatternRows", VerifyPatternRows);

}  // namespace
