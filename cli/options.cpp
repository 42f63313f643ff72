#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>

#include "command/measures.h"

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

// The pairs --cfa, --method and --compare choose, checked before any picture is read.
void ChoosePairs(TBatchOptions& options, const std::optional<std::string>& cfa,
                 const std::optional<std::string>& method,
                 const std::optional<std::string>& compare) {
  if (!cfa && !method && !compare) return;
  options.pairs_chosen = true;
  if (compare) {
    if (cfa || method) throw TUsageError("--compare names the pairs: not with --cfa or --method");
    try {
      options.pairs = ParsePairList(*compare);
    } catch (const TPairError& e) {
      throw TUsageError("--compare: " + std::string(e.what()));
    }
    return;
  }
  TCfaPattern pattern;
  try {
    if (cfa) pattern = ParsePattern(*cfa);
  } catch (const TPairError& e) {
    throw TUsageError("--cfa: " + std::string(e.what()));
  }
  try {
    const TMethod& chosen = method ? ParseMethod(*method) : DefaultMethod(pattern);
    options.pairs = {MakePair(pattern, chosen)};
  } catch (const TPairError& e) {
    throw TUsageError("--method: " + std::string(e.what()));
  }
}

}  // namespace

TBatchOptions ParseOptions(const std::vector<std::string>& arguments) {
  TBatchOptions options;
  std::optional<std::string> cfa, method, compare;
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
    } else if (name == "--cfa") {
      cfa = take_value();
    } else if (name == "--method") {
      method = take_value();
    } else if (name == "--compare") {
      compare = take_value();
    } else if (name == "--decimal-separator") {
      options.decimal_separator = take_value();
      if (options.decimal_separator.empty())
        throw TUsageError("--decimal-separator wants a non-empty text");
    } else {
      throw TUsageError("unknown option '" + argument + "'");
    }
  }
  if (options.help) return options;
  ChoosePairs(options, cfa, method, compare);
  if (options.error_map && options.save_dir.empty())
    throw TUsageError("--error-map needs --save-dir");
  if (options.paths.empty()) throw TUsageError("no picture or folder given");
  return options;
}

namespace {

// `text` in lines of at most 92 columns, the first after `first`, the others after `indent`;
// lines break at spaces, and inside a word at a '\x02' (which shows as nothing).
std::string Wrapped(const std::string& first, const std::string& text, const std::string& indent) {
  constexpr std::size_t kWidth = 92;
  std::string out = first;
  std::size_t column = first.size();
  bool line_empty = true;  // nothing after the lead of the line yet
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    std::istringstream pieces(word);
    bool glued = false;  // the piece goes on from the one before, without a space
    for (std::string piece; std::getline(pieces, piece, '\x02'); glued = true) {
      const std::size_t space = line_empty || glued ? 0 : 1;
      if (!line_empty && column + space + piece.size() > kWidth) {
        out += "\n" + indent;
        column = indent.size();
        line_empty = true;
      } else if (space == 1) {
        out += ' ';
        ++column;
      }
      out += piece;
      column += piece.size();
      line_empty = false;
    }
  }
  return out + "\n";
}

// An option's lead in the list: the option, padded to the descriptions' column.
std::string Lead(const std::string& option) {
  const std::string lead = "  " + option;
  return lead + std::string(lead.size() < 28 ? 28 - lead.size() : 1, ' ');
}

// A named pattern's tile as --help writes it: its rows separated by '/'.
std::string TileOf(const TCfaPattern& pattern) {
  std::string tile;
  const char letters[] = {'R', 'G', 'B'};
  for (std::int32_t y = 0; y < pattern.TileRows(); ++y) {
    if (y) tile += "/";
    for (std::int32_t x = 0; x < pattern.TileColumns(); ++x)
      tile += letters[static_cast<int>(pattern.At(y, x))];
  }
  return tile;
}

std::string PatternsText() {
  std::string text;
  for (const std::string& name : PatternNames()) {
    const TCfaPattern pattern = TCfaPattern::Parse(name);
    text += (text.empty() ? "" : ", ") + name;
    text += pattern.IsStripe() ? " (the window's: G at every pixel, R beside it on odd columns, B "
                                 "on even ones, two samples a pixel)"
                               : " (" + TileOf(pattern) + ")";
  }
  return text +
         ", or a tile written as its rows separated by '/' (1 to 8 rows of one length from 1 to 8, "
         "letters R, G and B only, each at least once; a tile repeating a named one takes its "
         "name). Every pattern but stripe keeps one sample a pixel, the tile repeated from the "
         "top-left pixel and read row by row from it: rggb is R at (0, 0), G at (0, 1) and (1, 0), "
         "B at (1, 1). Some libraries name Bayer tiles from pixel (1, 1), so that this rggb is "
         "their BG.";
}

}  // namespace

std::string UsageText() {
  const std::string indent(28, ' ');
  // Spaces inside a caption are not places to break a line.
  const auto unbroken = [](std::string text) {
    std::replace(text.begin(), text.end(), ' ', '\x01');
    return text;
  };
  std::string captions, columns;
  for (const TMeasure* measure : DefaultMeasures()) {
    captions += (captions.empty() ? "" : ", ") + unbroken(measure->caption);
    columns += unbroken(measure->caption) + ",\x02";
  }
  std::string text = "Usage: mosaiclab-batch [options] PATH...\n\n";
  text += Wrapped(
      "",
      "Runs the window's whole pipeline on every picture: load, mosaic, demosaic, then the "
      "measures (" +
          captions +
          "). Each PATH is a picture or a folder; a folder stands for its files named *.bmp, "
          "*.jpg or *.jpeg (any letter case), sorted by name. One row a picture, then a \"mean\" "
          "row: the mean of each column over the pictures that have a value, the values summed "
          "in long double (80-bit extended precision) in input order and divided by their "
          "count, so the mean of one picture is its own value (1000000000, \"too small to "
          "measure\", stays 1000000000). Each value is the text the window's result box shows; an "
          "empty cell is a measure that failed, and the \"error\" column holds the error box's "
          "text of the picture's first failure. With --cfa, --method or --compare each picture "
          "is mosaicked and reconstructed with the chosen (pattern, method) pairs, decoded once "
          "for all of them: a row for each picture and pair, in the pairs' order, then a mean "
          "row for each pair, with \"cfa\" and \"method\" columns after \"file\".",
      "");
  text += R"(
Options:
  --format table|csv|json   output on stdout (default: table on a terminal, csv otherwise)
)";
  text += Wrapped(indent,
                  "csv columns: file,width,height," + columns +
                      "error (file,cfa,method,width,... with pairs chosen); json: "
                      "{\"pictures\": [...], \"mean\": {...}} (\"mean\" a list of the "
                      "pairs' mean rows with pairs chosen), objects with those keys, each "
                      "cell a string (the value's text) or null when empty; always valid "
                      "UTF-8: a byte of a file name that is not part of valid UTF-8 is "
                      "written as \\udcXX, its value in hex (as Python's surrogateescape "
                      "reads it: os.fsencode gives the name back); csv and table keep the "
                      "raw name",
                  indent);
  text +=
      Wrapped(Lead("--cfa PATTERN"),
              "mosaic with PATTERN (see Patterns below) instead of the window's stripes", indent);
  text += Wrapped(Lead("--method NAME"),
                  "reconstruct with NAME (see Methods below); default gradient on stripe, "
                  "bilinear on the other patterns",
                  indent);
  text += Wrapped(Lead("--compare PAIR,..."),
                  "the pairs PATTERN:METHOD to compare side by side, e.g. "
                  "stripe:gradient,rggb:bilinear; each pair once, not with --cfa or --method",
                  indent);
  text += R"(  --save-dir DIR            write DIR/NAME.original.bmp (the decoded picture),
                            DIR/NAME.mosaic.bmp and DIR/NAME.recovered.bmp (what Save File
                            writes after mosaic and after Demosaic); NAME is the file name
                            without its last extension and must differ between inputs; with
                            pairs chosen the mosaic is DIR/NAME.PATTERN.mosaic.bmp (once a
                            pattern) and the reconstruction DIR/NAME.PATTERN.METHOD.recovered.bmp,
                            a written tile's '/' as '-'
  --report DIR              write DIR/index.html, a page that opens offline in any browser:
                            the run's table (sortable by a click on a header), per picture
                            the original, the mosaic view, the reconstruction and the Delta E
                            heat map (thumbnails linking to full-size PNGs under DIR/images,
                            which replaces an earlier run's as a whole), the three 32x32
                            windows of largest mean Delta E at 4x, a bar chart of each measure
                            and a histogram of every measured pixel's Delta E; the heat maps on
                            a scale fitted to the run (its 99th percentile rounded up to 1, 2
                            or 5 x 10^k); with DE2000 among the measures, of CIEDE2000. With
                            several pairs it compares them: each pair's means as a table and a
                            chart, every pair side by side, and the windows where the pairs'
                            mean Delta E spreads most. NAME must differ between inputs, as for
                            --save-dir
  --error-map               with --save-dir, also DIR/NAME.deltae.bmp (with pairs chosen
                            DIR/NAME.PATTERN.METHOD.deltae.bmp): the CIELab Delta E of every
                            measured pixel on the viridis scale, 0 = dark purple (68,1,84)
                            through blue and green to 10 or more = yellow (253,231,37), linear
                            in Delta E; the three-pixel frame that no measure reads is mid grey
                            (128,128,128)
  -j, --jobs N              pictures processed at once (default: the number of cores);
                            the output keeps the input order
  --decimal-separator SEP   decimal separator of the values (default ".")
  -q, --quiet               no progress line (shown on stderr only when it is a terminal)
  -h, --help                this text

Patterns:
)";
  text += Wrapped("  ", PatternsText(), "  ");
  text += "\nMethods:\n";
  for (const TMethod& method : Methods()) {
    std::string first = "  " + std::string(method.name);
    first += std::string(first.size() < 12 ? 12 - first.size() : 1, ' ');
    text += Wrapped(first, std::string(method.summary) + "; takes " + method.takes, "            ");
  }
  text += "\nMeasures (the columns, in this order):\n";
  for (const TMeasure* measure : DefaultMeasures()) {
    std::string first = "  " + std::string(measure->caption);
    first += std::string(first.size() < 15 ? 15 - first.size() : 1, ' ');
    text += Wrapped(first, measure->description, "               ");
  }
  text += R"(
Exit status: 0 when every picture succeeded, 1 when any failed (the others still run and
print), 2 for a usage error.
)";
  std::replace(text.begin(), text.end(), '\x01', ' ');
  return text;
}
