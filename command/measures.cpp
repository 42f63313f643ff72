/*
 * Defines the measure table: fourteen TMeasure entries, the window's six first. Each entry holds
 * its names, a description and a stage, a start function that makes its accumulator, and optional
 * readers of shared channel sums. TTableEntry wraps each accumulator type behind
 * TMeasureAccumulator, so the table can hold plain function pointers of one signature. The Start
 * helpers differ only in which constructor arguments they pass on. The lookups search the table by
 * caption or member name. RunMeasure starts one measure, feeds it every row and reads its value
 * under a fault guard.
 */
#include "command/measures.h"

#include "command/fault_guard.h"
#include "metrics/cielab/cielab.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/psnr/bordered_psnr.h"
#include "metrics/psnr/psnr.h"
#include "metrics/srgb/srgb_measures.h"
#include "metrics/srgb/zipper.h"
#include "metrics/ssim/ssim.h"

namespace {

// A measure's accumulator behind the table's one interface.
template <class TAccumulator>
class TTableEntry : public TMeasureAccumulator {
 public:
  // The arguments are taken by value and passed on as lvalues; every use in the table passes
  // sizes, a channel or a border.
  template <class... TArgs>
  explicit TTableEntry(TArgs... args) : accumulator_(args...) {}
  // The interface takes rows in blocks of count starting at row, though RunMeasure passes them all
  // in one call.
  void AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
               std::int32_t row, std::int32_t count) override {
    accumulator_.AddRows(original, recovered, row, count);
  }
  long double Value() const override { return accumulator_.Value(); }

 private:
  // Held by value, so each table entry object owns exactly one accumulator.
  TAccumulator accumulator_;
};

// The window's six keep their own border of 3, whatever the run's is.
template <TChannel channel>
std::unique_ptr<TMeasureAccumulator> StartPlane(std::int32_t height, std::int32_t width,
                                                std::int32_t) {
  // The unnamed third parameter receives the run's border only so that every start function shares
  // one signature; it is ignored.
  return std::make_unique<TTableEntry<TPlanePSNR>>(height, width, channel);
}

// The accumulator type picks the measure; the table instantiates this one for TColorPSNR,
// TMeanColorDistance and TMeanDeltaE.
template <class TAccumulator>
std::unique_ptr<TMeasureAccumulator> Start(std::int32_t height, std::int32_t width,
                                           std::int32_t) {
  // These three get only the picture size, never the border.
  return std::make_unique<TTableEntry<TAccumulator>>(height, width);
}

// The measures added beside the window's, over the region inside the run's border.
template <TChannel channel>
std::unique_ptr<TMeasureAccumulator> StartChannel(std::int32_t height, std::int32_t width,
                                                  std::int32_t border) {
  // Unlike StartPlane, the run's border is passed on to the accumulator.
  return std::make_unique<TTableEntry<TChannelPSNR>>(height, width, channel, border);
}

// Used for CPSNR, SSIM, DE76, DE2000 and Zipper, which all take the run's border.
template <class TAccumulator>
std::unique_ptr<TMeasureAccumulator> StartBordered(std::int32_t height, std::int32_t width,
                                                   std::int32_t border) {
  return std::make_unique<TTableEntry<TAccumulator>>(height, width, border);
}

// The PSNRs from the channel sums, as plain functions for the table.
template <TChannel channel>
long double WindowPlane(const TChannelSums& sums) {
  // Each channel gets a distinct function with the table's one-argument signature, so it can be
  // stored as a function pointer.
  return WindowPlanePSNR(sums, channel);
}
template <TChannel channel>
long double Channel(const TChannelSums& sums) {
  // The border-region PSNR of one channel, read from the same channel sums.
  return ChannelPSNR(sums, channel);
}

// The PSNRs are sums of the same per-channel squared differences: a run that takes several of
// them reads their values from one pass's channel sums (from_sums).
constexpr TMeasure kTable[] = {
    {"miPSNRGPlane", "G Plane", "g_plane_psnr",
     "PSNR of the green plane, as PSNR > G Plane shows it.", TMeasureStage::kPipeline,
     StartPlane<TChannel::G>, WindowPlane<TChannel::G>, TSumsRegion::kWindow, std::nullopt},
    {"miPSNRRPlane", "R Plane", "r_plane_psnr",
     "PSNR of the red plane, as PSNR > R Plane shows it.", TMeasureStage::kPipeline,
     StartPlane<TChannel::R>, WindowPlane<TChannel::R>, TSumsRegion::kWindow, std::nullopt},
    {"miPSNRBPlane", "B Plane", "b_plane_psnr",
     "PSNR of the blue plane, as PSNR > B Plane shows it.", TMeasureStage::kPipeline,
     StartPlane<TChannel::B>, WindowPlane<TChannel::B>, TSumsRegion::kWindow, std::nullopt},
    {"miPSNRColor", "Color", "color_psnr",
     "PSNR of the three planes together, as PSNR > Color shows it.", TMeasureStage::kPipeline,
     Start<TColorPSNR>, WindowColorPSNR, TSumsRegion::kWindow, std::nullopt},
    {"MeanSE1", "MeanSE", "mean_se",
     "Mean Euclidean RGB distance (a single-precision value, widened exactly), as MSE > MeanSE "
     "shows it.",
     TMeasureStage::kPipeline, Start<TMeanColorDistance>, nullptr, TSumsRegion::kNone,
     std::nullopt},
    {"MeanDCIELab1", "MeanDCIELab", "mean_delta_e",
     "Mean CIELab Delta E, as CIELab > MeanDCIELab shows it.", TMeasureStage::kLast,
     Start<TMeanDeltaE>, nullptr, TSumsRegion::kNone, std::nullopt},
    {nullptr, "PSNR_R", "psnr_r",
     "PSNR of the red channel over the region inside the border (the squared differences "
     "summed exactly, the MSE in double).",
     TMeasureStage::kPipeline, StartChannel<TChannel::R>, Channel<TChannel::R>,
     TSumsRegion::kBorder, std::nullopt},
    {nullptr, "PSNR_G", "psnr_g", "PSNR of the green channel over the region inside the border.",
     TMeasureStage::kPipeline, StartChannel<TChannel::G>, Channel<TChannel::G>,
     TSumsRegion::kBorder, std::nullopt},
    {nullptr, "PSNR_B", "psnr_b", "PSNR of the blue channel over the region inside the border.",
     TMeasureStage::kPipeline, StartChannel<TChannel::B>, Channel<TChannel::B>,
     TSumsRegion::kBorder, std::nullopt},
    {nullptr, "CPSNR", "cpsnr",
     "Colour PSNR over the region inside the border: the three channels' squared differences "
     "together.",
     TMeasureStage::kPipeline, StartBordered<TCPSNR>, CPSNR, TSumsRegion::kBorder, std::nullopt},
    {nullptr, "SSIM", "ssim",
     "Mean structural similarity (Wang et al. 2004: 11 x 11 Gaussian window, sigma 1.5) of R, G "
     "and B over the windows inside the border.",
     TMeasureStage::kPipeline, StartBordered<TSSIM>, nullptr, TSumsRegion::kNone, std::nullopt},
    {nullptr, "DE76", "delta_e76",
     "Mean CIE76 Delta E on sRGB-decoded Lab (D65) over the region inside the border.",
     TMeasureStage::kLast, StartBordered<TMeanDeltaE76>, nullptr, TSumsRegion::kNone,
     TSrgbMeasure::kDE76},
    {nullptr, "DE2000", "delta_e2000",
     "Mean CIEDE2000 Delta E on sRGB-decoded Lab (D65) over the region inside the border.",
     TMeasureStage::kLast, StartBordered<TMeanDeltaE2000>, nullptr, TSumsRegion::kNone,
     TSrgbMeasure::kDE2000},
    {nullptr, "Zipper", "zipper",
     "Share of the region's pixels (a percentage) showing the zipper effect (Lu and Tan 2003: "
     "the CIE76 distance to the most similar neighbour grown by more than 2.3).",
     TMeasureStage::kLast, StartBordered<TZipper>, nullptr, TSumsRegion::kNone,
     TSrgbMeasure::kZipper},
};

}  // namespace

// kMeasures spans all fourteen entries.
constinit const std::span<const TMeasure> kMeasures(kTable);
// The count 6 relies on the window's six staying at the front of kTable, in this order.
constinit const std::span<const TMeasure> kWindowMeasures(kTable, 6);

// Pointers into a static table, so they stay valid for the program's whole run.
std::vector<const TMeasure*> DefaultMeasures() {
  std::vector<const TMeasure*> measures;
  for (const TMeasure& measure : kWindowMeasures)
    measures.push_back(&measure);
  return measures;
}

// Compared exactly, letter case included, against each caption; the first match is returned.
const TMeasure* MeasureOfColumn(const std::string& column) {
  for (const TMeasure& measure : kMeasures)
    if (column == measure.caption) return &measure;
  return nullptr;
}

const TMeasure* MeasureOfMember(const std::string& member) {
  // Entries with a null member name are skipped, so they are never matched by member.
  for (const TMeasure& measure : kMeasures)
    if (measure.member != nullptr && member == measure.member) return &measure;
  return nullptr;
}

long double RunMeasure(const TMeasure& measure, TRGBPixel** original, TRGBPixel** recovered,
                       std::int32_t height, std::int32_t width, std::int32_t border) {
  // Guarded clears this thread's floating-point flags before the step and checks them after Value,
  // so a fault anywhere in the measure is raised as its error instead of returning a value.
  return Guarded([&] {
    const std::unique_ptr<TMeasureAccumulator> accumulator = measure.start(height, width, border);
    // All rows go in one call: from row 0, count height.
    accumulator->AddRows(original, recovered, 0, height);
    return accumulator->Value();
  });
}
