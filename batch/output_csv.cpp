// CSV: a header line, one line a picture and pair, the mean lines; fields quoted only when they
// need it.
#include <ostream>

#include "batch/output.h"

// For example, `a,"b` becomes `"a,""b"`, and ` x` is quoted for its leading space. An empty text
// stays empty and unquoted.
std::string CsvField(const std::string& text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

namespace {

class TCsvWriter : public TOutputWriter {
 public:
  TCsvWriter(std::ostream& out, const TRowLayout& layout) : out_(out), header_(layout.Header()) {}
  void Begin() override { Line(header_); }
  // Decoder warnings are not written; CSV has no column for them.
  void Picture(const TRow& row, const std::vector<std::string>&) override { Line(row); }
  // The left-out counts are not written either; only the mean rows follow the pictures.
  void End(const std::vector<TRow>& mean_rows, const std::vector<TLeftOut>&) override {
    for (const TRow& row : mean_rows)
      Line(row);
  }

 private:
  void Line(const TRow& row) {
    for (std::size_t c = 0; c < row.size(); ++c)
      out_ << (c ? "," : "") << CsvField(row[c]);
    // Flushing after every line makes each row readable as soon as its picture is done.
    out_ << '\n' << std::flush;
  }
  std::ostream& out_;
  TRow header_;
};

}  // namespace

std::unique_ptr<TOutputWriter> MakeCsvWriter(std::ostream& out, const TRowLayout& layout) {
  return std::make_unique<TCsvWriter>(out, layout);
}
