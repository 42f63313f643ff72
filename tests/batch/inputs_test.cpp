// Which pictures a run takes from a folder, and the names of the saved files.
#include "batch/inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "command/picture_run.h"

namespace fs = std::filesystem;

namespace {

TEST(Inputs, FolderGivesItsPicturesSortedByName) {
  // The process id in the name keeps concurrent test runs out of each other's folder.
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("mosaiclab_inputs_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub.bmp");  // a folder named like a picture is left out
  // Left out: "e" with no extension, "f.bmp.txt" and "h.jpe" and "n.pam", whose last extension is
  // not taken, and the folder "sub.bmp". Case is ignored, and "g.jpg.bmp" is kept because only the
  // last extension counts.
  for (const char* name : {"b.jpg", "A.JPEG", "c.Bmp", "d.png", "e", "f.bmp.txt", "g.jpg.bmp",
                           ".jpg", "h.jpe", "i.TIF", "j.tiff", "k.ppm", "l.Pgm", "m.pnm", "n.pam"})
    std::ofstream(dir / name) << "x";
  const std::string folder = dir.string();
  const std::vector<std::string> walked = {
      folder + "/.jpg",  folder + "/A.JPEG",    folder + "/b.jpg", folder + "/c.Bmp",
      folder + "/d.png", folder + "/g.jpg.bmp", folder + "/i.TIF", folder + "/j.tiff",
      folder + "/k.ppm", folder + "/l.Pgm",     folder + "/m.pnm"};
  // ".jpg" comes first because '.' sorts before every letter.
  EXPECT_EQ(ExpandInputs({folder}), walked);
  // A trailing separator is not doubled; files and missing paths stay as given, in order.
  std::vector<std::string> given = {"missing.jpg"};
  given.insert(given.end(), walked.begin(), walked.end());
  given.push_back(folder + "/e");
  // The missing path stays first as given, the folder expands where it stands, and "e" is kept
  // because it was named directly.
  EXPECT_EQ(ExpandInputs({"missing.jpg", folder + "/", folder + "/e"}), given);
  fs::remove_all(dir);
}

// A walk of a folder's subfolders names each picture's files by its folder below the PATH; --ext
// chooses what it takes; the files left out are counted; a folder with nothing to take is an
// error naming it.
TEST(Inputs, FolderWalks) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("mosaiclab_walk_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "train" / "deep");
  fs::create_directories(dir / "test");
  // With the default extensions, test/1.gif and test/notes.txt are not taken, which gives the
  // skipped count of 2.
  for (const char* name :
       {"top.bmp", "train/1.bmp", "train/deep/2.JPG", "test/1.bmp", "test/1.gif", "test/notes.txt"})
    std::ofstream(dir / name) << "x";
  const std::string folder = dir.string();
  TFolderWalk walk;
  walk.recursive = true;
  // Inside the folder, each save name is its path below the folder without its extension; a file
  // given directly keeps only its stem ("lone/x.jpg" gives "x"). "test" sorts before "top" ('e' <
  // 'o').
  const TRunInputs all = ExpandInputs({folder, "lone/x.jpg"}, walk);
  EXPECT_EQ(all.pictures, (std::vector<std::string>{folder + "/test/1.bmp", folder + "/top.bmp",
                                                    folder + "/train/1.bmp",
                                                    folder + "/train/deep/2.JPG", "lone/x.jpg"}));
  EXPECT_EQ(all.save_names,
            (std::vector<std::string>{"test/1", "top", "train/1", "train/deep/2", "x"}));
  EXPECT_EQ(all.skipped, 2u);
  EXPECT_NO_THROW(CheckDistinctSaveNames(all));

  // The leading dot and the case are dropped, so ".GIF" takes "1.gif". Only notes.txt is skipped
  // now.
  walk.extensions = ParseExtensions(".GIF,bmp");
  const TRunInputs chosen = ExpandInputs({folder + "/test"}, walk);
  EXPECT_EQ(chosen.pictures,
            (std::vector<std::string>{folder + "/test/1.bmp", folder + "/test/1.gif"}));
  EXPECT_EQ(chosen.skipped, 1u);
  try {
    // Both pictures give the save name "test/1"… inside test they give "1", so the check must
    // fail, and its message suggests keeping one extension.
    CheckDistinctSaveNames(chosen);
    ADD_FAILURE() << "1.bmp and 1.gif share a NAME";
  } catch (const TInputError& e) {
    EXPECT_NE(std::string(e.what()).find("--ext bmp"), std::string::npos) << e.what();
  }

  EXPECT_EQ(ExpandInputs({folder}, TFolderWalk{}).pictures,
            std::vector<std::string>{folder + "/top.bmp"});  // no subfolder without the walk
  // No file matches, so the walk throws, and the message begins with the folder.
  walk.extensions = {"tif"};
  try {
    ExpandInputs({folder}, walk);
    ADD_FAILURE() << "no .tif file";
  } catch (const TInputError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(folder + ": no picture", 0), 0u) << e.what();
  }
  // Rejected: an empty list, an empty item, a slash, a lone dot and a dot inside an extension.
  for (const char* list : {"", ",", "bmp,", "a/b", ".", "x.y"})
    EXPECT_THROW(ParseExtensions(list), TInputError) << list;
  // Extensions are lowercased and repeats dropped, keeping the order of first appearance.
  EXPECT_EQ(ParseExtensions("JPG,jpg,Bmp"), (std::vector<std::string>{"jpg", "bmp"}));
  fs::remove_all(dir);
}

TEST(Inputs, PictureNames) {
  struct Case {
    const char* name;
    bool picture;
  };
  for (const Case& c :
       {Case{"a.bmp", true}, Case{"a.BMP", true}, Case{"a.jPeG", true}, Case{"a.jpg", true},
        Case{"a.jpe", false}, Case{"a.PNG", true}, Case{"a.tif", true}, Case{"a.pam", false},
        Case{"abmp", false}, Case{"a.bmp.gz", false}, Case{"", false}})
    EXPECT_EQ(IsPictureName(c.name), c.picture) << c.name;
}

// Only the folder and the last extension are removed; a dot in the folder name does not count.
TEST(Inputs, SaveNamesAndTheirClashes) {
  EXPECT_EQ(SaveName("dir.d/kodim01.bmp"), "kodim01");
  EXPECT_EQ(SaveName("a.b.jpg"), "a.b");
  EXPECT_EQ(SaveName("noext"), "noext");
  // "a" and "A" are different save names, so these three do not clash.
  EXPECT_NO_THROW(CheckDistinctSaveNames({"x/a.bmp", "x/b.bmp", "y/A.bmp"}));
  // x/a.bmp and y/a.jpg both give "a", which clashes across folders and extensions.
  EXPECT_THROW(CheckDistinctSaveNames({"x/a.bmp", "x/b.bmp", "y/a.jpg"}), TInputError);
  EXPECT_THROW(CheckDistinctSaveNames({"x/a.bmp", "x/a.bmp"}), TInputError);
}

}  // namespace
