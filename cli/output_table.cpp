// Table: every row kept until the end, then the columns aligned: file and error to the left,
// numbers to the right, two spaces between columns, a rule under the header and above the mean.
#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

#include "cli/output.h"

namespace {

// Display width: UTF-8 continuation bytes take no column.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

class TTableWriter : public TOutputWriter {
 public:
  explicit TTableWriter(std::ostream& out) : out_(out) {}
  void Begin() override {}
  void Picture(const TRow& row) override { rows_.push_back(row); }
  void End(const TRow& mean_row) override {
    std::array<std::size_t, kColumnCount> width{};
    const auto measure = [&](const TRow& row) {
      for (std::size_t c = 0; c < kColumnCount; ++c)
        width[c] = std::max(width[c], Columns(row[c]));
    };
    measure(HeaderRow());
    for (const TRow& row : rows_)
      measure(row);
    measure(mean_row);
    std::size_t total = 0;
    for (std::size_t c = 0; c < kColumnCount; ++c)
      total += width[c] + (c ? 2 : 0);

    Line(HeaderRow(), width);
    out_ << std::string(total, '-') << '\n';
    for (const TRow& row : rows_)
      Line(row, width);
    out_ << std::string(total, '-') << '\n';
    Line(mean_row, width);
    out_ << std::flush;
  }

 private:
  void Line(const TRow& row, const std::array<std::size_t, kColumnCount>& width) {
    std::string line;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
      const std::string pad(width[c] - Columns(row[c]), ' ');
      if (c) line += "  ";
      const bool left = c == 0 || c == kColumnCount - 1;
      line += left ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out_ << line << '\n';
  }
  std::ostream& out_;
  std::vector<TRow> rows_;
};

}  // namespace

std::unique_ptr<TOutputWriter> MakeTableWriter(std::ostream& out) {
  return std::make_unique<TTableWriter>(out);
}
