// The streamed form of menon, for now its reference over the gathered picture.
#include "cfa/menon.h"

std::uint64_t MenonStreamedBytes(const TCfaPattern&, std::int32_t height, std::int32_t width) {
  return (static_cast<std::uint64_t>(width) * (1 + sizeof(TRGBPixel)) + 64) *
         static_cast<std::uint64_t>(height);
}

void MenonStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                   const TMethodRows& rows) {
  StreamedByReference([](const TCfaPattern& p, const TMosaicImage& m, TRGBPixel** o, std::int32_t h,
                         std::int32_t w) { MenonReference(p, m, o, h, w); },
                      pattern, height, width, rows);
}
