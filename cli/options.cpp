#include "cli/options.h"

#include <charconv>

namespace {

int ParseJobs(const std::string& text) {
  int jobs = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, jobs);
  if (text.empty() || error != std::errc() || stop != end || jobs < 1)
    throw TUsageError("-j wants a whole number of jobs of at least 1, not '" + text + "'");
  return jobs;
}

TOutputFormat ParseFormat(const std::string& text) {
  if (text == "table") return TOutputFormat::Table;
  if (text == "csv") return TOutputFormat::Csv;
  if (text == "json") return TOutputFormat::Json;
  throw TUsageError("--format wants table, csv or json, not '" + text + "'");
}

}  // namespace

TBatchOptions ParseOptions(const std::vector<std::string>& arguments) {
  TBatchOptions options;
  bool only_paths = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (only_paths || argument.empty() || argument[0] != '-' || argument == "-") {
      options.paths.push_back(argument);
      continue;
    }
    // "--name=value" or "--name value" (and "-jN" or "-j N").
    std::string name = argument;
    std::string value;
    bool has_value = false;
    if (argument.rfind("--", 0) == 0) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
        has_value = true;
      }
    } else if (argument.rfind("-j", 0) == 0 && argument.size() > 2) {
      name = "-j";
      value = argument.substr(2);
      has_value = true;
    }
    const auto take_value = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= arguments.size()) throw TUsageError(name + " wants a value");
      return arguments[++i];
    };
    const auto no_value = [&] {
      if (has_value) throw TUsageError(name + " takes no value");
    };

    if (name == "--") {
      no_value();
      only_paths = true;
    } else if (name == "-h" || name == "--help") {
      no_value();
      options.help = true;
    } else if (name == "-q" || name == "--quiet") {
      no_value();
      options.quiet = true;
    } else if (name == "--error-map") {
      no_value();
      options.error_map = true;
    } else if (name == "-j" || name == "--jobs") {
      options.jobs = ParseJobs(take_value());
    } else if (name == "--format") {
      options.format = ParseFormat(take_value());
    } else if (name == "--save-dir") {
      options.save_dir = take_value();
      if (options.save_dir.empty()) throw TUsageError("--save-dir wants a folder");
    } else if (name == "--report") {
      options.report_dir = take_value();
      if (options.report_dir.empty()) throw TUsageError("--report wants a folder");
    } else if (name == "--decimal-separator") {
      options.decimal_separator = take_value();
      if (options.decimal_separator.empty())
        throw TUsageError("--decimal-separator wants a non-empty text");
    } else {
      throw TUsageError("unknown option '" + argument + "'");
    }
  }
  if (options.help) return options;
  if (options.error_map && options.save_dir.empty())
    throw TUsageError("--error-map needs --save-dir");
  if (options.paths.empty()) throw TUsageError("no picture or folder given");
  return options;
}

std::string UsageText() {
  return R"(Usage: mosaiclab-batch [options] PATH...

Runs the window's whole pipeline on every picture: load, mosaic, demosaic, then the six
measures (G Plane, R Plane, B Plane and Color PSNR, MeanSE, MeanDCIELab). Each PATH is a
picture or a folder; a folder stands for its files named *.bmp, *.jpg or *.jpeg (any letter
case), sorted by name. One row a picture, then a "mean" row: the mean of each column over the
pictures that have a value, the values summed in long double (80-bit extended precision) in
input order and divided by their count, so the mean of one picture is its own value
(1000000000, "too small to measure", stays 1000000000). Each value is the text the window's
result box shows; an empty cell is a measure that failed, and the "error" column holds the
error box's text of the picture's first failure.

Options:
  --format table|csv|json   output on stdout (default: table on a terminal, csv otherwise)
                            csv columns: file,width,height,G Plane,R Plane,B Plane,Color,
                            MeanSE,MeanDCIELab,error; json: {"pictures": [...],
                            "mean": {...}}, objects with those keys, each cell a
                            string (the value's text) or null when empty; always
                            valid UTF-8: a byte of a file name that is not part of
                            valid UTF-8 is written as \udcXX, its value in hex (as
                            Python's surrogateescape reads it: os.fsencode gives
                            the name back); csv and table keep the raw name
  --save-dir DIR            write DIR/NAME.original.bmp (the decoded picture),
                            DIR/NAME.mosaic.bmp and DIR/NAME.recovered.bmp (what Save File
                            writes after mosaic and after Demosaic); NAME is the file name
                            without its last extension and must differ between inputs
  --report DIR              write DIR/index.html, a page that opens offline in any browser:
                            the run's table (sortable by a click on a header), per picture
                            the original, the mosaic view, the reconstruction and the Delta E
                            heat map (thumbnails linking to full-size PNGs under DIR/images),
                            the three 32x32 windows of largest mean Delta E at 4x, bar charts
                            of Color and MeanDCIELab and a histogram of every measured pixel's
                            Delta E; NAME must differ between inputs, as for --save-dir
  --error-map               with --save-dir, also DIR/NAME.deltae.bmp: the CIELab Delta E of
                            every measured pixel on the viridis scale, 0 = dark purple
                            (68,1,84) through blue and green to 10 or more = yellow
                            (253,231,37), linear in Delta E; the three-pixel frame that no
                            measure reads is mid grey (128,128,128)
  -j, --jobs N              pictures processed at once (default: the number of cores);
                            the output keeps the input order
  --decimal-separator SEP   decimal separator of the values (default ".")
  -q, --quiet               no progress line (shown on stderr only when it is a terminal)
  -h, --help                this text

Exit status: 0 when every picture succeeded, 1 when any failed (the others still run and
print), 2 for a usage error.
)";
}
