// The whole run a user sees, on the shared 24 MP JPEG: the file to the six values as the batch
// runs it (one picture streamed, as `mosaiclab-batch -j 1 FILE` without the process start), the
// same with every measure (`--measures all`), the same with several pairs compared (stripe:gradient
// and rggb with every method of the table that takes it, as `--compare`), and through the window's
// handlers on the headless backend (Load File -> mosaic -> Demosaic -> the six measures), each
// iteration paying for fresh memory as a user's first load does. Beside them in the same run,
// JpegLoad/float/6000x4000 is the decode alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/measure_items.h"
#include "app/unit1.h"
#include "command/measures.h"
#include "command/pairs.h"
#include "command/picture_run.h"
#include "imaging/working_images.h"
#include "platform/application.h"
#include "platform/headless/headless_backend.h"

namespace {

const std::string kPicture =
    std::string(MOSAICLAB_SHARED_IMAGES) + "/big/kodak-tiled-6000x4000.jpg";

void SetRate(benchmark::State& state, double pixels) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

void RunBatch(benchmark::State& state, const TPictureRunSettings& settings) {
  if (!std::filesystem::exists(kPicture)) {
    state.SkipWithError("big/kodak-tiled-6000x4000.jpg is absent");
    return;
  }
  for (auto _ : state) {
    const TPictureResult result = RunPicture(kPicture, settings);
    for (const TPairResult& pair : result.pairs)
      if (pair.failed) state.SkipWithError(pair.error.c_str());
    benchmark::DoNotOptimize(result.pairs);
  }
  SetRate(state, 6000.0 * 4000.0);
}

void BM_PipelineBatch(benchmark::State& state) {
  RunBatch(state, TPictureRunSettings{});
}

// The window's pair with every measure (--measures all), which should cost at most four times
// the six.
void BM_PipelineAllMeasures(benchmark::State& state) {
  TPictureRunSettings settings;
  settings.measures.clear();
  for (const TMeasure& measure : kMeasures)
    settings.measures.push_back(&measure);
  RunBatch(state, settings);
}

// stripe:gradient, then rggb with every method that takes it.
void BM_PipelineCompare(benchmark::State& state) {
  TPictureRunSettings settings;
  const TCfaPattern rggb = ParsePattern("rggb");
  for (const TMethod& method : Methods())
    if (method.accepts(rggb)) settings.pairs.push_back(MakePair(rggb, method));
  RunBatch(state, settings);
}

void BM_PipelineWindow(benchmark::State& state) {
  if (!std::filesystem::exists(kPicture)) {
    state.SkipWithError("big/kodak-tiled-6000x4000.jpg is absent");
    return;
  }
  THeadlessBackend backend;
  Application->SetTitle("mosaiclab");
  for (auto _ : state) {
    Application->CreateForm(frmMain);
    backend.AnswerFileName(kPicture);
    bool ok = THeadlessBackend::Click(*frmMain, {"File", "Load File"}) &&
              THeadlessBackend::Click(*frmMain, {"Color Transformation", "mosaic"}) &&
              THeadlessBackend::Click(*frmMain, {"Color recovery", "Demosaic"});
    for (const TMeasure& measure : kWindowMeasures)
      ok = ok && THeadlessBackend::Click(*MeasureItem(*frmMain, measure));
    if (!ok || !backend.Errors().empty()) state.SkipWithError("a command failed");
    // The next iteration starts as the program does: no window, no images.
    state.PauseTiming();
    Application->DestroyForms();
    frmMain = nullptr;
    ReleaseWorkingImages();
    BuffersAllocated = false;
    ImageWidth = ImageHeight = 0;
    backend.ClearRecords();
    state.ResumeTiming();
  }
  SetRate(state, 6000.0 * 4000.0);
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("Pipeline/batch/6000x4000", BM_PipelineBatch)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Pipeline/all-measures/6000x4000", BM_PipelineAllMeasures)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Pipeline/compare/6000x4000", BM_PipelineCompare)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Pipeline/window/6000x4000", BM_PipelineWindow)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
