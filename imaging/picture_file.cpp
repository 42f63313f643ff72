#include "imaging/picture_file.h"

#include <cctype>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/jpeg/jpeg_image.h"

bool IsBmpFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  return std::tolower(static_cast<unsigned char>(ext[0])) == 'b' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'm' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'p';
}

void DecodePictureFile(const std::string& path, TBitmap& out) {
  if (IsBmpFileName(path)) {
    LoadBmpFile(path, out);
  } else {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    out.Assign(jpeg);
  }
}
