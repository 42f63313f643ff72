// The streamed run of one picture. Two threads: the reader decodes rows into a bounded queue;
// the pipeline pulls them through the streamed reconstruction, which asks for each mosaic row
// once (the decoded row is copied into a short ring of original rows, saved, mosaicked and its
// view saved) and hands back each clamped output row a few rows later (its view saved, the six
// measures fed, the heat map row saved). Each step's floating-point faults are collected after
// each of its pieces of work by its own guard, so that a fault is that step's error as when the
// window runs the commands one after the other.
#include "command/picture_run.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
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
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/memory.h"

namespace {

constexpr std::int32_t kQueueRows = 64;  // decoded rows between the reader and the pipeline
constexpr std::int32_t kReadRows = 16;   // rows the reader decodes at a time

// The file dialogs hand the commands full paths, and the messages name the file by them.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// What the streamed run holds besides what the decoder does: the queue of decoded rows, a few
// rows of every stage and the reconstruction's ring, generously bounded by 1 KiB a column.
std::uint64_t StreamedBytes(std::int32_t width, std::uint64_t decoder_bytes) {
  const std::uint64_t rows = CheckedBytes(static_cast<std::uint64_t>(width) + 64, 1024);
  std::uint64_t total = 0;
  if (__builtin_add_overflow(rows, decoder_bytes, &total)) throw EOutOfMemory();
  return total;
}

// Raised inside the pipeline when the reader has stopped on an error.
struct TDecodeStopped {};

// Decoded rows from the reader thread to the pipeline, in order, at most kQueueRows at once.
class TRowQueue {
 public:
  explicit TRowQueue(std::int32_t width)
      : stride_(3 * static_cast<std::size_t>(width)), storage_(kQueueRows * stride_) {}

  std::uint8_t* Slot(std::int32_t row) {
    return storage_.data() + static_cast<std::size_t>(row % kQueueRows) * stride_;
  }

  // Reader: waits until rows up to end_row - 1 have room; false when the pipeline gave up.
  bool WaitForRoom(std::int32_t end_row) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return end_row - released_ <= kQueueRows || cancelled_; });
    return !cancelled_;
  }
  void Produced(std::int32_t end_row) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      produced_ = end_row;
    }
    ready_.notify_one();
  }
  void Stopped() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    ready_.notify_one();
  }

  // Pipeline: row `row` once decoded; TDecodeStopped when the reader stopped before it.
  const std::uint8_t* Take(std::int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return produced_ > row || stopped_; });
    if (produced_ <= row) throw TDecodeStopped{};
    return Slot(row);
  }
  void Release(std::int32_t row) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = row + 1;
    }
    room_.notify_one();
  }
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    room_.notify_one();
  }

 private:
  const std::size_t stride_;
  std::vector<std::uint8_t> storage_;
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::int32_t produced_ = 0, released_ = 0;
  bool stopped_ = false, cancelled_ = false;
};

// The rows of OriginalImage still needed: from the oldest row not yet measured to the newest
// row decoded (the reconstruction's lag is a few rows); buffers are reused.
class TOriginalRows {
 public:
  explicit TOriginalRows(std::int32_t width) : width_(width) {}
  TRGBPixel* Add(std::int32_t row) {
    std::vector<TRGBPixel> buffer;
    if (!free_.empty()) {
      buffer = std::move(free_.back());
      free_.pop_back();
    } else {
      buffer.resize(static_cast<std::size_t>(width_));
    }
    rows_.emplace_back(row, std::move(buffer));
    return rows_.back().second.data();
  }
  // Row `row`, and every older one given back.
  const TRGBPixel* TakeUpTo(std::int32_t row) {
    while (!rows_.empty() && rows_.front().first < row) {
      free_.push_back(std::move(rows_.front().second));
      rows_.pop_front();
    }
    assert(!rows_.empty() && rows_.front().first == row);
    return rows_.front().second.data();
  }

 private:
  std::int32_t width_;
  std::deque<std::pair<std::int32_t, std::vector<TRGBPixel>>> rows_;
  std::vector<std::vector<TRGBPixel>> free_;
};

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
  bool Failed() const { return error_.has_value(); }
  const std::optional<std::string>& Error() const { return error_; }

 private:
  void Fail() {
    error_ = ErrorBoxTextOf(std::current_exception());
    writer_.reset();
  }
  std::unique_ptr<TBmpFileWriter> writer_;
  std::optional<std::string> error_;
};

// One step's faults (collected piece by piece on the pipeline thread) or other error.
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

  TStep mosaic_step, demosaic_step, map_step, observer_step;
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

  // The reader thread: its rows into the queue, its faults to the decoding step.
  TRowQueue queue(w);
  std::exception_ptr decode_error;
  TGuardedThread decoder(decode_guard, [&] {
    try {
      std::uint8_t* rows[kReadRows];
      for (std::int32_t r = 0; r < h; r += kReadRows) {
        const std::int32_t n = std::min(kReadRows, h - r);
        if (!queue.WaitForRoom(r + n)) return;
        for (std::int32_t k = 0; k < n; ++k)
          rows[k] = queue.Slot(r + k);
        reader->ReadRows(rows, n);
        queue.Produced(r + n);
      }
    } catch (...) {
      decode_error = std::current_exception();
    }
    queue.Stopped();
  });

  // The pipeline.
  const std::size_t line_bytes = 3 * static_cast<std::size_t>(w);
  TOriginalRows originals(w);
  std::vector<TCFASample> cfa_row(static_cast<std::size_t>(w));
  std::vector<TRGBPixel> recovered_row(static_cast<std::size_t>(w));
  std::vector<std::uint8_t> line(line_bytes), map_line, original_line, mosaic_line;
  std::vector<TCFASample> observed_cfa;
  std::vector<double> delta_e;
  const bool heat_map = map_file || observer != nullptr;
  if (heat_map) {
    map_line.resize(line_bytes);
    delta_e.resize(static_cast<std::size_t>(w));
  }
  if (observer != nullptr) {
    original_line.resize(line_bytes);
    mosaic_line.resize(line_bytes);
    observed_cfa.resize(static_cast<std::size_t>(w));
  }

  TDemosaicRows rows;
  rows.input = [&](std::int32_t r) -> const TCFASample* {
    demosaic_step.guard.Collect();
    const std::uint8_t* decoded = queue.Take(r);
    TRGBPixel* original = originals.Add(r);
    for (std::int32_t c = 0; c < w; ++c) {
      original[c].B = decoded[3 * c];
      original[c].G = decoded[3 * c + 1];
      original[c].R = decoded[3 * c + 2];
    }
    if (original_file) original_file->Row(r, decoded);
    queue.Release(r);
    SampleMosaicRow(original, cfa_row.data(), w);
    if (mosaic_file) {
      PaintMosaicRow(cfa_row.data(), line.data(), w);
      mosaic_file->Row(r, line.data());
    }
    mosaic_step.guard.Collect();
    return cfa_row.data();
  };
  rows.output = [&](std::int32_t) { return recovered_row.data(); };
  rows.done = [&](std::int32_t r) {
    demosaic_step.guard.Collect();
    const TRGBPixel* original = originals.TakeUpTo(r);
    const TRGBPixel* recovered = recovered_row.data();
    if (recovered_file || observer != nullptr) PaintRecoveredRow(recovered, line.data(), w);
    if (recovered_file) recovered_file->Row(r, line.data());
    for (std::size_t i = 0; i < kMeasures.size(); ++i) {
      if (!measures[i]) continue;
      measures[i]->AddRows(&original, &recovered, r, 1);
      measure_steps[i].guard.Collect();
    }
    if (heat_map) {
      PaintDeltaEMapRow(original, recovered, r, h, w, delta_e.data(), map_line.data());
      map_step.guard.Collect();
      if (map_file) map_file->Row(r, map_line.data());
    }
    if (observer != nullptr) {
      PaintRecoveredRow(original, original_line.data(), w);  // the decoded bytes again
      SampleMosaicRow(original, observed_cfa.data(), w);
      PaintMosaicRow(observed_cfa.data(), mosaic_line.data(), w);
      observer_step.guard.Collect();  // the report's own; no value of the picture depends on it
      observer->Row({r, original_line.data(), mosaic_line.data(), line.data(), delta_e.data(),
                     map_line.data()});
    }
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
  queue.Cancel();
  decoder.Join();

  // A decode that failed, even part way through the rows, is the picture's one error.
  if (!decode_error) {
    try {
      decode_guard.RaiseCollected();
    } catch (...) {
      decode_error = std::current_exception();
    }
  }
  if (stopped || decode_error) {
    for (std::optional<TSavedFile>* file : {&original_file, &mosaic_file, &recovered_file, &map_file})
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
