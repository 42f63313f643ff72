// Which pictures a run works on, and the names their saved files take.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// Inputs a run cannot take; the message is one line (the batch prints it as a usage error).
class TInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each path that is a folder becomes its pictures (regular files whose names end in one of the
// extensions the batch reads, IsPictureName), sorted by name and joined to the folder's path as
// given; every other path stays as it is (a missing file fails later, as the window's load does).
// TInputError when a folder cannot be read.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& paths);

// Whether a file name is one the batch reads: *.bmp, *.jpg, *.jpeg, *.png, *.tif, *.tiff, *.ppm,
// *.pgm, *.pnm, any letter case (IsReadablePictureName).
bool IsPictureName(const std::string& name);

// TInputError naming the first NAME two pictures share.
void CheckDistinctSaveNames(const std::vector<std::string>& pictures);
