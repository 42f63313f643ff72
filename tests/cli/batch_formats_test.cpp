// The built mosaiclab-batch on pictures as datasets publish them, and on what it measures and
// writes beside the window's run: shared Kodak and McMaster pictures converted at run time to
// PNG, TIFF and PPM (PIL, ImageMagick, tiffcp) give their BMPs' rows; a file in a layout the
// readers refuse says why in its row while the others run; --measures chooses the columns and
// --border the region; --score measures a folder of outside reconstructions as the pipeline
// measures its own; --save-format and --save-raw write PNG files and the raw samples.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "command/measures.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "tests/cli/batch_test_support.h"
#include "platform/picture_reader.h"
#include "tests/platform/picture_tools.h"
#include "tests/platform/scratch_folder.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using picture_tools::Have;
using picture_tools::RunPil;
using testing_support::TScratchFolder;
using TRecords = std::vector<std::vector<std::string>>;

const std::string kProgram = std::string(MOSAICLAB_BINARY_DIR) + "/cli/mosaiclab-batch";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

TRun RunBatch(const std::vector<std::string>& arguments, const TScratchFolder& scratch) {
  std::string command = kProgram;
  for (const std::string& argument : arguments)
    command += " " + Quoted(argument);
  const std::string out = scratch.Path() + "/stdout", err = scratch.Path() + "/stderr";
  const int status = std::system((command + " >" + out + " 2>" + err).c_str());
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
}

std::string Base(const std::string& path) {
  return fs::path(path).filename().string();
}

// A 24-bit picture with smooth areas, edges and texture.
void WritePicture(const std::string& path, std::int32_t height, std::int32_t width,
                  std::uint32_t seed = 12345) {
  SaveBmpFile(MakePicture(height, width, seed), path);
}

// Every row's cells after the file, by the picture's name and the row's place in its picture.
std::map<std::pair<std::string, int>, std::vector<std::string>> RowsByPicture(
    const TRecords& records) {
  std::map<std::pair<std::string, int>, std::vector<std::string>> rows;
  std::map<std::string, int> seen;
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (records[r][0] == "mean") continue;
    const std::string name = Base(records[r][0]);
    rows[{name, seen[name]++}] = std::vector<std::string>(records[r].begin() + 1, records[r].end());
  }
  return rows;
}

TEST(BatchFormats, ConvertedSharedPicturesGiveTheirBmpsRows) {
  const std::vector<std::string> bmps = {testing_support::SharedImage("kodak/kodim01.bmp"),
                                         testing_support::SharedImage("kodak/kodim04.bmp"),
                                         testing_support::SharedImage("mcmaster/mcm01.bmp")};
  if (std::count(bmps.begin(), bmps.end(), "") > 0)
    GTEST_SKIP() << "the shared Kodak and McMaster pictures are absent";
  if (!Have("python3-pil")) GTEST_SKIP() << "PIL is not here";
  TScratchFolder scratch;
  const std::string dir = scratch.Path() + "/set";
  fs::create_directories(dir);
  std::string arguments = dir;
  for (const std::string& bmp : bmps) {
    fs::copy_file(bmp, dir + "/" + Base(bmp));
    arguments += " " + bmp;
  }
  // PIL: PNG, a palette PNG of the picture's colours where they fit is not a plain copy, so
  // the forms that keep every colour: RGB PNG, RGBA PNG, LZW and deflate TIFF, PPM.
  ASSERT_TRUE(RunPil(R"(
import os, sys
from PIL import Image
for path in sys.argv[2:]:
    name = os.path.splitext(os.path.basename(path))[0]
    at = lambda suffix: os.path.join(sys.argv[1], name + suffix)
    im = Image.open(path).convert("RGB")
    im.save(at("-pil.png"), compress_level=1)
    rgba = im.copy()
    rgba.putalpha(77)
    rgba.save(at("-rgba.png"), compress_level=1)
    im.save(at("-lzw.tif"), compression="tiff_lzw")
    rgba.save(at("-rgba-zip.tif"), compression="tiff_adobe_deflate")
    im.save(at("-none.tif"))
    im.save(at("-pil.ppm"))
)",
                     arguments));
  std::vector<std::string> suffixes = {"-pil.png", "-rgba.png", "-lzw.tif", "-rgba-zip.tif",
                                       "-pil.ppm"};
  for (const std::string& bmp : bmps) {
    const std::string name = fs::path(bmp).stem().string();
    const std::string none = dir + "/" + name + "-none.tif";
    if (Have("tiffcp")) {
      for (const auto& [suffix, options] :
           {std::pair<std::string, std::string>{"-tiles.tif", "-t -w 64 -l 64"},
            {"-planar-zip.tif", "-p separate -c zip"}}) {
        ASSERT_TRUE(picture_tools::RunCommand("tiffcp " + options + " " + Quoted(none) + " " +
                                              Quoted(dir + "/" + name + suffix)));
        if (&bmp == &bmps.front()) suffixes.push_back(suffix);
      }
    }
    if (Have("convert")) {
      ASSERT_TRUE(picture_tools::RunCommand("convert " + Quoted(bmp) + " -interlace PNG " +
                                            Quoted(dir + "/" + name + "-interlaced.PNG")));
      if (&bmp == &bmps.front()) suffixes.push_back("-interlaced.PNG");
    }
    fs::remove(none);
  }

  const TRun run = RunBatch(
      {"--format", "csv", "-j", "2", "--compare", "stripe:gradient,rggb:malvar", dir}, scratch);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const auto rows = RowsByPicture(ParseCsv(run.out));
  ASSERT_EQ(rows.size(), 2 * bmps.size() * (1 + suffixes.size()));
  for (const std::string& bmp : bmps) {
    const std::string name = fs::path(bmp).stem().string();
    for (int pair = 0; pair < 2; ++pair) {
      const std::vector<std::string>& want = rows.at({name + ".bmp", pair});
      ASSERT_EQ(want.back(), "");  // no error
      for (const std::string& suffix : suffixes)
        EXPECT_EQ(rows.at({name + suffix, pair}), want) << name << suffix;
    }
  }
}

// The layouts the readers refuse each name what the file holds, in the row's error; a broken
// file's row loses nothing of the others'.
TEST(BatchFormats, RefusedLayoutsSayWhyInTheirRows) {
  if (!Have("python3-pil")) GTEST_SKIP() << "PIL is not here";
  TScratchFolder scratch;
  const std::string dir = scratch.Path() + "/set";
  fs::create_directories(dir);
  WritePicture(dir + "/good.bmp", 20, 24);
  ASSERT_TRUE(RunPil(R"(
import os, sys
from PIL import Image
d = sys.argv[1]
Image.new("I;16", (9, 7), 300).save(os.path.join(d, "grey16.png"))
Image.new("CMYK", (9, 7), (1, 2, 3, 4)).save(os.path.join(d, "cmyk.tif"))
Image.new("F", (9, 7), 0.5).save(os.path.join(d, "float.tif"))
Image.new("RGB", (9, 7), (1, 2, 3)).save(os.path.join(d, "whole.png"))
data = open(os.path.join(d, "whole.png"), "rb").read()
open(os.path.join(d, "cut.png"), "wb").write(data[: len(data) // 2])
os.remove(os.path.join(d, "whole.png"))
open(os.path.join(d, "deep.pgm"), "wb").write(b"P5 2 2 65535\n" + bytes(8))
open(os.path.join(d, "plain.ppm"), "wb").write(b"P3 1 1 255 0 1 2\n")
open(os.path.join(d, "pam.pnm"), "wb").write(b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc")
)",
                     Quoted(dir)));
  const TRun run = RunBatch({"--format", "csv", "-j", "3", dir}, scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  std::map<std::string, std::string> errors;
  const TRecords records = ParseCsv(run.out);
  for (std::size_t r = 1; r + 1 < records.size(); ++r)
    errors[Base(records[r][0])] = records[r].back();
  const std::map<std::string, std::string> want = {
      {"good.bmp", ""},
      {"grey16.png", "16-bit samples are not supported."},
      {"cmyk.tif", "TIFF Photometric 5 (separated, CMYK) is not supported."},
      {"float.tif", "TIFF SampleFormat 3 (IEEE floating point) is not supported."},
      {"deep.pgm", "16-bit samples are not supported. The file's maxval is 65535"},
      {"plain.ppm", "P3 (plain PPM) files are not supported."},
      {"pam.pnm", "P7 (PAM) files are not supported."},
  };
  for (const auto& [file, error] : want)
    EXPECT_EQ(errors[file], error) << file;
  EXPECT_EQ(errors["cut.png"].rfind("PNG error: ", 0), 0u) << errors["cut.png"];
  EXPECT_EQ(errors.size(), want.size() + 1);
  EXPECT_NE(records.back()[3], "");  // the mean row has the good picture's G Plane
}

TEST(BatchMeasures, ChosenColumnsInTheirOrderWithTheirBorder) {
  TScratchFolder scratch;
  WritePicture(scratch.Path() + "/a.bmp", 30, 41);
  WritePicture(scratch.Path() + "/tiny.bmp", 12, 12, 99);
  const std::vector<std::string> inputs = {scratch.Path() + "/a.bmp", scratch.Path() + "/tiny.bmp"};
  // The status tells whether the tiny picture failed: no SSIM window inside a border of 3.
  const auto csv = [&](std::vector<std::string> arguments, int status) {
    arguments.insert(arguments.begin(), {"--format", "csv"});
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const TRun run = RunBatch(arguments, scratch);
    EXPECT_EQ(run.status, status) << run.err;
    return ParseCsv(run.out);
  };
  const TRecords all = csv({"--measures", "all"}, 1);
  ASSERT_EQ(all[0].size(), 3 + kMeasures.size() + 1);
  EXPECT_EQ(std::vector<std::string>(all[0].begin() + 3, all[0].end() - 1), ([] {
              std::vector<std::string> captions;
              for (const TMeasure& measure : kMeasures)
                captions.push_back(measure.caption);
              return captions;
            }()));
  const auto column = [](const TRecords& records, const std::string& name) {
    return static_cast<std::size_t>(std::find(records[0].begin(), records[0].end(), name) -
                                    records[0].begin());
  };
  // The six as the default run gives them; the chosen ones in the order given, each the value
  // the whole table gives.
  const TRecords six = csv({}, 0);
  for (std::size_t r = 0; r < six.size(); ++r)
    EXPECT_EQ(std::vector<std::string>(all[r].begin(), all[r].begin() + 9),
              std::vector<std::string>(six[r].begin(), six[r].end() - 1));
  const TRecords chosen = csv({"--measures", "SSIM,G Plane,DE2000"}, 1);
  ASSERT_EQ(chosen[0], (std::vector<std::string>{"file", "width", "height", "SSIM", "G Plane",
                                                 "DE2000", "error"}));
  for (std::size_t r = 1; r < chosen.size(); ++r)
    for (const char* name : {"SSIM", "G Plane", "DE2000"})
      EXPECT_EQ(chosen[r][column(chosen, name)], all[r][column(all, name)]) << r << name;

  // The tiny picture: an empty SSIM with the window's text first and the reason after it; with
  // --border 0 the window fits, and every added value changes with the region.
  const std::string tiny_error =
      "Invalid floating point operation. A 12 \u00d7 12 picture has no 11 \u00d7 11 SSIM window "
      "inside a border of 3 (17 \u00d7 17 at least)";
  EXPECT_EQ(all[2][column(all, "SSIM")], "");
  EXPECT_EQ(all[2].back(), tiny_error);
  EXPECT_NE(all[2][column(all, "DE76")], "");
  const TRecords wide = csv({"--measures", "SSIM,CPSNR,Color", "--border", "0"}, 0);
  EXPECT_NE(wide[2][column(wide, "SSIM")], "");
  EXPECT_NE(wide[1][column(wide, "CPSNR")], all[1][column(all, "CPSNR")]);
  EXPECT_EQ(wide[1][column(wide, "Color")], all[1][column(all, "Color")]);  // the window's own
}

// An outside method's reconstructions are measured as the pipeline measures its own: the
// batch's saved malvar reconstructions, scored, give the malvar rows' values.
TEST(BatchMeasures, ScoredReconstructionsStandBesideThePairs) {
  TScratchFolder scratch;
  const std::string dir = scratch.Path();
  for (const char* name : {"a", "b", "c"})
    WritePicture(dir + "/" + name + ".bmp", 30, 41, static_cast<std::uint32_t>(name[0]));
  const std::vector<std::string> pictures = {dir + "/a.bmp", dir + "/b.bmp", dir + "/c.bmp"};
  std::vector<std::string> arguments = {"--compare",    "rggb:malvar",   "--save-dir",
                                        dir + "/saved", "--save-format", "png",
                                        "--save-raw"};
  arguments.insert(arguments.end(), pictures.begin(), pictures.end());
  ASSERT_EQ(RunBatch(arguments, scratch).status, 0);
  for (const char* name : {"a", "b", "c"}) {
    const std::string saved = dir + "/saved/" + name;
    ASSERT_TRUE(fs::exists(saved + ".original.png"));
    ASSERT_TRUE(fs::exists(saved + ".rggb.mosaic.png"));
    // The PNG original holds the picture's rows; the raw samples are the mosaic view's painted
    // channel.
    EXPECT_EQ(picture_tools::AllRows(*OpenPngReader(saved + ".original.png")),
              picture_tools::AllRows(*OpenBmpReader(dir + "/" + name + ".bmp")));
    const auto raw = picture_tools::AllRows(*OpenPngReader(saved + ".rggb.raw.png"));
    const auto view = picture_tools::AllRows(*OpenPngReader(saved + ".rggb.mosaic.png"));
    ASSERT_EQ(raw.size(), view.size());
    for (std::size_t r = 0; r < raw.size(); ++r)
      for (std::size_t x = 0; x < raw[r].size() / 3; ++x)
        ASSERT_EQ(raw[r][3 * x],
                  std::max({view[r][3 * x], view[r][3 * x + 1], view[r][3 * x + 2]}));
  }
  // The BMP forms write PGM raw samples.
  ASSERT_EQ(
      RunBatch({"--cfa", "gbrg", "--save-dir", dir + "/bmp", "--save-raw", pictures[0]}, scratch)
          .status,
      0);
  EXPECT_EQ(OpenPnmReader(dir + "/bmp/a.gbrg.raw.pgm")->Width(), 41);
  EXPECT_TRUE(fs::exists(dir + "/bmp/a.gbrg.mosaic.bmp"));

  const std::string mine = dir + "/mine";
  fs::create_directories(mine);
  fs::copy_file(dir + "/saved/a.rggb.malvar.recovered.png", mine + "/a.png");
  WritePicture(mine + "/c.bmp", 30, 40);  // not the picture's size
  std::ofstream(mine + "/notes.txt") << "not a picture's name";
  arguments = {"--format",     "csv",        "--compare", "rggb:malvar", "--score",
               "mine=" + mine, "--measures", "all",       "--border",    "0"};
  arguments.insert(arguments.end(), pictures.begin(), pictures.end());
  const TRun run = RunBatch(arguments, scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  const TRecords records = ParseCsv(run.out);
  ASSERT_EQ(records.size(), 1 + 6 + 2u);
  EXPECT_EQ(records[0][1], "cfa");
  EXPECT_EQ(records[0][2], "method");
  // Rows by picture, the pair's then the score's; the mean rows by pair, then by score.
  const std::vector<std::string>&malvar = records[1], &scored = records[2];
  EXPECT_EQ(std::vector<std::string>(scored.begin(), scored.begin() + 3),
            (std::vector<std::string>{pictures[0], "", "mine"}));
  EXPECT_EQ(std::vector<std::string>(scored.begin() + 3, scored.end()),
            std::vector<std::string>(malvar.begin() + 3, malvar.end()));
  EXPECT_EQ(records[4][2], "mine");
  EXPECT_EQ(records[4].back(), "No reconstruction of b in " + mine);
  EXPECT_EQ(records[4][3], "41");  // the picture's size, decoded
  EXPECT_EQ(records[4][5], "");
  EXPECT_EQ(records[6].back(),
            "The reconstruction " + mine + "/c.bmp is 40 \u00d7 30, the picture 41 \u00d7 30");
  EXPECT_EQ(records[7][0], "mean");
  EXPECT_EQ(records[8][0], "mean");
  EXPECT_EQ(records[8][1], "");
  EXPECT_EQ(records[8][2], "mine");
  // The score's mean is the one picture it measured.
  EXPECT_EQ(std::vector<std::string>(records[8].begin() + 5, records[8].end() - 1),
            std::vector<std::string>(scored.begin() + 5, scored.end() - 1));

  const TRun missing = RunBatch({"--score", "x=" + dir + "/none", pictures[0]}, scratch);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--score x: " + dir + "/none is no folder"), std::string::npos);
}

}  // namespace
