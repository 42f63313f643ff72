// One picture from its file to its values, as the batch runs it: the rows are decoded once and
// each row goes, as it comes, to every (pattern, method) pair of the run: mosaicked (once a
// pattern, for the pairs that share it), reconstructed, clamped and fed to the measures; the
// files a run saves are written as the rows come too. No whole-picture array is kept (a
// progressive JPEG or an RLE BMP holds what its decoder needs, a method that holds the picture
// its own). With the window's pair, stripe:gradient, the values, texts and files are those of
// the window's commands on the same file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/error_text.h"
#include "command/load_picture.h"
#include "command/measures.h"
#include "command/pairs.h"
#include "platform/row_file_writer.h"

class TMemoryBudget;

// What one pair gave for a picture.
struct TPairResult {
  std::vector<std::optional<long double>> values;  // one a measure of the run, in its order;
                                                   // empty when it failed
  bool failed = false;  // some step failed (error may still be empty for a foreign error)
  std::string error;    // the error box's text of the first failure (or the method's own text)
  std::string reason;   // the reason that error carries, when it carries one

  // The error and its reason, as the front ends without a window show it.
  std::string ErrorText() const { return WithReason(error, reason); }
};

struct TPictureResult {
  std::string file;      // the path as given
  bool decoded = false;  // width and height hold the decoded size
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<TPairResult> pairs;  // one a pair of the run, in its order; a failed decode is
                                   // every pair's error
  // What the decoder warned of, in its own words (a truncated or corrupt JPEG that it completed
  // with grey rows): the values are still those of the rows it made. Empty for a clean file.
  std::vector<std::string> warnings;

  bool Failed() const;  // some pair failed
};

// What one row of the picture is at each stage of one pair, for an observer (the report).
struct TPictureRow {
  std::size_t pair;  // the pair's place in the run's pairs
  std::int32_t row;
  const std::uint8_t* original;   // the decoded row: 24-bit, blue, green, red
  const std::uint8_t* mosaic;     // the same row of the mosaic view of the pair's pattern
  const std::uint8_t* recovered;  // the same row of the view of the pair's reconstruction
  const double* delta_e;          // the Delta E of the row's pixels as the heat map forms it
                                  // (DeltaEMapRow: the measured columns; 0 beside them)
  const std::uint8_t* heat_map;   // the same row of the heat map as --error-map saves it; null
                                  // when the run saves no heat map
};

// Sees every row of a picture, for every pair, as it passes.
class TPictureObserver {
 public:
  virtual ~TPictureObserver() = default;
  // Once the picture's size is known, before any row; `pairs` are the run's (TPictureRow::pair
  // is a place in them).
  virtual void Begin(std::int32_t height, std::int32_t width,
                     const std::vector<TRunPair>& pairs) = 0;
  // Every row of every pair that is reconstructed. The rows of one pair come in order, from one
  // thread at a time; the rows of different pairs come from their own threads, at once.
  virtual void Row(const TPictureRow& row) = 0;
  // Once, after the last row of every pair, or when the picture failed part way: complete[i]
  // tells whether every row of pair i passed (not for a pair whose reconstruction failed or
  // never began: a picture too small for its method).
  virtual void End(const std::vector<bool>& complete) = 0;
};

// The file type rule the run opens a picture by.
using TPictureOpener = std::unique_ptr<TPictureReader> (*)(const std::string& path);

struct TPictureRunSettings {
  std::vector<TRunPair> pairs = {DefaultPair()};              // at least one, each once
  std::vector<const TMeasure*> measures = DefaultMeasures();  // rows of kMeasures, each once
  std::int32_t border = kDefaultBorder;  // of the measures that take one (0 or more)
  TPictureOpener open = OpenPicture;                          // the window's rule
  std::string save_dir;                                       // empty: nothing is written
  bool error_map = false;                                     // with save_dir: the heat maps too
  bool pair_names = false;  // the saved files named by their pattern and method (SavedKind)
  TSaveFormat save_format = TSaveFormat::kBmp;  // of the saved files (bmp or png)
  bool save_raw = false;  // with save_dir: each single-sample pattern's samples as they are
  TPictureObserver* observer = nullptr;
  // NAME of the saved files ("train/0001" from a folder's subfolder); empty: SaveName of the path.
  std::string save_name;
  // The jobs' shared budget; the picture's working memory is reserved from it (waiting while
  // other jobs hold too much). Null: the machine's memory limit, checked, never waited for.
  TMemoryBudget* budget = nullptr;
};

// NAME of the saved files: the file name without its directory and its last extension.
std::string SaveName(const std::string& path);

// What a saved file of a picture is ("original", "mosaic", "recovered", "deltae", "raw").
enum class TSavedImage { kOriginal, kMosaic, kRecovered, kDeltaE, kRaw };

// The kind part of a saved file's name: "original" once a picture; "mosaic", "recovered",
// "deltae", "raw", or with pair names "PATTERN.mosaic" and "PATTERN.raw" (once a pattern),
// "PATTERN.METHOD.recovered" and "PATTERN.METHOD.deltae", PATTERN as the pattern's file name (a
// written tile's '/' as '-').
std::string SavedKind(TSavedImage image, const TRunPair& pair, bool pair_names);

// The saved file DIR/NAME.KIND.EXTENSION of a picture (the extension with its dot).
std::string SavedFilePath(const std::string& save_dir, const std::string& picture,
                          const std::string& kind, const std::string& extension = ".bmp");
// The same of a NAME given (which may hold folders below DIR).
std::string SavedFileOfName(const std::string& save_dir, const std::string& name,
                            const std::string& kind, const std::string& extension = ".bmp");

// Loads and mosaics one picture and reconstructs and measures it with every pair, writing its
// files under save_dir when asked: NAME.original.bmp (.png in the png format), each pattern's
// mosaic view (and, with save_raw, each single-sample pattern's samples as a grey
// NAME.PATTERN.raw.pgm, or .png), each pair's reconstruction view (and heat map). Never throws
// for a failure of the picture (only what the observer throws ends the run with it): a failed
// decode (even part way through the rows) leaves every value empty, is every pair's error and leaves no file under its final name; a
// picture too small for a method is that pair's error alone; a failed save is the error of the
// pairs it belongs to while the values are still computed; a failed measure leaves its value
// empty. Within a pair the first failure in the window's order (load, saving the original, the
// mosaic, saving the mosaic, the reconstruction, saving it, the measures in the run's order,
// the heat map) is the error. Files are opened and created by their full paths, as the
// window's dialogs give them, so the messages are the window's ("Cannot open file /full/path").
TPictureResult RunPicture(const std::string& path, const TPictureRunSettings& settings);
