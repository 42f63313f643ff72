// Table: every row kept until the end, then the columns aligned: the texts (file, cfa, method,
// error) to the left, numbers to the right, two spaces between columns, a rule under the header
// and above the mean rows.
#include <algorithm>
#include <ostream>
#include <vector>

#include "batch/output.h"

namespace {

// Display width: UTF-8 continuation bytes take no column.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

class TTableWriter : public TOutputWriter {
 public:
  TTableWriter(std::ostream& out, const TRowLayout& layout) : out_(out), header_(layout.Header()) {
    for (std::size_t c = 0; c < header_.size(); ++c)
      left_.push_back(layout.IsText(c));
  }
  void Begin() override {}
  void Picture(const TRow& row, const std::vector<std::string>&) override { rows_.push_back(row); }
  void End(const std::vector<TRow>& mean_rows, const std::vector<TLeftOut>&) override {
    std::vector<std::size_t> width(header_.size());
    const auto measure = [&](const TRow& row) {
      for (std::size_t c = 0; c < width.size(); ++c)
        width[c] = std::max(width[c], Columns(row[c]));
    };
    measure(header_);
    for (const TRow& row : rows_)
      measure(row);
    for (const TRow& row : mean_rows)
      measure(row);
    std::size_t total = 0;
    for (std::size_t c = 0; c < width.size(); ++c)
      total += width[c] + (c ? 2 : 0);

    Line(header_, width);
    out_ << std::string(total, '-') << '\n';
    for (const TRow& row : rows_)
      Line(row, width);
    out_ << std::string(total, '-') << '\n';
    for (const TRow& row : mean_rows)
      Line(row, width);
    out_ << std::flush;
  }

 private:
  void Line(const TRow& row, const std::vector<std::size_t>& width) {
    std::string line;
    for (std::size_t c = 0; c < width.size(); ++c) {
      const std::string pad(width[c] - Columns(row[c]), ' ');
      if (c) line += "  ";
      line += left_[c] ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out_ << line << '\n';
  }
  std::ostream& out_;
  TRow header_;
  std::vector<bool> left_;
  std::vector<TRow> rows_;
};

}  // namespace

std::unique_ptr<TOutputWriter> MakeTableWriter(std::ostream& out, const TRowLayout& layout) {
  return std::make_unique<TTableWriter>(out, layout);
}
