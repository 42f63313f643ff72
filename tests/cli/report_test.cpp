// The rows a run prints: value texts, the mean row and its sentinel rule, and the cell quoting.
#include "cli/report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/output.h"

namespace {

TPictureResult Picture(const std::string& file, std::int32_t w, std::int32_t h,
                       std::array<std::optional<long double>, 6> values, std::string error = "") {
  TPictureResult r;
  r.file = file;
  r.decoded = w >= 0;
  r.width = w;
  r.height = h;
  r.values = values;
  r.failed = !error.empty();
  r.error = std::move(error);
  return r;
}

TEST(Report, ColumnMean) {
  using V = std::vector<std::optional<long double>>;
  const long double tiny = 0x1p-64L;  // half a unit in the last place of 1 in long double
  const struct {
    V values;
    std::optional<long double> mean;
  } cases[] = {
      {{}, std::nullopt},
      {{std::nullopt, std::nullopt}, std::nullopt},
      {{1.0L, std::nullopt, 2.0L}, 1.5L},  // over the pictures with a value
      {{30.0L, 1e9L, 40.0L}, 1e9L},        // the sentinel wins
      // One value is its own mean, to the last bit of long double (in double its text would end
      // in 1, not 2).
      {{48.4799942269731501L}, 48.4799942269731501L},
      // Summed in long double in input order: each tiny is lost against 1, not added first.
      {{1.0L, tiny, tiny}, 1.0L / 3},
      {{tiny, tiny, 1.0L}, (1.0L + 2 * tiny) / 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnMean(c.values), c.mean) << c.values.size() << " values";
  }
}

TEST(Report, PictureAndMeanRows) {
  const std::vector<TPictureResult> results = {
      Picture("a.bmp", 8, 10, {1e9L, 48.4799942269731501L, 2.0L / 3, 40, 1.5f, 0.25L}),
      Picture("b.jpg", -1, -1, {}, "JPEG error #52."),
      Picture("c.bmp", 5, 5, {}, "Invalid floating point operation."),
      Picture("d.bmp", 10, 20, {1e9L, 20.0L, 1, 50, 2.5f, 0.75L}),
  };
  EXPECT_EQ(PictureRow(results[0], "."), (TRow{"a.bmp", "8", "10", "1000000000", "48.4799942269732",
                                               "0.666666666666667", "40", "1.5", "0.25", ""}));
  EXPECT_EQ(PictureRow(results[0], ",")[4], "48,4799942269732");
  // The mean row of one picture holds that picture's texts.
  TRow alone = PictureRow(results[0], ".");
  alone[0] = "mean";
  EXPECT_EQ(MeanRow({results[0]}, "."), alone);
  EXPECT_EQ(PictureRow(results[1], "."),
            (TRow{"b.jpg", "", "", "", "", "", "", "", "", "JPEG error #52."}));
  EXPECT_EQ(PictureRow(results[2], ".")[1], "5");
  EXPECT_EQ(MeanRow(results, "."),
            (TRow{"mean", "7.66666666666667", "11.6666666666667", "1000000000", "34.2399971134866",
                  "0.833333333333333", "45", "2", "0.5", ""}));
  EXPECT_EQ(MeanRow({}, "."), (TRow{"mean", "", "", "", "", "", "", "", "", ""}));
}

TEST(Report, CsvAndJsonCells) {
  EXPECT_EQ(CsvField("plain/path.bmp"), "plain/path.bmp");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("a,b.bmp"), "\"a,b.bmp\"");
  EXPECT_EQ(CsvField("say \"hi\".bmp"), "\"say \"\"hi\"\".bmp\"");
  EXPECT_EQ(CsvField("line\nbreak"), "\"line\nbreak\"");
  EXPECT_EQ(CsvField("48,13"), "\"48,13\"");
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");

  std::ostringstream csv;
  const auto writer = MakeWriter(TOutputFormat::Csv, csv);
  writer->Begin();
  writer->Picture(TRow{"x,y.bmp", "1", "2", "3", "4", "5", "6", "7", "8", ""});
  writer->End(TRow{"mean", "1", "2", "3", "4", "5", "6", "7", "8", ""});
  EXPECT_EQ(csv.str(),
            "file,width,height,G Plane,R Plane,B Plane,Color,MeanSE,MeanDCIELab,error\n"
            "\"x,y.bmp\",1,2,3,4,5,6,7,8,\n"
            "mean,1,2,3,4,5,6,7,8,\n");
}

TEST(Report, TableAlignsItsColumns) {
  std::ostringstream table;
  const auto writer = MakeWriter(TOutputFormat::Table, table);
  writer->Begin();
  writer->Picture(
      TRow{"long-name.bmp", "768", "512", "1000000000", "51.5", "50", "52", "0.6", "0.2", ""});
  writer->Picture(TRow{"b.jpg", "", "", "", "", "", "", "", "", "JPEG error #52."});
  writer->End(TRow{"mean", "768", "512", "1000000000", "51.5", "50", "52", "0.6", "0.2", ""});
  std::istringstream lines(table.str());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);)
    rows.push_back(line);
  ASSERT_EQ(rows.size(), 6u);  // header, rule, two pictures, rule, mean
  EXPECT_EQ(rows[0].rfind("file         ", 0), 0u);
  EXPECT_EQ(rows[1].find_first_not_of('-'), std::string::npos);
  // Numbers end in the same column in every row that has them.
  EXPECT_EQ(rows[0].find("G Plane") + 7, rows[2].find("1000000000") + 10);
  EXPECT_EQ(rows[2].find("1000000000"), rows[5].find("1000000000"));
  EXPECT_NE(rows[3].find("JPEG error #52."), std::string::npos);
}

}  // namespace
