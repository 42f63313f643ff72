// The measured region inside a border: its rows and columns for borders 0 and up (the window's
// region unchanged at 3), and the texts of an empty region's error, width first, for the
// window's six and for the measures with a chosen border.
#include "metrics/numerics/region.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"

namespace {

TEST(MeasuredRegionTest, RowsAndColumnsInsideTheBorder) {
  struct TCase {
    std::int32_t height, width, border;
    std::int32_t rows, columns;  // 0 when empty
  };
  for (const TCase& c :
       {TCase{10, 20, 3, 4, 14}, TCase{10, 20, 0, 10, 20}, TCase{1, 1, 0, 1, 1},
        TCase{0, 5, 0, 0, 0}, TCase{7, 7, 3, 1, 1}, TCase{6, 7, 3, 0, 0}, TCase{11, 30, 5, 1, 20},
        TCase{30, 11, 5, 20, 1}, TCase{30, 10, 5, 0, 0}, TCase{40, 40, 2147483647, 0, 0}}) {
    const TMeasuredRegion region = MeasuredRegion(c.height, c.width, c.border);
    EXPECT_EQ(region.Rows(), c.rows) << c.height << "x" << c.width << " border " << c.border;
    EXPECT_EQ(region.Columns(), c.columns) << c.height << "x" << c.width << " border " << c.border;
    EXPECT_EQ(region.Pixels(), std::int64_t{c.rows} * c.columns);
    if (!region.Empty()) {
      EXPECT_EQ(region.first_row, c.border);
      EXPECT_EQ(region.first_column, c.border);
    }
  }
  const TMeasuredRegion window = MeasuredRegion(20, 30);
  EXPECT_EQ(window.first_row, 3);
  EXPECT_EQ(window.end_row, 17);
  EXPECT_EQ(window.first_column, 3);
  EXPECT_EQ(window.end_column, 27);
}

// The reason of the error of Count(text) on an empty region (the region's own text by default).
std::string ReasonOf(const TRegionRows& rows, const TRegionText* text = nullptr) {
  try {
    text == nullptr ? rows.Count() : rows.Count(*text);
  } catch (const EInvalidOp& error) {
    EXPECT_EQ(error.Message(), "Invalid floating point operation");
    return error.Reason();
  }
  ADD_FAILURE() << "no error";
  return "";
}

TEST(MeasuredRegionTest, EmptyRegionReasons) {
  EXPECT_EQ(ReasonOf(TRegionRows(4, 4)),
            "A 4 \u00d7 4 picture has no measured region (7 \u00d7 7 at least)");
  EXPECT_EQ(ReasonOf(TRegionRows(40, 6)),
            "A 6 \u00d7 40 picture has no measured region (7 \u00d7 7 at least)");
  EXPECT_EQ(
      ReasonOf(TRegionRows(6, 6, 3)),
      "A 6 \u00d7 6 picture has no measured region inside a border of 3 (7 \u00d7 7 at least)");
  EXPECT_EQ(
      ReasonOf(TRegionRows(0, 3, 0)),
      "A 3 \u00d7 0 picture has no measured region inside a border of 0 (1 \u00d7 1 at least)");
  EXPECT_EQ(ReasonOf(TRegionRows(100, 2000, 1000)),
            "A 2000 \u00d7 100 picture has no measured region inside a border of 1000 (2001 "
            "\u00d7 2001 at least)");
  // The least picture for the largest border, past 32 bits.
  EXPECT_EQ(NoRegionReason(1, 1, 2147483647),
            "A 1 \u00d7 1 picture has no measured region inside a border of 2147483647 "
            "(4294967295 \u00d7 4294967295 at least)");
  // One region, either text: a shared accumulator serves the window's measures and others.
  const TRegionText window = TRegionText::kWindow;
  EXPECT_EQ(ReasonOf(TRegionRows(6, 6, kWindowBorder), &window), NoRegionReason(6, 6));
  TRegionRows rows(7, 9, 3);
  rows.Visit(0, 7, [](std::int32_t) {});
  EXPECT_EQ(rows.Count(), 3);
}

}  // namespace
