// mosaiclab-batch: the window's pipeline over many pictures, one row a picture.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include "batch/inputs.h"
#include "batch/output.h"
#include "cli/options.h"
#include "cli/runner.h"
#include "command/load_picture.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "report/run_report.h"

namespace {

// The progress line on stderr, cleared before anything reaches stdout.
class TProgressLine {
 public:
  // The line is enabled only when Run finds stderr is a terminal and --quiet was not given.
  explicit TProgressLine(bool enabled) : enabled_(enabled) {}
  void Show(std::size_t done, std::size_t total, const std::string& path) {
    if (!enabled_) return;
    // Only the part after the last '/' is shown, which keeps the line short; a path without '/' is
    // shown whole.
    const std::size_t slash = path.find_last_of('/');
    // The carriage return redraws from the start of the line, and the erase-to-end sequence wipes
    // whatever a longer earlier name left behind.
    std::cerr << "\r[" << done << "/" << total << "] "
              << (slash == std::string::npos ? path : path.substr(slash + 1)) << "\033[K"
              << std::flush;
    // This lets Clear write nothing when no line is on screen, so a disabled line never emits
    // escape codes.
    shown_ = true;
  }
  void Clear() {
    if (!shown_) return;
    std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
};

// Wraps the chosen output writer so that the progress line on stderr is wiped before each piece of
// stdout output; on a shared terminal the two streams would otherwise mix on one line.
class TClearingWriter : public TOutputWriter {
 public:
  // `rows_at_end`: the writer prints nothing before End (the table), so rows need no clearing.
  TClearingWriter(TOutputWriter& inner, TProgressLine& progress, bool rows_at_end)
      : inner_(inner), progress_(progress), rows_at_end_(rows_at_end) {}
  void Begin() override {
    progress_.Clear();
    inner_.Begin();
  }
  void Picture(const TRow& row, const std::vector<std::string>& warnings) override {
    // With rows_at_end nothing reaches stdout at this point, so the progress line is left in
    // place.
    if (!rows_at_end_) progress_.Clear();
    inner_.Picture(row, warnings);
  }
  void End(const std::vector<TRow>& mean_rows, const std::vector<TLeftOut>& left_out) override {
    progress_.Clear();
    inner_.End(mean_rows, left_out);
  }
  bool PointAlways() const override { return inner_.PointAlways(); }

 private:
  TOutputWriter& inner_;
  TProgressLine& progress_;
  bool rows_at_end_;
};

// What stderr says of a run besides its errors: each picture's decoder warnings, then how many
// values each mean left out.
// The name of an entry of the layout: its pair's or its score's.
std::string EntryName(const TRowLayout& layout, std::size_t entry) {
  // Entries run pairs first, then scores: with two pairs and one score, entry 2 is Scores()[0].
  return entry < layout.Pairs().size() ? layout.Pairs()[entry].Name()
                                       : layout.Scores()[entry - layout.Pairs().size()];
}

// How many values each mean left out, a line a column that left any out.
std::vector<std::string> LeftOutNotes(const std::vector<TPictureResult>& results,
                                      const TRowLayout& layout) {
  std::vector<std::string> notes;
  for (std::size_t entry = 0; entry < layout.Entries(); ++entry) {
    // Without chosen pairs the label is just "mean".
    const std::string mean =
        layout.PairsChosen() ? "mean of " + EntryName(layout, entry) : std::string("mean");
    for (const auto& [column, count] : MeanLeftOut(results, entry, layout)) {
      // Columns that left nothing out get no line, so a run with no such values produces no notes.
      if (count == 0) continue;
      notes.push_back(mean + ": " + column + " left out " + std::to_string(count) +
                      (count == 1 ? " value" : " values") + " of 1000000000 (too small to measure)");
    }
  }
  return notes;
}

void PrintNotes(const std::vector<TPictureResult>& results, const TRowLayout& layout) {
  // Warnings are printed in the results' order, before any left-out note.
  for (const TPictureResult& result : results)
    for (const std::string& warning : result.warnings)
      std::cerr << "mosaiclab-batch: " << result.file << ": warning: " << warning << "\n";
  for (const std::string& note : LeftOutNotes(results, layout))
    std::cerr << "mosaiclab-batch: " << note << "\n";
}

int Run(int argc, char** argv) {
  const TBatchOptions options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  // Help and version print to stdout and return 0 before any path is looked at.
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  if (options.version) {
    std::cout << VersionText();
    return 0;
  }
  TFolderWalk walk;
  walk.recursive = options.recursive;
  walk.extensions = options.extensions;
  TRunInputs inputs;
  try {
    // Problems with the given paths become usage errors, which main turns into exit status 2.
    inputs = ExpandInputs(options.paths, walk);
  } catch (const TInputError& e) {
    throw TUsageError(e.what());
  }
  // Both options write files under the inputs' save names, so inputs that would share a name are
  // refused before any work starts.
  if (!options.save_dir.empty() || !options.report_dir.empty()) {
    try {
      CheckDistinctSaveNames(inputs);
    } catch (const TInputError& e) {
      // When save_dir is empty only --report can have led here, so the message names --report in
      // that case and --save-dir otherwise.
      throw TUsageError((options.save_dir.empty() ? "--report: " : "--save-dir: ") +
                        std::string(e.what()));
    }
  }
  const std::vector<std::string>& pictures = inputs.pictures;
  // A report folder that does not exist yet is accepted; only an existing path that is not a
  // folder is refused.
  if (!options.report_dir.empty() && std::filesystem::exists(options.report_dir) &&
      !std::filesystem::is_directory(options.report_dir))
    throw TUsageError("--report: " + options.report_dir +
                      " is a file: the report folder must be a folder or not exist yet");
  if (!options.save_dir.empty()) {
    std::error_code error;
    // The error_code form does not throw; success is judged by is_directory afterwards, so a
    // folder that already exists also passes.
    std::filesystem::create_directories(options.save_dir, error);
    if (!std::filesystem::is_directory(options.save_dir))
      throw TUsageError("--save-dir: cannot create folder " + options.save_dir +
                        (error ? ": " + error.message() : ""));
    // The subfolders of a recursive walk, as the pictures' names have them.
    for (const std::string& name : inputs.save_names) {
      // Example: the save name train/0001 creates DIR/train, while a name without a folder part
      // gives DIR itself.
      const std::filesystem::path folder =
          std::filesystem::path(options.save_dir) / std::filesystem::path(name).parent_path();
      std::filesystem::create_directories(folder, error);
      if (!std::filesystem::is_directory(folder))
        throw TUsageError("--save-dir: cannot create folder " + folder.string() +
                          (error ? ": " + error.message() : ""));
    }
  }

  for (const TScoreSource& score : options.scores) {
    std::error_code error;
    // With the error_code form a missing or unreadable path yields false rather than throwing.
    if (!std::filesystem::is_directory(score.dir, error))
      throw TUsageError("--score " + score.name + ": " + score.dir + " is no folder");
  }

  TRunSettings settings;
  settings.picture.pairs = options.pairs;
  settings.pairs_chosen = options.pairs_chosen;
  settings.picture.save_dir = options.save_dir;
  settings.save_names = inputs.save_names;
  settings.picture.error_map = options.error_map;
  // The batch reads every format it knows (the window keeps its own rule).
  settings.picture.open = OpenAnyPicture;
  settings.picture.measures = options.measures;
  settings.picture.border = options.border;
  settings.picture.save_format = options.save_format;
  settings.picture.save_raw = options.save_raw;
  settings.scores = options.scores;
  settings.decimal_separator = options.decimal_separator;
  // hardware_concurrency may report 0 when the count is unknown, so at least one job always runs.
  settings.jobs = options.jobs > 0
                      ? options.jobs
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::unique_ptr<TRunReport> report;
  if (!options.report_dir.empty()) {
    try {
      // A report folder that cannot be set up counts as a usage error, so no picture is processed.
      report = std::make_unique<TRunReport>(options.report_dir, settings.picture.measures);
    } catch (const Exception& e) {
      throw TUsageError("--report: " + ErrorBoxText(e.Message()));
    }
  }

  // Null when no report was asked for.
  settings.report = report.get();

  // Said once the run is sure to go ahead (a usage error stays one line).
  if (inputs.skipped > 0)
    std::cerr << "mosaiclab-batch: skipped " << inputs.skipped
              << (inputs.skipped == 1 ? " file that is not a picture\n"
                                      : " files that are not pictures\n");

  // An explicit --format wins; otherwise a terminal stdout gets the table and a pipe or file gets
  // CSV.
  const TOutputFormat format =
      options.format != TOutputFormat::Default
          ? options.format
          : (isatty(STDOUT_FILENO) ? TOutputFormat::Table : TOutputFormat::Csv);

  TProgressLine progress(!options.quiet && isatty(STDERR_FILENO));
  const TRowLayout layout = settings.Layout();
  const std::unique_ptr<TOutputWriter> writer = MakeWriter(format, std::cout, layout);
  // Only the table writer holds its rows until End, so only that writer skips clearing for each
  // picture.
  TClearingWriter clearing(*writer, progress, format == TOutputFormat::Table);
  const std::vector<TPictureResult> results =
      RunBatch(pictures, settings, clearing,
               [&](std::size_t done, std::size_t total, const std::string& path) {
                 progress.Show(done, total, path);
               });
  // The line is wiped before the notes so they do not start after stale progress text.
  progress.Clear();
  PrintNotes(results, layout);
  int status = ExitStatus(results);
  if (report) {
    // The report's table is the CSV's: every picture's rows, a mean row a pair and a score; the
    // pictures' decoder warnings, and what each mean left out.
    TReportTable table;
    table.header = layout.Header();
    // Pair names are listed only when there is more than one entry to compare.
    if (layout.Entries() > 1)
      for (std::size_t entry = 0; entry < layout.Entries(); ++entry)
        table.pairs.push_back(EntryName(layout, entry));
    for (const TPictureResult& result : results) {
      for (std::size_t entry = 0; entry < layout.Entries(); ++entry)
        table.pictures.push_back(PictureRow(result, entry, layout, settings.decimal_separator));
      table.warnings.push_back(result.warnings);
    }
    for (std::size_t entry = 0; entry < layout.Entries(); ++entry)
      table.means.push_back(MeanRow(results, entry, layout, settings.decimal_separator));
    table.notes = LeftOutNotes(results, layout);
    table.decimal_separator = settings.decimal_separator;
    // An earlier failure writing the report's images is kept, unless writing the page throws, in
    // which case that message replaces it.
    std::string error = report->ImagesError();
    try {
      report->WritePage(table);
    } catch (const Exception& e) {
      error = ErrorBoxText(e.Message());
    }
    if (!error.empty()) {
      std::cerr << "mosaiclab-batch: --report: " << error << "\n";
      // A report failure makes the exit status 1 even when every picture succeeded.
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const TUsageError& e) {
    std::cerr << "mosaiclab-batch: " << e.what() << " (see --help)\n";
    return 2;
  }
}
