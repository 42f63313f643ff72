#include "platform/picture_reader.h"

#include <algorithm>

#include "platform/bitmap.h"
#include "platform/memory.h"

void ReadPictureInto(TPictureReader& reader, TBitmap& out) {
  // The whole loaded picture must fit, not only this bitmap: a small file may claim any size.
  EnsurePictureFitsInMemory(reader.Width(), reader.Height(), reader.DecoderBytes());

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
