// The view rows: the bytes of the false-colour mosaic and of the reconstruction, and every
// kernel the machine has against the plain forms, bit for bit.
#include "cfa/view_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/working_images.h"
#include "simd/simd_level.h"
#include "tests/simd_cap.h"

namespace {

using testing_support::SupportedSimdLevels;
using testing_support::TSimdCap;

// The bytes a kernel paints for a row, at every level.
template <class TRow, std::size_t kWidth>
void ExpectBytes(void (*paint)(const TRow*, std::uint8_t*, std::int32_t), const TRow (&row)[kWidth],
                 const std::uint8_t (&expected)[3 * kWidth]) {
  for (const TSimdLevel level : SupportedSimdLevels()) {
    TSimdCap cap(level);
    std::uint8_t line[3 * kWidth];
    paint(row, line, kWidth);
    for (std::size_t k = 0; k < 3 * kWidth; ++k)
      EXPECT_EQ(line[k], expected[k]) << "byte " << k << " at level " << static_cast<int>(level);
  }
}

// A mosaic pixel with R = 10, G = 20, B = 30 in an even and an odd column, and values beyond
// 8 bits, which keep only their low 8 bits.
TEST(ViewRows, MosaicInItsColours) {
  const TCFASample row[] = {{20, 30}, {20, 10}, {0x1234, -1}, {-2, 0x1ff}};
  const std::uint8_t expected[] = {30, 20, 0, 0, 20, 10, 0xff, 0x34, 0, 0, 0xfe, 0xff};
  ExpectBytes(PaintMosaicRow, row, expected);
}

TEST(ViewRows, RecoveredAsBlueGreenRed) {
  const TRGBPixel row[] = {{1, 2, 3}, {-1, 256, 0x1234}};
  const std::uint8_t expected[] = {3, 2, 1, 0x34, 0, 0xff};
  ExpectBytes(PaintRecoveredRow, row, expected);
}

// Random 32-bit values, every width up to 40 and a long row: the same bytes as the plain form,
// and nothing written past 3 * width.
TEST(ViewRows, EveryLevelPaintsAsThePlainForm) {
  std::mt19937 random(12);
  auto value = [&] { return static_cast<std::int32_t>(random()); };
  constexpr std::uint8_t kGuard = 0xa5;
  std::vector<std::int32_t> widths;
  for (std::int32_t w = 0; w <= 40; ++w)
    widths.push_back(w);
  widths.push_back(6001);
  for (const std::int32_t width : widths) {
    std::vector<TCFASample> samples(width);
    std::vector<TRGBPixel> pixels(width);
    for (auto& s : samples)
      s = {value(), value()};
    for (auto& p : pixels)
      p = {value(), value(), value()};
    std::vector<std::uint8_t> mosaic(3 * width + 32, kGuard), recovered(3 * width + 32, kGuard);
    PaintMosaicRowPlain(samples.data(), mosaic.data(), width);
    PaintRecoveredRowPlain(pixels.data(), recovered.data(), width);
    for (const TSimdLevel level : SupportedSimdLevels()) {
      TSimdCap cap(level);
      std::vector<std::uint8_t> m(3 * width + 32, kGuard), r(3 * width + 32, kGuard);
      PaintMosaicRow(samples.data(), m.data(), width);
      PaintRecoveredRow(pixels.data(), r.data(), width);
      ASSERT_EQ(m, mosaic) << "mosaic, width " << width << ", level " << static_cast<int>(level);
      ASSERT_EQ(r, recovered) << "recovered, width " << width << ", level "
                              << static_cast<int>(level);
    }
  }
}

}  // namespace
