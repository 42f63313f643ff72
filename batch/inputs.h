// Which pictures a run works on, and the names their saved files take.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// Inputs a run cannot take; the message is one line (the batch prints it as a usage error).
class TInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a run walks the folders it is given.
struct TFolderWalk {
  bool recursive = false;  // the subfolders' pictures too, named by their folders below the PATH
  // The extensions a walk takes, lower case without the dot ("bmp"); empty: IsPictureName's.
  std::vector<std::string> extensions;
};

// A run's pictures, in order, each with the NAME its saved files and report pictures take.
struct TRunInputs {
  std::vector<std::string> pictures;
  // SaveName of each picture, under its folder relative to the PATH walked ("train/0001" for
  // PATH/train/0001.bmp in a recursive walk).
  std::vector<std::string> save_names;
  std::size_t skipped = 0;  // files the walks left out: not pictures by their names
};

// Each path that is a folder becomes its pictures (regular files whose names the walk takes;
// with `recursive` those of its subfolders too), sorted by their names below the folder and
// joined to the folder's path as given; every other path stays as it is (a missing file fails
// later, as the window's load does). TInputError when a folder cannot be read or holds no
// picture (the message names it).
TRunInputs ExpandInputs(const std::vector<std::string>& paths, const TFolderWalk& walk);
// The pictures alone, of the default walk.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& paths);

// Whether a file name is one the batch reads: *.bmp, *.jpg, *.jpeg, *.png, *.tif, *.tiff, *.ppm,
// *.pgm, *.pnm, any letter case (IsReadablePictureName).
bool IsPictureName(const std::string& name);

// The extensions of --ext: a comma-separated list ("bmp,JPG", a leading dot allowed), lower
// cased. TInputError for an empty list or item.
std::vector<std::string> ParseExtensions(const std::string& list);

// TInputError naming the first NAME two pictures share, and saying how to keep them apart.
void CheckDistinctSaveNames(const TRunInputs& inputs);
void CheckDistinctSaveNames(const std::vector<std::string>& pictures);
