// The measures as one table: everything written about a measure is in its row (the window's menu
// item, the caption that is also the batch's column and the report's, the Python function's name,
// the one-line description of Python's docstring and the batch's --help, the stage of the
// streamed run that feeds it, and the accumulator). The window's handlers, the batch's header and
// help, the report, the Python module and the streamed run all take the measures from here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/working_images.h"
#include "metrics/psnr/channel_sums.h"
#include "metrics/srgb/srgb_group.h"

// A measure fed the rows of both images top to bottom (OriginalImage's, RecoveredImage's), each
// once, then asked for its value: as its command computes it over the whole images, bit for bit.
class TMeasureAccumulator {
 public:
  virtual ~TMeasureAccumulator() = default;
  virtual void AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
                       std::int32_t row, std::int32_t count) = 0;
  // The value handed to the result display (MeanSE's single widened exactly). EInvalidOp for an
  // empty measured region.
  virtual long double Value() const = 0;
};

// Which stage of a pair's streamed run feeds the measure its rows: the pipeline, as each row
// is reconstructed, or the last stage, which the pipeline hands the rows on to (the slowest
// measure goes there, so that both cores work on a picture).
enum class TMeasureStage { kPipeline, kLast };

// The region a PSNR's channel sums cover: the window's, whatever the run's border, or the run's.
enum class TSumsRegion { kNone, kWindow, kBorder };

struct TMeasure {
  const char* member;       // the window's menu item, "miPSNRGPlane"; null when it has none
  const char* caption;      // "G Plane": the item's caption, the batch's column, the report's
  const char* python_name;  // "g_plane_psnr"
  const char* description;  // one line, for Python's docstring and the batch's --help
  TMeasureStage stage;
  // The accumulator of a height x width picture, measuring inside `border` (the window's six
  // keep their own border of 3 whatever it is).
  std::unique_ptr<TMeasureAccumulator> (*start)(std::int32_t height, std::int32_t width,
                                                std::int32_t border);
  // A PSNR's value from the per-channel sums of squared differences over its region, bit for
  // bit its accumulator's (null for the other measures): a run that takes several PSNRs feeds
  // one TChannelSums a region instead of each its own. `sums_region` says which region: the
  // window's (border 3), or the run's border.
  long double (*from_sums)(const TChannelSums& sums);
  TSumsRegion sums_region;
  // Which of the measures on sRGB-decoded Lab this is (none for the others): a run that takes
  // several of them feeds one TSrgbGroup, which converts each row once for all.
  std::optional<TSrgbMeasure> srgb;
};

// The border the added measures leave out when none is chosen: the window's.
constexpr std::int32_t kDefaultBorder = 3;

// Every measure, in the batch's column order: the window's six (G Plane, R Plane, B Plane,
// Color, MeanSE, MeanDCIELab), then PSNR_R, PSNR_G, PSNR_B, CPSNR, SSIM, DE76, DE2000, Zipper.
extern const std::span<const TMeasure> kMeasures;

// The window's six, the first rows of kMeasures: those with a menu item.
extern const std::span<const TMeasure> kWindowMeasures;

// The measures a run takes when none are chosen: the window's, in table order.
std::vector<const TMeasure*> DefaultMeasures();

// The measure whose column (caption) is `column`, exactly; null when none is.
const TMeasure* MeasureOfColumn(const std::string& column);

// The measure whose menu item is `member`; null when none is.
const TMeasure* MeasureOfMember(const std::string& member);

// The measure's value over the whole images, as its command shows it, under the fault guard.
long double RunMeasure(const TMeasure& measure, TRGBPixel** original, TRGBPixel** recovered,
                       std::int32_t height, std::int32_t width,
                       std::int32_t border = kDefaultBorder);
