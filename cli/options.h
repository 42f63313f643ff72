// The command line of mosaiclab-batch.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

enum class TOutputFormat { Default, Table, Csv, Json };

struct TBatchOptions {
  TOutputFormat format = TOutputFormat::Default;  // Default: table on a terminal, CSV otherwise
  std::string save_dir;                           // empty: nothing is saved
  std::string report_dir;                         // empty: no HTML report
  bool error_map = false;
  int jobs = 0;  // 0: the number of cores
  bool quiet = false;
  std::string decimal_separator = ".";
  bool help = false;
  std::vector<std::string> paths;
};

// A command line that cannot be run; the message is one line without the program's name.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. TUsageError for an unknown option, a missing or
// bad option value, --error-map without --save-dir, or no PATH (unless --help).
TBatchOptions ParseOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string UsageText();
