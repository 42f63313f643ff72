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

// With pairs the report shows the first pair: its rows (cfa and method among the columns) and
// its images, whatever the other pairs are.
TEST_F(BatchReportTest, WithPairsThePageShowsTheFirstPair) {
  const fs::path report = dir_ / "report";
  ASSERT_EQ(RunBatch("--format csv --compare rggb:bilinear,stripe:gradient --report " +
                         report.string() + " " MOSAICLAB_SAMPLES,
                     dir_ / "csv"),
            0);
  const std::string page = Text(report / "index.html");
  EXPECT_NE(page.find(">cfa</th>"), std::string::npos);
  std::istringstream csv(Text(dir_ / "csv"));
  std::string line;
  std::getline(csv, line);  // the header
  int first_pair_rows = 0;
  while (std::getline(csv, line)) {
    if (line.find(",rggb,bilinear,") == std::string::npos) continue;
    ++first_pair_rows;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) {
      if (cell.empty()) continue;
      EXPECT_NE(page.find(cell.substr(cell.find_last_of('/') + 1)), std::string::npos) << cell;
    }
  }
  EXPECT_EQ(first_pair_rows, 4);  // three pictures and the mean
  for (const char* name : {"kodim23", "mcm01", "mcm05"})
    for (const char* kind : {"original", "mosaic", "recovered", "deltae"})
      EXPECT_TRUE(
          fs::is_regular_file(report / "images" / (std::string(name) + "." + kind + ".png")))
          << name << " " << kind;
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
