/*
 * Decodes a picture file whole into a bitmap, choosing the decoder by the file's extension.
 */
#include "imaging/picture_file.h"

#include <cctype>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/jpeg/jpeg_image.h"

void DecodePictureFile(const std::string& path, TBitmap& out) {
  // The last '.' or '/' decides: "a/p.BMP" is read as a BMP whatever its case, while "p.bmpx" or
  // "x.bmp/p" go to the JPEG decoder.
  const std::size_t dot = path.find_last_of("./");
  const bool bmp = dot != std::string::npos && path[dot] == '.' && path.size() - dot == 4 &&
                   std::tolower(static_cast<unsigned char>(path[dot + 1])) == 'b' &&
                   std::tolower(static_cast<unsigned char>(path[dot + 2])) == 'm' &&
                   std::tolower(static_cast<unsigned char>(path[dot + 3])) == 'p';
  if (bmp) {
    LoadBmpFile(path, out);
  } else {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    out.Assign(jpeg);
  }
}
