// The three output formats. Rows arrive in input order; a writer may print each at once (csv,
// json) or keep them until the end (table, which aligns its columns).
#pragma once

#include <memory>
#include <ostream>

#include "cli/options.h"
#include "cli/report.h"

class TOutputWriter {
 public:
  virtual ~TOutputWriter() = default;
  virtual void Begin() = 0;
  virtual void Picture(const TRow& row) = 0;
  virtual void End(const TRow& mean_row) = 0;
};

// `format` must not be TOutputFormat::Default.
std::unique_ptr<TOutputWriter> MakeWriter(TOutputFormat format, std::ostream& out);
std::unique_ptr<TOutputWriter> MakeCsvWriter(std::ostream& out);
std::unique_ptr<TOutputWriter> MakeJsonWriter(std::ostream& out);
std::unique_ptr<TOutputWriter> MakeTableWriter(std::ostream& out);

// One CSV field: quoted when it holds a comma, a quote, a line break or a leading or trailing
// space, quotes inside doubled.
std::string CsvField(const std::string& text);

// A JSON string literal, always valid UTF-8: a byte of the text outside well-formed UTF-8 is
// written as \udcXX (as Python's surrogateescape reads it back).
std::string JsonString(const std::string& text);
