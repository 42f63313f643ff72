// The built mosaiclab-batch program on a folder holding a good picture, a JPEG of samples/, a
// broken file, a picture too small to measure and a file that is no picture, and on samples/
// itself: its cells are the window's texts (the recorded ones for the samples), its saved files
// are byte for byte what the window's Save File writes, -j 2 prints what -j 1 prints, its JSON
// reads back in Python whatever the bytes of a name, and the exit status tells success, failure
// and usage errors apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "imaging/working_images.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/headless/headless_backend.h"
#include "tests/cli/batch_test_support.h"
#include "tests/samples_expected.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A batch error cell: the window's text first, unchanged, then the reason after a space, if any.
bool WindowTextFirst(const std::string& cell, const std::string& window_text) {
  return cell == window_text || cell.rfind(window_text + " ", 0) == 0;
}

const std::string kProgram = std::string(MOSAICLAB_BINARY_DIR) + "/cli/mosaiclab-batch";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with these arguments, stdout and stderr into files (neither a terminal), stdin
// from `input` when one is given.
TRun RunCommand(const std::string& program, const std::vector<std::string>& arguments,
                const fs::path& scratch, const std::string& input = "") {
  const std::string out_path = (scratch / "stdout").string();
  const std::string err_path = (scratch / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  TRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

TRun RunProgram(const std::vector<std::string>& arguments, const fs::path& scratch) {
  return RunCommand(kProgram, arguments, scratch);
}



// The recorded texts and hashes of a picture of samples/.
const TSampleExpected& Sample(const std::string& file) {
  for (const TSampleExpected& sample : kSamples)
    if (sample.file == file) return sample;
  ADD_FAILURE() << file << " is not recorded";
  return kSamples[0];
}

std::vector<std::string> Texts(const TSampleExpected& sample) {
  return std::vector<std::string>(sample.texts.begin(), sample.texts.end());
}

std::vector<std::string> Cells(const std::vector<std::string>& record, std::size_t from,
                               std::size_t count) {
  return std::vector<std::string>(record.begin() + static_cast<std::ptrdiff_t>(from),
                                  record.begin() + static_cast<std::ptrdiff_t>(from + count));
}

class BatchProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::path(::testing::TempDir()) / ("mosaiclab_batch_" + std::to_string(getpid()));
    fs::remove_all(root_);
    folder_ = root_ / "set, \"one\"";  // a comma and quotes: the file cells must be quoted
    fs::create_directories(folder_);
    SaveBmpFile(MakePicture(30, 41), (folder_ / "Good.BMP").string());
    SaveBmpFile(MakePicture(5, 5), (folder_ / "small.bmp").string());
    WriteFile(folder_ / "broken.jpg", "not a picture at all\n");
    WriteFile(folder_ / "notes.txt", "no picture name: left out\n");
    fs::copy_file(samples_expected::SamplePath("kodim23.jpg"), folder_ / "photo.jpeg");
    save_dir_ = root_ / "saved";
    serial_ = RunProgram({"--format", "csv", "-j", "1", "--save-dir", save_dir_.string(),
                          "--error-map", folder_.string()},
                         root_);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  static std::string Path(const std::string& name) { return folder_.string() + "/" + name; }

  // Sorted by name; notes.txt is no picture and left out.
  static inline const std::vector<std::string> pictures_ = {"Good.BMP", "broken.jpg", "photo.jpeg",
                                                            "small.bmp"};
  static inline fs::path root_, folder_, save_dir_;
  static inline TRun serial_;
};

TEST_F(BatchProgram, CsvRowsHoldEachPicturesTexts) {
  ASSERT_EQ(serial_.status, 1) << serial_.err;  // the broken and the small picture fail
  EXPECT_EQ(serial_.err, "mosaiclab-batch: skipped 1 file that is not a picture\n");
  const auto records = ParseCsv(serial_.out);
  ASSERT_EQ(records.size(), pictures_.size() + 2) << serial_.out;
  EXPECT_EQ(records[0],
            (std::vector<std::string>{"file", "width", "height", "G Plane", "R Plane", "B Plane",
                                      "Color", "MeanSE", "MeanDCIELab", "error"}));
  for (std::size_t p = 0; p < pictures_.size(); ++p) {
    ASSERT_EQ(records[p + 1].size(), 10u) << pictures_[p];
    EXPECT_EQ(records[p + 1][0], Path(pictures_[p]));  // read back through the quotes
  }
  EXPECT_EQ(Cells(records[1], 1, 2), (std::vector<std::string>{"41", "30"}));
  EXPECT_EQ(records[1][9], "");
  EXPECT_EQ(Cells(records[2], 1, 8), std::vector<std::string>(8, ""));
  EXPECT_EQ(records[2][9], "JPEG error #52. Not a JPEG file: starts with 0x6e 0x6f");
  const TSampleExpected& photo = Sample("kodim23.jpg");
  EXPECT_EQ(Cells(records[3], 1, 2),
            (std::vector<std::string>{std::to_string(photo.width), std::to_string(photo.height)}));
  EXPECT_EQ(Cells(records[3], 3, 6), Texts(photo));
  EXPECT_EQ(records[3][9], "");
  EXPECT_EQ(Cells(records[4], 1, 2), (std::vector<std::string>{"5", "5"}));
  EXPECT_EQ(Cells(records[4], 3, 6), std::vector<std::string>(6, ""));
  EXPECT_EQ(records[4][9], "Invalid floating point operation. A 5 × 5 picture has no measured region (7 × 7 at least)");

  // The mean over the pictures that have a value: two sets of measures, no mean size.
  const std::vector<std::string>& mean = records.back();
  EXPECT_EQ(mean[0], "mean");
  EXPECT_EQ(mean[1], "");
  EXPECT_EQ(mean[2], "");
  EXPECT_EQ(mean[3], "1000000000");  // G is copied by Demosaic: the sentinel in every picture
  EXPECT_EQ(mean[9], "");
}

// The samples folder as a user's first run sees it: every cell, the mean row and every saved
// file are the recorded ones.
TEST_F(BatchProgram, SamplesGiveTheRecordedTextsAndFiles) {
  const fs::path saved = root_ / "samples-saved";
  const TRun run =
      RunProgram({"--format", "csv", "--save-dir", saved.string(), MOSAICLAB_SAMPLES}, root_);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto records = ParseCsv(run.out);
  ASSERT_EQ(records.size(), std::size(kSamples) + 2) << run.out;
  for (std::size_t p = 0; p < std::size(kSamples); ++p) {
    const TSampleExpected& sample = kSamples[p];
    SCOPED_TRACE(sample.file);
    const std::vector<std::string>& cells = records[p + 1];
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[0], samples_expected::SamplePath(sample.file));
    EXPECT_EQ(Cells(cells, 1, 2), (std::vector<std::string>{std::to_string(sample.width),
                                                            std::to_string(sample.height)}));
    EXPECT_EQ(Cells(cells, 3, 6), Texts(sample));
    EXPECT_EQ(cells[9], "");
    const std::string stem = fs::path(sample.file).stem().string();
    EXPECT_EQ(samples_expected::FileHash((saved / (stem + ".original.bmp")).string()),
              sample.original);
    EXPECT_EQ(samples_expected::FileHash((saved / (stem + ".mosaic.bmp")).string()), sample.mosaic);
    EXPECT_EQ(samples_expected::FileHash((saved / (stem + ".recovered.bmp")).string()),
              sample.recovered);
  }
  std::vector<std::string> mean = {"mean"};
  mean.insert(mean.end(), kSamplesMean.begin(), kSamplesMean.end());
  mean.push_back("");
  EXPECT_EQ(records.back(), mean);
}

// The same files through the window's own handlers on the headless backend: Load File, mosaic,
// Save File, Demosaic, Save File, then the six measures, each box's text against the row and
// each saved view against the batch's file.
TEST_F(BatchProgram, CellsAndSavedFilesAreTheWindowsOnes) {
  const auto records = ParseCsv(serial_.out);
  ASSERT_EQ(records.size(), pictures_.size() + 2) << serial_.out;
  const fs::path window_dir = root_ / "window";
  fs::create_directories(window_dir);
  THeadlessBackend backend;
  Application->SetTitle("mosaiclab");
  Application->CreateForm(frmMain);
  const auto choose = [&](const std::vector<std::string>& captions) {
    return THeadlessBackend::Click(*frmMain, captions);
  };
  const auto save = [&](const fs::path& path) {
    backend.AnswerFileName(path.string());
    return choose({"File", "Save File"});
  };
  const std::vector<std::vector<std::string>> measures = {
      {"PSNR", "G Plane"}, {"PSNR", "R Plane"}, {"PSNR", "B Plane"},
      {"PSNR", "Color"},   {"MSE", "MeanSE"},   {"CIELab", "MeanDCIELab"}};
  for (std::size_t p = 0; p < pictures_.size(); ++p) {
    SCOPED_TRACE(pictures_[p]);
    const std::vector<std::string>& cells = records[p + 1];
    const std::string stem = pictures_[p].substr(0, pictures_[p].find_last_of('.'));
    const auto batch_file = [&](const char* kind) {
      return save_dir_ / (stem + "." + kind + ".bmp");
    };
    const auto window_file = [&](const char* kind) {
      return window_dir / (stem + "." + kind + ".bmp");
    };
    backend.ClearRecords();
    backend.AnswerFileName(Path(pictures_[p]));
    ASSERT_TRUE(choose({"File", "Load File"}));
    if (!backend.Errors().empty()) {  // the load failed: the error cell is its box, no file
      ASSERT_EQ(backend.Errors().size(), 1u);
      EXPECT_TRUE(WindowTextFirst(cells[9], backend.Errors()[0])) << cells[9];
      EXPECT_EQ(cells[1], "");
      for (const char* kind : {"original", "mosaic", "recovered", "deltae"})
        EXPECT_FALSE(fs::exists(batch_file(kind))) << kind;
      continue;
    }
    EXPECT_EQ(cells[1], std::to_string(ImageWidth));
    EXPECT_EQ(cells[2], std::to_string(ImageHeight));
    ASSERT_TRUE(choose({"Color Transformation", "mosaic"}));
    ASSERT_TRUE(save(window_file("mosaic")));
    ASSERT_TRUE(choose({"Color recovery", "Demosaic"}));
    ASSERT_TRUE(save(window_file("recovered")));
    ASSERT_TRUE(fs::exists(batch_file("original")));
    for (const char* kind : {"mosaic", "recovered"}) {
      ASSERT_TRUE(fs::exists(batch_file(kind))) << kind;
      EXPECT_EQ(ReadFile(window_file(kind)), ReadFile(batch_file(kind))) << kind;
    }
    ASSERT_TRUE(fs::exists(batch_file("deltae")));
    EXPECT_EQ(fs::file_size(batch_file("deltae")), fs::file_size(batch_file("recovered")));
    std::string first_error;
    for (std::size_t i = 0; i < measures.size(); ++i) {
      backend.ClearRecords();
      ASSERT_TRUE(choose(measures[i]));
      ASSERT_EQ(backend.Boxes().size(), 1u);
      const bool error = backend.Boxes()[0].kind == TBoxKind::Error;
      EXPECT_EQ(cells[3 + i], error ? "" : backend.Boxes()[0].text) << measures[i][1];
      if (error && first_error.empty()) first_error = backend.Boxes()[0].text;
    }
    EXPECT_TRUE(WindowTextFirst(cells[9], first_error)) << cells[9];
  }
  Application->DestroyForms();
  frmMain = nullptr;
  ReleaseWorkingImages();
  BuffersAllocated = false;
  ImageWidth = ImageHeight = 0;
  // The decoded pictures: Good.BMP was written by the same BMP writer, so it saves as the same
  // bytes; photo.jpeg is kodim23.jpg of samples/.
  EXPECT_EQ(ReadFile(save_dir_ / "Good.original.bmp"), ReadFile(folder_ / "Good.BMP"));
  EXPECT_EQ(samples_expected::FileHash((save_dir_ / "photo.original.bmp").string()),
            Sample("kodim23.jpg").original);
}

TEST_F(BatchProgram, TwoJobsPrintWhatOneJobPrints) {
  const TRun one = RunProgram({"-j", "1", folder_.string()}, root_);
  const TRun two = RunProgram({"-j", "2", folder_.string(), Path("Good.BMP")}, root_);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(one.out, serial_.out);  // csv by default when stdout is no terminal
  // The second run has Good.BMP once more at its end: same rows, one more, and another mean.
  const auto one_records = ParseCsv(one.out);
  const auto two_records = ParseCsv(two.out);
  ASSERT_EQ(two_records.size(), one_records.size() + 1);
  for (std::size_t r = 0; r + 1 < one_records.size(); ++r)
    EXPECT_EQ(two_records[r], one_records[r]);
  EXPECT_EQ(two_records[one_records.size() - 1], one_records[1]);
  const TRun two_same = RunProgram({"-j", "2", folder_.string()}, root_);
  EXPECT_EQ(two_same.out, one.out);
}

TEST_F(BatchProgram, DecimalSeparatorAndFormats) {
  const auto dot = ParseCsv(serial_.out).at(1);  // Good.BMP
  const TRun comma = RunProgram({"--decimal-separator", ",", Path("Good.BMP")}, root_);
  EXPECT_EQ(comma.status, 0);
  const auto records = ParseCsv(comma.out);
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t i = 3; i < 9; ++i) {
    std::string text = dot[i];
    std::replace(text.begin(), text.end(), '.', ',');
    EXPECT_EQ(records[1][i], text) << "column " << i;
  }

  const TRun json = RunProgram({"--format", "json", Path("small.bmp")}, root_);
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"error\": \"Invalid floating point operation. A 5 × 5 picture"),
            std::string::npos)
      << json.out;
  const TRun table = RunProgram({"--format=table", Path("Good.BMP")}, root_);
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find(dot[4]), std::string::npos) << table.out;
}

// A name that is no valid UTF-8 and holds a control byte (legal on Linux): the JSON is still valid
// UTF-8 (decoded strictly, whatever the locale) that parses, the name comes back byte for byte
// through os.fsencode, and the CSV keeps the raw bytes.
TEST_F(BatchProgram, JsonOfANameThatIsNoUtf8ReadsBackInPython) {
  const std::string python = "/usr/bin/python3";
  if (!fs::exists(python)) GTEST_SKIP() << python << " is absent";
  const fs::path odd = root_ / "odd \xff\xc3(\xed\xa0\x80)";
  fs::create_directories(odd);
  const std::string picture = (odd / "caf\xc3\xa9 \xe2\x82\x1f.bmp").string();  // 0x1F: escaped
  fs::copy_file(folder_ / "Good.BMP", picture);

  const TRun json = RunProgram({"--format", "json", picture}, root_);
  ASSERT_EQ(json.status, 0) << json.err;
  WriteFile(root_ / "odd.json", json.out);
  const TRun read =
      RunCommand(python,
                 {"-c",
                  "import json, os, sys\n"
                  "document = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                  "sys.stdout.buffer.write(os.fsencode(document['pictures'][0]['file']))\n"},
                 root_, (root_ / "odd.json").string());
  EXPECT_EQ(read.status, 0) << read.err << json.out;
  EXPECT_EQ(read.out, picture);

  const TRun csv = RunProgram({"--format", "csv", picture}, root_);
  EXPECT_EQ(ParseCsv(csv.out).at(1).at(0), picture);
}

TEST_F(BatchProgram, ExitStatusAndUsageErrors) {
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  fs::copy_file(folder_ / "Good.BMP", other / "Good.jpg", fs::copy_options::overwrite_existing);
  const fs::path fresh_dir = root_ / "never";
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {{Path("Good.BMP")}, 0},
      {{Path("Good.BMP"), Path("broken.jpg")}, 1},
      {{Path("missing.bmp")}, 1},
      {{}, 2},
      {{"--format", "xml", Path("Good.BMP")}, 2},
      {{"-j", "0", Path("Good.BMP")}, 2},
      {{"--bogus", Path("Good.BMP")}, 2},
      {{"--error-map", Path("Good.BMP")}, 2},
      // Good.BMP and Good.jpg would both be saved as Good.*.bmp: refused before any work.
      {{"--save-dir", fresh_dir.string(), Path("Good.BMP"), (other / "Good.jpg").string()}, 2},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.arguments)
      line += a + " ";
    SCOPED_TRACE(line);
    const TRun run = RunProgram(c.arguments, root_);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(fresh_dir));
  // As the window's dialogs give full paths, the messages name the file by its full path.
  const TRun relative = RunProgram({"no-such-picture.bmp"}, root_);
  EXPECT_EQ(ParseCsv(relative.out).at(1).at(9),
            "Cannot open file " + (fs::current_path() / "no-such-picture.bmp").string() + ".");
  const TRun help = RunProgram({"--help"}, root_);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: mosaiclab-batch", 0), 0u);
}

// --compare: a row for each picture and pair in the pairs' order, then a mean row for each pair;
// the window's pair gives the window's cells and files; pairs on one pattern share its mosaic
// file; the JSON's mean is a list; -j 2 prints what -j 1 prints.
TEST_F(BatchProgram, PairsSideBySide) {
  const fs::path saved = root_ / "pairs";
  const std::vector<std::string> pairs = {"stripe:gradient", "rggb:bilinear", "RGB/GBR:bilinear",
                                          "GR/BG:bilinear"};
  std::string list;
  for (const std::string& pair : pairs)
    list += (list.empty() ? "" : ",") + pair;
  const std::vector<std::string> inputs = {Path("Good.BMP"), Path("small.bmp"), Path("broken.jpg")};
  std::vector<std::string> arguments = {
      "--format", "csv", "-j", "1", "--compare", list, "--save-dir", saved.string(), "--error-map"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  const TRun run = RunProgram(arguments, root_);
  ASSERT_EQ(run.status, 1) << run.err;
  const auto records = ParseCsv(run.out);
  ASSERT_EQ(records.size(), 1 + inputs.size() * pairs.size() + pairs.size()) << run.out;
  EXPECT_EQ(records[0], (std::vector<std::string>{"file", "cfa", "method", "width", "height",
                                                  "G Plane", "R Plane", "B Plane", "Color",
                                                  "MeanSE", "MeanDCIELab", "error"}));
  const std::vector<std::string> names = {"stripe",  "gradient", "rggb", "bilinear",
                                          "RGB/GBR", "bilinear", "grbg", "bilinear"};
  const auto window = ParseCsv(serial_.out).at(1);  // Good.BMP as the window's pair gives it
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const std::vector<std::string>& row = records[1 + p * pairs.size() + k];
      SCOPED_TRACE(inputs[p] + " " + pairs[k]);
      ASSERT_EQ(row.size(), 12u);
      EXPECT_EQ(row[0], inputs[p]);
      EXPECT_EQ(row[1], names[2 * k]);
      EXPECT_EQ(row[2], names[2 * k + 1]);
      if (p == 0 && k == 0) {
        EXPECT_EQ(Cells(row, 3, 9), Cells(window, 1, 9));
      }
      const char* errors[] = {"", "Invalid floating point operation. A 5 × 5 picture has no measured region (7 × 7 at least)",
                              "JPEG error #52. Not a JPEG file: starts with 0x6e 0x6f"};
      EXPECT_EQ(row[11], errors[p]);  // small.bmp is 5 x 5: nothing to measure
    }
  }
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const std::vector<std::string>& mean = records[1 + inputs.size() * pairs.size() + k];
    EXPECT_EQ(Cells(mean, 0, 3),
              (std::vector<std::string>{"mean", names[2 * k], names[2 * k + 1]}));
    EXPECT_EQ(Cells(mean, 3, 2), (std::vector<std::string>{"", ""}));  // no mean size
    EXPECT_EQ(mean[8], records[1 + k][8]);  // Color: Good.BMP's alone
  }

  // The original once, each pattern's mosaic once, each pair's reconstruction and heat map.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(saved))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected;
  for (const char* name : {"Good", "small"}) {  // broken.jpg leaves none
    expected.push_back(std::string(name) + ".original.bmp");
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const std::string pattern = names[2 * k] == "RGB/GBR" ? "RGB-GBR" : names[2 * k];
      expected.push_back(name + ("." + pattern) + ".mosaic.bmp");
      for (const char* kind : {"recovered", "deltae"})
        expected.push_back(name + ("." + pattern) + "." + names[2 * k + 1] + "." + kind + ".bmp");
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected) << "GR/BG is grbg, RGB/GBR written RGB-GBR";
  for (const char* kind : {"original", "mosaic", "recovered", "deltae"}) {
    const std::string named = std::string(kind) == "original" ? "original"
                              : std::string(kind) == "mosaic"
                                  ? "stripe.mosaic"
                                  : "stripe.gradient." + std::string(kind);
    EXPECT_EQ(ReadFile(saved / ("Good." + named + ".bmp")),
              ReadFile(save_dir_ / ("Good." + std::string(kind) + ".bmp")))
        << kind;
  }

  arguments[3] = "2";
  EXPECT_EQ(RunProgram(arguments, root_).out, run.out);

  const std::string python = "/usr/bin/python3";
  if (!fs::exists(python)) GTEST_SKIP() << python << " is absent";
  arguments[1] = "json";
  const TRun json = RunProgram(arguments, root_);
  WriteFile(root_ / "pairs.json", json.out);
  const TRun read = RunCommand(
      python,
      {"-c",
       "import json, sys\n"
       "d = json.load(sys.stdin)\n"
       "print(len(d['pictures']), [(m['file'], m['cfa'], m['method']) for m in d['mean']])\n"
       "print(d['pictures'][5]['cfa'], d['pictures'][5]['method'], d['pictures'][5]['error'])\n"},
      root_, (root_ / "pairs.json").string());
  EXPECT_EQ(read.out,
            "12 [('mean', 'stripe', 'gradient'), ('mean', 'rggb', 'bilinear'), ('mean', "
            "'RGB/GBR', 'bilinear'), ('mean', 'grbg', 'bilinear')]\n"
            "rggb bilinear Invalid floating point operation. A 5 × 5 picture has no measured "
            "region (7 × 7 at least)\n")
      << read.err << json.out;
}

// A day's first run: a grey picture (1000000000 in every PSNR) beside measurable ones, and a
// truncated JPEG the decoder completes. The mean leaves the grey picture's 1000000000 out and
// says so; the JPEG is measured with its warnings on stderr and in its JSON row; the JSON parses
// into integers, numbers with the CSV's digits (with '.' whatever the separator) and nulls.
TEST_F(BatchProgram, JsonTypesWarningsAndAnHonestMean) {
  const std::string python = "/usr/bin/python3";
  const fs::path day = root_ / "day";
  fs::create_directories(day);
  fs::copy_file(folder_ / "Good.BMP", day / "a.bmp");
  TBitmap grey;
  grey.SetPixelFormat(TPixelFormat::pf24bit);
  grey.SetSize(12, 10);
  for (std::int32_t r = 0; r < 10; ++r)
    std::fill(grey.ScanLine(r), grey.ScanLine(r) + 36, std::uint8_t{128});
  SaveBmpFile(grey, (day / "b-grey.bmp").string());
  const std::string jpeg = ReadFile(samples_expected::SamplePath("kodim23.jpg"));
  WriteFile(day / "c-cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  WriteFile(day / "d.jpg", "no picture");

  const TRun csv = RunProgram({"--format", "csv", day.string()}, root_);
  ASSERT_EQ(csv.status, 1) << csv.err;
  EXPECT_EQ(csv.err,
            "mosaiclab-batch: " + (day / "c-cut.jpg").string() +
                ": warning: Premature end of JPEG file\n"
                "mosaiclab-batch: " +
                (day / "c-cut.jpg").string() +
                ": warning: Corrupt JPEG data: premature end of data segment\n"
                "mosaiclab-batch: mean: R Plane left out 1 value of 1000000000 (too small to "
                "measure)\n"
                "mosaiclab-batch: mean: B Plane left out 1 value of 1000000000 (too small to "
                "measure)\n"
                "mosaiclab-batch: mean: Color left out 1 value of 1000000000 (too small to "
                "measure)\n");
  const auto records = ParseCsv(csv.out);
  ASSERT_EQ(records.size(), 6u) << csv.out;
  EXPECT_EQ(Cells(records[2], 3, 4), std::vector<std::string>(4, "1000000000"));
  EXPECT_EQ(records[3][9], "");  // the cut JPEG is measured
  // Color's mean: the two measurable pictures only.
  const long double color = (std::stold(records[1][6]) + std::stold(records[3][6])) / 2;
  EXPECT_NEAR(std::stold(records[5][6]), color, 1e-12L * color);
  EXPECT_EQ(records[5][3], "1000000000");  // every picture's G Plane

  if (!fs::exists(python)) GTEST_SKIP() << python << " is absent";
  const TRun json =
      RunProgram({"--format", "json", "--decimal-separator", ",", day.string()}, root_);
  EXPECT_EQ(json.status, 1);
  WriteFile(root_ / "day.json", json.out);
  // Each cell as its type and its text: I integer, F other number, S string, N null.
  const TRun read = RunCommand(
      python,
      {"-c",
       "import json, sys\n"
       "text = sys.stdin.read()\n"
       "d = json.loads(text)\n"
       "raw = json.loads(text, parse_int=lambda s: 'I' + s, parse_float=lambda s: 'F' + s)\n"
       "def cell(value, kept):\n"
       "    if value is None: return 'N'\n"
       "    if isinstance(value, str): return 'S' + value\n"
       "    assert isinstance(value, (int, float)), value\n"
       "    return kept\n"
       "for row, kept in zip(d['pictures'] + [d['mean']], raw['pictures'] + [raw['mean']]):\n"
       "    print('\\t'.join(cell(row[k], kept[k]) for k in row if k != 'warnings'))\n"
       "print(d['pictures'][2]['warnings'], d['pictures'][0]['warnings'])\n"
       "print(d['mean_left_out'])\n"},
      root_, (root_ / "day.json").string());
  ASSERT_EQ(read.status, 0) << read.err << json.out;
  std::istringstream lines(read.out);
  for (std::size_t r = 1; r < records.size(); ++r) {
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> expected;
    for (std::size_t c = 0; c < records[r].size(); ++c) {
      const std::string& text = records[r][c];
      const bool number = c >= 1 && c <= 8;
      expected.push_back(text.empty()                                    ? "N"
                         : !number                                       ? "S" + text
                         : text.find_first_of(".E") == std::string::npos ? "I" + text
                                                                         : "F" + text);
    }
    std::string joined;
    for (const std::string& cell : expected)
      joined += (joined.empty() ? "" : "\t") + cell;
    EXPECT_EQ(line, joined) << "row " << r;
  }
  std::string rest((std::istreambuf_iterator<char>(lines)), {});
  EXPECT_EQ(rest,
            "['Premature end of JPEG file', 'Corrupt JPEG data: premature end of data segment'] "
            "[]\n"
            "{'G Plane': 0, 'R Plane': 1, 'B Plane': 1, 'Color': 1, 'MeanSE': 0, "
            "'MeanDCIELab': 0}\n");
}

// Folders as datasets: --recursive keeps the subfolders in the saved files' names, --ext
// chooses the extensions, two inputs that would write one file are refused with the way out,
// and a PATH with no picture, a report folder that is a file and --version.
TEST_F(BatchProgram, FoldersAsDatasets) {
  const fs::path set = root_ / "set";
  for (const char* sub : {"train", "test"}) {
    fs::create_directories(set / sub);
    fs::copy_file(folder_ / "Good.BMP", set / sub / "0001.bmp");
  }
  fs::copy_file(folder_ / "Good.BMP", set / "top.bmp");
  WriteFile(set / "test" / "0001.jpg", "not a picture at all\n");
  WriteFile(set / "train" / "readme.txt", "notes\n");
  const fs::path saved = root_ / "set-saved";

  // Without --ext, test/0001.bmp and test/0001.jpg would both be saved as test/0001.*.
  const TRun clash = RunProgram({"--recursive", "--save-dir", saved.string(), set.string()}, root_);
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(std::count(clash.err.begin(), clash.err.end(), '\n'), 1) << clash.err;
  EXPECT_NE(clash.err.find("--ext bmp"), std::string::npos) << clash.err;
  EXPECT_FALSE(fs::exists(saved));

  const TRun run = RunProgram(
      {"--recursive", "--ext", "BMP", "--save-dir", saved.string(), set.string()}, root_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "mosaiclab-batch: skipped 2 files that are not pictures\n");
  const auto records = ParseCsv(run.out);
  ASSERT_EQ(records.size(), 5u) << run.out;
  const std::string prefix = set.string() + "/";
  EXPECT_EQ(records[1][0], prefix + "test/0001.bmp");
  EXPECT_EQ(records[2][0], prefix + "top.bmp");
  EXPECT_EQ(records[3][0], prefix + "train/0001.bmp");
  for (const char* name : {"test/0001", "train/0001", "top"})
    EXPECT_EQ(ReadFile(saved / (std::string(name) + ".recovered.bmp")),
              ReadFile(save_dir_ / "Good.recovered.bmp"))
        << name;
  const fs::path report = root_ / "set-report";
  const TRun reported =
      RunProgram({"--recursive", "--ext", "bmp", "--report", report.string(), set.string()}, root_);
  ASSERT_EQ(reported.status, 0) << reported.err;
  for (const char* name : {"test/0001", "train/0001", "top"})
    EXPECT_TRUE(fs::is_regular_file(report / "images" / (std::string(name) + ".original.png")))
        << name;
  // Without --recursive the subfolders are not walked; --ext jpg finds no picture at the top.
  EXPECT_EQ(ParseCsv(RunProgram({set.string()}, root_).out).size(), 3u);
  const TRun none = RunProgram({"--ext", "jpg", set.string()}, root_);
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find(set.string() + ": no picture"), std::string::npos) << none.err;

  const TRun report_file =
      RunProgram({"--report", (set / "top.bmp").string(), set.string()}, root_);
  EXPECT_EQ(report_file.status, 2);
  EXPECT_NE(report_file.err.find("is a file"), std::string::npos) << report_file.err;
  const TRun version = RunProgram({"--version"}, root_);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "mosaiclab-batch 0.1\n");
}

TEST_F(BatchProgram, PairOptionErrorsComeBeforeAnyPicture) {
  const fs::path fresh_dir = root_ / "never-pairs";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--cfa", "RGX"},
        {"--method", "nearest"},
        {"--cfa", "quad", "--method", "gradient"},
        {"--compare", "rggb:bilinear,rggb:bilinear"},
        {"--compare", "rggb:bilinear", "--method", "bilinear"}}) {
    std::vector<std::string> line = arguments;
    line.insert(line.end(), {"--save-dir", fresh_dir.string(), Path("Good.BMP")});
    const TRun run = RunProgram(line, root_);
    EXPECT_EQ(run.status, 2) << arguments[1];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_FALSE(fs::exists(fresh_dir));
}

}  // namespace
