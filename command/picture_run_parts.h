// The pieces of the streamed run of a picture (command/picture_run.cpp): a step's error and
// faults, a saved file written as its rows come, the rows that pass between the stages, the
// copies a pair keeps of rows the ring cannot hold for it, the block the rows are carved from,
// and what the run keeps of each pattern and each pair.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cfa/method.h"
#include "command/error_text.h"
#include "command/fault_guard.h"
#include "command/memory_budget.h"
#include "command/pairs.h"
#include "command/picture_run.h"
#include "command/row_ring.h"
#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "metrics/psnr/channel_sums.h"
#include "metrics/srgb/srgb_group.h"
#include "platform/large_block.h"
#include "platform/memory.h"
#include "platform/row_file_writer.h"

namespace picture_run {

// A step's error as the front ends show it.
struct TStepError {
  std::string text;    // the error box's text, or the method's own
  std::string reason;  // the reason the error carries
};

// The one helper that turns what a stage raised into its error.
inline TStepError ErrorOf(const std::exception_ptr& error) {
  return {ErrorBoxTextOf(error), ErrorReasonOf(error)};
}

// One step's faults (collected piece by piece, on whichever thread did the work) or other error.
struct TStep {
  TFaultGuard guard;
  std::optional<TStepError> error;
  void Fail(const std::exception_ptr& raised) {
    if (!error) error = ErrorOf(raised);
  }
  // The step's error, or none: a fault collected raises here.
  const std::optional<TStepError>& Settle() {
    if (!error) {
      try {
        guard.RaiseCollected();
      } catch (...) {
        Fail(std::current_exception());
      }
    }
    return error;
  }
};

// A saved file written as its rows come; its first failure is kept and the file abandoned. (The
// one place a saved file is made.)
class TSavedFile {
 public:
  TSavedFile(TSaveFormat format, const std::string& path, std::int32_t width, std::int32_t height,
             TRowSamples samples = TRowSamples::kBgr) {
    try {
      writer_ = OpenRowFileWriter(format, path, width, height, samples);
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
  const std::optional<TStepError>& Error() const { return error_; }

 private:
  void Fail() {
    error_ = ErrorOf(std::current_exception());
    writer_.reset();
  }
  std::unique_ptr<TRowFileWriter> writer_;
  std::optional<TStepError> error_;
};

// The heat map's Lab of a decoded row, made once, by the first pair that needs it.
struct TSharedLab {
  std::mutex mutex;
  bool ready = false;
  TLabPixel* lab = nullptr;
};

// A pattern's mosaic row in a decoded row: the stripe's pairs, or one sample a pixel.
struct TPatternRow {
  TCFASample* pairs = nullptr;
  std::uint8_t* samples = nullptr;
};

// A row as the reader hands it on: OriginalImage's row and each pattern's mosaic row.
struct TDecodedRow {
  TRGBPixel* original = nullptr;
  std::vector<TPatternRow> patterns;  // by the run's pattern
  TSharedLab* lab = nullptr;          // null when no pair makes a heat map
};

// A pair's own copy of a decoded row, for a method that asks for more rows ahead than the ring
// holds for it.
struct TCopiedRow {
  std::vector<TRGBPixel> original;
  std::vector<TCFASample> pairs;
  std::vector<std::uint8_t> samples;
  TMemoryBudget::TReservation reservation;
};

// What a pair holds of a decoded row from the time its method asks for it until its last stage
// is done with it: the row in the ring, or its copy.
struct THeldRow {
  const TRGBPixel* original = nullptr;
  TMosaicRow mosaic;
  TSharedLab* lab = nullptr;   // the ring's, shared by the pairs; null for a copy
  TCopiedRow* copy = nullptr;  // the copy, given back by the last stage
};

// A row as a pair's pipeline hands it on: the decoded row it holds, the reconstruction and its
// view.
struct TRecoveredRow {
  THeldRow held;
  TRGBPixel* recovered = nullptr;
  std::uint8_t* view = nullptr;  // null when nothing shows or saves it
};

// Raised inside a pipeline when the rows stop before the row asked for, or the run is cancelled.
struct TStopped {};

// Rows of whole cache lines carved from one block, so that a wide picture's are first touched a
// huge page at a time; Bytes() first, the same sequence of Take() after Allocate().
class TRowCarver {
 public:
  explicit TRowCarver(std::int32_t width) : width_(static_cast<std::size_t>(width)) {}
  template <class T>
  static std::size_t Line(std::size_t width, std::size_t per_column = 1) {
    return (width * per_column * sizeof(T) + 63) / 64 * 64;
  }
  void Allocate(std::size_t bytes) {
    block_ = TLargeBlock(bytes);
    next_ = static_cast<std::uint8_t*>(block_.Data());
  }
  template <class T>
  T* Take(std::size_t per_column = 1) {
    T* row = reinterpret_cast<T*>(next_);
    next_ += Line<T>(width_, per_column);
    return row;
  }

 private:
  std::size_t width_;
  TLargeBlock block_;
  std::uint8_t* next_ = nullptr;
};

// The copies a pair keeps, reused once its last stage gives them back.
class TCopyPool {
 public:
  TCopiedRow* Get(std::int32_t width, bool pairs, TMemoryBudget* budget) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      TCopiedRow* copy = free_.back();
      free_.pop_back();
      return copy;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::uint64_t bytes = w * (sizeof(TRGBPixel) + (pairs ? sizeof(TCFASample) : 1));
    auto copy = std::make_unique<TCopiedRow>();
    if (budget != nullptr) {
      copy->reservation = budget->ReserveNow(bytes);
    } else {
      held_bytes_ += bytes;
      EnsureFitsInMemory(held_bytes_);
    }
    copy->original.resize(w);
    (pairs ? copy->pairs.resize(w) : copy->samples.resize(w));
    all_.push_back(std::move(copy));
    return all_.back().get();
  }
  void Put(TCopiedRow* copy) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(copy);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TCopiedRow>> all_;
  std::vector<TCopiedRow*> free_;
  std::uint64_t held_bytes_ = 0;
};

// A pattern of the run: its mosaic step and file, shared by the pairs on it.
struct TPatternRun {
  TCfaPattern pattern;
  TRunPair first_pair;   // the first pair on it (its saved file's name)
  bool sampled = false;  // some pair reconstructs it, or its mosaic is saved
  TStep step;            // the mosaic
  std::optional<TSavedFile> file;
  std::optional<TSavedFile> raw;   // the samples as they are, one grey byte a pixel
  std::vector<std::uint8_t> view;  // the reader's row of the mosaic view, for the file
};

// A pair of the run: its steps, files and rows, its pipeline's and its last stage's state, and
// its result.
struct TPairRun {
  std::size_t index = 0;  // in the run's pairs
  TRunPair pair;
  std::size_t pattern = 0;   // in the run's patterns
  bool active = false;       // reconstructed (not too small for its method)
  std::size_t consumer = 0;  // in the decoded ring
  TPairResult result;

  TStep demosaic;
  std::deque<TStep> measure_steps;                             // by the run's measures
  std::vector<std::unique_ptr<TMeasureAccumulator>> measures;  // null for a PSNR read from sums
  // The channel sums of the PSNRs that share them (TPictureRun's sums groups): the window's
  // region, and the run's border when it is another.
  std::optional<TChannelSums> sums[2];
  // The measures on sRGB-decoded Lab that share each row's conversion (TPictureRun's).
  std::optional<TSrgbGroup> srgb;
  std::exception_ptr srgb_error;  // what the Lab stage raised
  TStep map;
  TFaultGuard stray;  // the observer's, and whatever else no value depends on
  std::optional<TSavedFile> recovered_file, map_file;
  bool views = false, heat_map = false;

  std::unique_ptr<TRowRing<TRecoveredRow>> recovered;
  // The pipeline's: the rows asked for and not yet handed back, the slots given for them.
  std::deque<THeldRow> lookahead;
  std::deque<TRecoveredRow*> outputs;
  std::int32_t next_done = 0;
  bool copying = false;
  TCopyPool copies;
  bool stopped = false;
  std::exception_ptr observer_error;

  // The last stage's rows.
  TLabPixel* own_lab = nullptr;
  double* delta_e = nullptr;
  std::uint8_t* map_line = nullptr;
  std::uint8_t* original_line = nullptr;
  std::uint8_t* mosaic_line = nullptr;
};

// The pair's error, unless an earlier one is.
inline void Fail(TPairResult& result, const TStepError& error) {
  if (!result.failed) {
    result.error = error.text;
    result.reason = error.reason;
  }
  result.failed = true;
}

inline TMosaicRow MosaicOf(const TPatternRow& row) {
  return {row.pairs, row.samples};
}

}  // namespace picture_run
