/*
 * Maps each measure of the enum to its caption and to the metric call that computes it. Each call
 * runs between a clear and a check of the floating-point fault flags, so a fault raised inside any
 * metric is caught by the check that follows it.
 */
#include "cli/measures.h"

#include "metrics/cielab/cielab.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/psnr/psnr.h"
#include "platform/fpu.h"

namespace {

// The PSNR function takes planes of int32 values, so each image's channel is copied into its own
// height x width table, which is freed on return.
long double PlaneCommand(TChannel channel, TRGBPixel** original, TRGBPixel** recovered,
                         std::int32_t height, std::int32_t width) {
  TRowTable<std::int32_t> first(height, width);
  TRowTable<std::int32_t> second(height, width);
  ExtractChannel(original, first.Rows(), height, width, channel);
  ExtractChannel(recovered, second.Rows(), height, width, channel);
  return PlanePSNR(first.Rows(), second.Rows(), height, width);
}

long double Measure(TMeasure measure, TRGBPixel** original, TRGBPixel** recovered,
                    std::int32_t height, std::int32_t width) {
  switch (measure) {
    case TMeasure::GPlane:
      return PlaneCommand(TChannel::G, original, recovered, height, width);
    case TMeasure::RPlane:
      return PlaneCommand(TChannel::R, original, recovered, height, width);
    case TMeasure::BPlane:
      return PlaneCommand(TChannel::B, original, recovered, height, width);
    case TMeasure::Color:
      return ColorPSNR(original, recovered, height, width);
    case TMeasure::MeanSE:
      return MeanColorDistance(original, recovered, height, width);  // single, as shown
    case TMeasure::MeanDCIELab:
      return MeanDeltaE(original, recovered, height, width);
  }
  return 0;  // not reached
}

}  // namespace

const char* MeasureName(TMeasure measure) {
  switch (measure) {
    case TMeasure::GPlane:
      return "G Plane";
    case TMeasure::RPlane:
      return "R Plane";
    case TMeasure::BPlane:
      return "B Plane";
    case TMeasure::Color:
      return "Color";
    case TMeasure::MeanSE:
      return "MeanSE";
    case TMeasure::MeanDCIELab:
      return "MeanDCIELab";
  }
  // Reached only for a value outside the enum's six.
  return "";
}

long double RunMeasure(TMeasure measure, TRGBPixel** original, TRGBPixel** recovered,
                       std::int32_t height, std::int32_t width) {
  // Clearing first keeps flags left by earlier work from being counted against this measure.
  ClearFloatingPointFaults();
  const long double value = Measure(measure, original, recovered, height, width);
  CheckFloatingPointFaults();
  return value;
}
