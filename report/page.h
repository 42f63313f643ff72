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
  std::vector<std::string> header;  // file, [cfa, method,] width, ..., error
  // The pairs' names ("rggb:bilinear") of a run of several pairs, in its order; with none or
  // one the page is that of one pair.
  std::vector<std::string> pairs;
  // The rows in input order, within a picture a row a pair in the pairs' order.
  std::vector<std::vector<std::string>> pictures;
  std::vector<std::vector<std::string>> means;  // a mean row a pair
  std::string decimal_separator = ".";
  // What each picture's decoder warned of (a truncated JPEG completed with grey rows), in input
  // order; missing entries: nothing. Such pictures are marked in the table and their section.
  std::vector<std::vector<std::string>> warnings;
  // Lines shown under the table: what the mean rows left out.
  std::vector<std::string> notes;

  std::size_t PairCount() const { return pairs.size() > 1 ? pairs.size() : 1; }
  std::size_t PictureCount() const { return pictures.size() / PairCount(); }
};

// The column of the file names; the charts take the columns of the colour PSNR and the mean
// Delta E by their captions in the table of measures (command/measures.h).
inline constexpr const char* kFileColumn = "file";
// With this column in the run, the heat maps, the histogram and the worst windows are of the
// per-pixel CIEDE2000 and labelled so.
inline constexpr const char* kMapDeltaE2000Column = "DE2000";

// One pair's images of a picture in a run of several pairs: the kinds of its files (the mosaic
// shared by the pairs of one pattern).
struct TPairImages {
  std::string caption;    // "rggb:bilinear"
  std::string mosaic;     // "rggb.mosaic"
  std::string recovered;  // "rggb.bilinear.recovered"
  std::string deltae;     // "rggb.bilinear.deltae"
  bool written = false;   // its reconstruction passed whole and its images are there
};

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
  // With several pairs: each pair's images, and the windows where they differ most instead of
  // `windows` (their crops "window1.original", "window1." + a pair's recovered or deltae kind).
  std::vector<TPairImages> pairs;
  std::vector<TComparedWindow> compared;
};

// The image kinds: full size and thumbnail "original", "mosaic", "recovered", "deltae"; the
// window crops "window1.original" ... "window3.deltae".
// The file of an image, relative to the page: images/NAME.KIND.png (not escaped).
std::string ReportImage(const std::string& name, const std::string& kind);
// The thumbnail of a full-size kind: images/NAME.KIND.small.png.
std::string ReportThumbnail(const std::string& name, const std::string& kind);
// The same names inside the images folder: NAME.KIND.png, NAME.KIND.small.png.
std::string ReportImageName(const std::string& name, const std::string& kind);
std::string ReportThumbnailName(const std::string& name, const std::string& kind);

// The folder every path lies in, as their longest common beginning that ends with '/' ("" when
// they share none): "kodak/" of "kodak/a.png" and "kodak/b/c.png". The table names the pictures
// relative to it.
std::string CommonFolder(const std::vector<std::string>& paths);
std::string CommonFolder(const TReportTable& table);

// Which columns hold numbers: those whose every non-empty cell (pictures and mean) is one
// (CellNumber), with at least one such cell.
std::vector<bool> NumberColumns(const TReportTable& table);

// `images[i]` belongs to picture i of the table (missing entries: no images); the heat maps'
// colours run from 0 to `scale` (error_scale.h).
std::string PageHtml(const TReportTable& table, const std::vector<TPictureImages>& images,
                     const TDeltaEHistogram& histogram, double scale);
