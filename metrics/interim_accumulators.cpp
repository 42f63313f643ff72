// INTERIM (replaced by the metrics branch): accumulators over the whole-image measures.
#include <cmath>

#include "metrics/cielab/cielab.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/psnr/psnr.h"
#include "metrics/reference.h"

namespace metrics_interim {

// Appends count rows to each stored image, the width pixels from a[k] on and from b[k] on; every
// a[k] and b[k] must point at width pixels or more.
void TRows::Add(const TRGBPixel* const* a, const TRGBPixel* const* b, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    first.emplace_back(a[k], a[k] + width);
    second.emplace_back(b[k], b[k] + width);
  }
}

namespace {
// Builds row pointer tables over the stored rows in the TRGBPixel** form the whole-image measures
// take; the pointers hold only while those rows are neither changed nor added to.
struct TTables {
  std::vector<TRGBPixel*> first, second;
  explicit TTables(const TRows& rows) {
    for (std::size_t r = 0; r < rows.first.size(); ++r) {
      first.push_back(const_cast<TRGBPixel*>(rows.first[r].data()));
      second.push_back(const_cast<TRGBPixel*>(rows.second[r].data()));
    }
  }
};
}  // namespace

}  // namespace metrics_interim

// Does all the work at each call: both images are split into integer planes of the stored channel,
// then measured over every row added so far.
long double TPlanePSNR::Value() const {
  metrics_interim::TTables t(rows_);
  TRowTable<std::int32_t> a(rows_.height, rows_.width), b(rows_.height, rows_.width);
  ExtractChannel(t.first.data(), a.Rows(), rows_.height, rows_.width, channel_);
  ExtractChannel(t.second.data(), b.Rows(), rows_.height, rows_.width, channel_);
  return PlanePSNR(a.Rows(), b.Rows(), rows_.height, rows_.width);
}

long double TColorPSNR::Value() const {
  metrics_interim::TTables t(rows_);
  return ColorPSNR(t.first.data(), t.second.data(), rows_.height, rows_.width);
}

float TMeanColorDistance::Value() const {
  metrics_interim::TTables t(rows_);
  return MeanColorDistance(t.first.data(), t.second.data(), rows_.height, rows_.width);
}

long double TMeanDeltaE::Value() const {
  metrics_interim::TTables t(rows_);
  return MeanDeltaE(t.first.data(), t.second.data(), rows_.height, rows_.width);
}

// out[c] is the Delta E of pixel c: both pixels go to Lab the plain way, the differences are
// squared and summed in extended, and only the final square root is taken in double.
void DeltaERow(const TRGBPixel* first, const TRGBPixel* second, std::int32_t width, double* out) {
  for (std::int32_t c = 0; c < width; ++c) {
    const TLabPixel p = metrics_reference::PixelToLab(first[c].R, first[c].G, first[c].B);
    const TLabPixel q = metrics_reference::PixelToLab(second[c].R, second[c].G, second[c].B);
    const long double dL = static_cast<long double>(p.L) - q.L;
    const long double da = static_cast<long double>(p.a) - q.a;
    const long double db = static_cast<long double>(p.b) - q.b;
    out[c] = std::sqrt(static_cast<double>(dL * dL + da * da + db * db));
  }
}
