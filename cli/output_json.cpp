// JSON: {"pictures": [ {column: cell, ...}, ... ], "mean": {...}}, the keys the CSV column names,
// every cell a string (the text the window shows) or null when empty.
#include <cstdio>
#include <ostream>

#include "cli/output.h"

std::string JsonString(const std::string& text) {
  std::string literal = "\"";
  // Reading bytes as unsigned char keeps bytes of 0x80 and above out of the control-character
  // branch.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      literal += escape;
    } else {
      literal += static_cast<char>(c);
    }
  }
  return literal + "\"";
}

namespace {

class TJsonWriter : public TOutputWriter {
 public:
  explicit TJsonWriter(std::ostream& out) : out_(out) {}
  void Begin() override { out_ << "{\"pictures\": [" << std::flush; }
  void Picture(const TRow& row) override {
    // The first row opens the array with no comma, and each later row is preceded by one.
    out_ << (first_ ? "\n  " : ",\n  ") << Object(row) << std::flush;
    first_ = false;
  }
  void End(const TRow& mean_row) override {
    // With no pictures the array closes right after its bracket, giving "[],".
    out_ << (first_ ? "],\n" : "\n],\n") << " \"mean\": " << Object(mean_row) << "}\n"
         << std::flush;
  }

 private:
  static std::string Object(const TRow& row) {
    std::string object = "{";
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) object += ", ";
      // Keys are taken from HeaderRow by position, so each cell is named by its column. An empty
      // cell is written as null, not as an empty string.
      object += JsonString(HeaderRow()[c]) + ": " + (row[c].empty() ? "null" : JsonString(row[c]));
    }
    return object + "}";
  }
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<TOutputWriter> MakeJsonWriter(std::ostream& out) {
  return std::make_unique<TJsonWriter>(out);
}
