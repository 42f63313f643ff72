// The three output formats of a run's rows. Rows arrive in input order (and within a picture in
// the pairs' order); a writer may print each at once (csv, json) or keep them until the end
// (table, which aligns its columns). The mean rows come last, one for each pair in the pairs'
// order.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "batch/rows.h"

enum class TOutputFormat { Default, Table, Csv, Json };

class TOutputWriter {
 public:
  virtual ~TOutputWriter() = default;
  virtual void Begin() = 0;
  // A row, with what the picture's decoder warned of (JSON writes them; the others leave them to
  // stderr).
  virtual void Picture(const TRow& row, const std::vector<std::string>& warnings) = 0;
  // The mean rows, each with how many values its means left out (MeanLeftOut; JSON writes them;
  // none given: nothing is said of them).
  virtual void End(const std::vector<TRow>& mean_rows, const std::vector<TLeftOut>& left_out) = 0;
  // Whether the writer's numbers take '.' whatever the run's decimal separator (JSON's do).
  virtual bool PointAlways() const { return false; }

  void Picture(const TRow& row) { Picture(row, {}); }
  void End(const std::vector<TRow>& mean_rows) { End(mean_rows, {}); }
};

// `format` must not be TOutputFormat::Default. The writer keeps what it needs of the layout.
std::unique_ptr<TOutputWriter> MakeWriter(TOutputFormat format, std::ostream& out,
                                          const TRowLayout& layout);
std::unique_ptr<TOutputWriter> MakeCsvWriter(std::ostream& out, const TRowLayout& layout);
std::unique_ptr<TOutputWriter> MakeJsonWriter(std::ostream& out, const TRowLayout& layout);
std::unique_ptr<TOutputWriter> MakeTableWriter(std::ostream& out, const TRowLayout& layout);

// One CSV field: quoted when it holds a comma, a quote, a line break or a leading or trailing
// space, quotes inside doubled.
std::string CsvField(const std::string& text);

// Whether `text` is a JSON number as written (-?digits[.digits][(e|E)[+-]digits], no leading
// zero): the values' texts are unless they are NAN or INF, or carry another decimal separator.
bool IsJsonNumber(const std::string& text);

// A JSON string literal, always valid UTF-8: a byte of the text outside well-formed UTF-8 is
// written as \udcXX (as Python's surrogateescape reads it back).
std::string JsonString(const std::string& text);
