// The three output formats of a run's rows. Rows arrive in input order (and within a picture in
// the pairs' order); a writer may print each at once (csv, json) or keep them until the end
// (table, which aligns its columns). The mean rows come last, one for each pair in the pairs'
// order.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "batch/rows.h"

enum class TOutputFormat { Default, Table, Csv, Json };

class TOutputWriter {
 public:
  virtual ~TOutputWriter() = default;
  virtual void Begin() = 0;
  virtual void Picture(const TRow& row) = 0;
  virtual void End(const std::vector<TRow>& mean_rows) = 0;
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

// A JSON string literal, always valid UTF-8: a byte of the text outside well-formed UTF-8 is
// written as \udcXX (as Python's surrogateescape reads it back).
std::string JsonString(const std::string& text);
