// One picture from its file to the six values, as the batch runs it: the rows are decoded,
// mosaicked, reconstructed, clamped and fed to the six measures as they come, and the files a
// run saves are written as the rows come too; no whole-picture array is kept (a progressive JPEG
// or an RLE BMP holds what its decoder needs). The values, texts and files are those of the
// window's commands on the same file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class TMemoryBudget;

struct TPictureResult {
  std::string file;      // the path as given
  bool decoded = false;  // width and height hold the decoded size
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::array<std::optional<long double>, 6> values;  // in kMeasures order; empty when it failed
  bool failed = false;  // some step failed (error may still be empty for a foreign error)
  std::string error;    // the error box's text of the first failure
};

// What one row of the picture is at each stage, for an observer (the report).
struct TPictureRow {
  std::int32_t row;
  const std::uint8_t* original;   // the decoded row: 24-bit, blue, green, red
  const std::uint8_t* mosaic;     // the same row of the mosaic view
  const std::uint8_t* recovered;  // the same row of the reconstruction's view
  const double* delta_e;        // the Delta E of the row's pixels as the heat map forms it
                                // (DeltaEMapRow: the measured columns; 0 beside them)
  const std::uint8_t* heat_map;  // the same row of the heat map, as --error-map saves it
};

// Sees every row of a picture as it passes. Calls come from one thread at a time, rows in order.
class TPictureObserver {
 public:
  virtual ~TPictureObserver() = default;
  virtual void Begin(std::int32_t height, std::int32_t width) = 0;
  virtual void Row(const TPictureRow& row) = 0;
  // After the last row, or when the picture failed part way (complete false).
  virtual void End(bool complete) = 0;
};

struct TPictureRunSettings {
  std::string save_dir;    // empty: nothing is written
  bool error_map = false;  // with save_dir: NAME.deltae.bmp too
  TPictureObserver* observer = nullptr;
  // The jobs' shared budget; the picture's working memory is reserved from it (waiting while
  // other jobs hold too much). Null: the machine's memory limit, checked, never waited for.
  TMemoryBudget* budget = nullptr;
};

// NAME of the saved files: the file name without its directory and its last extension.
std::string SaveName(const std::string& path);

// The saved file DIR/NAME.<kind>.bmp of a picture (kind "original", "mosaic", "recovered",
// "deltae").
std::string SavedFilePath(const std::string& save_dir, const std::string& picture,
                          const std::string& kind);

// Loads, mosaics, demosaics and measures one picture, writing DIR/NAME.original.bmp,
// .mosaic.bmp, .recovered.bmp (and .deltae.bmp) when asked. Never throws for a failure of the
// picture: a failed decode (even part way through the rows) leaves every value empty, reports
// the decode's error and leaves no file under its final name; a failed save is the picture's
// error while the values are still computed; a failed measure leaves its value empty. The
// first failure in the window's order (load, the saves of the original, the mosaic and the
// reconstruction, the measures in table order, the heat map) is the error. Files are opened and
// created by their full paths, as the window's dialogs give them, so the messages are the
// window's ("Cannot open file /full/path").
TPictureResult RunPicture(const std::string& path, const TPictureRunSettings& settings);
