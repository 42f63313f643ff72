// JSON: {"pictures": [ {column: cell, ..., "warnings": [...]}, ... ], "mean": {...},
// "mean_left_out": {measure: count, ...}}, the keys the CSV column names. Width and height are
// integers, each measure a number written with the digits of its text (so that the text survives
// a round trip through a double), always with '.'; file, cfa, method and error are strings; an
// empty cell is null. "mean" and "mean_left_out" are lists, one a pair, when the pairs were
// chosen. The document is always valid UTF-8: a byte of a name that is not part of well-formed
// UTF-8 is written as \udcXX.
#include <cstdio>
#include <ostream>
#include <string>

#include "batch/output.h"

namespace {

// The length of the well-formed UTF-8 sequence that starts text[at], 0 when none does: no
// overlong form, no surrogate (U+D800..U+DFFF), nothing above U+10FFFF, nothing cut short.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const auto continuation = [](unsigned b, unsigned low = 0x80, unsigned high = 0xBF) {
    return b >= low && b <= high;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // a continuation byte, or the lead of an overlong 2-byte form
  if (lead < 0xE0) return continuation(byte(1)) ? 2 : 0;
  if (lead < 0xF0) {
    // E0 needs A0..BF next (no overlong form), ED needs 80..9F (no surrogate).
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(byte(1), low, high) && continuation(byte(2)) ? 3 : 0;
  }
  if (lead < 0xF5) {
    // F0 needs 90..BF next (no overlong form), F4 needs 80..8F (at most U+10FFFF).
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(byte(1), low, high) && continuation(byte(2)) && continuation(byte(3)) ? 4
                                                                                              : 0;
  }
  return 0;
}

}  // namespace

bool IsJsonNumber(const std::string& text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t first = i;
  const std::size_t whole = digits();
  if (whole == 0 || (whole > 1 && text[first] == '0')) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

std::string JsonString(const std::string& text) {
  std::string literal = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(text, i);
    char escape[8];
    if (length == 0) {
      // A byte outside well-formed UTF-8 (legal in a Linux file name) as the lone low surrogate
      // that Python's surrogateescape decodes it to, so os.fsencode gives the name back.
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      literal += escape;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      literal += escape;
    } else {
      literal.append(text, i, length);
    }
    i += length;
  }
  return literal + "\"";
}

namespace {

class TJsonWriter : public TOutputWriter {
 public:
  TJsonWriter(std::ostream& out, const TRowLayout& layout)
      : out_(out), header_(layout.Header()), mean_list_(layout.PairsChosen()) {
    for (std::size_t c = 0; c < header_.size(); ++c)
      text_.push_back(layout.IsText(c));
  }
  void Begin() override { out_ << "{\"pictures\": [" << std::flush; }
  void Picture(const TRow& row, const std::vector<std::string>& warnings) override {
    std::string object = Object(row);
    object.pop_back();
    object += ", \"warnings\": [";
    for (std::size_t i = 0; i < warnings.size(); ++i)
      object += (i ? ", " : "") + JsonString(warnings[i]);
    object += "]}";
    out_ << (first_ ? "\n  " : ",\n  ") << object << std::flush;
    first_ = false;
  }
  void End(const std::vector<TRow>& mean_rows, const std::vector<TLeftOut>& left_out) override {
    out_ << (first_ ? "],\n" : "\n],\n") << " \"mean\": ";
    List(mean_rows, [&](const TRow& row) { return Object(row); });
    if (!left_out.empty()) {
      out_ << ",\n \"mean_left_out\": ";
      List(left_out, [](const TLeftOut& counts) {
        std::string object = "{";
        for (std::size_t i = 0; i < counts.size(); ++i)
          object += (i ? ", " : "") + JsonString(counts[i].first) + ": " +
                    std::to_string(counts[i].second);
        return object + "}";
      });
    }
    out_ << "}\n" << std::flush;
  }
  bool PointAlways() const override { return true; }

 private:
  // One object of a mean row's kind: the first item alone without pairs, a list of all with them.
  template <class TItem, class TFormat>
  void List(const std::vector<TItem>& items, const TFormat& format) {
    if (!mean_list_) {
      out_ << format(items.at(0));
      return;
    }
    out_ << "[";
    for (std::size_t i = 0; i < items.size(); ++i)
      out_ << (i ? ",\n  " : "\n  ") << format(items[i]);
    out_ << (items.empty() ? "]" : "\n]");
  }
  // A number's text is written as it is when it is a JSON number (NAN, INF, or a value written
  // with another separator, stay strings).
  std::string Cell(std::size_t column, const std::string& cell) const {
    if (cell.empty()) return "null";
    if (!text_[column] && IsJsonNumber(cell)) return cell;
    return JsonString(cell);
  }
  std::string Object(const TRow& row) const {
    std::string object = "{";
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) object += ", ";
      object += JsonString(header_[c]) + ": " + Cell(c, row[c]);
    }
    return object + "}";
  }
  std::ostream& out_;
  TRow header_;
  std::vector<bool> text_;
  bool mean_list_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<TOutputWriter> MakeJsonWriter(std::ostream& out, const TRowLayout& layout) {
  return std::make_unique<TJsonWriter>(out, layout);
}
