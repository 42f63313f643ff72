/*
 * Maps each concrete output format to its writer; Default has no writer of its own.
 */
#include "cli/output.h"

#include <cassert>

std::unique_ptr<TOutputWriter> MakeWriter(TOutputFormat format, std::ostream& out) {
  switch (format) {
    case TOutputFormat::Csv:
      return MakeCsvWriter(out);
    case TOutputFormat::Json:
      return MakeJsonWriter(out);
    case TOutputFormat::Table:
      return MakeTableWriter(out);
    case TOutputFormat::Default:
      break;
  }
  // With assertions off, a Default format falls back to CSV.
  assert(false && "the default format is resolved before a writer is made");
  return MakeCsvWriter(out);
}
