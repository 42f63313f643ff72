#include "command/measures.h"

#include <cstring>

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

}  // namespace

const std::array<TMeasure, 6> kMeasures = {{
    {"miPSNRGPlane", "G Plane", StartPlane<TChannel::G>},
    {"miPSNRRPlane", "R Plane", StartPlane<TChannel::R>},
    {"miPSNRBPlane", "B Plane", StartPlane<TChannel::B>},
    {"miPSNRColor", "Color", Start<TColorPSNR>},
    {"MeanSE1", "MeanSE", Start<TMeanColorDistance>},
    {"MeanDCIELab1", "MeanDCIELab", Start<TMeanDeltaE>},
}};

std::size_t MeasureIndex(const char* member) {
  for (std::size_t i = 0; i < kMeasures.size(); ++i) {
    if (std::strcmp(kMeasures[i].member, member) == 0) return i;
  }
  return kMeasures.size();
}

long double RunMeasure(const TMeasure& measure, TRGBPixel** original, TRGBPixel** recovered,
                       std::int32_t height, std::int32_t width) {
  return Guarded([&] {
    const std::unique_ptr<TMeasureAccumulator> accumulator = measure.start(height, width);
    accumulator->AddRows(original, recovered, 0, height);
    return accumulator->Value();
  });
}
