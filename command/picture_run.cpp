// The streamed run of one picture, in three stages on their own threads, so that both cores
// work on it: the reader decodes the rows, copies each into OriginalImage's form, mosaics it and
// saves the decoded row and the mosaic view; the pipeline (the calling thread) pulls the mosaic
// rows through the streamed reconstruction, which hands back each clamped output row a few rows
// later, saves its view and feeds five of the measures; the last stage feeds MeanDCIELab, the
// heat map and the observer. Rows pass between the stages through bounded rings. Each step's
// floating-point faults are collected after each of its pieces of work, on whichever thread did
// it, by its own guard, so that a fault is that step's error as when the window runs the
// commands one after the other.
#include "command/picture_run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "cfa/view_rows.h"
#include "command/error_text.h"
#include "command/fault_guard.h"
#include "command/heat_map.h"
#include "command/load_picture.h"
#include "command/measures.h"
#include "command/memory_budget.h"
#include "command/row_ring.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/large_block.h"
#include "platform/memory.h"

namespace {

constexpr std::int32_t kReadRows = 16;  // rows the reader decodes at a time

constexpr std::int32_t kDecodedRows = 24;    // decoded rows held: the reconstruction's lookahead
                                             // and the rows the last stage has still to measure
constexpr std::int32_t kRecoveredRows = 16;  // output rows between the pipeline and the last stage

// What the streamed run holds besides what the decoder does: the rows held between the stages,
// the reader's chunk, the rows of the views and the heat map, and the reconstruction's ring,
// generously bounded by 3 KiB a column.
std::uint64_t StreamedBytes(std::int32_t width, std::uint64_t decoder_bytes) {
  const std::uint64_t rows = CheckedBytes(static_cast<std::uint64_t>(width) + 64, 3072);
  std::uint64_t total = 0;
  if (__builtin_add_overflow(rows, decoder_bytes, &total)) throw EOutOfMemory();
  return total;
}

// A row as the reader hands it on: OriginalImage's row and the mosaic's.
struct TDecodedRow {
  TRGBPixel* original;
  TCFASample* cfa;
};

// A row as the pipeline hands it on: the decoded row and its mosaic (held until the last stage
// is done with them), the reconstruction and its view.
struct TRecoveredRow {
  const TRGBPixel* original;
  const TCFASample* cfa;
  TRGBPixel* recovered;
  std::uint8_t* view;
};

// The rows of both rings in one block, so that a wide picture's are first touched a huge page
// at a time.
class TRingRows {
 public:
  TRingRows(std::int32_t width, bool views) : width_(static_cast<std::size_t>(width)) {
    const std::size_t decoded_row = Bytes<TRGBPixel>() + Bytes<TCFASample>();
    const std::size_t recovered_row = Bytes<TRGBPixel>() + (views ? Bytes<std::uint8_t>(3) : 0);
    block_ = TLargeBlock(kDecodedRows * decoded_row + kRecoveredRows * recovered_row);
    next_ = static_cast<std::uint8_t*>(block_.Data());
    for (std::int32_t k = 0; k < kDecodedRows; ++k)
      decoded.push_back({Take<TRGBPixel>(), Take<TCFASample>()});
    for (std::int32_t k = 0; k < kRecoveredRows; ++k)
      recovered.push_back(
          {nullptr, nullptr, Take<TRGBPixel>(), views ? Take<std::uint8_t>(3) : nullptr});
  }
  std::vector<TDecodedRow> decoded;
  std::vector<TRecoveredRow> recovered;

 private:
  // A row of `per_column` T a column, rounded up to whole cache lines.
  template <class T>
  std::size_t Bytes(std::size_t per_column = 1) const {
    return (width_ * per_column * sizeof(T) + 63) / 64 * 64;
  }
  template <class T>
  T* Take(std::size_t per_column = 1) {
    T* row = reinterpret_cast<T*>(next_);
    next_ += Bytes<T>(per_column);
    return row;
  }
  std::size_t width_;
  TLargeBlock block_;
  std::uint8_t* next_ = nullptr;
};

// Raised inside the pipeline when the reader has stopped before the row asked for.
struct TDecodeStopped {};

// A saved file written as its rows come; its first failure is kept and the file abandoned.
class TSavedFile {
 public:
  TSavedFile(const std::string& path, std::int32_t width, std::int32_t height) {
    try {
      writer_ = std::make_unique<TBmpFileWriter>(path, width, height);
    } catch (...) {
      Fail();
    }
  }
  void Row(std::int32_t row, const std::uint8_t* bgr) {
    if (!writer_) return;
    try {
      writer_->WriteRow(row, bgr);
    } catch (...) {
      Fail();
    }
  }
  void Commit() {
    if (!writer_) return;
    try {
      writer_->Commit();
    } catch (...) {
      Fail();
    }
    writer_.reset();
  }
  void Abandon() { writer_.reset(); }  // the temporary file goes; the target stays as it was
  const std::optional<std::string>& Error() const { return error_; }

 private:
  void Fail() {
    error_ = ErrorBoxTextOf(std::current_exception());
    writer_.reset();
  }
  std::unique_ptr<TBmpFileWriter> writer_;
  std::optional<std::string> error_;
};

// One step's faults (collected piece by piece, on whichever thread did the work) or other error.
struct TStep {
  TFaultGuard guard;
  std::optional<std::string> error;
  // The step's error, or none: a fault collected raises here.
  const std::optional<std::string>& Settle() {
    if (!error) {
      try {
        guard.RaiseCollected();
      } catch (...) {
        error = ErrorBoxTextOf(std::current_exception());
      }
    }
    return error;
  }
};

}  // namespace

std::string SaveName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string SavedFilePath(const std::string& save_dir, const std::string& picture,
                          const std::string& kind) {
  const std::string folder = save_dir.back() == '/' ? save_dir : save_dir + "/";
  return folder + SaveName(picture) + "." + kind + ".bmp";
}

TPictureResult RunPicture(const std::string& path, const TPictureRunSettings& settings) {
  TPictureResult result;
  result.file = path;
  const auto fail = [&result](const std::string& text) {
    if (!result.failed) result.error = text;
    result.failed = true;
  };

  // Load File's decoding step begins: the header, the refusal of what the window would refuse,
  // and this job's share of the jobs' memory.
  TFaultGuard decode_guard;
  std::unique_ptr<TPictureReader> reader;
  TMemoryBudget::TReservation reservation;
  try {
    reader = OpenPicture(FullPath(path));
    EnsureLoadFits(reader->Height(), reader->Width(), reader->DecoderBytes());
    const std::uint64_t bytes = StreamedBytes(reader->Width(), reader->DecoderBytes());
    if (settings.budget != nullptr) {
      reservation = settings.budget->Reserve(bytes);
    } else {
      EnsureFitsInMemory(bytes);
    }
    decode_guard.Collect();
  } catch (...) {
    fail(ErrorBoxTextOf(std::current_exception()));
    return result;
  }
  const std::int32_t h = reader->Height();
  const std::int32_t w = reader->Width();

  const bool save = !settings.save_dir.empty();
  const auto saved_file = [&](const char* kind) -> std::optional<TSavedFile> {
    if (!save) return std::nullopt;
    return std::optional<TSavedFile>(std::in_place,
                                     FullPath(SavedFilePath(settings.save_dir, path, kind)), w, h);
  };
  std::optional<TSavedFile> original_file = saved_file("original");
  std::optional<TSavedFile> mosaic_file = saved_file("mosaic");
  std::optional<TSavedFile> recovered_file = saved_file("recovered");
  std::optional<TSavedFile> map_file;
  if (settings.error_map) map_file = saved_file("deltae");

  TStep mosaic_step, demosaic_step, map_step;
  TFaultGuard observer_faults;  // the report's own: no value of the picture depends on them
  std::array<TStep, kMeasures.size()> measure_steps;
  std::array<std::unique_ptr<TMeasureAccumulator>, kMeasures.size()> measures;
  for (std::size_t i = 0; i < kMeasures.size(); ++i) {
    try {
      measures[i] = kMeasures[i].start(h, w);
    } catch (...) {
      measure_steps[i].error = ErrorBoxTextOf(std::current_exception());
    }
  }
  TPictureObserver* observer = settings.observer;
  if (observer != nullptr) observer->Begin(h, w);

  const std::size_t line_bytes = 3 * static_cast<std::size_t>(w);
  const std::size_t pixels = static_cast<std::size_t>(w);
  const bool views_needed = recovered_file || observer != nullptr;
  const bool heat_map = map_file || observer != nullptr;
  TRingRows ring_rows(w, views_needed);
  TRowRing<TDecodedRow> decoded(std::move(ring_rows.decoded));
  TRowRing<TRecoveredRow> recovered(std::move(ring_rows.recovered));

  // The reader: decoding (its faults the decoding step's), the copy into OriginalImage's form
  // and the mosaic (its faults the mosaic step's); the decoded rows and the mosaic view saved.
  std::exception_ptr decode_error;
  TGuardedThread reader_thread(decode_guard, [&] {
    try {
      std::vector<std::uint8_t> chunk(kReadRows * line_bytes), view(mosaic_file ? line_bytes : 0);
      std::uint8_t* lines[kReadRows];
      for (std::int32_t r = 0; r < h; r += kReadRows) {
        const std::int32_t n = std::min(kReadRows, h - r);
        for (std::int32_t k = 0; k < n; ++k)
          lines[k] = chunk.data() + k * line_bytes;
        reader->ReadRows(lines, n);
        decode_guard.Collect();
        for (std::int32_t k = 0; k < n; ++k) {
          TDecodedRow* slot = decoded.Room(r + k);
          if (slot == nullptr) return;  // the pipeline gave up
          const std::uint8_t* bgr = lines[k];
          TRGBPixel* original = slot->original;
          CopyBgrRowToPixels(bgr, original, w);
          SampleMosaicRow(original, slot->cfa, w);
          if (mosaic_file) PaintMosaicRow(slot->cfa, view.data(), w);
          mosaic_step.guard.Collect();
          if (original_file) original_file->Row(r + k, bgr);
          if (mosaic_file) mosaic_file->Row(r + k, view.data());
          decoded.Publish(r + k);
        }
      }
    } catch (...) {
      decode_error = std::current_exception();
    }
    decoded.Stop();
  });

  // The last stage: MeanDCIELab, the heat map and the observer.
  constexpr std::size_t kDeltaE = kMeasures.size() - 1;
  TGuardedThread delta_e_thread(measure_steps[kDeltaE].guard, [&] {
    // Three stages share the cores, and the decode is the longest: when all three are ready to
    // run, this one gives way (a request; the stage still runs whenever the others wait).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    std::vector<std::uint8_t> map_line, original_line, mosaic_line;
    std::vector<double> delta_e;
    if (heat_map) {
      map_line.resize(line_bytes);
      delta_e.resize(pixels);
    }
    if (observer != nullptr) {
      original_line.resize(line_bytes);
      mosaic_line.resize(line_bytes);
    }
    // An observer that throws ends the run; the other stages are turned away rather than left
    // waiting.
    try {
      for (std::int32_t r = 0; r < h; ++r) {
        TRecoveredRow* slot = recovered.Take(r);
        if (slot == nullptr) return;  // the pipeline stopped
        const TRGBPixel* original = slot->original;
        const TRGBPixel* reconstructed = slot->recovered;
        if (measures[kDeltaE]) {
          measures[kDeltaE]->AddRows(&original, &reconstructed, r, 1);
          measure_steps[kDeltaE].guard.Collect();
        }
        if (heat_map) {
          PaintDeltaEMapRow(original, reconstructed, r, h, w, delta_e.data(), map_line.data());
          map_step.guard.Collect();
          if (map_file) map_file->Row(r, map_line.data());
        }
        if (observer != nullptr) {
          PaintRecoveredRow(original, original_line.data(), w);  // the decoded bytes again
          PaintMosaicRow(slot->cfa, mosaic_line.data(), w);
          observer->Row({r, original_line.data(), mosaic_line.data(), slot->view, delta_e.data(),
                         map_line.data()});
          observer_faults.Collect();  // kept from the measure collected next
        }
        decoded.Release(r);
        recovered.Release(r);
      }
    } catch (...) {
      recovered.Cancel();
      decoded.Cancel();  // the reader may be waiting for rows this stage will never release
      throw;
    }
  });

  // The pipeline: the reconstruction, its view and the other five measures.
  TDemosaicRows rows;
  rows.input = [&](std::int32_t r) -> const TCFASample* {
    demosaic_step.guard.Collect();
    const TDecodedRow* slot = decoded.Take(r);
    if (slot == nullptr) throw TDecodeStopped{};
    return slot->cfa;
  };
  TRecoveredRow* out = nullptr;
  rows.output = [&](std::int32_t r) {
    out = recovered.Room(r);
    if (out == nullptr) throw TDecodeStopped{};  // the observer failed: its error is raised below
    return out->recovered;
  };
  rows.done = [&](std::int32_t r) {
    demosaic_step.guard.Collect();
    const TDecodedRow* decoded_row =
        decoded.Take(r);  // published, held until the last stage is done
    out->original = decoded_row->original;
    out->cfa = decoded_row->cfa;
    const TRGBPixel* original = out->original;
    const TRGBPixel* reconstructed = out->recovered;
    if (views_needed) PaintRecoveredRow(reconstructed, out->view, w);
    if (recovered_file) recovered_file->Row(r, out->view);
    for (std::size_t i = 0; i < kDeltaE; ++i) {
      if (!measures[i]) continue;
      measures[i]->AddRows(&original, &reconstructed, r, 1);
      measure_steps[i].guard.Collect();
    }
    recovered.Publish(r);
  };

  bool stopped = false;
  try {
    DemosaicStreamed(h, w, 0, h, /*clamp=*/true, rows);
    demosaic_step.guard.Collect();
  } catch (const TDecodeStopped&) {
    stopped = true;
  } catch (...) {
    demosaic_step.error = ErrorBoxTextOf(std::current_exception());
  }
  decoded.Cancel();
  recovered.Stop();
  reader_thread.Join();
  delta_e_thread.Join();

  // A decode that failed, even part way through the rows, is the picture's one error.
  if (!decode_error) {
    try {
      decode_guard.RaiseCollected();
    } catch (...) {
      decode_error = std::current_exception();
    }
  }
  if (stopped || decode_error) {
    for (std::optional<TSavedFile>* file :
         {&original_file, &mosaic_file, &recovered_file, &map_file})
      if (*file) (*file)->Abandon();
    if (observer != nullptr) observer->End(false);
    fail(decode_error ? ErrorBoxTextOf(decode_error) : "");
    return result;
  }
  result.decoded = true;
  result.height = h;
  result.width = w;

  // The steps in the window's order: a failed mosaic or Demosaic ends the picture's work there.
  if (original_file) original_file->Commit();
  if (original_file && original_file->Error()) fail(*original_file->Error());
  const bool mosaicked = !mosaic_step.Settle();
  const bool reconstructed = mosaicked && !demosaic_step.Settle();
  if (!mosaicked) fail(*mosaic_step.error);
  if (mosaic_file) mosaicked ? mosaic_file->Commit() : mosaic_file->Abandon();
  if (mosaic_file && mosaic_file->Error()) fail(*mosaic_file->Error());
  if (mosaicked && !reconstructed) fail(*demosaic_step.error);
  if (recovered_file) reconstructed ? recovered_file->Commit() : recovered_file->Abandon();
  if (recovered_file && recovered_file->Error()) fail(*recovered_file->Error());
  if (reconstructed) {
    for (std::size_t i = 0; i < kMeasures.size(); ++i) {
      if (!measure_steps[i].Settle()) {
        try {
          result.values[i] = Guarded([&] { return measures[i]->Value(); });
        } catch (...) {
          measure_steps[i].error = ErrorBoxTextOf(std::current_exception());
        }
      }
      if (measure_steps[i].error) fail(*measure_steps[i].error);
    }
    if (map_file && map_step.Settle()) {
      fail(*map_step.error);
      map_file->Abandon();
    }
  }
  if (map_file) reconstructed ? map_file->Commit() : map_file->Abandon();
  if (map_file && map_file->Error()) fail(*map_file->Error());
  if (observer != nullptr) observer->End(reconstructed);
  return result;
}
