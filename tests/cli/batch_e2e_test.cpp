// The built mosaiclab-batch program on a folder holding a good picture, a JPEG, a broken file, a
// picture too small to measure and a file that is no picture: its CSV cells are the texts the
// library's values give, its saved files are byte for byte the views, -j 2 prints what -j 1
// prints, and the exit status tells success, failure and usage errors apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "imaging/picture_file.h"
#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/psnr/psnr.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/float_to_str.h"
#include "platform/fpu.h"
#include "platform/headless/headless_backend.h"
#include "platform/messages.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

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

// Runs the program with these arguments, stdout and stderr into files (neither a terminal).
TRun RunProgram(const std::vector<std::string>& arguments, const fs::path& scratch) {
  const std::string out_path = (scratch / "stdout").string();
  const std::string err_path = (scratch / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> args = {kProgram};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  TRun run;
  if (posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

// RFC 4180 records: quoted fields may hold commas, quotes (doubled) and line breaks.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\n') {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
    } else {
      field += c;
    }
  }
  return records;
}

// A 24-bit picture with smooth areas, edges and texture, so that every measure is a plain number.
TBitmap MakePicture(std::int32_t height, std::int32_t width) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  std::uint32_t noise = 12345;
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* line = bitmap.ScanLine(r);
    for (std::int32_t c = 0; c < width; ++c) {
      noise = noise * 1103515245u + 12345u;
      const int texture = static_cast<int>((noise >> 16) % 24);
      line[3 * c] = static_cast<std::uint8_t>((c * 7 + texture) % 256);
      line[3 * c + 1] = static_cast<std::uint8_t>(c > width / 2 ? 200 - r * 3 : 40 + texture);
      line[3 * c + 2] = static_cast<std::uint8_t>((r * 11 + c * 3) % 256);
    }
  }
  return bitmap;
}

// What the library gives for one file, step by step as the window's commands take them.
struct TExpected {
  std::string error;
  std::int32_t height = -1;
  std::int32_t width = -1;
  std::array<std::optional<long double>, 6> values;
  TBitmap decoded, mosaic, recovered;
};

TExpected Expect(const std::string& path) {
  TExpected e;
  try {
    DecodePictureFile(path, e.decoded);
  } catch (const Exception& error) {
    e.error = ErrorBoxText(error.Message());
    return e;
  }
  const std::int32_t h = e.height = e.decoded.Height();
  const std::int32_t w = e.width = e.decoded.Width();
  TRowTable<TRGBPixel> original(h, w);
  TRowTable<TCFASample> cfa(h, w);
  TRowTable<TRGBPixel> recovered(h, w);
  CopyBitmapToImage(e.decoded, original.Rows(), h, w);
  SampleMosaic(original.Rows(), cfa.Rows(), h, w);
  DemosaicCFA(cfa.Rows(), recovered.Rows(), h, w);
  ClampRecovered(recovered.Rows(), h, w);
  for (TBitmap* view : {&e.mosaic, &e.recovered}) {
    view->SetPixelFormat(TPixelFormat::pf24bit);
    view->SetSize(w, h);
  }
  PaintMosaic(e.mosaic, cfa.Rows(), h, w);
  PaintMosaic(e.recovered, cfa.Rows(), h, w);  // the reconstruction is painted over the mosaic
  PaintRecovered(e.recovered, recovered.Rows(), h, w);

  TRowTable<std::int32_t> first(h, w);
  TRowTable<std::int32_t> second(h, w);
  const auto plane = [&](TChannel channel) {
    ExtractChannel(original.Rows(), first.Rows(), h, w, channel);
    ExtractChannel(recovered.Rows(), second.Rows(), h, w, channel);
    return PlanePSNR(first.Rows(), second.Rows(), h, w);
  };
  const std::array<std::function<long double()>, 6> measures = {
      [&] { return plane(TChannel::G); },
      [&] { return plane(TChannel::R); },
      [&] { return plane(TChannel::B); },
      [&] { return ColorPSNR(original.Rows(), recovered.Rows(), h, w); },
      [&] { return MeanColorDistance(original.Rows(), recovered.Rows(), h, w); },
      [&] { return MeanDeltaE(original.Rows(), recovered.Rows(), h, w); },
  };
  for (std::size_t i = 0; i < measures.size(); ++i) {
    try {
      ClearFloatingPointFaults();
      const long double value = measures[i]();
      CheckFloatingPointFaults();
      e.values[i] = value;
    } catch (const Exception& error) {
      if (e.error.empty()) e.error = ErrorBoxText(error.Message());
    }
  }
  return e;
}

std::string Bytes(const TBitmap& bitmap) {
  const std::vector<std::uint8_t> bytes = EncodeBmp(bitmap);
  return std::string(bytes.begin(), bytes.end());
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
    const fs::path jpeg = fs::path(MOSAICLAB_FIXTURES) / ".." / ".." / "samples" / "kodim23.jpg";
    if (fs::exists(jpeg)) fs::copy_file(jpeg, folder_ / "photo.jpeg");
    // Sorted by name: Good.BMP, broken.jpg, photo.jpeg, small.bmp.
    pictures_ = {"Good.BMP", "broken.jpg"};
    if (fs::exists(folder_ / "photo.jpeg")) pictures_.push_back("photo.jpeg");
    pictures_.push_back("small.bmp");
    save_dir_ = root_ / "saved";
    serial_ = RunProgram({"--format", "csv", "-j", "1", "--save-dir", save_dir_.string(),
                          "--error-map", folder_.string()},
                         root_);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  static std::string Path(const std::string& name) { return folder_.string() + "/" + name; }

  static inline fs::path root_, folder_, save_dir_;
  static inline std::vector<std::string> pictures_;
  static inline TRun serial_;
};

TEST_F(BatchProgram, CsvCellsAreTheTextsOfTheLibraryValues) {
  ASSERT_EQ(serial_.status, 1) << serial_.err;  // the broken and the small picture fail
  EXPECT_EQ(serial_.err, "");
  const auto records = ParseCsv(serial_.out);
  ASSERT_EQ(records.size(), pictures_.size() + 2) << serial_.out;
  EXPECT_EQ(records[0],
            (std::vector<std::string>{"file", "width", "height", "G Plane", "R Plane", "B Plane",
                                      "Color", "MeanSE", "MeanDCIELab", "error"}));
  std::array<double, 6> sum{};
  std::array<int, 6> count{};
  std::array<bool, 6> sentinel{};
  for (std::size_t p = 0; p < pictures_.size(); ++p) {
    SCOPED_TRACE(pictures_[p]);
    const TExpected e = Expect(Path(pictures_[p]));
    const std::vector<std::string>& cells = records[p + 1];
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[0], Path(pictures_[p]));
    EXPECT_EQ(cells[1], e.width < 0 ? "" : std::to_string(e.width));
    EXPECT_EQ(cells[2], e.height < 0 ? "" : std::to_string(e.height));
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(cells[3 + i], e.values[i] ? FloatToStr(*e.values[i], ".") : "") << "column " << i;
      if (!e.values[i]) continue;
      sum[i] += static_cast<double>(*e.values[i]);
      ++count[i];
      sentinel[i] = sentinel[i] || *e.values[i] == 1000000000;
    }
    EXPECT_EQ(cells[9], e.error);
  }
  // The failures read as the error box shows them.
  EXPECT_EQ(records[2][9], "JPEG error #52.");
  EXPECT_EQ(records[pictures_.size()][9], "Invalid floating point operation.");
  EXPECT_EQ(records[pictures_.size()][1], "5");

  const std::vector<std::string>& mean = records.back();
  EXPECT_EQ(mean[0], "mean");
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string text =
        count[i] == 0 ? "" : FloatToStr(sentinel[i] ? 1e9 : sum[i] / count[i], ".");
    EXPECT_EQ(mean[3 + i], text) << "mean of column " << i;
  }
  EXPECT_EQ(mean[3], "1000000000");  // G is copied by Demosaic: the sentinel
  EXPECT_EQ(mean[9], "");
}

TEST_F(BatchProgram, SavedFilesAreTheViewsByteForByte) {
  for (const std::string& name : pictures_) {
    SCOPED_TRACE(name);
    const TExpected e = Expect(Path(name));
    const std::string stem = name.substr(0, name.find_last_of('.'));
    const fs::path original = save_dir_ / (stem + ".original.bmp");
    const fs::path mosaic = save_dir_ / (stem + ".mosaic.bmp");
    const fs::path recovered = save_dir_ / (stem + ".recovered.bmp");
    const fs::path deltae = save_dir_ / (stem + ".deltae.bmp");
    if (e.height < 0) {  // failed to load: nothing written
      EXPECT_FALSE(fs::exists(original) || fs::exists(mosaic) || fs::exists(recovered) ||
                   fs::exists(deltae));
      continue;
    }
    EXPECT_EQ(ReadFile(original), Bytes(e.decoded));
    EXPECT_EQ(ReadFile(mosaic), Bytes(e.mosaic));
    EXPECT_EQ(ReadFile(recovered), Bytes(e.recovered));
    ASSERT_TRUE(fs::exists(deltae));
    EXPECT_EQ(fs::file_size(deltae), fs::file_size(recovered));
  }
  // The file type rule reads Good.BMP as a BMP: the decoded picture is the one written.
  EXPECT_EQ(ReadFile(save_dir_ / "Good.original.bmp"), Bytes(MakePicture(30, 41)));
}

// The same files through the window's own handlers on the headless backend: Load File, mosaic,
// Save File, Demosaic, Save File, then the six measures, each box's text against the row.
TEST_F(BatchProgram, CellsAndFilesAreTheWindowsOnes) {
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
    backend.ClearRecords();
    backend.AnswerFileName(Path(pictures_[p]));
    ASSERT_TRUE(choose({"File", "Load File"}));
    if (!backend.Errors().empty()) {  // the load failed: the error cell is its box
      EXPECT_EQ(backend.Errors(), std::vector<std::string>{cells[9]});
      EXPECT_EQ(cells[1], "");
      continue;
    }
    EXPECT_EQ(cells[1], std::to_string(ImageWidth));
    EXPECT_EQ(cells[2], std::to_string(ImageHeight));
    ASSERT_TRUE(choose({"Color Transformation", "mosaic"}));
    ASSERT_TRUE(save(window_dir / (stem + ".mosaic.bmp")));
    ASSERT_TRUE(choose({"Color recovery", "Demosaic"}));
    ASSERT_TRUE(save(window_dir / (stem + ".recovered.bmp")));
    EXPECT_EQ(ReadFile(window_dir / (stem + ".mosaic.bmp")),
              ReadFile(save_dir_ / (stem + ".mosaic.bmp")));
    EXPECT_EQ(ReadFile(window_dir / (stem + ".recovered.bmp")),
              ReadFile(save_dir_ / (stem + ".recovered.bmp")));
    std::string first_error;
    for (std::size_t i = 0; i < measures.size(); ++i) {
      backend.ClearRecords();
      ASSERT_TRUE(choose(measures[i]));
      ASSERT_EQ(backend.Boxes().size(), 1u);
      const bool error = backend.Boxes()[0].kind == TBoxKind::Error;
      EXPECT_EQ(cells[3 + i], error ? "" : backend.Boxes()[0].text) << measures[i][1];
      if (error && first_error.empty()) first_error = backend.Boxes()[0].text;
    }
    EXPECT_EQ(cells[9], first_error);
  }
  Application->DestroyForms();
  frmMain = nullptr;
  ReleaseWorkingImages();
  BuffersAllocated = false;
  ImageWidth = ImageHeight = 0;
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
  const TRun comma = RunProgram({"--decimal-separator", ",", Path("Good.BMP")}, root_);
  EXPECT_EQ(comma.status, 0);
  const auto records = ParseCsv(comma.out);
  ASSERT_EQ(records.size(), 3u);
  const TExpected e = Expect(Path("Good.BMP"));
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(records[1][3 + i], FloatToStr(*e.values[i], ","));

  const TRun json = RunProgram({"--format", "json", Path("small.bmp")}, root_);
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"error\": \"Invalid floating point operation.\""), std::string::npos)
      << json.out;
  const TRun table = RunProgram({"--format=table", Path("Good.BMP")}, root_);
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find(FloatToStr(*e.values[1], ".")), std::string::npos) << table.out;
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

}  // namespace
