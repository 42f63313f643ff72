// The streamed run of one picture, its stages on their own threads so that both cores work on
// it: the reader decodes the rows, copies each into OriginalImage's form, mosaics it once for
// each pattern of the run and saves the decoded row and the mosaic views; each pair has a
// pipeline (the calling thread for the first pair, a thread of its own for each other) that
// pulls its pattern's mosaic rows through its method's streamed kernel, which hands back each
// clamped row a few rows later, saves its view and feeds the measures of the pipeline stage;
// and each pair has a last stage that feeds the measures of the last stage, the heat map and the
// observer; when the pair takes several of the measures on sRGB-decoded Lab, a Lab stage beside
// the last stage feeds them from one conversion of each row. Rows pass between the stages
// through bounded rings: one ring of decoded rows that every pair reads in place (a slot is free
// once every pair is done with it) and one ring of reconstructed rows a pair (read by its last
// stage and its Lab stage). A method that asks for more rows ahead than the ring holds for it
// makes its pair keep its own copies of the rows instead. Each step's floating-point faults are
// collected after each of its pieces of work, on whichever thread did it, by its own guard, so
// that a fault is that step's error as when the window runs the commands one after the other.
#include "command/picture_run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cfa/view_rows.h"
#include "command/fault_guard.h"
#include "command/heat_map.h"
#include "command/memory_budget.h"
#include "command/picture_run_parts.h"
#include "command/row_ring.h"
#include "command/transform.h"
#include "command/views.h"
#include "platform/errors.h"
#include "platform/memory.h"

namespace picture_run {
namespace {

constexpr std::int32_t kReadRows = 16;       // rows the reader decodes at a time
constexpr std::int32_t kRecoveredRows = 16;  // rows between a pair's pipeline and its last stage
constexpr std::int32_t kDecodedRows = 32;    // decoded rows held: the reconstructions' lookahead
                                             // and the rows the last stages have still to measure
// The consumer of a pair's reconstructed rows that the Lab stage is (the last stage is 0).
constexpr std::size_t kLabConsumer = 1;
// The most rows a method may ask for beyond the row it is to hand back next while its pair holds
// them in the ring: with the rows its last stage holds, they always fit.
constexpr std::int32_t kRingLookahead = kDecodedRows - kRecoveredRows - 1;

class TPictureRun {
 public:
  TPictureRun(const std::string& path, const TPictureRunSettings& settings)
      : path_(path), settings_(settings), observer_(settings.observer) {}
  TPictureResult Run();

 private:
  void Open();
  void Plan();
  std::size_t DecodedRowBytes() const;
  std::size_t PairRowBytes(const TPairRun& pair) const;
  std::uint64_t WorkingBytes() const;
  void Prepare();
  void Reader();
  void RunPair(TPairRun& pair);
  void Pipeline(TPairRun& pair);
  TMosaicRow Input(TPairRun& pair, std::int32_t row);
  THeldRow Copy(TPairRun& pair, const THeldRow& held);
  void Done(TPairRun& pair, std::int32_t row);
  void LastStage(TPairRun& pair);
  void LabStage(TPairRun& pair);
  const TLabPixel* OriginalLab(TPairRun& pair, const THeldRow& held);
  TPictureResult Settle();
  TPictureResult EveryPairFailed(const TStepError& error);

  std::optional<TSavedFile> SavedFile(TSavedImage image, const TRunPair& pair) const {
    if (settings_.save_dir.empty()) return std::nullopt;
    const std::string kind = SavedKind(image, pair, settings_.pair_names);
    // The raw samples are grey: a PGM unless PNG is asked for.
    const bool raw = image == TSavedImage::kRaw;
    const TSaveFormat format = raw && settings_.save_format != TSaveFormat::kPng
                                   ? TSaveFormat::kPgm
                                   : settings_.save_format;
    const std::string path = FullPath(SavedFileOfName(
        settings_.save_dir, settings_.save_name.empty() ? SaveName(path_) : settings_.save_name,
        kind, SaveFormatExtension(format)));
    return std::optional<TSavedFile>(std::in_place, format, path, w_, h_,
                                     raw ? TRowSamples::kGrey : TRowSamples::kBgr);
  }

  const std::string path_;
  const TPictureRunSettings& settings_;
  TPictureObserver* const observer_;
  std::int32_t h_ = 0, w_ = 0;
  TMeasuredRegion region_{};

  TFaultGuard decode_guard_;  // the decoding step's
  std::unique_ptr<TPictureReader> reader_;
  TMemoryBudget::TReservation reservation_;
  std::exception_ptr decode_error_;

  std::deque<TPatternRun> patterns_;
  std::deque<TPairRun> pairs_;
  std::vector<std::size_t> pipeline_measures_, last_measures_;  // by stage, places in the run's
  // By the run's measures: the PSNRs that read their values from one TChannelSums of the pair,
  // where at least two share its region (0: the window's; 1: the run's border, when not 3);
  // -1 for a measure with its own accumulator. The first measure of each group.
  std::vector<int> sums_group_;
  std::optional<std::size_t> sums_first_[2];
  // By the run's measures: whether it is read from the pair's TSrgbGroup (when the last stage
  // takes at least two of DE76, DE2000 and Zipper), and the group's first measure.
  std::vector<bool> in_srgb_group_;
  std::optional<std::size_t> srgb_first_;
  bool heat_maps_ = false;  // some pair makes one
  std::optional<TSavedFile> original_file_;

  TRowCarver rows_{0};
  std::unique_ptr<TSharedLab[]> labs_;
  std::unique_ptr<TRowRing<TDecodedRow>> decoded_;
};

TPictureResult TPictureRun::Run() {
  // Load File's decoding step begins: the header, the refusal of what the window would refuse,
  // and this job's share of the jobs' memory.
  try {
    Open();
  } catch (...) {
    return EveryPairFailed(ErrorOf(std::current_exception()));
  }
  if (observer_ != nullptr) observer_->Begin(h_, w_, settings_.pairs);
  {
    TGuardedThread reader(decode_guard_, [&] { Reader(); });
    // The first pair's pipeline on this thread (its flags until now are nobody's), the others'
    // on threads of their own.
    std::deque<TGuardedThread> others;
    try {
      TPairRun* first = nullptr;
      for (TPairRun& pair : pairs_) {
        if (!pair.active) continue;
        if (first == nullptr) {
          first = &pair;
        } else {
          others.emplace_back(pair.demosaic.guard, [&] { RunPair(pair); });
        }
      }
      if (first != nullptr) {
        first->stray.Collect();
        RunPair(*first);
      }
    } catch (...) {  // a thread that could not be started: the others are turned away, then joined
      decoded_->Cancel();
      throw;
    }
    for (TGuardedThread& thread : others)
      thread.Join();
    reader.Join();
  }
  // An observer that threw ends the run with its error (the files go with their writers).
  for (TPairRun& pair : pairs_)
    if (pair.observer_error) std::rethrow_exception(pair.observer_error);
  return Settle();
}

// The header, the refusals, the memory, then everything the stages hold.
void TPictureRun::Open() {
  reader_ = settings_.open(FullPath(path_));
  EnsureLoadFits(reader_->Height(), reader_->Width(), reader_->DecoderBytes());
  decode_guard_.Collect();  // before the other steps' guards clear this thread's flags
  h_ = reader_->Height();
  w_ = reader_->Width();
  region_ = MeasuredRegion(h_, w_);
  Plan();
  const std::uint64_t bytes = WorkingBytes();
  if (settings_.budget != nullptr) {
    reservation_ = settings_.budget->Reserve(bytes);
  } else {
    EnsureFitsInMemory(bytes);
  }
  Prepare();
}

// Which patterns are sampled and which pairs reconstructed, their files and measures.
void TPictureRun::Plan() {
  const bool save = !settings_.save_dir.empty();
  for (const TRunPair& pair : settings_.pairs) {
    TPairRun& run = pairs_.emplace_back();
    run.index = pairs_.size() - 1;
    run.pair = pair;
    run.result.values.resize(settings_.measures.size());
    run.pattern = patterns_.size();
    for (std::size_t p = 0; p < patterns_.size(); ++p)
      if (patterns_[p].pattern == pair.pattern) run.pattern = p;
    if (run.pattern == patterns_.size()) {
      TPatternRun& pattern = patterns_.emplace_back();
      pattern.pattern = pair.pattern;
      pattern.first_pair = pair;
    }
    std::string too_small = pair.method->too_small(pair.pattern, h_, w_);
    if (too_small.empty() && !pair.method->accepts(pair.pattern)) {
      try {
        MakePair(pair.pattern, *pair.method);
      } catch (const TPairError& e) {
        too_small = e.what();
      }
    }
    if (!too_small.empty()) {
      run.demosaic.error = TStepError{too_small, ""};
      continue;
    }
    run.active = true;
    run.views = save || observer_ != nullptr;
    run.heat_map = (save && settings_.error_map) || observer_ != nullptr;
    heat_maps_ = heat_maps_ || run.heat_map;
    patterns_[run.pattern].sampled = true;
  }
  if (save) {
    for (TPatternRun& pattern : patterns_)
      pattern.sampled = true;
  }
  for (std::size_t i = 0; i < settings_.measures.size(); ++i)
    (settings_.measures[i]->stage == TMeasureStage::kPipeline ? pipeline_measures_ : last_measures_)
        .push_back(i);
  // The PSNRs of one region share one pass over the rows when there are several of them.
  const auto group_of = [&](const TMeasure& measure) {
    if (measure.from_sums == nullptr || measure.stage != TMeasureStage::kPipeline) return -1;
    return measure.sums_region == TSumsRegion::kWindow || settings_.border == kWindowBorder ? 0 : 1;
  };
  int members[2] = {0, 0};
  for (const TMeasure* measure : settings_.measures)
    if (const int g = group_of(*measure); g >= 0) ++members[g];
  for (std::size_t i = 0; i < settings_.measures.size(); ++i) {
    const int g = group_of(*settings_.measures[i]);
    sums_group_.push_back(g >= 0 && members[g] >= 2 ? g : -1);
    if (sums_group_.back() >= 0 && !sums_first_[g]) sums_first_[g] = i;
  }
  // The measures on sRGB-decoded Lab share each row's conversion when there are several.
  const auto shares_lab = [](const TMeasure& measure) {
    return measure.srgb.has_value() && measure.stage == TMeasureStage::kLast;
  };
  const auto lab_members =
      std::count_if(settings_.measures.begin(), settings_.measures.end(),
                    [&](const TMeasure* measure) { return shares_lab(*measure); });
  for (std::size_t i = 0; i < settings_.measures.size(); ++i) {
    in_srgb_group_.push_back(lab_members >= 2 && shares_lab(*settings_.measures[i]));
    if (in_srgb_group_.back() && !srgb_first_) srgb_first_ = i;
  }
}

// A decoded row: OriginalImage's row, the heat maps' Lab of it, each sampled pattern's mosaic.
std::size_t TPictureRun::DecodedRowBytes() const {
  const std::size_t w = static_cast<std::size_t>(w_);
  std::size_t bytes = TRowCarver::Line<TRGBPixel>(w);
  if (heat_maps_) bytes += TRowCarver::Line<TLabPixel>(w);
  for (const TPatternRun& pattern : patterns_) {
    if (!pattern.sampled) continue;
    bytes += pattern.pattern.IsStripe() ? TRowCarver::Line<TCFASample>(w)
                                        : TRowCarver::Line<std::uint8_t>(w);
  }
  return bytes;
}

// A pair's rows: its ring of reconstructed rows and views, and its last stage's rows.
std::size_t TPictureRun::PairRowBytes(const TPairRun& pair) const {
  const std::size_t w = static_cast<std::size_t>(w_);
  std::size_t bytes = kRecoveredRows * (TRowCarver::Line<TRGBPixel>(w) +
                                        (pair.views ? TRowCarver::Line<std::uint8_t>(w, 3) : 0));
  if (pair.heat_map)
    bytes += TRowCarver::Line<TLabPixel>(w) + TRowCarver::Line<double>(w) +
             TRowCarver::Line<std::uint8_t>(w, 3);
  if (observer_ != nullptr) bytes += 2 * TRowCarver::Line<std::uint8_t>(w, 3);
  return bytes;
}

// What the streamed run holds besides what the decoder does: the reader's rows, the rows of the
// rings and of the last stages, and what each pair's method holds.
std::uint64_t TPictureRun::WorkingBytes() const {
  std::uint64_t total = 0;
  const auto add = [&total](std::uint64_t part) {
    if (__builtin_add_overflow(total, part, &total)) throw EOutOfMemory();
  };
  add(reader_->DecoderBytes());
  const std::size_t views = settings_.save_dir.empty() ? 0 : patterns_.size();
  add(CheckedBytes(kReadRows + views, static_cast<std::uint64_t>(w_), 3));
  add(CheckedBytes(kDecodedRows, DecodedRowBytes()));
  for (const TPairRun& pair : pairs_) {
    if (!pair.active) continue;
    add(PairRowBytes(pair));
    add(pair.pair.method->streamed_bytes(pair.pair.pattern, h_, w_));
  }
  return total;
}

// The files, the accumulators and the rows of the rings.
void TPictureRun::Prepare() {
  if (!settings_.save_dir.empty()) original_file_ = SavedFile(TSavedImage::kOriginal, {});
  for (TPatternRun& pattern : patterns_) {
    pattern.file = SavedFile(TSavedImage::kMosaic, pattern.first_pair);
    if (pattern.file) pattern.view.resize(3 * static_cast<std::size_t>(w_));
    if (settings_.save_raw && !pattern.pattern.IsStripe())
      pattern.raw = SavedFile(TSavedImage::kRaw, pattern.first_pair);
  }
  std::size_t consumers = 0;
  for (TPairRun& pair : pairs_) {
    if (!pair.active) continue;
    pair.consumer = consumers++;
    pair.recovered_file = SavedFile(TSavedImage::kRecovered, pair.pair);
    if (settings_.error_map) pair.map_file = SavedFile(TSavedImage::kDeltaE, pair.pair);
    for (int g = 0; g < 2; ++g)
      if (sums_first_[g]) pair.sums[g].emplace(h_, w_, g == 0 ? kWindowBorder : settings_.border);
    bool srgb[3] = {false, false, false};  // by TSrgbMeasure
    for (std::size_t i = 0; i < settings_.measures.size(); ++i)
      if (in_srgb_group_[i]) srgb[static_cast<int>(*settings_.measures[i]->srgb)] = true;
    std::exception_ptr srgb_error;  // every member's, when the group cannot be had
    if (srgb_first_) {
      try {
        pair.srgb.emplace(h_, w_, settings_.border, srgb[0], srgb[1], srgb[2]);
      } catch (...) {
        srgb_error = std::current_exception();
      }
    }
    for (std::size_t i = 0; i < settings_.measures.size(); ++i) {
      TStep& step = pair.measure_steps.emplace_back();
      if (in_srgb_group_[i] && srgb_error) step.Fail(srgb_error);
      if (sums_group_[i] >= 0 || in_srgb_group_[i]) {  // read from the pair's sums or group
        pair.measures.emplace_back();
        continue;
      }
      try {
        pair.measures.push_back(settings_.measures[i]->start(h_, w_, settings_.border));
      } catch (...) {
        pair.measures.emplace_back();
        step.Fail(std::current_exception());
      }
    }
  }

  // Every row from one block.
  std::size_t block = kDecodedRows * DecodedRowBytes();
  for (const TPairRun& pair : pairs_)
    if (pair.active) block += PairRowBytes(pair);
  rows_ = TRowCarver(w_);
  rows_.Allocate(block);

  std::vector<TDecodedRow> decoded(kDecodedRows);
  if (heat_maps_) labs_ = std::make_unique<TSharedLab[]>(kDecodedRows);
  for (std::int32_t k = 0; k < kDecodedRows; ++k) {
    TDecodedRow& slot = decoded[static_cast<std::size_t>(k)];
    slot.original = rows_.Take<TRGBPixel>();
    if (heat_maps_) {
      slot.lab = &labs_[static_cast<std::size_t>(k)];
      slot.lab->lab = rows_.Take<TLabPixel>();
    }
    slot.patterns.resize(patterns_.size());
    for (std::size_t p = 0; p < patterns_.size(); ++p) {
      if (!patterns_[p].sampled) continue;
      if (patterns_[p].pattern.IsStripe()) {
        slot.patterns[p].pairs = rows_.Take<TCFASample>();
      } else {
        slot.patterns[p].samples = rows_.Take<std::uint8_t>();
      }
    }
  }
  decoded_ = std::make_unique<TRowRing<TDecodedRow>>(std::move(decoded), consumers);
  for (TPairRun& pair : pairs_) {
    if (!pair.active) continue;
    std::vector<TRecoveredRow> recovered(kRecoveredRows);
    for (TRecoveredRow& slot : recovered) {
      slot.recovered = rows_.Take<TRGBPixel>();
      if (pair.views) slot.view = rows_.Take<std::uint8_t>(3);
    }
    pair.recovered =
        std::make_unique<TRowRing<TRecoveredRow>>(std::move(recovered), pair.srgb ? 2 : 1);
    if (pair.heat_map) {
      pair.own_lab = rows_.Take<TLabPixel>();
      pair.delta_e = rows_.Take<double>();
      pair.map_line = rows_.Take<std::uint8_t>(3);
    }
    if (observer_ != nullptr) {
      pair.original_line = rows_.Take<std::uint8_t>(3);
      pair.mosaic_line = rows_.Take<std::uint8_t>(3);
    }
  }
}

// The reader: decoding (its faults the decoding step's), the copy into OriginalImage's form and
// each pattern's mosaic (its faults that pattern's mosaic step's); the decoded rows and the
// mosaic views saved.
void TPictureRun::Reader() {
  try {
    const std::size_t line = 3 * static_cast<std::size_t>(w_);
    std::vector<std::uint8_t> chunk(kReadRows * line);
    std::uint8_t* lines[kReadRows];
    for (std::int32_t r = 0; r < h_; r += kReadRows) {
      const std::int32_t n = std::min(kReadRows, h_ - r);
      for (std::int32_t k = 0; k < n; ++k)
        lines[k] = chunk.data() + k * line;
      reader_->ReadRows(lines, n);
      decode_guard_.Collect();
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t row = r + k;
        TDecodedRow* slot = decoded_->Room(row);
        if (slot == nullptr) return;  // the run was cancelled
        const std::uint8_t* bgr = lines[k];
        CopyBgrRowToPixels(bgr, slot->original, w_);
        for (std::size_t p = 0; p < patterns_.size(); ++p) {
          TPatternRun& pattern = patterns_[p];
          if (!pattern.sampled) continue;
          const TPatternRow& mosaic = slot->patterns[p];
          SampleMosaicRowOf(pattern.pattern, row, slot->original, mosaic.pairs, mosaic.samples, w_);
          if (pattern.file)
            PaintMosaicViewRow(pattern.pattern, row, MosaicOf(mosaic), pattern.view.data(), w_);
          pattern.step.guard.Collect();
        }
        if (slot->lab != nullptr) slot->lab->ready = false;
        if (original_file_) original_file_->Row(row, bgr);
        for (std::size_t p = 0; p < patterns_.size(); ++p) {
          TPatternRun& pattern = patterns_[p];
          if (pattern.file) pattern.file->Row(row, pattern.view.data());
          if (pattern.raw) pattern.raw->Row(row, slot->patterns[p].samples);
        }
        decoded_->Publish(row);
      }
    }
  } catch (...) {
    decode_error_ = std::current_exception();
  }
  decoded_->Stop();
}

// A pair's pipeline on this thread and its last stage on another; afterwards the pair holds no
// decoded row.
void TPictureRun::RunPair(TPairRun& pair) {
  {
    TGuardedThread last(pair.stray, [&] { LastStage(pair); });
    std::optional<TGuardedThread> lab;
    if (pair.srgb) lab.emplace(pair.measure_steps[*srgb_first_].guard, [&] { LabStage(pair); });
    Pipeline(pair);
    pair.recovered->Stop();
    try {
      last.Join();
    } catch (...) {
      pair.observer_error = std::current_exception();
    }
    if (lab) lab->Join();  // it keeps its own errors
  }
  decoded_->Leave(pair.consumer);
}

// The pipeline: the reconstruction, its view and file, and the measures of the pipeline stage.
void TPictureRun::Pipeline(TPairRun& pair) {
  TMethodRows rows;
  rows.input = [&](std::int32_t row) {
    pair.demosaic.guard.Collect();
    return Input(pair, row);
  };
  rows.output = [&](std::int32_t row) {
    TRecoveredRow* out = pair.recovered->Room(row);
    if (out == nullptr) throw TStopped{};  // the last stage failed: its error is raised later
    pair.outputs.push_back(out);
    return out->recovered;
  };
  rows.done = [&](std::int32_t row) {
    pair.demosaic.guard.Collect();
    Done(pair, row);
  };
  try {
    pair.pair.method->streamed(pair.pair.pattern, h_, w_, rows);
    pair.demosaic.guard.Collect();
  } catch (const TStopped&) {
    pair.stopped = true;
  } catch (...) {
    pair.demosaic.Fail(std::current_exception());
  }
}

// The mosaic row `row` of the pair's pattern, held until the last stage is done with it. When the
// method asks for more rows ahead than the ring holds for the pair, the pair waits for its last
// stage to release the rows handed to it, copies the rows asked for since and releases them, and
// from then on copies every row it takes.
TMosaicRow TPictureRun::Input(TPairRun& pair, std::int32_t row) {
  if (!pair.copying && row - pair.next_done > kRingLookahead) {
    if (!decoded_->WaitReleased(pair.next_done, pair.consumer)) throw TStopped{};
    for (THeldRow& held : pair.lookahead)
      held = Copy(pair, held);
    decoded_->Release(row - 1, pair.consumer);
    pair.copying = true;
  }
  TDecodedRow* slot = decoded_->Take(row);
  if (slot == nullptr) throw TStopped{};  // the reader stopped: its error is the picture's
  THeldRow held{slot->original, MosaicOf(slot->patterns[pair.pattern]), slot->lab, nullptr};
  if (pair.copying) {
    held = Copy(pair, held);
    decoded_->Release(row, pair.consumer);
  }
  pair.lookahead.push_back(held);
  return held.mosaic;
}

THeldRow TPictureRun::Copy(TPairRun& pair, const THeldRow& held) {
  const bool stripe = pair.pair.pattern.IsStripe();
  TCopiedRow* copy = pair.copies.Get(w_, stripe, settings_.budget);
  std::copy(held.original, held.original + w_, copy->original.begin());
  THeldRow copied{copy->original.data(), {}, nullptr, copy};
  if (stripe) {
    std::copy(held.mosaic.pairs, held.mosaic.pairs + w_, copy->pairs.begin());
    copied.mosaic.pairs = copy->pairs.data();
  } else {
    std::copy(held.mosaic.samples, held.mosaic.samples + w_, copy->samples.begin());
    copied.mosaic.samples = copy->samples.data();
  }
  return copied;
}

// Row `row` of the reconstruction is written: its view, its file and the measures of the
// pipeline stage, then on to the last stage.
void TPictureRun::Done(TPairRun& pair, std::int32_t row) {
  TRecoveredRow& out = *pair.outputs.front();
  pair.outputs.pop_front();
  out.held = pair.lookahead.front();
  pair.lookahead.pop_front();
  pair.next_done = row + 1;
  const TRGBPixel* original = out.held.original;
  const TRGBPixel* reconstructed = out.recovered;
  if (out.view != nullptr) PaintRecoveredRow(reconstructed, out.view, w_);
  if (pair.recovered_file) pair.recovered_file->Row(row, out.view);
  // The PSNRs that share a region add the same per-channel squared differences: one pass gives
  // the row's three channel sums to all of them.
  for (int g = 0; g < 2; ++g) {
    if (!pair.sums[g]) continue;
    pair.sums[g]->AddRows(&original, &reconstructed, row, 1);
    pair.measure_steps[*sums_first_[g]].guard.Collect();
  }
  for (const std::size_t i : pipeline_measures_) {
    if (!pair.measures[i]) continue;
    pair.measures[i]->AddRows(&original, &reconstructed, row, 1);
    pair.measure_steps[i].guard.Collect();
  }
  pair.recovered->Publish(row);
}

const TLabPixel* TPictureRun::OriginalLab(TPairRun& pair, const THeldRow& held) {
  if (held.lab == nullptr) {  // a copy: the pair's own
    HeatMapLabRow(held.original, region_, pair.own_lab);
    return pair.own_lab;
  }
  std::lock_guard<std::mutex> lock(held.lab->mutex);
  if (!held.lab->ready) {
    HeatMapLabRow(held.original, region_, held.lab->lab);
    held.lab->ready = true;
  }
  return held.lab->lab;
}

// The last stage: the measures of the last stage, the heat map and the observer.
void TPictureRun::LastStage(TPairRun& pair) {
  // The stages share the cores, and the decode is the longest: when all are ready to run, this
  // one gives way (a request; the stage still runs whenever the others wait).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
  // An observer that throws ends the run; the other stages are turned away rather than left
  // waiting.
  try {
    for (std::int32_t r = 0; r < h_; ++r) {
      TRecoveredRow* slot = pair.recovered->Take(r);
      if (slot == nullptr) return;  // the pipeline stopped
      const TRGBPixel* original = slot->held.original;
      const TRGBPixel* reconstructed = slot->recovered;
      for (const std::size_t i : last_measures_) {
        if (!pair.measures[i]) continue;
        pair.measures[i]->AddRows(&original, &reconstructed, r, 1);
        pair.measure_steps[i].guard.Collect();
      }
      if (pair.heat_map) {
        DeltaEMapRow(OriginalLab(pair, slot->held), reconstructed, region_, w_, pair.delta_e);
        // The map's colours only for its file: an observer colours the Delta E its own way.
        if (pair.map_file) HeatMapRow(pair.delta_e, r, region_, w_, pair.map_line);
        pair.map.guard.Collect();
        if (pair.map_file) pair.map_file->Row(r, pair.map_line);
      }
      if (observer_ != nullptr) {
        PaintRecoveredRow(original, pair.original_line, w_);  // the decoded bytes again
        PaintMosaicViewRow(pair.pair.pattern, r, slot->held.mosaic, pair.mosaic_line, w_);
        observer_->Row({pair.index, r, pair.original_line, pair.mosaic_line, slot->view,
                        pair.delta_e, pair.map_file ? pair.map_line : nullptr});
        pair.stray.Collect();  // kept from the measure collected next
      }
      // The decoded row is held until the Lab stage is done with it too.
      if (pair.srgb && !pair.recovered->WaitReleased(r + 1, kLabConsumer)) return;
      decoded_->Release(r, pair.consumer);
      if (slot->held.copy != nullptr) pair.copies.Put(slot->held.copy);
      pair.recovered->Release(r);
    }
  } catch (...) {
    pair.recovered->Cancel();
    decoded_->Cancel();  // the reader may be waiting for rows this stage will never release
    throw;
  }
}

// The Lab stage, beside the last stage: the measures on sRGB-decoded Lab that share each row's
// conversion, on a thread of their own (the slowest of the measures). It reads the rows the last
// stage holds for it; an error of its own ends its work and is its measures' error.
void TPictureRun::LabStage(TPairRun& pair) {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
  TStep& step = pair.measure_steps[*srgb_first_];
  try {
    for (std::int32_t r = 0; r < h_; ++r) {
      TRecoveredRow* slot = pair.recovered->Take(r);
      if (slot == nullptr) break;  // the pipeline stopped, or the run was cancelled
      const TRGBPixel* original = slot->held.original;
      const TRGBPixel* reconstructed = slot->recovered;
      pair.srgb->AddRows(&original, &reconstructed, r, 1);
      step.guard.Collect();
      pair.recovered->Release(r, kLabConsumer);
    }
  } catch (...) {
    pair.srgb_error = std::current_exception();
  }
  pair.recovered->Leave(kLabConsumer);  // the last stage waits for it no more
}

// Every pair fails with the decode's error; no file is kept.
TPictureResult TPictureRun::EveryPairFailed(const TStepError& error) {
  TPictureResult result;
  result.file = path_;
  if (reader_ != nullptr) result.warnings = reader_->Warnings();  // what it said before failing
  for (const TRunPair& pair : settings_.pairs) {
    (void)pair;
    Fail(result.pairs.emplace_back(), error);
    result.pairs.back().values.resize(settings_.measures.size());
  }
  return result;
}

// The steps in the window's order, pair by pair: a failed mosaic or reconstruction ends the
// pair's work there.
TPictureResult TPictureRun::Settle() {
  // A decode that failed, even part way through the rows, is the picture's one error.
  if (!decode_error_) {
    try {
      decode_guard_.RaiseCollected();
    } catch (...) {
      decode_error_ = std::current_exception();
    }
  }
  const bool stopped =
      std::any_of(pairs_.begin(), pairs_.end(), [](const TPairRun& p) { return p.stopped; });
  if (stopped || decode_error_) {
    if (original_file_) original_file_->Abandon();
    for (TPatternRun& pattern : patterns_) {
      if (pattern.file) pattern.file->Abandon();
      if (pattern.raw) pattern.raw->Abandon();
    }
    for (TPairRun& pair : pairs_) {
      if (pair.recovered_file) pair.recovered_file->Abandon();
      if (pair.map_file) pair.map_file->Abandon();
    }
    if (observer_ != nullptr) observer_->End(std::vector<bool>(pairs_.size(), false));
    return EveryPairFailed(decode_error_ ? ErrorOf(decode_error_) : TStepError{});
  }

  TPictureResult result;
  result.file = path_;
  result.decoded = true;
  result.height = h_;
  result.width = w_;
  result.warnings = reader_->Warnings();
  if (original_file_) original_file_->Commit();
  std::vector<bool> mosaicked;
  for (TPatternRun& pattern : patterns_) {
    mosaicked.push_back(!pattern.step.Settle());
    if (pattern.file) mosaicked.back() ? pattern.file->Commit() : pattern.file->Abandon();
    if (pattern.raw) mosaicked.back() ? pattern.raw->Commit() : pattern.raw->Abandon();
  }
  std::vector<bool> complete;
  for (TPairRun& pair : pairs_) {
    TPairResult& out = pair.result;
    const TPatternRun& pattern = patterns_[pair.pattern];
    if (original_file_ && original_file_->Error()) Fail(out, *original_file_->Error());
    const bool pattern_done = mosaicked[pair.pattern];
    if (!pattern_done) Fail(out, *pattern.step.error);
    if (pattern.file && pattern.file->Error()) Fail(out, *pattern.file->Error());
    if (pattern.raw && pattern.raw->Error()) Fail(out, *pattern.raw->Error());
    const bool reconstructed = pattern_done && !pair.demosaic.Settle();
    if (pattern_done && !reconstructed) Fail(out, *pair.demosaic.error);
    if (pair.recovered_file) {
      reconstructed ? pair.recovered_file->Commit() : pair.recovered_file->Abandon();
      if (pair.recovered_file->Error()) Fail(out, *pair.recovered_file->Error());
    }
    if (reconstructed) {
      for (std::size_t i = 0; i < pair.measures.size(); ++i) {
        TStep& step = pair.measure_steps[i];
        if (in_srgb_group_[i] && pair.srgb_error) step.Fail(pair.srgb_error);
        if (!step.Settle()) {
          try {
            const int g = sums_group_[i];
            out.values[i] = Guarded([&] {
              if (g >= 0) return settings_.measures[i]->from_sums(*pair.sums[g]);
              if (in_srgb_group_[i]) return pair.srgb->Value(*settings_.measures[i]->srgb);
              return pair.measures[i]->Value();
            });
          } catch (...) {
            step.Fail(std::current_exception());
          }
        }
        if (step.error) Fail(out, *step.error);
      }
      if (pair.map_file && pair.map.Settle()) {
        Fail(out, *pair.map.error);
        pair.map_file->Abandon();
      }
    }
    if (pair.map_file) {
      reconstructed ? pair.map_file->Commit() : pair.map_file->Abandon();
      if (pair.map_file->Error()) Fail(out, *pair.map_file->Error());
    }
    complete.push_back(reconstructed);
    result.pairs.push_back(std::move(out));
  }
  if (observer_ != nullptr) observer_->End(complete);
  return result;
}

}  // namespace
}  // namespace picture_run

bool TPictureResult::Failed() const {
  return std::any_of(pairs.begin(), pairs.end(), [](const TPairResult& p) { return p.failed; });
}

std::string SaveName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string SavedKind(TSavedImage image, const TRunPair& pair, bool pair_names) {
  const auto named = [&](bool method, const char* kind) {
    if (!pair_names) return std::string(kind);
    return pair.pattern.FileName() + "." + (method ? std::string(pair.method->name) + "." : "") +
           kind;
  };
  switch (image) {
    case TSavedImage::kOriginal:
      return "original";
    case TSavedImage::kMosaic:
      return named(false, "mosaic");
    case TSavedImage::kRecovered:
      return named(true, "recovered");
    case TSavedImage::kDeltaE:
      return named(true, "deltae");
    case TSavedImage::kRaw:
      return named(false, "raw");
  }
  return "";
}

std::string SavedFilePath(const std::string& save_dir, const std::string& picture,
                          const std::string& kind, const std::string& extension) {
  return SavedFileOfName(save_dir, SaveName(picture), kind, extension);
}

std::string SavedFileOfName(const std::string& save_dir, const std::string& name,
                            const std::string& kind, const std::string& extension) {
  const std::string folder = save_dir.back() == '/' ? save_dir : save_dir + "/";
  return folder + name + "." + kind + extension;
}

TPictureResult RunPicture(const std::string& path, const TPictureRunSettings& settings) {
  return picture_run::TPictureRun(path, settings).Run();
}
