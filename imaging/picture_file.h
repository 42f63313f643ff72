// INTERIM: decoding a file whole, for the tests and benchmarks not yet moved to the command
// layer's DecodePicture (command/load_picture.h); goes when their branches land.
#pragma once

#include <string>

class TBitmap;

void DecodePictureFile(const std::string& path, TBitmap& out);
