// Many load, mosaic, Demosaic and measure cycles over pictures of changing sizes, some of them
// failing: the heap must not grow from one cycle to the next (LeakSanitizer checks the same
// under the sanitizer build).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_harness.h"

namespace {

using EnduranceTest = app_test::MainWindowTest;

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

TEST_F(EnduranceTest, HundredsOfCyclesLeaveTheHeapAsItWas) {
  const std::string broken = WriteFile("broken.bmp", {'B', 'M', 1, 2, 3});
  const std::vector<std::vector<std::string>> measures = {
      {"PSNR", "G Plane"}, {"PSNR", "R Plane"}, {"PSNR", "B Plane"},
      {"PSNR", "Color"},   {"MSE", "MeanSE"},   {"CIELab", "MeanDCIELab"}};
  // One picture file per size, written once, so the cycles measure only the commands.
  std::vector<std::string> pictures;
  for (int size = 1; size <= 40; size += 3)
    pictures.push_back(WriteBmp("p" + std::to_string(size) + ".bmp", size + 2, size));

  auto cycle = [&](int i) {
    ASSERT_TRUE(Load(pictures[static_cast<std::size_t>(i) % pictures.size()]));
    ASSERT_TRUE(Reconstruct());
    for (const auto& m : measures) {
      ASSERT_TRUE(Choose(m));
    }
    if (i % 7 == 0) {
      ASSERT_TRUE(Load(broken));  // a failed load in between
    }
    backend_.ClearRecords();
  };
  for (int i = 0; i < 30; ++i)
    cycle(i);  // the heap settles: every size seen, records cleared
  const std::size_t before = HeapInUse();
  for (int i = 30; i < 330; ++i)
    cycle(i);
  const std::size_t after = HeapInUse();

  if (std::getenv("MOSAICLAB_SANITIZED") == nullptr) {  // the sanitizers keep their own heap
    EXPECT_LE(after, before + 64 * 1024) << "heap grew from " << before << " to " << after;
  }
}

}  // namespace
