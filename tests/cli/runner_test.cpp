// The jobs of a run share the memory the machine has: a picture too large for the budget on its
// own fails with "Out of memory." in its row while the others run; pictures that fit together
// wait for each other rather than all start at once; the rows keep the input order, and within a
// picture the pairs' order, the mean rows coming last in the pairs' order.
#include "cli/runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "../app/app_harness.h"
#include "command/memory_budget.h"
#include "platform/float_to_str.h"

namespace {

namespace fs = std::filesystem;

class TRowsKept : public TOutputWriter {
 public:
  void Begin() override {}
  void Picture(const TRow& row, const std::vector<std::string>&) override { rows.push_back(row); }
  void End(const std::vector<TRow>& means, const std::vector<TLeftOut>& counts) override {
    mean_rows = means;
    left_out = counts;
  }
  std::vector<TRow> rows;
  std::vector<TRow> mean_rows;
  std::vector<TLeftOut> left_out;
};

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest()
      : dir_(fs::temp_directory_path() / ("mosaiclab-runner-" + std::to_string(getpid()))) {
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
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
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
    EXPECT_EQ(rows.rows[i].back(), i == 1 ? "Out of memory." : "") << pictures[i];
    EXPECT_EQ(rows.rows[i][6].empty(), i == 1);  // Color
  }
  EXPECT_EQ(rows.rows[0][3], rows.rows[2][3]);  // the same picture, the same texts
  EXPECT_EQ(ExitStatus(results), 1);
  EXPECT_EQ(BatchMemoryBudget().InUse(), 0u);
}

TEST_F(RunnerTest, RowsOfPairsInInputThenPairOrder) {
  const std::vector<std::string> pictures = {Picture("a.bmp", 20, 30), Picture("tiny.bmp", 1, 1),
                                             Picture("b.bmp", 31, 9)};
  TRunSettings settings;
  settings.jobs = 2;
  settings.pairs_chosen = true;
  settings.picture.pairs = {DefaultPair(), ParsePair("rggb:bilinear")};
  TRowsKept rows;
  const std::vector<TPictureResult> results = RunBatch(pictures, settings, rows);
  ASSERT_EQ(rows.rows.size(), 6u);
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    const TRow& row = rows.rows[r];
    EXPECT_EQ(row[0], pictures[r / 2]);
    EXPECT_EQ(row[1], r % 2 == 0 ? "stripe" : "rggb");
    EXPECT_EQ(row[2], r % 2 == 0 ? "gradient" : "bilinear");
  }
  EXPECT_EQ(rows.rows[2].back(),  // 1 x 1: nothing measured
            "Invalid floating point operation. A 1 × 1 picture has no measured region (7 × 7 at "
            "least)");
  EXPECT_EQ(rows.rows[3].back(), "bilinear: a 1 × 1 picture is too small for pattern rggb");
  EXPECT_EQ(rows.rows[3][3], "1");  // decoded all the same
  // Each pair's mean over its own values: Color (column 8) of a and b, the tiny picture has none.
  ASSERT_EQ(rows.mean_rows.size(), 2u);
  for (std::size_t pair = 0; pair < 2; ++pair) {
    const long double color =
        (*results[0].pairs[pair].values[3] + *results[2].pairs[pair].values[3]) / 2;
    EXPECT_EQ(rows.mean_rows[pair],
              (TRow{"mean", pair == 0 ? "stripe" : "rggb", pair == 0 ? "gradient" : "bilinear", "",
                    "", rows.mean_rows[pair][5], rows.mean_rows[pair][6], rows.mean_rows[pair][7],
                    FloatToStr(color), rows.mean_rows[pair][9], rows.mean_rows[pair][10], ""}));
  }
  EXPECT_EQ(ExitStatus(results), 1);
}

// What the jobs' budget holds while each row passes.
class TBudgetProbe : public TPictureObserver {
 public:
  void Begin(std::int32_t, std::int32_t, const std::vector<TRunPair>&) override {}
  void Row(const TPictureRow&) override {
    const std::uint64_t in_use = BatchMemoryBudget().InUse();
    std::lock_guard<std::mutex> lock(mutex_);
    least = std::min(least, in_use);
    most = std::max(most, in_use);
  }
  void End(const std::vector<bool>&) override {}
  std::uint64_t least = ~std::uint64_t{0};
  std::uint64_t most = 0;

 private:
  std::mutex mutex_;
};

// A running job holds its reservation and gives it back: every row sees bytes in use, none are
// after the run. A picture needing exactly the whole budget runs; one byte less and it is out of
// memory.
TEST_F(RunnerTest, ARunningJobHoldsItsReservation) {
  SetBatchMemoryBudget(64 << 20);
  TBudgetProbe probe;
  TRunSettings settings;
  settings.jobs = 2;
  settings.picture.observer = &probe;
  TRowsKept rows;
  RunBatch({Picture("a.bmp", 20, 30), Picture("b.bmp", 20, 30)}, settings, rows);
  EXPECT_GT(probe.least, 0u);
  EXPECT_EQ(BatchMemoryBudget().InUse(), 0u);

  // One job: what the rows see is the picture's need alone.
  const std::string picture = Picture("c.bmp", 24, 16);
  TBudgetProbe alone;
  settings.jobs = 1;
  settings.picture.observer = &alone;
  RunBatch({picture}, settings, rows);
  ASSERT_EQ(alone.least, alone.most);
  for (const std::uint64_t total : {alone.most, alone.most - 1}) {
    SetBatchMemoryBudget(total);
    TRowsKept kept;
    RunBatch({picture}, settings, kept);
    EXPECT_EQ(kept.rows.at(0).back(), total == alone.most ? "" : "Out of memory.") << total;
    EXPECT_EQ(BatchMemoryBudget().InUse(), 0u);
  }
}

// The reconstruction's file alone failing to save (a folder stands at its name) is the
// picture's error and fails the run, while the other files are saved and the values computed.
TEST_F(RunnerTest, OnlyTheReconstructionsFileFailing) {
  const std::string picture = Picture("p.bmp", 20, 12);
  const fs::path saved = dir_ / "saved";
  fs::create_directories(saved / "p.recovered.bmp");
  TRunSettings settings;
  settings.picture.save_dir = saved.string();
  TRowsKept rows;
  const std::vector<TPictureResult> results = RunBatch({picture}, settings, rows);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].back(),
            "Cannot create file " + (saved / "p.recovered.bmp").string() + ".");
  for (std::size_t c = 3; c < 9; ++c)
    EXPECT_FALSE(rows.rows[0][c].empty()) << c;
  EXPECT_EQ(ExitStatus(results), 1);
  EXPECT_TRUE(fs::is_regular_file(saved / "p.original.bmp"));
  EXPECT_TRUE(fs::is_regular_file(saved / "p.mosaic.bmp"));
  EXPECT_TRUE(fs::is_directory(saved / "p.recovered.bmp"));
}

}  // namespace
