// Reconstructions made elsewhere measured beside the pairs: a folder holding, for each picture,
// a file of the same NAME (the file name without its last extension) in any format the batch
// reads, taken as the reconstruction of a method the run knows only by name. Both files are
// read row by row, at once, and each row pair fed to the run's measures, so nothing of either
// picture is held whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/picture_run.h"

struct TScoreSource {
  std::string name;  // the method's name in the rows
  std::string dir;   // the folder of its reconstructions
};

// The file of `dir` whose NAME is the picture's and whose extension the batch reads, as
// dir/FILE; empty when there is none. TScoreError when several are.
std::string ScoreFileOf(const std::string& dir, const std::string& picture);

// One picture's row for an outside reconstruction: its measures (settings.measures, inside
// settings.border, the original opened by settings.open, the memory reserved from
// settings.budget) against the file of `source.dir` named as the picture. Never throws for a
// failure of the picture: a missing file, a file of another size, and every error of reading
// either file or of a measure are the row's error (the original's first); a failed measure
// leaves its value empty.
TPairResult ScorePicture(const std::string& picture, const TScoreSource& source,
                         const TPictureRunSettings& settings);
