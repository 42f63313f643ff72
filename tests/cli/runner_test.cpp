// The jobs of a run share the memory the machine has: a picture too large for the budget on its
// own fails with "Out of memory." in its row while the others run; pictures that fit together
// wait for each other rather than all start at once; the rows keep the input order.
#include "cli/runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "command/memory_budget.h"
#include "../app/app_harness.h"

namespace {

namespace fs = std::filesystem;

class TRowsKept : public TOutputWriter {
 public:
  void Begin() override {}
  void Picture(const TRow& row) override { rows.push_back(row); }
  void End(const TRow& mean) override { mean_row = mean; }
  std::vector<TRow> rows;
  TRow mean_row;
};

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() : dir_(fs::temp_directory_path() / ("mosaiclab-runner-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~RunnerTest() override {
    SetBatchMemoryBudget(0);
    fs::remove_all(dir_);
  }
  std::string Picture(const std::string& name, std::int32_t width, std::int32_t height) {
    const std::string path = (dir_ / name).string();
    const std::vector<std::uint8_t> bytes = app_test::Bmp24(width, height, app_test::Varied);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path dir_;
};

TEST_F(RunnerTest, JobsShareTheBudget) {
  // A 20-pixel-wide picture's streamed rows fit the budget alone, two of them not at once; a
  // 400-pixel-wide one not even alone.
  SetBatchMemoryBudget(300 * 1024);
  const std::vector<std::string> pictures = {Picture("a.bmp", 20, 30), Picture("wide.bmp", 400, 8),
                                             Picture("b.bmp", 20, 30), Picture("c.bmp", 20, 30)};
  TRunSettings settings;
  settings.jobs = 3;
  TRowsKept rows;
  const std::vector<TPictureResult> results = RunBatch(pictures, settings, rows);
  ASSERT_EQ(rows.rows.size(), 4u);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(rows.rows[i][0], pictures[i]);
    EXPECT_EQ(rows.rows[i][kColumnCount - 1], i == 1 ? "Out of memory." : "") << pictures[i];
    EXPECT_EQ(rows.rows[i][6].empty(), i == 1);  // Color
  }
  EXPECT_EQ(rows.rows[0][3], rows.rows[2][3]);  // the same picture, the same texts
  EXPECT_EQ(ExitStatus(results), 1);
  EXPECT_EQ(BatchMemoryBudget().InUse(), 0u);
}

}  // namespace
