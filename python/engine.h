// The Python module's one door into the program: every function of the module is one call
// here, in plain C++ types over contiguous buffers, so the binding (module.cpp) knows nothing of
// the working images, the bitmaps or the batch. RGB buffers are height x width x 3 bytes, R, G,
// B; mosaic buffers height x width x 2 signed 32-bit samples, G, C (the layout of TCFASample).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TPictureReader;

namespace mosaiclab_python {

// An error of the window: the error box's text ("Cannot open file /data/x.jpg."), followed by the
// error's reason when it carries one.
class TWindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arguments the work cannot take: a size the memory budget refuses, samples out of range, a
// folder that cannot be read.
class TArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// TArgumentError when `bytes`, what a call on a height x width picture holds at once besides
// what already exists, is beyond the machine's memory.
void EnsureFits(std::uint64_t bytes, std::int64_t height, std::int64_t width);

// A bound on what demosaic holds while it runs, besides its arguments and its result: the
// command layer's figure for a reconstruction (which counts a whole output of pixels, where the
// module holds one row of them).
std::uint64_t DemosaicBytes(const std::string& pattern, const std::string& method,
                            std::int32_t height, std::int32_t width);

// A picture file opened as the batch opens it (by the batch's file type rule, which gives .bmp
// and every JPEG name what Load File gives them, and by its full path, as the window's dialog
// gives it, so the messages name it so), its header read: its size known, its rows not decoded.
class TPictureFile {
 public:
  explicit TPictureFile(const std::string& path);  // TWindowError
  TPictureFile(TPictureFile&&) noexcept;
  ~TPictureFile();
  std::int32_t Height() const;
  std::int32_t Width() const;
  // What the decoder holds besides the rows it hands out.
  std::uint64_t DecoderBytes() const;
  // The decoding of every row into height x width x 3 bytes, R, G, B, a few rows at a
  // time straight into `rgb`. TWindowError; once only.
  void ReadRgb(std::uint8_t* rgb);

 private:
  std::unique_ptr<TPictureReader> reader_;
};

// ---- patterns and methods, named as the batch's --cfa and --method name them ----

// The named patterns, in the order --help lists them.
std::vector<std::string> PatternNames();

// The name of the pattern a text names ("RG/GB" is "rggb"), and whether it is the stripe
// pattern, whose mosaic is (G, C) pairs (every other keeps one 8-bit sample a pixel).
// TArgumentError with the rule the text breaks.
struct TPatternInfo {
  std::string name;
  bool stripe = false;
};
TPatternInfo PatternInfo(const std::string& pattern);

struct TMethodInfo {
  std::string name;
  std::string summary;
  std::string takes;                  // as --help says it: "every pattern"
  std::vector<std::string> patterns;  // the named patterns it takes
};
std::vector<TMethodInfo> MethodInfos();

// height x width x 3 flags: whether the pattern keeps R, G, B at each pixel. TArgumentError.
void CfaMask(const std::string& pattern, std::int32_t height, std::int32_t width, bool* mask);

// The pattern's mosaic of a picture: of the stripe pattern into `pairs` (height x width x 2
// signed 32-bit samples, G, C), of any other into `samples` (height x width bytes); the other is
// null. TArgumentError.
void Mosaic(const std::string& pattern, const std::uint8_t* rgb, std::int32_t height,
            std::int32_t width, std::int32_t* pairs, std::uint8_t* samples);

// The false-colour view the mosaic command paints, as R, G, B: the stripe's, or each sample in
// its own channel, the other two 0.
void MosaicView(const std::string& pattern, const std::int32_t* pairs, const std::uint8_t* samples,
                std::int32_t height, std::int32_t width, std::uint8_t* rgb);

// The pair's clamped reconstruction, a row at a time (the method's streamed kernel): `method`
// empty takes the pattern's default (gradient on stripe, bilinear on the others). Stripe
// samples must lie in 0..255. TArgumentError for a pattern, a method or a pair the batch
// refuses, and for a picture too small for the method (the method's text).
void Demosaic(const std::string& pattern, const std::string& method, const std::int32_t* pairs,
              const std::uint8_t* samples, std::int32_t height, std::int32_t width,
              std::uint8_t* rgb);

// The measures, in the table's order (the window's six first), with what the module calls them.
struct TMeasureName {
  std::string python_name;  // "g_plane_psnr"
  std::string caption;      // "G Plane", the batch's column
  std::string description;  // one line
  bool window = false;      // one of the window's six, which keep their border of 3
};
std::vector<TMeasureName> MeasureNames();

// The place in MeasureNames() of a measure named by its Python name or its column;
// TArgumentError listing the names.
std::size_t MeasureIndex(const std::string& name);

// What one measure gave: its value, or the error (the window's text and the reason after it).
struct TMeasureOutcome {
  std::optional<long double> value;
  std::string error;
};

// The measures `indices` (places in MeasureNames(), each once) of a pair of height x width x 3
// byte pictures, read in place a few rows at a time in one pass, the window's six inside their
// own border, the others inside `border` (0 or more). The measures of the two stages of the
// batch's run go to two threads.
std::vector<TMeasureOutcome> Measures(const std::vector<std::size_t>& indices,
                                      const std::uint8_t* original, const std::uint8_t* recovered,
                                      std::int32_t height, std::int32_t width, std::int32_t border);

// The per-pixel Delta E of every pixel: "de76" and "de2000" on sRGB-decoded Lab (the DE76 and
// DE2000 measures' own values), "window" the heat map's (the window's CIELab). TArgumentError
// for another kind.
void DeltaEMap(const std::string& kind, const std::uint8_t* original, const std::uint8_t* recovered,
               std::int32_t height, std::int32_t width, double* map);

// The result display's text of a value.
std::string FloatText(long double value, const std::string& separator);

// Save File of a picture on view, the file created by its full path, written a row at a time
// and given its name once whole. TWindowError.
void SaveBmp(const std::uint8_t* rgb, std::int32_t height, std::int32_t width,
             const std::string& path);

// The same as a PNG file (RGB, or grey when `channels` is 1), through the streamed row writer
// of the batch's saved files. TWindowError.
void SavePng(const std::uint8_t* pixels, std::int32_t height, std::int32_t width,
             std::int32_t channels, const std::string& path);

// What a batch run is asked for, as Python names it: the pairs as PATTERN:METHOD texts (none:
// the window's pair, and the rows carry no cfa and method columns), the measures by Python
// name or column, "default" (the window's six) or "all" (none: the window's six), and the
// border of the measures that take one.
struct TRunChoice {
  std::vector<std::string> pairs;
  std::vector<std::string> measures;
  std::int32_t border = 3;
};

// TArgumentError with the batch's text when the choice names nothing a run can do.
void CheckChoice(const TRunChoice& choice);

// The batch's columns: file (cfa, method), width, height, the measures, error.
using TCells = std::vector<std::string>;
TCells ColumnNames(const TRunChoice& choice);
// PATTERN:METHOD of the pair --cfa and --method choose (`method` empty: the pattern's default).
// TArgumentError.
std::string PairName(const std::string& pattern, const std::string& method);
// The run's pairs, as their cfa and method cells name them.
std::vector<std::pair<std::string, std::string>> ChosenPairs(const TRunChoice& choice);
// The places in MeasureNames() of the run's measures, in its column order.
std::vector<std::size_t> ChosenMeasures(const TRunChoice& choice);

// The batch's row of one picture and pair: its cells, the measures' values in the run's order.
struct TBatchRow {
  TCells cells;
  std::optional<std::int32_t> width;  // empty when the picture was not decoded
  std::optional<std::int32_t> height;
  std::vector<std::optional<long double>> values;
  bool failed = false;
  std::vector<std::string> warnings;  // what the decoder warned of
};
// One row a pair, in the pairs' order.
std::vector<TBatchRow> ProcessPath(const std::string& path, const TRunChoice& choice);

// What the batch's mean row needs of a picture's row.
struct TRowForMean {
  std::optional<std::int32_t> width;  // empty when the picture was not decoded
  std::optional<std::int32_t> height;
  std::vector<std::optional<long double>> values;  // one a measure of the run
};

// The batch's mean row of pair `pair`, and the mean of each measure column as it computes it.
struct TMeanRow {
  TCells cells;
  std::vector<std::optional<long double>> values;
};
TMeanRow MeanOf(const std::vector<TRowForMean>& rows, const TRunChoice& choice, std::size_t pair);

// The batch's pictures for its PATH arguments (folders expanded). TArgumentError.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths);

// The full path the batch opens a picture by (the command layer's FullPath).
std::string FullPathOf(const std::string& path);

// The batch's CSV or JSON text, piece by piece as the rows come.
class TTextWriter {
 public:
  // "csv" or "json"; TArgumentError
  TTextWriter(const std::string& format, const TRunChoice& choice);
  ~TTextWriter();
  std::string Begin();
  std::string Picture(const TCells& row, const std::vector<std::string>& warnings);
  // The mean rows, one a pair, and each one's measures' columns with the number of values its
  // mean left out (none given: nothing is said of them).
  std::string End(const std::vector<TCells>& mean_rows,
                  const std::vector<std::vector<std::pair<std::string, std::size_t>>>& left_out);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace mosaiclab_python
