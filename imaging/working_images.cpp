#include "imaging/working_images.h"

#include "platform/bitmap.h"

std::int32_t ImageWidth = 0;
std::int32_t ImageHeight = 0;
TRGBPixel** OriginalImage = nullptr;
TCFASample** CFAImage = nullptr;
TRGBPixel** RecoveredImage = nullptr;
bool BuffersAllocated = false;

void ReleaseWorkingImages() {
  for (std::int32_t r = 0; r < ImageHeight; ++r) {
    if (OriginalImage) delete[] OriginalImage[r];
    if (RecoveredImage) delete[] RecoveredImage[r];
    if (CFAImage) delete[] CFAImage[r];
  }
  delete[] OriginalImage;
  delete[] RecoveredImage;
  delete[] CFAImage;
  OriginalImage = nullptr;
  RecoveredImage = nullptr;
  CFAImage = nullptr;
}

void AllocateWorkingImages() {
  try {
    CFAImage = AllocateRows<TCFASample>(ImageHeight, ImageWidth);
    OriginalImage = AllocateRows<TRGBPixel>(ImageHeight, ImageWidth);
    RecoveredImage = AllocateRows<TRGBPixel>(ImageHeight, ImageWidth);
  } catch (const EOutOfMemory&) {
    ReleaseRows(CFAImage, ImageHeight);
    ReleaseRows(OriginalImage, ImageHeight);
    ReleaseRows(RecoveredImage, ImageHeight);
    BuffersAllocated = false;
    throw;
  }
  BuffersAllocated = true;
}

void CopyBitmapToImage(const TBitmap& bitmap, TRGBPixel** image, std::int32_t height,
                       std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r) {
    const std::uint8_t* line = bitmap.ScanLine(r);
    TRGBPixel* out = image[r];
    for (std::int32_t c = 0; c < width; ++c) {
      out[c].B = line[3 * c];
      out[c].G = line[3 * c + 1];
      out[c].R = line[3 * c + 2];
    }
  }
}
