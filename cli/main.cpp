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
#include "platform/errors.h"
#include "platform/messages.h"
#include "report/run_report.h"

namespace {

// The progress line on stderr, cleared before anything reaches stdout.
class TProgressLine {
 public:
  explicit TProgressLine(bool enabled) : enabled_(enabled) {}
  void Show(std::size_t done, std::size_t total, const std::string& path) {
    if (!enabled_) return;
    const std::size_t slash = path.find_last_of('/');
    std::cerr << "\r[" << done << "/" << total << "] "
              << (slash == std::string::npos ? path : path.substr(slash + 1)) << "\033[K"
              << std::flush;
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

class TClearingWriter : public TOutputWriter {
 public:
  // `rows_at_end`: the writer prints nothing before End (the table), so rows need no clearing.
  TClearingWriter(TOutputWriter& inner, TProgressLine& progress, bool rows_at_end)
      : inner_(inner), progress_(progress), rows_at_end_(rows_at_end) {}
  void Begin() override {
    progress_.Clear();
    inner_.Begin();
  }
  void Picture(const TRow& row) override {
    if (!rows_at_end_) progress_.Clear();
    inner_.Picture(row);
  }
  void End(const std::vector<TRow>& mean_rows) override {
    progress_.Clear();
    inner_.End(mean_rows);
  }

 private:
  TOutputWriter& inner_;
  TProgressLine& progress_;
  bool rows_at_end_;
};

int Run(int argc, char** argv) {
  const TBatchOptions options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  std::vector<std::string> pictures;
  try {
    pictures = ExpandInputs(options.paths);
    if (!options.save_dir.empty() || !options.report_dir.empty()) CheckDistinctSaveNames(pictures);
  } catch (const TInputError& e) {
    throw TUsageError(e.what());
  }
  if (!options.save_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.save_dir, error);
    if (!std::filesystem::is_directory(options.save_dir))
      throw TUsageError("--save-dir: cannot create folder " + options.save_dir +
                        (error ? ": " + error.message() : ""));
  }

  TRunSettings settings;
  settings.picture.pairs = options.pairs;
  settings.pairs_chosen = options.pairs_chosen;
  settings.picture.save_dir = options.save_dir;
  settings.picture.error_map = options.error_map;
  settings.decimal_separator = options.decimal_separator;
  settings.jobs = options.jobs > 0
                      ? options.jobs
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::unique_ptr<TRunReport> report;
  if (!options.report_dir.empty()) {
    try {
      report = std::make_unique<TRunReport>(options.report_dir, settings.picture.measures);
    } catch (const Exception& e) {
      throw TUsageError("--report: " + ErrorBoxText(e.Message()));
    }
  }

  settings.report = report.get();
  const TOutputFormat format =
      options.format != TOutputFormat::Default
          ? options.format
          : (isatty(STDOUT_FILENO) ? TOutputFormat::Table : TOutputFormat::Csv);

  TProgressLine progress(!options.quiet && isatty(STDERR_FILENO));
  const TRowLayout layout = settings.Layout();
  const std::unique_ptr<TOutputWriter> writer = MakeWriter(format, std::cout, layout);
  TClearingWriter clearing(*writer, progress, format == TOutputFormat::Table);
  const std::vector<TPictureResult> results =
      RunBatch(pictures, settings, clearing,
               [&](std::size_t done, std::size_t total, const std::string& path) {
                 progress.Show(done, total, path);
               });
  progress.Clear();
  int status = ExitStatus(results);
  if (report) {
    // The report's table is the CSV's: every picture's rows, a mean row a pair.
    TReportTable table;
    table.header = layout.Header();
    if (layout.Pairs().size() > 1)
      for (const TRunPair& pair : layout.Pairs())
        table.pairs.push_back(pair.Name());
    for (const TPictureResult& result : results)
      for (std::size_t pair = 0; pair < layout.Pairs().size(); ++pair)
        table.pictures.push_back(PictureRow(result, pair, layout, settings.decimal_separator));
    for (std::size_t pair = 0; pair < layout.Pairs().size(); ++pair)
      table.means.push_back(MeanRow(results, pair, layout, settings.decimal_separator));
    table.decimal_separator = settings.decimal_separator;
    // table.warnings (each picture's decoder warnings) and table.notes (what the mean rows left
    // out) are filled where the results carry them.
    std::string error = report->ImagesError();
    try {
      report->WritePage(table);
    } catch (const Exception& e) {
      error = ErrorBoxText(e.Message());
    }
    if (!error.empty()) {
      std::cerr << "mosaiclab-batch: --report: " << error << "\n";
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
