/*
 * Turns the command line into a checked option set and builds the --help text. ParseOptions walks
 * the arguments once, storing paths and option values through small parsers that throw TUsageError
 * on bad text. Checks that involve several options (the pattern and method pairs, the options that
 * need --save-dir, at least one path) run after the walk, so the order of options does not matter
 * to them. UsageText puts the help together from fixed prose and generated lists of patterns,
 * methods and measures, wrapped by Wrapped. Two control bytes mark spaces that must not break and
 * places inside a word where a break is allowed.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>

#include "batch/inputs.h"
#include "command/measures.h"

namespace {

int ParseJobs(const std::string& text) {
  int jobs = 0;
  const char* end = text.data() + text.size();
  // from_chars must consume the whole text: "4x" stops early, "+4" fails, and a number beyond
  // int's range reports an error, so each of these is refused along with 0 and negatives.
  const auto [stop, error] = std::from_chars(text.data(), end, jobs);
  if (text.empty() || error != std::errc() || stop != end || jobs < 1)
    throw TUsageError("-j wants a whole number of jobs of at least 1, not '" + text + "'");
  return jobs;
}

TOutputFormat ParseFormat(const std::string& text) {
  // Only exact, case-sensitive matches are accepted, so "CSV" is refused.
  if (text == "table") return TOutputFormat::Table;
  if (text == "csv") return TOutputFormat::Csv;
  if (text == "json") return TOutputFormat::Json;
  throw TUsageError("--format wants table, csv or json, not '" + text + "'");
}

// The pairs --cfa, --method and --compare choose, checked before any picture is read.
void ChoosePairs(TBatchOptions& options, const std::optional<std::string>& cfa,
                 const std::optional<std::string>& method,
                 const std::optional<std::string>& compare) {
  // When no pair option is given, pairs and pairs_chosen keep their defaults.
  if (!cfa && !method && !compare) return;
  options.pairs_chosen = true;
  if (compare) {
    // --compare names every pair itself, so it cannot be combined with the single-pair options.
    if (cfa || method) throw TUsageError("--compare names the pairs: not with --cfa or --method");
    try {
      options.pairs = ParsePairList(*compare);
    } catch (const TPairError& e) {
      throw TUsageError("--compare: " + std::string(e.what()));
    }
    return;
  }
  // With only --method given, the default-constructed pattern is the one that gets paired.
  TCfaPattern pattern;
  try {
    if (cfa) pattern = ParsePattern(*cfa);
  } catch (const TPairError& e) {
    throw TUsageError("--cfa: " + std::string(e.what()));
  }
  try {
    // When --method is absent the method comes from the pattern; an error from ParseMethod,
    // DefaultMethod or MakePair is reported under --method.
    const TMethod& chosen = method ? ParseMethod(*method) : DefaultMethod(pattern);
    options.pairs = {MakePair(pattern, chosen)};
  } catch (const TPairError& e) {
    throw TUsageError("--method: " + std::string(e.what()));
  }
}

// The measures of --measures: default (the window's six), all (every measure, in table order) or
// column names separated by commas, each once, in the order given.
std::vector<const TMeasure*> ParseMeasures(const std::string& text) {
  // "default" and "all" are matched against the whole text before any splitting, so they cannot be
  // mixed with column names.
  if (text == "default") return DefaultMeasures();
  std::vector<const TMeasure*> measures;
  if (text == "all") {
    for (const TMeasure& measure : kMeasures)
      measures.push_back(&measure);
    return measures;
  }
  // The known captions joined by ", ", used only in the unknown-measure message.
  std::string names;
  for (const TMeasure& measure : kMeasures)
    names += std::string(names.empty() ? "" : ", ") + measure.caption;
  std::size_t start = 0;
  // Splits at every comma, so "a,b" gives a and then b; a trailing comma yields an empty last
  // name, which still goes through the lookup.
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string name =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const TMeasure* measure = MeasureOfColumn(name);
    if (measure == nullptr)
      throw TUsageError("--measures: unknown measure '" + name + "'; the measures are " + names +
                        " (or default, or all)");
    // Duplicates are found by pointer, so two different names that resolve to the same entry count
    // as given twice.
    if (std::find(measures.begin(), measures.end(), measure) != measures.end())
      throw TUsageError("--measures: '" + name + "' is given twice");
    measures.push_back(measure);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return measures;
}

std::int32_t ParseBorder(const std::string& text) {
  // Same whole-text rule as ParseJobs, except that 0 is allowed.
  std::int32_t border = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, border);
  if (text.empty() || error != std::errc() || stop != end || border < 0)
    throw TUsageError("--border wants a whole number of pixels of at least 0, not '" + text + "'");
  return border;
}

TSaveFormat ParseSaveFormat(const std::string& text) {
  if (text == "bmp") return TSaveFormat::kBmp;
  if (text == "png") return TSaveFormat::kPng;
  throw TUsageError("--save-format wants png or bmp, not '" + text + "'");
}

// NAME=DIR: the name the rows give the method (each once) and the folder of its reconstructions.
TScoreSource ParseScore(const std::string& text, const std::vector<TScoreSource>& earlier) {
  // The first '=' splits the text, so the folder may contain '=' but the name may not: "x=out/a=b"
  // gives name x and folder out/a=b; an empty name or an empty folder is refused.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    throw TUsageError("--score wants NAME=DIR, not '" + text + "'");
  TScoreSource score{text.substr(0, equals), text.substr(equals + 1)};
  // Names compare exactly, so "A" and "a" are two different methods.
  for (const TScoreSource& other : earlier)
    if (other.name == score.name) throw TUsageError("--score: '" + score.name + "' is given twice");
  return score;
}

}  // namespace

TBatchOptions ParseOptions(const std::vector<std::string>& arguments) {
  TBatchOptions options;
  // Kept as raw text until the walk ends, then resolved together by ChoosePairs.
  std::optional<std::string> cfa, method, compare;
  // Set by "--": every later argument is a path, even one starting with '-'.
  bool only_paths = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument are taken as paths, not options.
    if (only_paths || argument.empty() || argument[0] != '-' || argument == "-") {
      options.paths.push_back(argument);
      continue;
    }
    // "--name=value" or "--name value" (and "-jN" or "-j N").
    std::string name = argument;
    std::string value;
    bool has_value = false;
    // Only long options split at the first '='; a short option written with '=' keeps it in its
    // name and is then unknown, as "-q=1" is.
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
    // An attached value wins; otherwise the next argument is consumed and i moves past it, so
    // "--format -q" takes "-q" as the format text rather than as an option.
    const auto take_value = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= arguments.size()) throw TUsageError(name + " wants a value");
      return arguments[++i];
    };
    // Flags refuse an attached value, so "--quiet=yes" is an error.
    const auto no_value = [&] {
      if (has_value) throw TUsageError(name + " takes no value");
    };

    // "--" itself is consumed and not kept as a path.
    if (name == "--") {
      no_value();
      only_paths = true;
    } else if (name == "-h" || name == "--help") {
      no_value();
      options.help = true;
    } else if (name == "--version") {
      no_value();
      options.version = true;
    } else if (name == "--recursive") {
      no_value();
      options.recursive = true;
    } else if (name == "--ext") {
      try {
        // Extension errors are rethrown as usage errors so they lead to exit status 2.
        options.extensions = ParseExtensions(take_value());
      } catch (const TInputError& e) {
        throw TUsageError(e.what());
      }
    } else if (name == "-q" || name == "--quiet") {
      no_value();
      options.quiet = true;
    } else if (name == "--error-map") {
      no_value();
      options.error_map = true;
    } else if (name == "-j" || name == "--jobs") {
      // A repeated option overwrites the earlier one: "-j 2 -j 4" runs four jobs.
      options.jobs = ParseJobs(take_value());
    } else if (name == "--format") {
      options.format = ParseFormat(take_value());
    } else if (name == "--save-dir") {
      options.save_dir = take_value();
      // "--save-dir=" gives an empty value, refused here because an empty save_dir means no saving
      // elsewhere.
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
    } else if (name == "--measures") {
      options.measures = ParseMeasures(take_value());
    } else if (name == "--border") {
      options.border = ParseBorder(take_value());
    } else if (name == "--save-format") {
      options.save_format = ParseSaveFormat(take_value());
    } else if (name == "--save-raw") {
      no_value();
      options.save_raw = true;
    } else if (name == "--score") {
      // Scores accumulate, each checked against those before it for a repeated name.
      options.scores.push_back(ParseScore(take_value(), options.scores));
    } else if (name == "--decimal-separator") {
      options.decimal_separator = take_value();
      if (options.decimal_separator.empty())
        throw TUsageError("--decimal-separator wants a non-empty text");
    } else {
      // Anything else starting with '-' is refused; a path that begins with '-' must come after
      // "--".
      throw TUsageError("unknown option '" + argument + "'");
    }
  }
  // Help and version skip the remaining checks, so "--help" alone needs no path and no valid pair.
  if (options.help || options.version) return options;
  ChoosePairs(options, cfa, method, compare);
  // These checks run after the walk, so "--error-map --save-dir d" and the reverse order are both
  // accepted.
  if (options.error_map && options.save_dir.empty())
    throw TUsageError("--error-map needs --save-dir");
  if (options.save_raw && options.save_dir.empty())
    throw TUsageError("--save-raw needs --save-dir");
  // Score rows carry the method name, so a run with scores gets cfa and method columns even
  // without pair options.
  if (!options.scores.empty()) options.pairs_chosen = true;  // the rows name their method
  if (options.paths.empty()) throw TUsageError("no picture or folder given");
  return options;
}

namespace {

// `text` in lines of at most 92 columns, the first after `first`, the others after `indent`;
// lines break at spaces, and inside a word at a '\x02' (which shows as nothing).
std::string Wrapped(const std::string& first, const std::string& text, const std::string& indent) {
  constexpr std::size_t kWidth = 92;
  // column counts the characters since the last line break, the lead included.
  std::string out = first;
  std::size_t column = first.size();
  // A line that holds only its lead never breaks, so a piece wider than the room left is placed
  // there anyway and overruns instead of being pushed to an empty next line.
  bool line_empty = true;  // nothing after the lead of the line yet
  std::istringstream words(text);
  // The >> operator splits on whitespace and drops it, so runs of spaces and newlines in the text
  // count as one separator.
  for (std::string word; words >> word;) {
    std::istringstream pieces(word);
    bool glued = false;  // the piece goes on from the one before, without a space
    // getline cuts a word at each '\x02'; every piece after the first is glued to the one before
    // and takes no space.
    for (std::string piece; std::getline(pieces, piece, '\x02'); glued = true) {
      const std::size_t space = line_empty || glued ? 0 : 1;
      // The line break stands in for the joining space, so no trailing space is written.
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
  // Example: "  --cfa PATTERN" is 15 characters and gets 13 spaces to reach column 28; a lead of
  // 28 characters or more gets one space.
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
    // Each named pattern is parsed only to read its tile and whether it is the stripe pattern.
    const TCfaPattern pattern = TCfaPattern::Parse(name);
    text += (text.empty() ? "" : ", ") + name;
    // The stripe pattern keeps two samples a pixel and has no single-sample tile to show, so it is
    // described in words.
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

// What the window's measures compute, said beside their one-line descriptions.
std::string WindowMeasureDetail(const std::string& caption) {
  // Shared by the four PSNR captions.
  constexpr const char* kPsnr =
      "10 x log10(65025 / MSE), MSE the mean squared difference over the measured region, held "
      "in single precision; 1000000000 when MSE is below 1e-6: no error to measure.";
  if (caption == "G Plane" || caption == "R Plane" || caption == "B Plane")
    return std::string(" The plane's PSNR: ") + kPsnr;
  if (caption == "Color")
    return std::string(" The three planes' squared differences over 3 x N: ") + kPsnr;
  if (caption == "MeanSE")
    return " The mean Euclidean distance of the RGB triples (not a squared error) over the "
           "measured region.";
  if (caption == "MeanDCIELab")
    return " The mean CIE76 Delta E over the measured region, the 8-bit values taken as linear "
           "light (no sRGB decoding), so it is not comparable with Delta E figures elsewhere.";
  // Any other caption gets nothing beyond its own description.
  return "";
}

constexpr const char* kMeasuredRegion =
    "The window's measures read the measured region: every pixel but a border 3 pixels wide on "
    "each side (N = (H - 6) x (W - 6) pixels; a picture under 7 x 7 has none, an error).";

}  // namespace

std::string VersionText() {
  // The version macro is joined as text to the program name.
  return std::string("mosaiclab-batch ") + MOSAICLAB_VERSION + "\n";
}

std::string UsageText() {
  // 28 columns, the width Lead pads to, so wrapped descriptions line up under their first line.
  const std::string indent(28, ' ');
  // Spaces inside a caption are not places to break a line.
  const auto unbroken = [](std::string text) {
    std::replace(text.begin(), text.end(), ' ', '\x01');
    return text;
  };
  std::string captions, columns;
  for (const TMeasure* measure : DefaultMeasures()) {
    captions += (captions.empty() ? "" : ", ") + unbroken(measure->caption);
    // Each column name ends with ",\x02", which allows a line break right after its comma without
    // a space.
    columns += unbroken(measure->caption) + ",\x02";
  }
  // The usage line is fixed; the paragraph after it is wrapped to 92 columns with no indent.
  std::string text = "Usage: mosaiclab-batch [options] PATH...\n\n";
  text += Wrapped(
      "",
      "Runs the window's whole pipeline on every picture: load, mosaic, demosaic, then the "
      "measures (" +
          captions +
          "). Each PATH is a picture or a folder; a folder stands for its files named *.bmp, "
          "*.jpg, *.jpeg, *.png, *.tif, *.tiff, *.ppm, *.pgm or *.pnm (any letter case; --ext "
          "chooses others), sorted by name, and a folder that yields no picture is an error; the "
          "other files a folder walk meets are counted on stderr (\"skipped 3 files that are not "
          "pictures\"). The extension picks the reader: PNG (grey of 1 to 8 bits, grey with "
          "alpha, RGB, RGBA, palette; interlaced or not), TIFF (8-bit grey, palette, RGB, "
          "JPEG-coded YCbCr; the first page), binary PPM/PGM (P6, P5, maxval 255), BMP, and JPEG "
          "for every other name. An alpha channel is dropped, not composited: the stored colours "
          "are measured; 16-bit samples are not read yet. One row a picture, then a \"mean\" "
          "row: the mean of each measure over the pictures that have a measurable value, the "
          "values summed in long double (80-bit extended precision) in input order and divided "
          "by their count, so the mean of one picture is its own value. A value of 1000000000 "
          "(\"too small to measure\": no error to measure) is left out of its column's mean, and "
          "the mean is 1000000000 only when every picture has it; stderr says how many values "
          "each mean left out (JSON: \"mean_left_out\"). The mean row leaves width and height "
          "empty. Each value is the text the window's result box shows; an "
          "empty cell is a measure that failed, and the \"error\" column holds the error box's "
          "text of the picture's first failure, then its reason. What a decoder warns of (a "
          "truncated or corrupt JPEG that it completes with grey rows, measured as it made it) "
          "goes to stderr (JSON: the row's \"warnings\"). With --cfa, --method or --compare each "
          "picture is mosaicked and reconstructed with the chosen (pattern, method) pairs, "
          "decoded once for all of them: a row for each picture and pair, in the pairs' order, "
          "then a mean row for each pair, with \"cfa\" and \"method\" columns after \"file\".",
      "");
  // Raw-string blocks are laid out by hand and bypass Wrapped, so their line lengths and the
  // 28-column alignment must be kept by eye.
  text += R"(
Options:
  --format table|csv|json   output on stdout (default: table on a terminal, csv otherwise)
)";
  // The csv and json description hangs under the --format line, with the 28-column indent and no
  // lead of its own.
  text += Wrapped(indent,
                  "csv columns: file,width,height," + columns +
                      "error (file,cfa,method,width,... with pairs chosen); json: "
                      "{\"pictures\": [...], \"mean\": {...}, \"mean_left_out\": "
                      "{MEASURE: COUNT, ...}} (\"mean\" and \"mean_left_out\" lists, one a pair, "
                      "with pairs chosen), objects with those keys and, in each picture's, "
                      "\"warnings\": [TEXT, ...]; width and height integers, each measure a "
                      "number written with the digits of its csv text and always with '.' "
                      "(whatever --decimal-separator says), file, cfa, method and error strings, "
                      "an empty cell null; always valid "
                      "UTF-8: a byte of a file name that is not part of valid UTF-8 is "
                      "written as \\udcXX, its value in hex (as Python's surrogateescape "
                      "reads it: os.fsencode gives the name back); csv and table keep the "
                      "raw name and the texts",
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
  text += Wrapped(Lead("--measures LIST"),
                  "the measure columns, in the order given: default (the window's six), all (the "
                  "six, then every measure added beside them) or column names separated by "
                  "commas, e.g. \"G Plane,CPSNR,SSIM\" (see Measures below); only the measures "
                  "chosen are computed",
                  indent);
  text += Wrapped(Lead("--border K"),
                  "pixels left out on every side by the added measures (default 3, the window's; "
                  "0 measures every pixel); the window's six keep their border of 3. A picture "
                  "too small for a measure's border (and window) leaves its cell empty with the "
                  "error and its reason",
                  indent);
  text += Wrapped(Lead("--score NAME=DIR"),
                  "also measure the files of DIR as the reconstructions of a method NAME (for "
                  "each picture the file of DIR with the picture's NAME, in any format read "
                  "here): rows with an empty cfa and method NAME, after the pairs' rows, and a "
                  "mean row of their own; a missing file or one of another size is that row's "
                  "error. Repeatable, each NAME once",
                  indent);
  text += R"(  --save-dir DIR            write DIR/NAME.original.bmp (the decoded picture),
                            DIR/NAME.mosaic.bmp and DIR/NAME.recovered.bmp (what Save File
                            writes after mosaic and after Demosaic); NAME is the file name
                            without its last extension and must differ between inputs; with
                            pairs chosen the mosaic is DIR/NAME.PATTERN.mosaic.bmp (once a
                            pattern) and the reconstruction DIR/NAME.PATTERN.METHOD.recovered.bmp,
                            a written tile's '/' as '-'; two inputs that would write the same
                            file are refused (--ext chooses between a.bmp and a.jpg)
  --save-format png|bmp     the format of the files --save-dir writes (default bmp)
  --save-raw                with --save-dir, also each single-sample pattern's mosaic as it is,
                            one 8-bit grey value a pixel (the input other demosaicing tools
                            take): DIR/NAME.PATTERN.raw.pgm, or .png with --save-format png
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
  --recursive               a folder stands for the pictures of its subfolders too, sorted
                            by their paths below it; their saved files and report pictures
                            go under the same subfolders (DIR/train/0001.recovered.bmp)
  --ext LIST                the extensions a folder walk takes, separated by commas (e.g.
                            bmp or bmp,jpg; any letter case), instead of bmp, jpg and jpeg
  -j, --jobs N              pictures processed at once (default: the number of cores);
                            the output keeps the input order
  --decimal-separator SEP   decimal separator of the values (default ".")
  -q, --quiet               no progress line (shown on stderr only when it is a terminal)
  -h, --help                this text
  --version                 the program's name and version

Patterns:
)";
  // The patterns paragraph is indented by two columns on every line.
  text += Wrapped("  ", PatternsText(), "  ");
  text += "\nMethods:\n";
  // Methods appear in the order Methods() returns them.
  for (const TMethod& method : Methods()) {
    std::string first = "  " + std::string(method.name);
    // Names are padded to column 12, matching the continuation indent; a longer name gets one
    // space.
    first += std::string(first.size() < 12 ? 12 - first.size() : 1, ' ');
    text += Wrapped(first, std::string(method.summary) + "; takes " + method.takes, "            ");
  }
  text += "\nMeasures (the default columns are the first six; --measures chooses others):\n";
  for (const TMeasure& entry : kMeasures) {
    const TMeasure* measure = &entry;
    std::string first = "  " + std::string(measure->caption);
    // Captions pad to column 15 the same way; the lead is not split into words, so a caption with
    // spaces is never broken.
    first += std::string(first.size() < 15 ? 15 - first.size() : 1, ' ');
    text += Wrapped(first, measure->description + WindowMeasureDetail(measure->caption),
                    "               ");
  }
  // The measured-region note is wrapped with no indent, as a paragraph of its own.
  text += Wrapped("", kMeasuredRegion, "");
  text += R"(
Exit status: 0 when every picture succeeded, 1 when any failed (the others still run and
print), 2 for a usage error.
)";
  // Restores the spaces hidden by unbroken, once all wrapping is done.
  std::replace(text.begin(), text.end(), '\x01', ' ');
  return text;
}
