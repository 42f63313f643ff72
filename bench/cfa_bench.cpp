// Mosaic, the two views, DemosaicCFA (plain reference and fast) and the whole Demosaic command
// (the reconstruction, the clamp and the view), on the benchmark pictures; and the --verify
// check of the fast reconstruction, whole and in two bands, against the reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>

#include "bench/bench_pictures.h"
#include "bench/verify.h"
#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "cfa/view_rows.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"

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
