// libFuzzer target of the PNG reader: the bytes as a PNG file, read twice a different
// number of rows at a time (row_reader_check.h says what must hold).
#include <cstddef>
#include <cstdint>

#include "platform/picture_reader.h"
#include "tests/fuzz/row_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_check::Check([&] { return OpenPngReader(data, size); });
  return 0;
}
