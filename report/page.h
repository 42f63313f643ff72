// The report's page, index.html: the run's table, the charts across pictures and a section a
// picture with its images. Everything it shows is inline or under images/ beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/histogram.h"
#include "report/thumbnail.h"
#include "report/worst_windows.h"

// The run's table as the CSV has it: every cell the CSV's text.
struct TReportTable {
  std::vector<std::string> header;                 // file, width, ..., error
  std::vector<std::vector<std::string>> pictures;  // in input order
  std::vector<std::string> mean;
  std::string decimal_separator = ".";
};

// The column of the file names; the charts take the columns of the colour PSNR and the mean
// Delta E by their captions in the table of measures (command/measures.h).
inline constexpr const char* kFileColumn = "file";

// What the report wrote for one picture.
struct TPictureImages {
  std::string name;       // NAME of its files; empty when it was never observed
  bool measured = false;  // every row passed: its Delta E is in the run's histogram
  bool written = false;   // all of its images are there
  std::int32_t width = 0;
  std::int32_t height = 0;
  TThumbnailSize thumbnail{0, 0};
  std::vector<TWindow> windows;  // worst first
  std::string error;             // why some image is missing; empty when none failed
};

// The image kinds: full size and thumbnail "original", "mosaic", "recovered", "deltae"; the
// window crops "window1.original" ... "window3.deltae".
// The file of an image, relative to the page: images/NAME.KIND.png (not escaped).
std::string ReportImage(const std::string& name, const std::string& kind);
// The thumbnail of a full-size kind: images/NAME.KIND.small.png.
std::string ReportThumbnail(const std::string& name, const std::string& kind);

// Which columns hold numbers: those whose every non-empty cell (pictures and mean) is one
// (CellNumber), with at least one such cell.
std::vector<bool> NumberColumns(const TReportTable& table);

// `images[i]` belongs to `table.pictures[i]` (missing entries: no images).
std::string PageHtml(const TReportTable& table, const std::vector<TPictureImages>& images,
                     const TDeltaEHistogram& histogram);
