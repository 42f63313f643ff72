// The command line of mosaiclab-batch.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "batch/output.h"
#include "command/pairs.h"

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
};

// A command line that cannot be run; the message is one line without the program's name.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. TUsageError for an unknown option, a missing or
// bad option value, --error-map without --save-dir, an unknown pattern or method, a method that
// does not take the pattern, a pair given twice, --compare with --cfa or --method, or no PATH
// (unless --help or --version), an empty --ext item.
TBatchOptions ParseOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string UsageText();

// The line of --version: "mosaiclab-batch 0.1".
std::string VersionText();
