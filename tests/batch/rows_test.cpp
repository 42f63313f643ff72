// The rows a run prints: value texts, the mean row and its sentinel rule, the cell quoting, and
// the layouts of the three formats with and without pairs.
#include "batch/rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "batch/output.h"

namespace {

using TValues = std::vector<std::optional<long double>>;

TPictureResult Picture(const std::string& file, std::int32_t w, std::int32_t h, TValues values,
                       std::string error = "") {
  values.resize(6);
  TPictureResult r;
  r.file = file;
  r.decoded = w >= 0;
  r.width = w;
  r.height = h;
  TPairResult& pair = r.pairs.emplace_back();
  pair.values = values;
  pair.failed = !error.empty();
  pair.error = std::move(error);
  return r;
}

const TRowLayout kDefault;

const TMeasure* MeasureOfCaption(const std::string& caption) {
  for (const TMeasure& measure : kMeasures)
    if (caption == measure.caption) return &measure;
  return nullptr;
}

TRow PictureRow(const TPictureResult& result, const std::string& separator) {
  return PictureRow(result, 0, kDefault, separator);
}

TRow MeanRow(const std::vector<TPictureResult>& results, const std::string& separator) {
  return MeanRow(results, 0, kDefault, separator);
}

TEST(Report, ColumnMean) {
  using V = std::vector<std::optional<long double>>;
  const long double tiny = 0x1p-64L;  // half a unit in the last place of 1 in long double
  const struct {
    V values;
    std::optional<long double> mean;
    std::size_t left_out;
  } cases[] = {
      {{}, std::nullopt, 0},
      {{std::nullopt, std::nullopt}, std::nullopt, 0},
      {{1.0L, std::nullopt, 2.0L}, 1.5L, 0},  // over the pictures with a value
      // 1000000000 holds no size of an error: left out, unless every value is it.
      {{30.0L, 1e9L, 40.0L, 1e9L}, 35.0L, 2},
      {{1e9L, std::nullopt, 1e9L}, 1e9L, 0},
      {{1e9L, 5.0L}, 5.0L, 1},
      // One value is its own mean, to the last bit of long double (in double its text would end
      // in 1, not 2).
      {{48.4799942269731501L}, 48.4799942269731501L, 0},
      // Summed in long double in input order: each tiny is lost against 1, not added first.
      {{1.0L, tiny, tiny}, 1.0L / 3, 0},
      {{tiny, tiny, 1.0L}, (1.0L + 2 * tiny) / 3, 0},
  };
  for (const auto& c : cases) {
    std::size_t left_out = 99;
    EXPECT_EQ(ColumnMean(c.values, &left_out), c.mean) << c.values.size() << " values";
    EXPECT_EQ(left_out, c.left_out) << c.values.size() << " values";
    EXPECT_EQ(ColumnMean(c.values), c.mean);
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
  // The mean row of one picture holds that picture's texts, its size left out.
  TRow alone = PictureRow(results[0], ".");
  alone[0] = "mean";
  alone[1] = alone[2] = "";
  EXPECT_EQ(MeanRow({results[0]}, "."), alone);
  EXPECT_EQ(PictureRow(results[1], "."),
            (TRow{"b.jpg", "", "", "", "", "", "", "", "", "JPEG error #52."}));
  EXPECT_EQ(PictureRow(results[2], ".")[1], "5");
  EXPECT_EQ(MeanRow(results, "."), (TRow{"mean", "", "", "1000000000", "34.2399971134866",
                                         "0.833333333333333", "45", "2", "0.5", ""}));
  EXPECT_EQ(MeanRow({}, "."), (TRow{"mean", "", "", "", "", "", "", "", "", ""}));
  // A grey picture's 1000000000 leaves the others' mean as it is, and is counted.
  std::vector<TPictureResult> with_grey = results;
  with_grey.push_back(Picture("grey.bmp", 4, 4, {1e9L, 1e9L, 1e9L, 1e9L, 0, 0}));
  EXPECT_EQ(MeanRow(with_grey, "."),
            (TRow{"mean", "", "", "1000000000", "34.2399971134866", "0.833333333333333", "45",
                  "1.33333333333333", "0.333333333333333", ""}));
  EXPECT_EQ(MeanLeftOut(with_grey, 0, kDefault), (TLeftOut{{"G Plane", 0},
                                                           {"R Plane", 1},
                                                           {"B Plane", 1},
                                                           {"Color", 1},
                                                           {"MeanSE", 0},
                                                           {"MeanDCIELab", 0}}));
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
  const auto writer = MakeWriter(TOutputFormat::Csv, csv, kDefault);
  writer->Begin();
  writer->Picture(TRow{"x,y.bmp", "1", "2", "3", "4", "5", "6", "7", "8", ""});
  writer->End({TRow{"mean", "1", "2", "3", "4", "5", "6", "7", "8", ""}});
  EXPECT_EQ(csv.str(),
            "file,width,height,G Plane,R Plane,B Plane,Color,MeanSE,MeanDCIELab,error\n"
            "\"x,y.bmp\",1,2,3,4,5,6,7,8,\n"
            "mean,1,2,3,4,5,6,7,8,\n");
}

// JSON text is valid UTF-8 whatever the name's bytes: well-formed sequences pass unchanged, every
// other byte is the \udcXX that Python's surrogateescape decodes it to.
TEST(Report, JsonStringsAreValidUtf8) {
  const struct {
    std::string bytes;
    std::string literal;
  } cases[] = {
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\""},
      // The ends of each length: U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000, U+10FFFF.
      {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f"
       "\xbf\xbf",
       "\"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f"
       "\xbf"
       "\xbf\""},
      {"a\xff"
       "b",
       "\"a\\udcffb\""},
      {"\xfe\xf5\xf8", "\"\\udcfe\\udcf5\\udcf8\""},             // never a lead byte
      {"\x80\xbf", "\"\\udc80\\udcbf\""},                        // continuations alone
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // overlong '/'
      {"\xc1\xbf", "\"\\udcc1\\udcbf\""},                        // overlong U+007F
      {"\xe0\x9f\xbf", "\"\\udce0\\udc9f\\udcbf\""},             // overlong U+07FF
      {"\xf0\x8f\xbf\xbf", "\"\\udcf0\\udc8f\\udcbf\\udcbf\""},  // overlong U+FFFF
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // surrogate U+D800
      {"\xed\xbf\xbf", "\"\\udced\\udcbf\\udcbf\""},             // surrogate U+DFFF
      {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // above U+10FFFF
      {"x\xc3", "\"x\\udcc3\""},                                 // cut short at the end
      {"\xf0\x9d\x84", "\"\\udcf0\\udc9d\\udc84\""},             // cut short at the end
      {"\xe2\x82"
       "A",
       "\"\\udce2\\udc82A\""},                                     // cut short by a letter
      {"\xe2\x82\xe2\x82\xac", "\"\\udce2\\udc82\xe2\x82\xac\""},  // cut short by a sequence
      {"q\"\\\n\x01\x7f", "\"q\\\"\\\\\\u000a\\u0001\x7f\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.bytes), c.literal) << ::testing::PrintToString(c.bytes);
  }
  // Every byte below 0x20 (0x00 and 0x1F among them) is escaped: JSON allows none of them raw.
  for (int byte = 0; byte < 0x20; ++byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
    EXPECT_EQ(JsonString("a" + std::string(1, static_cast<char>(byte)) + "b"),
              "\"a" + std::string(escaped) + "b\"")
        << byte;
  }
}

TEST(Report, TableAlignsItsColumns) {
  std::ostringstream table;
  const auto writer = MakeWriter(TOutputFormat::Table, table, kDefault);
  writer->Begin();
  writer->Picture(
      TRow{"long-name.bmp", "768", "512", "1000000000", "51.5", "50", "52", "0.6", "0.2", ""});
  writer->Picture(TRow{"b.jpg", "", "", "", "", "", "", "", "", "JPEG error #52."});
  writer->End({TRow{"mean", "768", "512", "1000000000", "51.5", "50", "52", "0.6", "0.2", ""}});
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

// With pairs chosen: cfa and method after file, a row for each pair of a picture, a mean row for
// each pair over its own values (no mean size); an error shows its reason.
TEST(Report, RowsOfPairs) {
  const TRowLayout layout({DefaultPair(), ParsePair("rggb:bilinear")}, DefaultMeasures(), true);
  EXPECT_EQ(layout.Header(), (TRow{"file", "cfa", "method", "width", "height", "G Plane", "R Plane",
                                   "B Plane", "Color", "MeanSE", "MeanDCIELab", "error"}));
  for (std::size_t c = 0; c < layout.Header().size(); ++c)
    EXPECT_EQ(layout.IsText(c), c < 3 || c == 11) << c;

  TPictureResult a = Picture("a.bmp", 8, 10, {1e9L, 40, 30, 35, 1.5f, 0.5L});
  a.pairs.push_back(a.pairs[0]);
  a.pairs[1].values = {30.0L, 20, 10, 15, 3.5f, 1.5L};
  TPictureResult b = Picture("b.bmp", 1, 1, {});
  b.pairs[0].failed = true;
  b.pairs[0].error = "Invalid floating point operation.";
  b.pairs[0].reason = "A 1 × 1 picture has no measured region (7 × 7 at least)";
  TPairResult& small = b.pairs.emplace_back();
  small.values.resize(6);
  small.failed = true;
  small.error = "bilinear: a 1 × 1 picture is too small for pattern rggb";
  TPictureResult c = Picture("c.jpg", -1, -1, {}, "JPEG error #52.");
  c.pairs.push_back(c.pairs[0]);
  const std::vector<TPictureResult> results = {a, b, c};

  EXPECT_EQ(PictureRow(a, 1, layout, "."), (TRow{"a.bmp", "rggb", "bilinear", "8", "10", "30", "20",
                                                 "10", "15", "3.5", "1.5", ""}));
  EXPECT_EQ(PictureRow(b, 0, layout, ".").back(),
            "Invalid floating point operation. A 1 × 1 picture has no measured region (7 × 7 at "
            "least)");
  EXPECT_EQ(PictureRow(b, 1, layout, "."),
            (TRow{"b.bmp", "rggb", "bilinear", "1", "1", "", "", "", "", "", "",
                  "bilinear: a 1 × 1 picture is too small for pattern rggb"}));
  EXPECT_EQ(PictureRow(c, 1, layout, "."),
            (TRow{"c.jpg", "rggb", "bilinear", "", "", "", "", "", "", "", "", "JPEG error #52."}));
  EXPECT_EQ(MeanRow(results, 0, layout, "."),
            (TRow{"mean", "stripe", "gradient", "", "", "1000000000", "40", "30", "35", "1.5",
                  "0.5", ""}));
  EXPECT_EQ(MeanRow(results, 1, layout, "."),
            (TRow{"mean", "rggb", "bilinear", "", "", "30", "20", "10", "15", "3.5", "1.5", ""}));
}

// The three formats with pairs chosen: the header carries cfa and method, JSON's mean is a list
// of the pairs' mean rows, the table aligns cfa and method as text; with none chosen, JSON's
// mean stays one object.
TEST(Report, FormatsWithPairs) {
  const TRowLayout layout({ParsePair("rggb:bilinear"), ParsePair("RGB/GBR:bilinear")},
                          {MeasureOfCaption("Color")}, true);
  const TRow rows[] = {{"a.bmp", "rggb", "bilinear", "8", "10", "35", ""},
                       {"a.bmp", "RGB/GBR", "bilinear", "8", "10", "3", ""}};
  const std::vector<TRow> means = {{"mean", "rggb", "bilinear", "8", "10", "35", ""},
                                   {"mean", "RGB/GBR", "bilinear", "8", "10", "3", ""}};
  const auto write = [&](TOutputFormat format, const TRowLayout& with) {
    std::ostringstream out;
    const auto writer = MakeWriter(format, out, with);
    writer->Begin();
    for (const TRow& row : rows)
      writer->Picture(row);
    writer->End(means);
    return out.str();
  };
  EXPECT_EQ(write(TOutputFormat::Csv, layout),
            "file,cfa,method,width,height,Color,error\n"
            "a.bmp,rggb,bilinear,8,10,35,\n"
            "a.bmp,RGB/GBR,bilinear,8,10,3,\n"
            "mean,rggb,bilinear,8,10,35,\n"
            "mean,RGB/GBR,bilinear,8,10,3,\n");
  const std::string object =
      R"({"file": "a.bmp", "cfa": "rggb", "method": "bilinear", "width": 8, "height": 10, )"
      R"("Color": 35, "error": null, "warnings": []})";
  const std::string json = write(TOutputFormat::Json, layout);
  EXPECT_EQ(json.rfind("{\"pictures\": [\n  " + object + ",\n", 0), 0u) << json;
  EXPECT_NE(json.find(" \"mean\": [\n  {\"file\": \"mean\", \"cfa\": \"rggb\""), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"cfa\": \"RGB/GBR\", \"method\": \"bilinear\", \"width\": 8, "
                      "\"height\": 10, \"Color\": 3, \"error\": null}\n]}\n"),
            std::string::npos)
      << json;
  const std::string table = write(TOutputFormat::Table, layout);
  std::istringstream lines(table);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);)
    got.push_back(line);
  ASSERT_EQ(got.size(), 7u) << table;  // header, rule, two rows, rule, two means
  EXPECT_EQ(got[0], "file   cfa      method    width  height  Color  error");
  EXPECT_EQ(got[3], "a.bmp  RGB/GBR  bilinear      8      10      3");
  EXPECT_EQ(got[5], "mean   rggb     bilinear      8      10     35");

  const TRowLayout one({DefaultPair()}, {MeasureOfCaption("Color")}, false);
  std::ostringstream out;
  const auto writer = MakeWriter(TOutputFormat::Json, out, one);
  writer->Begin();
  writer->End({{"mean", "", "", "", ""}});
  EXPECT_EQ(out.str(),
            "{\"pictures\": [],\n \"mean\": {\"file\": \"mean\", \"width\": null, "
            "\"height\": null, \"Color\": null, \"error\": null}}\n");
}

// JSON's values: sizes and measures as numbers with their texts' digits, empty cells null, the
// texts strings (and so any value text that is no JSON number); the warnings with each row and
// each mean's left-out counts (lists with pairs chosen).
TEST(Report, JsonValuesHaveTypes) {
  const struct {
    const char* text;
    bool number;
  } numbers[] = {{"0", true},      {"-2.5", true}, {"48.1308036086791", true},
                 {"1E15", true},   {"1E-5", true}, {"1.5e+3", true},
                 {"", false},      {"NAN", false}, {"-INF", false},
                 {"48,13", false}, {"01", false},  {"1.", false},
                 {".5", false},    {"1E", false},  {"-", false},
                 {"1 ", false}};
  for (const auto& c : numbers)
    EXPECT_EQ(IsJsonNumber(c.text), c.number) << c.text;

  const TRowLayout one({DefaultPair()}, {MeasureOfCaption("Color"), MeasureOfCaption("MeanSE")},
                       false);
  std::ostringstream out;
  const auto writer = MakeWriter(TOutputFormat::Json, out, one);
  EXPECT_TRUE(writer->PointAlways());
  writer->Begin();
  writer->Picture({"7.bmp", "8", "10", "1E-5", "NAN", "Cannot open file 7.bmp."},
                  {"Premature end of JPEG file", "Corrupt \"data\""});
  writer->End({{"mean", "", "", "35", "", ""}}, {{{"Color", 2}, {"MeanSE", 0}}});
  EXPECT_EQ(out.str(),
            "{\"pictures\": [\n"
            "  {\"file\": \"7.bmp\", \"width\": 8, \"height\": 10, \"Color\": 1E-5, "
            "\"MeanSE\": \"NAN\", \"error\": \"Cannot open file 7.bmp.\", "
            "\"warnings\": [\"Premature end of JPEG file\", \"Corrupt \\\"data\\\"\"]}\n],\n"
            " \"mean\": {\"file\": \"mean\", \"width\": null, \"height\": null, \"Color\": 35, "
            "\"MeanSE\": null, \"error\": null},\n"
            " \"mean_left_out\": {\"Color\": 2, \"MeanSE\": 0}}\n");

  const TRowLayout pairs({DefaultPair(), ParsePair("rggb:bilinear")}, {MeasureOfCaption("Color")},
                         true);
  std::ostringstream listed;
  const auto list_writer = MakeWriter(TOutputFormat::Json, listed, pairs);
  list_writer->Begin();
  list_writer->End({{"mean", "stripe", "gradient", "", "", "1", ""},
                    {"mean", "rggb", "bilinear", "", "", "2", ""}},
                   {{{"Color", 0}}, {{"Color", 1}}});
  EXPECT_NE(
      listed.str().find(",\n \"mean_left_out\": [\n  {\"Color\": 0},\n  {\"Color\": 1}\n]}\n"),
      std::string::npos)
      << listed.str();
}

}  // namespace
