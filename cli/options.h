// The command line of mosaiclab-batch.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "batch/output.h"
#include "command/measures.h"
#include "command/pairs.h"
#include "command/score_run.h"
#include "platform/row_file_writer.h"

struct TBatchOptions {
  TOutputFormat format = TOutputFormat::Default;  // Default: table on a terminal, CSV otherwise
  std::string save_dir;                           // empty: nothing is saved
  std::string report_dir;                         // empty: no HTML report
  bool error_map = false;
  int jobs = 0;  // 0: the number of cores
  bool quiet = false;
  std::string decimal_separator = ".";
  bool help = false;
  bool version = false;
  bool recursive = false;               // folders' subfolders too
  std::vector<std::string> extensions;  // --ext; empty: the default picture names
  std::vector<std::string> paths;
  // The pairs each picture is reconstructed with: the window's unless --cfa, --method or
  // --compare chose them (pairs_chosen: the rows carry their cfa and method).
  std::vector<TRunPair> pairs = {DefaultPair()};
  bool pairs_chosen = false;
  // The measures of the columns, in their order (--measures), and the border of those that take
  // one (--border).
  std::vector<const TMeasure*> measures = DefaultMeasures();
  std::int32_t border = kDefaultBorder;
  // The format of the files --save-dir writes, and whether each single-sample pattern's mosaic
  // is written as it is, one grey byte a pixel (--save-raw).
  TSaveFormat save_format = TSaveFormat::kBmp;
  bool save_raw = false;
  // The outside reconstructions measured beside the pairs (--score NAME=DIR), in their order.
  std::vector<TScoreSource> scores;
};

// A command line that cannot be run; the message is one line without the program's name.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. TUsageError for an unknown option, a missing or
// bad option value, --error-map without --save-dir, an unknown pattern or method, a method that
// does not take the pattern, a pair given twice, --compare with --cfa or --method, an unknown or
// repeated measure, a bad --border, --save-format or --score, --save-raw without --save-dir, an
// empty --ext item, or no PATH (unless --help or --version).
TBatchOptions ParseOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string UsageText();

// The line of --version: "mosaiclab-batch 0.1".
std::string VersionText();
