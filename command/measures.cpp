#include "command/measures.h"

#include "command/fault_guard.h"
#include "metrics/cielab/cielab.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/psnr/psnr.h"

namespace {

// A measure's accumulator behind the table's one interface.
template <class TAccumulator>
class TTableEntry : public TMeasureAccumulator {
 public:
  template <class... TArgs>
  explicit TTableEntry(TArgs... args) : accumulator_(args...) {}
  void AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
               std::int32_t row, std::int32_t count) override {
    accumulator_.AddRows(original, recovered, row, count);
  }
  long double Value() const override { return accumulator_.Value(); }

 private:
  TAccumulator accumulator_;
};

template <TChannel channel>
std::unique_ptr<TMeasureAccumulator> StartPlane(std::int32_t height, std::int32_t width) {
  return std::make_unique<TTableEntry<TPlanePSNR>>(height, width, channel);
}

template <class TAccumulator>
std::unique_ptr<TMeasureAccumulator> Start(std::int32_t height, std::int32_t width) {
  return std::make_unique<TTableEntry<TAccumulator>>(height, width);
}

// The four PSNRs are sums of the same per-channel squared differences; when one pass gives the
// three channel sums of a row pair, these four rows take their values from it.
constexpr TMeasure kTable[] = {
    {"miPSNRGPlane", "G Plane", "g_plane_psnr",
     "PSNR of the green plane, as PSNR > G Plane shows it.", TMeasureStage::kPipeline,
     StartPlane<TChannel::G>},
    {"miPSNRRPlane", "R Plane", "r_plane_psnr",
     "PSNR of the red plane, as PSNR > R Plane shows it.", TMeasureStage::kPipeline,
     StartPlane<TChannel::R>},
    {"miPSNRBPlane", "B Plane", "b_plane_psnr",
     "PSNR of the blue plane, as PSNR > B Plane shows it.", TMeasureStage::kPipeline,
     StartPlane<TChannel::B>},
    {"miPSNRColor", "Color", "color_psnr",
     "PSNR of the three planes together, as PSNR > Color shows it.", TMeasureStage::kPipeline,
     Start<TColorPSNR>},
    {"MeanSE1", "MeanSE", "mean_se",
     "Mean Euclidean RGB distance (a single-precision value, widened exactly), as MSE > MeanSE "
     "shows it.",
     TMeasureStage::kPipeline, Start<TMeanColorDistance>},
    {"MeanDCIELab1", "MeanDCIELab", "mean_delta_e",
     "Mean CIELab Delta E, as CIELab > MeanDCIELab shows it.", TMeasureStage::kLast,
     Start<TMeanDeltaE>},
};

}  // namespace

constinit const std::span<const TMeasure> kMeasures(kTable);

std::vector<const TMeasure*> DefaultMeasures() {
  std::vector<const TMeasure*> measures;
  for (const TMeasure& measure : kMeasures)
    if (measure.member != nullptr) measures.push_back(&measure);
  return measures;
}

const TMeasure* MeasureOfMember(const std::string& member) {
  for (const TMeasure& measure : kMeasures)
    if (measure.member != nullptr && member == measure.member) return &measure;
  return nullptr;
}

long double RunMeasure(const TMeasure& measure, TRGBPixel** original, TRGBPixel** recovered,
                       std::int32_t height, std::int32_t width) {
  return Guarded([&] {
    const std::unique_ptr<TMeasureAccumulator> accumulator = measure.start(height, width);
    accumulator->AddRows(original, recovered, 0, height);
    return accumulator->Value();
  });
}
