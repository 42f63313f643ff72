// One picture through the window's whole pipeline: Load File, mosaic, Demosaic, the six
// measures, and optionally what Save File writes on the way. Each call owns its images, so
// calls may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/measures.h"

struct TPipelineSettings {
  std::string save_dir;    // empty: nothing is written
  bool error_map = false;  // with save_dir: NAME.deltae.bmp too
};

struct TPictureResult {
  std::string file;      // the path as given
  bool decoded = false;  // width and height hold the decoded size
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::array<std::optional<long double>, kMeasures.size()> values;  // in kMeasures order
  bool failed = false;  // some step failed (error may still be empty for a foreign error)
  std::string error;    // the error box's text of the first failure
};

// The saved file DIR/NAME.<kind>.bmp of a picture.
std::string SavedFilePath(const std::string& save_dir, const std::string& picture,
                          const std::string& kind);

// Loads, mosaics, demosaics and measures one picture, writing DIR/NAME.original.bmp,
// .mosaic.bmp, .recovered.bmp (and .deltae.bmp) when asked. Never throws for a failure of the
// picture: a failed load leaves every value empty and writes nothing; a failed measure leaves
// its value empty and the others run. Files are opened and created by their full paths, as the
// window's dialogs give them, so the messages are the window's ("Cannot open file /full/path").
TPictureResult ProcessPicture(const std::string& path, const TPipelineSettings& settings);
