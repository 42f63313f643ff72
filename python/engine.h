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

class TBitmap;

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

// What each call below holds while it runs, besides its arguments and its result (the command
// layer's figures).
std::uint64_t MosaicViewBytes(std::int32_t height, std::int32_t width);
std::uint64_t DemosaicBytes(std::int32_t height, std::int32_t width);
std::uint64_t MeasureBytes(std::int32_t height, std::int32_t width);
std::uint64_t SaveBmpBytes(std::int32_t height, std::int32_t width);

// A picture as Load File decodes it.
class TLoadedPicture {
 public:
  explicit TLoadedPicture(std::unique_ptr<TBitmap> bitmap);
  TLoadedPicture(TLoadedPicture&&) noexcept;
  ~TLoadedPicture();
  std::int32_t Height() const;
  std::int32_t Width() const;
  // Fills height x width x 3 bytes, R, G, B.
  void CopyRgb(std::uint8_t* rgb) const;

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

// Load File's decoding of the file, opened by its full path as the window's dialog gives it (so
// the messages name it so). TWindowError.
TLoadedPicture LoadPicture(const std::string& path);

// The mosaic command's samples of a picture.
void Mosaic(const std::uint8_t* rgb, std::int32_t height, std::int32_t width, std::int32_t* cfa);

// The false-colour view the mosaic command paints, as R, G, B.
void MosaicView(const std::int32_t* cfa, std::int32_t height, std::int32_t width,
                std::uint8_t* rgb);

// The Demosaic command's clamped reconstruction. Every sample must lie in 0..255.
void Demosaic(const std::int32_t* cfa, std::int32_t height, std::int32_t width, std::uint8_t* rgb);

// The measures of a batch run, in its column order (the table's default: G Plane, R Plane,
// B Plane, Color, MeanSE, MeanDCIELab), with what the module calls them.
struct TMeasureName {
  std::string python_name;  // "g_plane_psnr"
  std::string caption;      // "G Plane", the batch's column
  std::string description;  // one line
};
std::vector<TMeasureName> MeasureNames();

// The value measure `index` hands to the result display. TWindowError for its faults.
long double Measure(std::size_t index, const std::uint8_t* original, const std::uint8_t* recovered,
                    std::int32_t height, std::int32_t width);

// The result display's text of a value.
std::string FloatText(long double value, const std::string& separator);

// Save File of a picture on view, the file created by its full path. TWindowError.
void SaveBmp(const std::uint8_t* rgb, std::int32_t height, std::int32_t width,
             const std::string& path);

// The batch's columns: file, width, height, the measures, error.
using TCells = std::vector<std::string>;
const TCells& ColumnNames();

// The batch's row of one picture: its cells, the measures' values in MeasureNames() order.
struct TBatchRow {
  TCells cells;
  std::vector<std::optional<long double>> values;
  bool failed = false;
  std::vector<std::string> warnings;  // what the decoder warned of
};
TBatchRow ProcessPath(const std::string& path);

// What the batch's mean row needs of a picture's row.
struct TRowForMean {
  std::optional<std::int32_t> width;  // empty when the picture was not decoded
  std::optional<std::int32_t> height;
  std::vector<std::optional<long double>> values;  // one a measure
};

// The batch's mean row, and the mean of each measure column as it computes it.
struct TMeanRow {
  TCells cells;
  std::vector<std::optional<long double>> values;
};
TMeanRow MeanOf(const std::vector<TRowForMean>& rows);

// The batch's pictures for its PATH arguments (folders expanded). TArgumentError.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths);

// The full path the batch opens a picture by (the command layer's FullPath).
std::string FullPathOf(const std::string& path);

// The batch's CSV or JSON text, piece by piece as the rows come.
class TTextWriter {
 public:
  explicit TTextWriter(const std::string& format);  // "csv" or "json"; TArgumentError
  ~TTextWriter();
  std::string Begin();
  std::string Picture(const TCells& row, const std::vector<std::string>& warnings);
  // `left_out`: each measure's column with the number of values its mean left out.
  std::string End(const TCells& mean_row,
                  const std::vector<std::pair<std::string, std::size_t>>& left_out);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace mosaiclab_python
