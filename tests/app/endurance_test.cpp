// Many load, mosaic, Demosaic and measure cycles over pictures of changing sizes, some of them
// failing: the heap must not grow from one cycle to the next.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app_harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOSAICLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOSAICLAB_ASAN 1
#endif
#endif

#ifdef MOSAICLAB_ASAN
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// g++ 12 ships no header for it; its AddressSanitizer runtime has the function all the same.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#else
#include <malloc.h>
#endif

namespace {

using EnduranceTest = app_test::MainWindowTest;

// The bytes the program holds on the heap: AddressSanitizer's count of its own heap, else
// glibc's.
std::size_t HeapInUse() {
#ifdef MOSAICLAB_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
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

  EXPECT_LE(after, before + 64 * 1024) << "heap grew from " << before << " to " << after;
}

}  // namespace
