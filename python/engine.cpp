// The module's calls over the command layer and the batch's library: Load File's decoding step,
// the mosaic and the reconstruction, the measures as their commands run them, Save File, the
// batch's run of a picture, and its rows, mean row, inputs and writers. Every step runs between
// a clear and a check of the floating-point faults, as each command of the window does.
#include "python/engine.h"

#include <algorithm>
#include <exception>
#include <new>
#include <sstream>
#include <thread>
#include <type_traits>
#include <utility>

#include "batch/inputs.h"
#include "batch/output.h"
#include "batch/rows.h"
#include "command/bands.h"
#include "command/error_text.h"
#include "command/fault_guard.h"
#include "command/heat_map.h"
#include "command/load_picture.h"
#include "command/measures.h"
#include "command/memory_budget.h"
#include "command/pairs.h"
#include "command/picture_run.h"
#include "command/transform.h"
#include "command/views.h"
#include "imaging/working_images.h"
#include "metrics/srgb/srgb_rows.h"
#include "platform/errors.h"
#include "platform/float_to_str.h"
#include "platform/memory.h"
#include "platform/picture_reader.h"
#include "platform/row_file_writer.h"

namespace mosaiclab_python {

static_assert(std::is_same_v<TCells, TRow>, "the batch's rows are the module's cells");

namespace {

// Runs a step of a command: its floating-point faults and the platform's errors become the
// error box's text, followed by the error's reason when it carries one.
template <class TStep>
decltype(auto) WindowStep(TStep&& step) {
  try {
    return Guarded(std::forward<TStep>(step));
  } catch (const Exception&) {
    throw TWindowError(ErrorTextWithReasonOf(std::current_exception()));
  } catch (const std::bad_alloc&) {
    throw TWindowError(ErrorTextWithReasonOf(std::current_exception()));
  }
}

// The row references of a contiguous height x width buffer of T.
template <class T, class TByte>
std::vector<T*> RowsOf(TByte* data, std::int32_t height, std::int32_t width) {
  std::vector<T*> rows(static_cast<std::size_t>(height));
  for (std::int32_t r = 0; r < height; ++r)
    rows[r] = reinterpret_cast<T*>(const_cast<std::remove_const_t<TByte>*>(data)) +
              static_cast<std::size_t>(r) * width;
  return rows;
}

std::size_t RowBytes(std::int32_t width, std::size_t channels) {
  return static_cast<std::size_t>(width) * channels;
}

// A row of R, G, B bytes as pixels: TRGBPixel is three 32-bit values in that order, so the row
// is its 3 * width bytes widened one by one.
void RgbToPixels(const std::uint8_t* rgb, TRGBPixel* row, std::int32_t width) {
  std::int32_t* out = &row[0].R;
  static_assert(sizeof(TRGBPixel) == 3 * sizeof(std::int32_t));
  const std::size_t count = static_cast<std::size_t>(width) * 3;
  for (std::size_t k = 0; k < count; ++k)
    out[k] = rgb[k];
}

// A clamped row of pixels (every value in 0..255) as R, G, B bytes.
void PixelsToRgb(const TRGBPixel* row, std::uint8_t* rgb, std::int32_t width) {
  const std::int32_t* in = &row[0].R;
  const std::size_t count = static_cast<std::size_t>(width) * 3;
  for (std::size_t k = 0; k < count; ++k)
    rgb[k] = static_cast<std::uint8_t>(in[k]);
}

// The pattern and pair texts as the batch reads them, their errors as ValueError's.
TCfaPattern PatternOf(const std::string& text) {
  try {
    return ParsePattern(text);
  } catch (const TPairError& e) {
    throw TArgumentError("pattern: " + std::string(e.what()));
  }
}

TRunPair PairOf(const std::string& pattern_text, const std::string& method_text) {
  const TCfaPattern pattern = PatternOf(pattern_text);
  try {
    const TMethod& method = method_text.empty() ? DefaultMethod(pattern) : ParseMethod(method_text);
    return MakePair(pattern, method);
  } catch (const TPairError& e) {
    throw TArgumentError("method: " + std::string(e.what()));
  }
}

// A picture's rows of pixels, a few at a time, read from R, G, B bytes.
class TPixelBand {
 public:
  static constexpr std::int32_t kRows = 4;
  TPixelBand(const std::uint8_t* rgb, std::int32_t height, std::int32_t width)
      : rgb_(rgb), height_(height), width_(width), rows_(kRows, width) {
    for (std::int32_t k = 0; k < kRows; ++k)
      table_[k] = rows_[k];
  }
  // Rows first .. first + Count(first) - 1 as pixels.
  std::int32_t Load(std::int32_t first) {
    const std::int32_t count = std::min(kRows, height_ - first);
    for (std::int32_t k = 0; k < count; ++k)
      RgbToPixels(rgb_ + static_cast<std::size_t>(first + k) * RowBytes(width_, 3), rows_[k],
                  width_);
    return count;
  }
  const TRGBPixel* const* Rows() const { return table_; }
  const TRGBPixel* Row(std::int32_t k) const { return rows_[k]; }

 private:
  const std::uint8_t* rgb_;
  std::int32_t height_;
  std::int32_t width_;
  TRowTable<TRGBPixel> rows_;
  const TRGBPixel* table_[kRows] = {};
};

// A 24-bit bitmap row (blue, green, red) as R, G, B bytes.
void BgrToRgb(const std::uint8_t* bgr, std::uint8_t* rgb, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c, bgr += 3, rgb += 3) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
  }
}

}  // namespace

void EnsureFits(std::uint64_t bytes, std::int64_t height, std::int64_t width) {
  try {
    EnsureFitsInMemory(bytes);
  } catch (const EOutOfMemory&) {
    throw TArgumentError("a " + std::to_string(height) + " x " + std::to_string(width) +
                         " picture needs " + std::to_string(bytes) +
                         " bytes of memory here, more than this machine allows (" +
                         std::to_string(MemoryLimitBytes()) + " bytes)");
  }
}

std::uint64_t DemosaicBytes(const std::string& pattern, const std::string& method,
                            std::int32_t height, std::int32_t width) {
  return ReconstructionBytes(PairOf(pattern, method), height, width);
}

TPictureFile::TPictureFile(const std::string& path) {
  // Nothing large is allocated before the picture with its decoder is known to fit.
  WindowStep([&] {
    reader_ = OpenAnyPicture(FullPathOf(path));
    const std::uint64_t pixels = static_cast<std::uint64_t>(reader_->Height()) *
                                 static_cast<std::uint64_t>(reader_->Width());
    EnsureFitsInMemory(CheckedSum(CheckedBytes(pixels, 3), reader_->DecoderBytes()));
  });
}
TPictureFile::TPictureFile(TPictureFile&&) noexcept = default;
TPictureFile::~TPictureFile() = default;

std::int32_t TPictureFile::Height() const {
  return reader_->Height();
}

std::int32_t TPictureFile::Width() const {
  return reader_->Width();
}

std::uint64_t TPictureFile::DecoderBytes() const {
  return reader_->DecoderBytes();
}

void TPictureFile::ReadRgb(std::uint8_t* rgb) {
  // The decoder's rows (blue, green, red) land where they go and are turned round there while
  // they are in cache.
  WindowStep([&] {
    constexpr std::int32_t kRows = 16;
    const std::int32_t width = Width();
    std::uint8_t* rows[kRows];
    for (std::int32_t first = 0; first < Height(); first += kRows) {
      const std::int32_t count = std::min(kRows, Height() - first);
      for (std::int32_t k = 0; k < count; ++k)
        rows[k] = rgb + static_cast<std::size_t>(first + k) * RowBytes(width, 3);
      reader_->ReadRows(rows, count);
      for (std::int32_t k = 0; k < count; ++k) {
        std::uint8_t* pixel = rows[k];
        for (std::int32_t c = 0; c < width; ++c, pixel += 3)
          std::swap(pixel[0], pixel[2]);
      }
    }
  });
}

std::vector<std::string> PatternNames() {
  return ::PatternNames();
}

TPatternInfo PatternInfo(const std::string& pattern) {
  const TCfaPattern parsed = PatternOf(pattern);
  return {parsed.Name(), parsed.IsStripe()};
}

std::vector<TMethodInfo> MethodInfos() {
  std::vector<TMethodInfo> infos;
  for (const TMethod& method : Methods()) {
    TMethodInfo& info = infos.emplace_back();
    info.name = method.name;
    info.summary = method.summary;
    info.takes = method.takes;
    for (const std::string& name : ::PatternNames())
      if (method.accepts(ParsePattern(name))) info.patterns.push_back(name);
  }
  return infos;
}

void CfaMask(const std::string& pattern, std::int32_t height, std::int32_t width, bool* mask) {
  const TCfaPattern parsed = PatternOf(pattern);
  for (std::int32_t r = 0; r < height; ++r) {
    for (std::int32_t c = 0; c < width; ++c, mask += 3) {
      if (parsed.IsStripe()) {  // G everywhere, R on odd columns, B on even ones
        mask[0] = c % 2 == 1;
        mask[1] = true;
        mask[2] = c % 2 == 0;
      } else {
        const auto kept = static_cast<std::size_t>(parsed.At(r, c));
        for (std::size_t k = 0; k < 3; ++k)
          mask[k] = k == kept;
      }
    }
  }
}

void Mosaic(const std::string& pattern, const std::uint8_t* rgb, std::int32_t height,
            std::int32_t width, std::int32_t* pairs, std::uint8_t* samples) {
  const TCfaPattern parsed = PatternOf(pattern);
  WindowStep([&] {
    // A row at a time through one working-image row: the samples of a pixel depend on it alone,
    // so bands of rows go to both cores.
    TFaultGuard guard;
    ForEachBand(guard, height, 256, [&](std::int32_t first, std::int32_t end) {
      TRowTable<TRGBPixel> original(1, width);
      for (std::int32_t r = first; r < end; ++r) {
        RgbToPixels(rgb + r * RowBytes(width, 3), original[0], width);
        TCFASample* pair_row = pairs == nullptr
                                   ? nullptr
                                   : reinterpret_cast<TCFASample*>(pairs + r * RowBytes(width, 2));
        std::uint8_t* sample_row = samples == nullptr ? nullptr : samples + r * RowBytes(width, 1);
        SampleMosaicRowOf(parsed, r, original[0], pair_row, sample_row, width);
      }
    });
    guard.Check();
  });
}

void MosaicView(const std::string& pattern, const std::int32_t* pairs, const std::uint8_t* samples,
                std::int32_t height, std::int32_t width, std::uint8_t* rgb) {
  const TCfaPattern parsed = PatternOf(pattern);
  WindowStep([&] {
    std::vector<std::uint8_t> line(RowBytes(width, 3));
    for (std::int32_t r = 0; r < height; ++r) {
      TMosaicRow row;
      if (pairs != nullptr)
        row.pairs = reinterpret_cast<const TCFASample*>(pairs + r * RowBytes(width, 2));
      if (samples != nullptr) row.samples = samples + r * RowBytes(width, 1);
      PaintMosaicViewRow(parsed, r, row, line.data(), width);
      BgrToRgb(line.data(), rgb + r * RowBytes(width, 3), width);
    }
  });
}

void Demosaic(const std::string& pattern, const std::string& method, const std::int32_t* pairs,
              const std::uint8_t* samples, std::int32_t height, std::int32_t width,
              std::uint8_t* rgb) {
  const TRunPair pair = PairOf(pattern, method);
  std::vector<TCFASample*> pair_rows;
  std::vector<std::uint8_t*> sample_rows;
  if (pairs != nullptr) pair_rows = RowsOf<TCFASample>(pairs, height, width);
  if (samples != nullptr) sample_rows = RowsOf<std::uint8_t>(samples, height, width);
  const TMosaicImage mosaic{pairs == nullptr ? nullptr : pair_rows.data(),
                            samples == nullptr ? nullptr : sample_rows.data()};
  try {
    WindowStep([&] {
      // Each row handed out is written where it goes at once, before the next is asked for.
      TRowTable<TRGBPixel> row(1, width);
      ReconstructCommand(
          pair, mosaic, height, width, [&](std::int32_t) { return row[0]; },
          [&](std::int32_t r) { PixelsToRgb(row[0], rgb + r * RowBytes(width, 3), width); });
    });
  } catch (const TPairError& e) {  // the picture is too small for the method
    throw TArgumentError(e.what());
  }
}

std::vector<TMeasureName> MeasureNames() {
  std::vector<TMeasureName> names;
  for (const TMeasure& measure : kMeasures)
    names.push_back(
        {measure.python_name, measure.caption, measure.description, measure.member != nullptr});
  return names;
}

std::size_t MeasureIndex(const std::string& name) {
  for (std::size_t i = 0; i < kMeasures.size(); ++i)
    if (name == kMeasures[i].python_name || name == kMeasures[i].caption) return i;
  std::string known;
  for (const TMeasure& measure : kMeasures)
    known += (known.empty() ? "" : ", ") + std::string(measure.python_name);
  throw TArgumentError("'" + name + "' is not a measure: the measures are " + known +
                       " (or their columns)");
}

namespace {

// One stage's measures of a pair of pictures, fed on one thread a band of rows at a time; each
// measure's faults are its own, its first error kept.
void MeasureStage(const std::vector<std::size_t>& places, const std::vector<std::size_t>& indices,
                  const std::uint8_t* original, const std::uint8_t* recovered, std::int32_t height,
                  std::int32_t width, std::int32_t border, std::vector<TMeasureOutcome>& outcomes) {
  if (places.empty()) return;
  std::vector<std::unique_ptr<TMeasureAccumulator>> accumulators(places.size());
  std::vector<std::exception_ptr> errors(places.size());
  std::vector<TFaultGuard> guards(places.size());
  for (std::size_t k = 0; k < places.size(); ++k) {
    try {
      accumulators[k] =
          Guarded([&] { return kMeasures[indices[places[k]]].start(height, width, border); });
    } catch (...) {
      errors[k] = std::current_exception();
    }
  }
  try {
    TPixelBand first(original, height, width);
    TPixelBand second(recovered, height, width);
    for (std::int32_t row = 0; row < height; row += TPixelBand::kRows) {
      const std::int32_t count = first.Load(row);
      second.Load(row);
      for (std::size_t k = 0; k < places.size(); ++k) {
        if (errors[k]) continue;
        try {
          accumulators[k]->AddRows(first.Rows(), second.Rows(), row, count);
          guards[k].Collect();
        } catch (...) {
          errors[k] = std::current_exception();
        }
      }
    }
  } catch (...) {  // the bands' rows cannot be had
    for (std::exception_ptr& error : errors)
      if (!error) error = std::current_exception();
  }
  for (std::size_t k = 0; k < places.size(); ++k) {
    TMeasureOutcome& outcome = outcomes[places[k]];
    try {
      if (errors[k]) std::rethrow_exception(errors[k]);
      guards[k].RaiseCollected();
      outcome.value = Guarded([&] { return accumulators[k]->Value(); });
    } catch (...) {
      outcome.error = ErrorTextWithReasonOf(std::current_exception());
    }
  }
}

}  // namespace

std::vector<TMeasureOutcome> Measures(const std::vector<std::size_t>& indices,
                                      const std::uint8_t* original, const std::uint8_t* recovered,
                                      std::int32_t height, std::int32_t width,
                                      std::int32_t border) {
  std::vector<TMeasureOutcome> outcomes(indices.size());
  std::vector<std::size_t> pipeline, last;
  for (std::size_t k = 0; k < indices.size(); ++k)
    (kMeasures[indices[k]].stage == TMeasureStage::kPipeline ? pipeline : last).push_back(k);
  // With measures of both stages the last stage's go to a thread of their own, as in the run.
  if (pipeline.empty() || last.empty()) {
    MeasureStage(pipeline.empty() ? last : pipeline, indices, original, recovered, height, width,
                 border, outcomes);
    return outcomes;
  }
  std::thread other(
      [&] { MeasureStage(last, indices, original, recovered, height, width, border, outcomes); });
  MeasureStage(pipeline, indices, original, recovered, height, width, border, outcomes);
  other.join();
  return outcomes;
}

void DeltaEMap(const std::string& kind, const std::uint8_t* original, const std::uint8_t* recovered,
               std::int32_t height, std::int32_t width, double* map) {
  enum class TKind { kWindow, kSrgb };
  TKind chosen = TKind::kSrgb;
  TDeltaEKind srgb = TDeltaEKind::kCIEDE2000;
  if (kind == "de76") {
    srgb = TDeltaEKind::kCIE76;
  } else if (kind == "window") {
    chosen = TKind::kWindow;
  } else if (kind != "de2000") {
    throw TArgumentError("kind must be de2000, de76 or window, not '" + kind + "'");
  }
  WindowStep([&] {
    const TMeasuredRegion every = MeasuredRegion(height, width, 0);
    TFaultGuard guard;
    ForEachBand(guard, height, 64, [&](std::int32_t first, std::int32_t end) {
      TRowTable<TRGBPixel> pixels(2, width);
      std::vector<TLabPixel> lab(static_cast<std::size_t>(width));
      for (std::int32_t r = first; r < end; ++r) {
        RgbToPixels(original + r * RowBytes(width, 3), pixels[0], width);
        RgbToPixels(recovered + r * RowBytes(width, 3), pixels[1], width);
        double* out = map + r * RowBytes(width, 1);
        if (chosen == TKind::kWindow) {
          HeatMapLabRow(pixels[0], every, lab.data());
          DeltaEMapRow(lab.data(), pixels[1], every, width, out);
        } else {
          SrgbDeltaERow(srgb, pixels[0], pixels[1], width, out);
        }
      }
    });
    guard.Check();
  });
}

std::string FloatText(long double value, const std::string& separator) {
  return FloatToStr(value, separator);
}

namespace {

// A picture of height x width x channels bytes (R, G, B or grey) through a streamed row writer.
void SaveRows(TSaveFormat format, const std::uint8_t* pixels, std::int32_t height,
              std::int32_t width, std::int32_t channels, const std::string& path) {
  WindowStep([&] {
    const TRowSamples samples = channels == 1 ? TRowSamples::kGrey : TRowSamples::kBgr;
    const std::unique_ptr<TRowFileWriter> writer =
        OpenRowFileWriter(format, FullPathOf(path), width, height, samples);
    std::vector<std::uint8_t> line(RowBytes(width, 3));
    for (std::int32_t r = 0; r < height; ++r) {
      const std::uint8_t* row = pixels + r * RowBytes(width, static_cast<std::size_t>(channels));
      if (channels == 1) {
        writer->WriteRow(r, row);
      } else {
        BgrToRgb(row, line.data(), width);  // the same swap
        writer->WriteRow(r, line.data());
      }
    }
    writer->Commit();
  });
}

}  // namespace

void SaveBmp(const std::uint8_t* rgb, std::int32_t height, std::int32_t width,
             const std::string& path) {
  SaveRows(TSaveFormat::kBmp, rgb, height, width, 3, path);
}

void SavePng(const std::uint8_t* pixels, std::int32_t height, std::int32_t width,
             std::int32_t channels, const std::string& path) {
  SaveRows(TSaveFormat::kPng, pixels, height, width, channels, path);
}

namespace {

// The run's pairs, measures and layout of a choice. TArgumentError.
struct TResolvedChoice {
  TPictureRunSettings settings;
  std::vector<std::size_t> measure_places;
  bool pairs_chosen = false;
};

TResolvedChoice Resolve(const TRunChoice& choice) {
  TResolvedChoice resolved;
  if (!choice.pairs.empty()) {
    std::string list;
    for (const std::string& pair : choice.pairs)
      list += (list.empty() ? "" : ",") + pair;
    try {
      resolved.settings.pairs = ParsePairList(list);
    } catch (const TPairError& e) {
      throw TArgumentError("pairs: " + std::string(e.what()));
    }
    resolved.pairs_chosen = true;
  }
  std::vector<std::size_t>& places = resolved.measure_places;
  for (const std::string& name : choice.measures) {
    if (name == "default" || name == "all") {
      for (std::size_t i = 0; i < (name == "all" ? kMeasures.size() : kWindowMeasures.size()); ++i)
        if (std::find(places.begin(), places.end(), i) == places.end()) places.push_back(i);
      continue;
    }
    const std::size_t i = MeasureIndex(name);
    if (std::find(places.begin(), places.end(), i) != places.end())
      throw TArgumentError("measures: " + std::string(kMeasures[i].python_name) +
                           " is given twice");
    places.push_back(i);
  }
  if (places.empty()) {
    for (std::size_t i = 0; i < kWindowMeasures.size(); ++i)
      places.push_back(i);
  }
  resolved.settings.measures.clear();
  for (const std::size_t i : places)
    resolved.settings.measures.push_back(&kMeasures[i]);
  if (choice.border < 0)
    throw TArgumentError("border must be 0 or more, not " + std::to_string(choice.border));
  resolved.settings.border = choice.border;
  // Every format the batch reads, as it reads them.
  resolved.settings.open = OpenAnyPicture;
  return resolved;
}

TRowLayout LayoutOf(const TResolvedChoice& resolved) {
  return TRowLayout(resolved.settings.pairs, resolved.settings.measures, resolved.pairs_chosen);
}

}  // namespace

void CheckChoice(const TRunChoice& choice) {
  Resolve(choice);
}

TCells ColumnNames(const TRunChoice& choice) {
  return LayoutOf(Resolve(choice)).Header();
}

std::string PairName(const std::string& pattern, const std::string& method) {
  return PairOf(pattern, method).Name();
}

std::vector<std::pair<std::string, std::string>> ChosenPairs(const TRunChoice& choice) {
  std::vector<std::pair<std::string, std::string>> names;
  for (const TRunPair& pair : Resolve(choice).settings.pairs)
    names.emplace_back(pair.pattern.Name(), pair.method->name);
  return names;
}

std::vector<std::size_t> ChosenMeasures(const TRunChoice& choice) {
  return Resolve(choice).measure_places;
}

std::vector<TBatchRow> ProcessPath(const std::string& path, const TRunChoice& choice) {
  const TResolvedChoice resolved = Resolve(choice);
  const TRowLayout layout = LayoutOf(resolved);
  const TPictureResult result = RunPicture(path, resolved.settings);
  std::vector<TBatchRow> rows;
  for (std::size_t p = 0; p < result.pairs.size(); ++p) {
    TBatchRow& row = rows.emplace_back();
    row.cells = PictureRow(result, p, layout, ".");
    if (result.decoded) {
      row.width = result.width;
      row.height = result.height;
    }
    row.values = result.pairs[p].values;
    row.values.resize(resolved.settings.measures.size());
    row.failed = result.pairs[p].failed;
    row.warnings = result.warnings;
  }
  return rows;
}

TMeanRow MeanOf(const std::vector<TRowForMean>& rows, const TRunChoice& choice, std::size_t pair) {
  const TResolvedChoice resolved = Resolve(choice);
  const TRowLayout layout = LayoutOf(resolved);
  if (pair >= resolved.settings.pairs.size())
    throw TArgumentError("pair " + std::to_string(pair) + " is not among the run's " +
                         std::to_string(resolved.settings.pairs.size()));
  const std::size_t count = resolved.settings.measures.size();
  std::vector<TPictureResult> results(rows.size());
  std::vector<std::vector<std::optional<long double>>> columns(count);
  for (std::size_t p = 0; p < rows.size(); ++p) {
    TPictureResult& result = results[p];
    result.decoded = rows[p].width.has_value() && rows[p].height.has_value();
    result.width = rows[p].width.value_or(0);
    result.height = rows[p].height.value_or(0);
    result.pairs.resize(resolved.settings.pairs.size());
    result.pairs[pair].values = rows[p].values;
    for (std::size_t i = 0; i < count && i < rows[p].values.size(); ++i) {
      if (rows[p].values[i]) columns[i].push_back(*rows[p].values[i]);
    }
  }
  TMeanRow mean;
  mean.cells = MeanRow(results, pair, layout, ".");
  for (const auto& column : columns)
    mean.values.push_back(ColumnMean(column));
  return mean;
}

std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths) {
  try {
    return ExpandInputs(paths);
  } catch (const TInputError& e) {
    throw TArgumentError(e.what());
  }
}

std::string FullPathOf(const std::string& path) {
  return FullPath(path);
}

struct TTextWriter::TState {
  std::ostringstream out;
  std::unique_ptr<TOutputWriter> writer;
  std::string Take() {
    std::string text = out.str();
    out.str(std::string());
    return text;
  }
};

TTextWriter::TTextWriter(const std::string& format, const TRunChoice& choice)
    : state_(std::make_unique<TState>()) {
  const TRowLayout layout = LayoutOf(Resolve(choice));
  if (format == "csv") {
    state_->writer = MakeCsvWriter(state_->out, layout);
  } else if (format == "json") {
    state_->writer = MakeJsonWriter(state_->out, layout);
  } else {
    throw TArgumentError("format must be csv or json, not '" + format + "'");
  }
}

TTextWriter::~TTextWriter() = default;

std::string TTextWriter::Begin() {
  state_->writer->Begin();
  return state_->Take();
}

std::string TTextWriter::Picture(const TCells& row, const std::vector<std::string>& warnings) {
  state_->writer->Picture(row, warnings);
  return state_->Take();
}

std::string TTextWriter::End(
    const std::vector<TCells>& mean_rows,
    const std::vector<std::vector<std::pair<std::string, std::size_t>>>& left_out) {
  state_->writer->End(mean_rows, left_out);
  return state_->Take();
}

}  // namespace mosaiclab_python
