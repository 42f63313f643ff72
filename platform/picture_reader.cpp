#include "platform/picture_reader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/memory.h"

void ReadPictureInto(TPictureReader& reader, TBitmap& out) {
  // The bitmap and what the decoder holds beside it must fit before either is allocated: a
  // small file may claim any size. (Load File checks its whole working set before this.)
  const std::uint64_t bitmap = CheckedBytes(static_cast<std::uint64_t>(reader.Width()),
                                            static_cast<std::uint64_t>(reader.Height()), 3);
  std::uint64_t bytes = 0;
  if (__builtin_add_overflow(bitmap, reader.DecoderBytes(), &bytes)) throw EOutOfMemory();
  EnsureFitsInMemory(bytes);

  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  picture.SetSize(reader.Width(), reader.Height());
  constexpr std::int32_t kRowsAtOnce = 16;
  std::uint8_t* rows[kRowsAtOnce];
  while (reader.RowsLeft() > 0) {
    const std::int32_t first = reader.Height() - reader.RowsLeft();
    const std::int32_t count = std::min(kRowsAtOnce, reader.RowsLeft());
    for (std::int32_t i = 0; i < count; ++i)
      rows[i] = picture.ScanLine(first + i);
    reader.ReadRows(rows, count);
  }
  out.Swap(picture);
}

void TPictureReader::AddWarning(const char* text) noexcept {
  if (warnings_.size() >= kMaxWarnings) return;
  try {
    std::string warning(text);
    if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end())
      warnings_.push_back(std::move(warning));
  } catch (...) {  // a warning that cannot be kept is dropped
  }
}
