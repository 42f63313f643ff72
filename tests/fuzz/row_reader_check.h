// The checks the fuzz targets of the row readers share: whatever the bytes, opening gives a
// reader or one of the platform's errors; two readers over the same bytes give the same rows
// (one asked for 7 rows at a time, the other 1, 2, 3, ... at a time) and fail, if they fail, with
// the same error, after which every call fails the same; the warnings stay few. Anything else
// (a crash, a sanitizer report, a leak, a hang, another exception) is a finding.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/picture_reader.h"

namespace fuzz_check {

// Keeps the fuzzer fast: large pictures (or decoders that would hold much for a small one) only
// repeat what small ones exercise.
constexpr std::int64_t kMaxPixels = 1 << 20;
constexpr std::uint64_t kMaxDecoderBytes = std::uint64_t{256} << 20;

struct TRead {
  std::vector<std::vector<std::uint8_t>> rows;  // the rows of the calls that succeeded
  std::string error;                            // "" when every row was read
};

// Every row of `reader`, asked for `first`, then growing by `grow`, rows at a time.
inline TRead ReadAll(TPictureReader& reader, int first, int grow) {
  TRead read;
  const std::size_t bytes = 3 * static_cast<std::size_t>(reader.Width());
  std::vector<std::vector<std::uint8_t>> block;
  std::vector<std::uint8_t*> pointers;
  for (int count = first; reader.RowsLeft() > 0; count += grow) {
    const int n = count < reader.RowsLeft() ? count : reader.RowsLeft();
    block.assign(static_cast<std::size_t>(n), std::vector<std::uint8_t>(bytes, 0xA5));
    pointers.clear();
    for (auto& row : block)
      pointers.push_back(row.data());
    try {
      reader.ReadRows(pointers.data(), n);
    } catch (const Exception& e) {
      read.error = e.Message() + "|" + e.Reason();
      try {
        reader.ReadRows(pointers.data(), 1);
      } catch (const Exception& again) {
        if (again.Message() + "|" + again.Reason() == read.error) return read;
      }
      std::abort();  // a failed reader must go on failing the same
    }
    read.rows.insert(read.rows.end(), block.begin(), block.end());
  }
  return read;
}

template <class TOpen>
void Check(const TOpen& open) {
  std::unique_ptr<TPictureReader> a;
  try {
    a = open();
  } catch (const Exception&) {
    return;
  }
  if (static_cast<std::int64_t>(a->Width()) * a->Height() > kMaxPixels) return;
  if (a->DecoderBytes() > kMaxDecoderBytes) return;
  const std::unique_ptr<TPictureReader> b = open();  // the same bytes open the same way
  if (b->Width() != a->Width() || b->Height() != a->Height()) std::abort();
  if (a->DecoderBytes() != b->DecoderBytes()) std::abort();
  const TRead by_blocks = ReadAll(*a, 7, 0);
  const TRead by_growing = ReadAll(*b, 1, 1);
  if (by_blocks.error != by_growing.error) std::abort();
  const std::size_t common = by_blocks.rows.size() < by_growing.rows.size()
                                 ? by_blocks.rows.size()
                                 : by_growing.rows.size();
  for (std::size_t y = 0; y < common; ++y)
    if (by_blocks.rows[y] != by_growing.rows[y]) std::abort();
  if (a->Warnings().size() > TPictureReader::kMaxWarnings) std::abort();
}

}  // namespace fuzz_check
