// The module's calls over the command layer and the batch's library: Load File's decoding step,
// the mosaic and the reconstruction, the measures as their commands run them, Save File, the
// batch's run of a picture, and its rows, mean row, inputs and writers. Every step runs between
// a clear and a check of the floating-point faults, as each command of the window does.
#include "python/engine.h"

#include <new>
#include <sstream>
#include <type_traits>
#include <utility>

#include "batch/inputs.h"
#include "batch/output.h"
#include "batch/rows.h"
#include "command/error_text.h"
#include "command/fault_guard.h"
#include "command/load_picture.h"
#include "command/measures.h"
#include "command/memory_budget.h"
#include "command/pairs.h"
#include "command/picture_run.h"
#include "command/transform.h"
#include "command/views.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/float_to_str.h"
#include "platform/memory.h"

namespace mosaiclab_python {

// The cells of TBatchRow and TMeanRow, and ColumnNames, take the batch layer's rows as they are;
// the build fails here if the two types ever differ.
static_assert(std::is_same_v<TCells, TRow>, "the batch's rows are the module's cells");

namespace {

// Runs a step of a command: its floating-point faults and the platform's errors become the
// error box's text, followed by the error's reason when it carries one.
template <class TStep>
decltype(auto) WindowStep(TStep&& step) {
  // Only the platform's Exception and std::bad_alloc become TWindowError; any other exception
  // leaves the step unchanged. decltype(auto) passes on whatever Guarded returns, so Measure gets
  // its long double and the other steps return nothing.
  try {
    return Guarded(std::forward<TStep>(step));
  } catch (const Exception&) {
    // Inside a handler std::current_exception is the exception being handled, so the text and its
    // reason come from the thrown object itself.
    throw TWindowError(ErrorTextWithReasonOf(std::current_exception()));
  } catch (const std::bad_alloc&) {
    throw TWindowError(ErrorTextWithReasonOf(std::current_exception()));
  }
}

// The row references of a contiguous height x width buffer of T.
template <class T, class TByte>
std::vector<T*> RowsOf(TByte* data, std::int32_t height, std::int32_t width) {
  // Row r starts r x width elements of T past data. With T = TCFASample over an int32 buffer of
  // two samples a pixel, height 2 and width 3, rows[1] starts six int32 values in. The const of
  // data is dropped so the rows fit the non-const row pointers the command layer takes.
  std::vector<T*> rows(static_cast<std::size_t>(height));
  for (std::int32_t r = 0; r < height; ++r)
    rows[r] = reinterpret_cast<T*>(const_cast<std::remove_const_t<TByte>*>(data)) +
              static_cast<std::size_t>(r) * width;
  return rows;
}

// Reads width x 3 bytes (R, G, B) into one working-image row.
void RgbToPixels(const std::uint8_t* rgb, TRGBPixel* row, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c, rgb += 3)
    row[c] = TRGBPixel{rgb[0], rgb[1], rgb[2]};
}

// A 24-bit bitmap row (blue, green, red) as R, G, B bytes.
void BgrToRgb(const std::uint8_t* bgr, std::uint8_t* rgb, std::int32_t width) {
  // Swapping bytes 0 and 2 of each pixel is its own inverse: (10, 20, 30) becomes (30, 20, 10) and
  // back. So the same function reads bitmap rows into RGB and, in SaveBmp, writes RGB into bitmap
  // rows. Only width x 3 bytes are touched, so any padding at a scan line's end is left alone.
  for (std::int32_t c = 0; c < width; ++c, bgr += 3, rgb += 3) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
  }
}

// A 24-bit bitmap holds three bytes a pixel, the layout BgrToRgb reads and writes on each scan
// line.
TBitmap Bitmap24(std::int32_t height, std::int32_t width) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  return bitmap;
}

// Gives the elements in one packed row: width 4 with 3 channels gives 12 bytes. With 2 channels it
// counts the int32 samples of a mosaic row, because the callers add it to an int32 pointer.
std::size_t RowBytes(std::int32_t width, std::size_t channels) {
  return static_cast<std::size_t>(width) * channels;
}

}  // namespace

// The budget's EOutOfMemory is rethrown as TArgumentError, which the module raises as ValueError,
// naming the picture's sides, the bytes asked for and the limit.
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

// The :: reaches the command layer's figure of the same name.
std::uint64_t MosaicViewBytes(std::int32_t height, std::int32_t width) {
  return ::MosaicViewBytes(height, width);
}

// Figured for the default pair, the one Demosaic reconstructs with.
std::uint64_t DemosaicBytes(std::int32_t height, std::int32_t width) {
  return ReconstructionBytes(DefaultPair(), height, width);
}

std::uint64_t MeasureBytes(std::int32_t height, std::int32_t width) {
  return ::MeasureBytes(height, width);
}

std::uint64_t SaveBmpBytes(std::int32_t height, std::int32_t width) {
  return ::SaveBmpBytes(height, width);
}

// The move constructor and destructor are defined here, where TBitmap is complete, because the
// header only declares it and unique_ptr needs the full type to delete it.
TLoadedPicture::TLoadedPicture(std::unique_ptr<TBitmap> bitmap) : bitmap_(std::move(bitmap)) {}
TLoadedPicture::TLoadedPicture(TLoadedPicture&&) noexcept = default;
TLoadedPicture::~TLoadedPicture() = default;

std::int32_t TLoadedPicture::Height() const {
  return bitmap_->Height();
}

std::int32_t TLoadedPicture::Width() const {
  return bitmap_->Width();
}

// Each scan line's BGR bytes land swapped at row r of the packed buffer, which must hold Height()
// x Width() x 3 bytes. Unlike the other calls, this copy runs outside WindowStep.
void TLoadedPicture::CopyRgb(std::uint8_t* rgb) const {
  const std::int32_t width = Width();
  for (std::int32_t r = 0; r < Height(); ++r)
    BgrToRgb(bitmap_->ScanLine(r), rgb + r * RowBytes(width, 3), width);
}

// The bitmap lives on the heap so the picture can be moved out whole; should decoding throw,
// unique_ptr frees it as TWindowError leaves.
TLoadedPicture LoadPicture(const std::string& path) {
  auto bitmap = std::make_unique<TBitmap>();
  WindowStep([&] { DecodePicture(FullPathOf(path), *bitmap); });
  return TLoadedPicture(std::move(bitmap));
}

void Mosaic(const std::uint8_t* rgb, std::int32_t height, std::int32_t width, std::int32_t* cfa) {
  WindowStep([&] {
    // A row at a time through one working-image row: the samples of a pixel depend on it alone.
    const TCfaPattern stripe;
    // One working row is reused for every picture row, so the extra memory is one row whatever the
    // height.
    TRowTable<TRGBPixel> original(1, width);
    for (std::int32_t r = 0; r < height; ++r) {
      RgbToPixels(rgb + r * RowBytes(width, 3), original[0], width);
      // Output row r starts r x width x 2 int32 values in, read as width TCFASample pairs (G, C).
      TCFASample* out = reinterpret_cast<TCFASample*>(cfa + r * RowBytes(width, 2));
      SampleMosaicRowOf(stripe, r, original[0], out, nullptr, width);
    }
  });
}

void MosaicView(const std::int32_t* cfa, std::int32_t height, std::int32_t width,
                std::uint8_t* rgb) {
  WindowStep([&] {
    // Row pointers over the caller's samples; nothing is copied.
    std::vector<TCFASample*> rows = RowsOf<TCFASample>(cfa, height, width);
    TBitmap view = Bitmap24(height, width);
    // The view is painted into a bitmap first, then each scan line is swapped into the packed RGB
    // output.
    PaintMosaicView(view, rows.data(), height, width);
    for (std::int32_t r = 0; r < height; ++r)
      BgrToRgb(view.ScanLine(r), rgb + r * RowBytes(width, 3), width);
  });
}

void Demosaic(const std::int32_t* cfa, std::int32_t height, std::int32_t width, std::uint8_t* rgb) {
  WindowStep([&] {
    std::vector<TCFASample*> rows = RowsOf<TCFASample>(cfa, height, width);
    // The reconstruction fills a full height x width pixel table before anything is written out.
    TRowTable<TRGBPixel> recovered(height, width);
    ReconstructCommand(DefaultPair(), TMosaicImage{rows.data(), nullptr}, recovered.Rows(), height,
                       width);
    // Clamped: every value is its own low 8 bits, as the view paints it.
    for (std::int32_t r = 0; r < height; ++r) {
      std::uint8_t* out = rgb + r * RowBytes(width, 3);
      for (std::int32_t c = 0; c < width; ++c, out += 3) {
        out[0] = static_cast<std::uint8_t>(recovered[r][c].R);
        out[1] = static_cast<std::uint8_t>(recovered[r][c].G);
        out[2] = static_cast<std::uint8_t>(recovered[r][c].B);
      }
    }
  });
}

// Names come in DefaultMeasures order, the order that Measure's index and the batch's values
// follow.
std::vector<TMeasureName> MeasureNames() {
  std::vector<TMeasureName> names;
  for (const TMeasure* measure : DefaultMeasures())
    names.push_back({measure->python_name, measure->caption, measure->description});
  return names;
}

long double Measure(std::size_t index, const std::uint8_t* original, const std::uint8_t* recovered,
                    std::int32_t height, std::int32_t width) {
  return WindowStep([&] {
    // Both pictures are copied into pixel tables first, because the measure takes rows of
    // TRGBPixel, not packed bytes.
    TRowTable<TRGBPixel> first(height, width);
    TRowTable<TRGBPixel> second(height, width);
    for (std::int32_t r = 0; r < height; ++r) {
      RgbToPixels(original + r * RowBytes(width, 3), first[r], width);
      RgbToPixels(recovered + r * RowBytes(width, 3), second[r], width);
    }
    // at() throws std::out_of_range for an index past the measures rather than reading beyond
    // them.
    return RunMeasure(*DefaultMeasures().at(index), first.Rows(), second.Rows(), height, width);
  });
}

std::string FloatText(long double value, const std::string& separator) {
  return FloatToStr(value, separator);
}

void SaveBmp(const std::uint8_t* rgb, std::int32_t height, std::int32_t width,
             const std::string& path) {
  WindowStep([&] {
    TBitmap bitmap = Bitmap24(height, width);
    for (std::int32_t r = 0; r < height; ++r)
      BgrToRgb(rgb + r * RowBytes(width, 3), bitmap.ScanLine(r), width);  // the same swap
    // Given the full path, so the error text names the file as the window would.
    SaveBmpFile(bitmap, FullPathOf(path));
  });
}

const TCells& ColumnNames() {
  // Built once, on the first call, and kept for the program's life; C++ runs that first
  // initialisation only once, even across threads.
  static const TCells names = TRowLayout().Header();
  return names;
}

TBatchRow ProcessPath(const std::string& path) {
  // RunPicture is not wrapped in WindowStep: a failing step is reported through the result, so
  // this returns a row. The row and values are those of pair 0, with "." as the decimal separator.
  const TPictureResult result = RunPicture(path, TPictureRunSettings{});
  TBatchRow row;
  row.cells = PictureRow(result, 0, TRowLayout(), ".");
  row.values = result.pairs[0].values;
  row.failed = result.Failed();
  row.warnings = result.warnings;
  return row;
}

TMeanRow MeanOf(const std::vector<TRowForMean>& rows) {
  const TRowLayout layout;
  // MeanRow works on picture results, so each row is rebuilt as a minimal result. A row counts as
  // decoded only when both sizes are present, and its sizes are 0 otherwise. Its values go in as
  // pair 0.
  std::vector<TPictureResult> results(rows.size());
  std::vector<std::vector<std::optional<long double>>> columns(layout.Measures().size());
  for (std::size_t p = 0; p < rows.size(); ++p) {
    TPictureResult& result = results[p];
    result.decoded = rows[p].width.has_value() && rows[p].height.has_value();
    result.width = rows[p].width.value_or(0);
    result.height = rows[p].height.value_or(0);
    result.pairs.emplace_back().values = rows[p].values;
    // Each measure's column gathers the row's present values; a missing value is left out. A row
    // with fewer values fills only the first columns: rows {1, none} and {3, 2} give columns {1,
    // 3} and {2}.
    for (std::size_t i = 0; i < columns.size() && i < rows[p].values.size(); ++i) {
      if (rows[p].values[i]) columns[i].push_back(*rows[p].values[i]);
    }
  }
  TMeanRow mean;
  mean.cells = MeanRow(results, 0, layout, ".");
  for (const auto& column : columns)
    mean.values.push_back(ColumnMean(column));
  return mean;
}

std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths) {
  try {
    return ExpandInputs(paths);
  } catch (const TInputError& e) {
    // TInputError becomes TArgumentError, so the module raises it as ValueError with the same
    // text.
    throw TArgumentError(e.what());
  }
}

std::string FullPathOf(const std::string& path) {
  return FullPath(path);
}

// The writer writes into out. Because out is declared first, the writer is destroyed before the
// stream.
struct TTextWriter::TState {
  std::ostringstream out;
  std::unique_ptr<TOutputWriter> writer;
  // Returns what was written since the last Take and empties the stream, so Begin, Picture and End
  // each return only their own piece.
  std::string Take() {
    std::string text = out.str();
    out.str(std::string());
    return text;
  }
};

TTextWriter::TTextWriter(const std::string& format) : state_(std::make_unique<TState>()) {
  // Format names match exactly: "CSV" is refused.
  if (format == "csv") {
    state_->writer = MakeCsvWriter(state_->out, TRowLayout());
  } else if (format == "json") {
    state_->writer = MakeJsonWriter(state_->out, TRowLayout());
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

std::string TTextWriter::End(const TCells& mean_row,
                             const std::vector<std::pair<std::string, std::size_t>>& left_out) {
  // The mean row goes as a one-row list. An empty left_out passes no left-out entry at all;
  // otherwise the pairs go as TLeftOut.
  state_->writer->End({mean_row},
                      left_out.empty() ? std::vector<TLeftOut>() : std::vector<TLeftOut>{left_out});
  return state_->Take();
}

}  // namespace mosaiclab_python
