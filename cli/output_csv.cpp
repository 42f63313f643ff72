// CSV: a header line, one line a picture, the mean line; fields quoted only when they need it.
#include <ostream>

#include "cli/output.h"

std::string CsvField(const std::string& text) {
  // An empty text stays unquoted; for example a"b becomes "a""b" and " x" keeps its space inside
  // quotes as " x".
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string field = "\"";
  for (char c : text) {
    // Each quote inside is written twice, so the closing quote is the only single one.
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

namespace {

class TCsvWriter : public TOutputWriter {
 public:
  explicit TCsvWriter(std::ostream& out) : out_(out) {}
  void Begin() override { Line(HeaderRow()); }
  void Picture(const TRow& row) override { Line(row); }
  void End(const TRow& mean_row) override { Line(mean_row); }

 private:
  // Fields are joined by commas with no trailing separator, and the flush puts each line out as
  // soon as its picture is done.
  void Line(const TRow& row) {
    for (std::size_t c = 0; c < row.size(); ++c)
      out_ << (c ? "," : "") << CsvField(row[c]);
    out_ << '\n' << std::flush;
  }
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<TOutputWriter> MakeCsvWriter(std::ostream& out) {
  return std::make_unique<TCsvWriter>(out);
}
