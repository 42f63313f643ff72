// Save File through the real handler: imgShow's bitmap as it is, or nothing before any load.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_harness.h"

namespace {

using app_test::MainWindowTest;
using SaveCommandTest = MainWindowTest;

// A missing or unreadable file gives an empty vector, because the failed stream's iterator equals
// the end iterator.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Before any load imgShow has no graphic, so the save dialog opens with no filter, but nothing is
// written and no box is shown.
TEST_F(SaveCommandTest, BeforeAnyLoadTheDialogShowsAndNothingIsWrittenOrSaid) {
  const std::string path = PathOf("out.bmp");
  ASSERT_TRUE(Save(path));
  EXPECT_EQ(backend_.Dialogs().size(), 1u);
  EXPECT_EQ(backend_.Dialogs()[0].kind, TFileDialogKind::Save);
  EXPECT_EQ(backend_.Dialogs()[0].filter, "");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(backend_.Boxes().empty());
  EXPECT_FALSE(frmMain->imgShow->Picture()->HasGraphic());
}

// A name ending in .jpg still gets a BMP, which begins with 'BM'.
TEST_F(SaveCommandTest, WritesTheViewOnShowAsBmpWhateverTheName) {
  ASSERT_TRUE(Load(WriteBmp("p.bmp", 5, 3)));
  ASSERT_TRUE(Reconstruct());
  const std::string path = PathOf("view.jpg");
  ASSERT_TRUE(Save(path));
  const std::vector<std::uint8_t> file = ReadFile(path);
  // A 5-pixel row is 15 bytes, padded to 16; 3 rows give 48 bytes, and the 54-byte header makes
  // 102.
  ASSERT_EQ(file.size(), 102u);  // 54 + 16 x 3
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // The first stored row is the bottom row of imgShow's bitmap.
  const TBitmap& show = *frmMain->imgShow->Picture()->Bitmap();
  EXPECT_TRUE(std::equal(show.ScanLine(2), show.ScanLine(2) + 15, file.begin() + 54));
  // The row's one padding byte is zero.
  EXPECT_EQ(file[54 + 15], 0);
  EXPECT_TRUE(backend_.Boxes().empty());
  // The dialog opens empty the first time and then with the last name saved.
  EXPECT_EQ(backend_.Dialogs().back().file_name, "");  // opened empty the first time
  ASSERT_TRUE(Save(path));
  EXPECT_EQ(backend_.Dialogs().back().file_name, path);
}

TEST_F(SaveCommandTest, CancelWritesNothingAndAnUncreatableFileIsTheError) {
  ASSERT_TRUE(Load(WriteBmp("p.bmp", 4, 4)));
  backend_.AnswerCancel();
  ASSERT_TRUE(Choose({"File", "Save File"}));
  EXPECT_TRUE(backend_.Boxes().empty());
  const std::string path = PathOf("no/such/folder/out.bmp");
  ASSERT_TRUE(Save(path));
  // A path under a folder that does not exist cannot be created, and the text names the path.
  EXPECT_EQ(backend_.Errors(), std::vector<std::string>{"Cannot create file " + path + "."});
  EXPECT_TRUE(frmMain->N2->Enabled());  // the state is unaffected
}

}  // namespace
