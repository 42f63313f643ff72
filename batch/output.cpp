/*
 * Dispatches a resolved format to its writer factory. Default must be resolved before this call;
 * the assert catches it in debug builds, and otherwise it falls back to CSV.
 */
#include "batch/output.h"

#include <cassert>

std::unique_ptr<TOutputWriter> MakeWriter(TOutputFormat format, std::ostream& out,
                                          const TRowLayout& layout) {
  switch (format) {
    case TOutputFormat::Csv:
      return MakeCsvWriter(out, layout);
    case TOutputFormat::Json:
      return MakeJsonWriter(out, layout);
    case TOutputFormat::Table:
      return MakeTableWriter(out, layout);
    case TOutputFormat::Default:
      break;
  }
  assert(false && "the default format is resolved before a writer is made");
  return MakeCsvWriter(out, layout);
}
