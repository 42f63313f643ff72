// mosaiclab-batch --report DIR: the page of a run of the samples shows the CSV's texts, and every
// picture it names is in the folder; inputs sharing a NAME are refused before any work.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(MOSAICLAB_BINARY_DIR) + "/cli/mosaiclab-batch";

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The exit status of the program with these arguments; stdout into `out`.
int RunBatch(const std::string& arguments, const fs::path& out) {
  const int status =
      std::system((kProgram + " " + arguments + " > " + out.string() + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BatchReportTest : public ::testing::Test {
 protected:
  BatchReportTest()
      : dir_(fs::temp_directory_path() / ("mosaiclab-report-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~BatchReportTest() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(BatchReportTest, ThePageOfTheSamplesShowsTheCsvsTextsAndEveryPicture) {
  const fs::path report = dir_ / "report";
  ASSERT_EQ(
      RunBatch("--format csv --report " + report.string() + " " MOSAICLAB_SAMPLES, dir_ / "csv"),
      0);
  const std::string page = Text(report / "index.html");
  ASSERT_FALSE(page.empty());
  std::istringstream csv(Text(dir_ / "csv"));
  std::string line;
  std::getline(csv, line);  // the header
  int rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) {
      if (cell.empty()) continue;
      const std::string shown = cell.substr(cell.find_last_of('/') + 1);  // the name, or a value
      EXPECT_NE(page.find(shown), std::string::npos) << shown;
    }
  }
  EXPECT_EQ(rows, 4);  // three pictures and the mean

  std::set<std::string> sources;
  const std::regex source("(src|href)=\"(images/[^\"]+)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), source), end; it != end; ++it)
    sources.insert((*it)[2]);
  EXPECT_GE(sources.size(), 3u * (4 + 4 + 9));  // full size, thumbnails, the windows' crops
  for (const std::string& file : sources)
    EXPECT_TRUE(fs::is_regular_file(report / file)) << file;
  EXPECT_EQ(page.find("http"), std::string::npos);  // nothing from outside the folder
}

// With pairs the page compares them: every row of the CSV, each pair's mean row among them, and
// each pair's images; a second run into the same folder leaves only its own images.
TEST_F(BatchReportTest, WithPairsThePageComparesThem) {
  const fs::path report = dir_ / "report";
  ASSERT_EQ(
      RunBatch("--format csv --report " + report.string() + " " MOSAICLAB_SAMPLES, dir_ / "csv"),
      0);
  ASSERT_EQ(RunBatch("--format csv --compare rggb:bilinear,stripe:gradient --report " +
                         report.string() + " " MOSAICLAB_SAMPLES,
                     dir_ / "csv"),
            0);
  const std::string page = Text(report / "index.html");
  EXPECT_NE(page.find("<h2>Comparison</h2>"), std::string::npos);
  EXPECT_NE(page.find(">cfa</th>"), std::string::npos);
  std::istringstream csv(Text(dir_ / "csv"));
  std::string line;
  std::getline(csv, line);  // the header
  int rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) {
      if (cell.empty()) continue;
      EXPECT_NE(page.find(cell.substr(cell.find_last_of('/') + 1)), std::string::npos) << cell;
    }
  }
  EXPECT_EQ(rows, 8);  // three pictures and the mean, each pair
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(report / "images"))
    names.insert(entry.path().filename().string());
  for (const char* name : {"kodim23", "mcm01", "mcm05"}) {
    for (const char* kind : {"original", "rggb.mosaic", "stripe.mosaic", "rggb.bilinear.recovered",
                             "stripe.gradient.recovered", "rggb.bilinear.deltae",
                             "stripe.gradient.deltae", "window1.rggb.bilinear.recovered"})
      EXPECT_EQ(names.count(std::string(name) + "." + kind + ".png"), 1u) << name << " " << kind;
    EXPECT_EQ(names.count(std::string(name) + ".recovered.png"), 0u) << "left from the first run";
  }
  std::set<std::string> top;
  for (const auto& entry : fs::directory_iterator(report))
    top.insert(entry.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"images", "index.html"}));
}

// A picture whose report images cannot be written (a name too long for their files) fails the
// run even when clean pictures end after it; the page still comes and says why.
TEST_F(BatchReportTest, AnImagesErrorStaysTheRunsError) {
  const fs::path long_name = dir_ / (std::string(240, 'a') + ".bmp");
  fs::copy_file(fs::path(MOSAICLAB_SAMPLES) / "mcm05.bmp", long_name);
  const fs::path report = dir_ / "report";
  for (const char* jobs : {"1", "2"}) {
    EXPECT_EQ(RunBatch(std::string("-j ") + jobs + " --report " + report.string() + " " +
                           long_name.string() +
                           " " MOSAICLAB_SAMPLES "/mcm01.jpg " MOSAICLAB_SAMPLES "/kodim23.jpg",
                       dir_ / "csv"),
              1)
        << jobs;
    const std::string page = Text(report / "index.html");
    EXPECT_NE(page.find("No images: the report&#39;s images could not be written"),
              std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(report / "images" / "kodim23.recovered.png"));
  }
}

// A truncated JPEG the decoder completes is marked with its warnings, and what the mean left out
// of a grey picture's 1000000000 stands under the table.
TEST_F(BatchReportTest, WarningsAndWhatTheMeanLeftOut) {
  const std::string jpeg = Text(fs::path(MOSAICLAB_SAMPLES) / "kodim23.jpg");
  std::ofstream(dir_ / "cut.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
  std::ofstream(dir_ / "grey.ppm", std::ios::binary) << "P6\n12 10\n255\n"
                                                     << std::string(12 * 10 * 3, '\x80');
  const fs::path report = dir_ / "report";
  ASSERT_EQ(RunBatch("--report " + report.string() + " " + (dir_ / "cut.jpg").string() + " " +
                         (dir_ / "grey.ppm").string() + " " MOSAICLAB_SAMPLES "/mcm01.jpg",
                     dir_ / "csv"),
            0);
  const std::string page = Text(report / "index.html");
  EXPECT_NE(page.find("3 pictures, 1 with a warning"), std::string::npos);
  EXPECT_NE(page.find("The decoder warned: Premature end of JPEG file"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"table-note\">mean: Color left out 1 value of 1000000000"),
            std::string::npos);
}

TEST_F(BatchReportTest, InputsSharingANameAreRefusedBeforeAnyWork) {
  fs::copy_file(fs::path(MOSAICLAB_SAMPLES) / "mcm05.bmp", dir_ / "mcm01.bmp");
  const fs::path report = dir_ / "report";
  EXPECT_EQ(RunBatch("--report " + report.string() + " " MOSAICLAB_SAMPLES "/mcm01.jpg " +
                         (dir_ / "mcm01.bmp").string(),
                     dir_ / "out"),
            2);
  EXPECT_FALSE(fs::exists(report));
}

}  // namespace
