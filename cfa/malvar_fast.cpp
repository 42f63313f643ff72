// The streamed form of malvar, for now its reference over the gathered picture.
#include "cfa/malvar.h"

std::uint64_t MalvarStreamedBytes(const TCfaPattern&, std::int32_t height, std::int32_t width) {
  return (static_cast<std::uint64_t>(width) * (1 + sizeof(TRGBPixel)) + 64) *
         static_cast<std::uint64_t>(height);
}

void MalvarStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                    const TMethodRows& rows) {
  StreamedByReference([](const TCfaPattern& p, const TMosaicImage& m, TRGBPixel** o, std::int32_t h,
                         std::int32_t w) { MalvarReference(p, m, o, h, w); },
                      pattern, height, width, rows);
}
