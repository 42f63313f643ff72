#include "command/load_picture.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTypeRule, ExtensionAfterTheLastDotOfTheNameDecides) {
  struct Case {
    const char* path;
    bool bmp;
  } cases[] = {
      {"/home/u/my.pictures/photo.bmp", true},
      {"/home/u/my.pictures/photo.BMP", true},
      {"/home/u/my.pictures/photo.Bmp", true},
      {"photo.bmp", true},
      {"/home/u/photo.jpg", false},
      {"/home/u/photo.JPEG", false},
      {"/home/u/photo.bmp.jpg", false},
      {"/home/u/photo", false},
      {"/home/u/my.bmp/photo", false},  // the folder's dot does not count
      {"/home/u/photo.bmpx", false},
      {"/home/u/photo.", false},
      {"/home/u/.bmp", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsBmpFileName(c.path), c.bmp) << c.path;
}

}  // namespace
