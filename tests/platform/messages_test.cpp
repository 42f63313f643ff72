/*
 * Checks two message helpers against tables of inputs and expected outputs. ErrorBoxText adds a
 * full stop only when the last character's code is above '.', so empty text, spaces, ')' and ','
 * stay as they are. ApplicationTitleFromPath drops the folders and everything from the first dot
 * of the name, keeps the first letter and lowers the rest.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBoxText, FullStopOnlyAfterCharactersAboveTheFullStop) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Cannot open file /tmp/x.bmp", "Cannot open file /tmp/x.bmp."},
      {"JPEG error #52", "JPEG error #52."},
      {"Invalid floating point operation", "Invalid floating point operation."},
      {"", ""},
      {"ends in a full stop.", "ends in a full stop."},
      {"ends in a space ", "ends in a space "},
      {"(parenthesis)", "(parenthesis)"},
      {"comma,", "comma,"},   // ',' is below '.'
      {"slash/", "slash/."},  // '/' is above '.'
      {"colon:", "colon:."},
  };
  // Streaming each input after the check names the failing case, since the loop has no other
  // trace.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(ApplicationTitle, NameWithoutFolderAndFirstDotFirstLetterKept) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/local/bin/mosaiclab", "mosaiclab"},
      {"./build/MosaicLab", "Mosaiclab"},
      {"MOSAICLAB.EXE", "Mosaiclab"},
      {"/opt/my.tools/mosaiclab.bin.old", "mosaiclab"},
      {"mosaiclab", "mosaiclab"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplicationTitleFromPath(c.path), c.title) << c.path;
}

}  // namespace
