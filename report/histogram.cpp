/*
 * Counts per-pixel Delta E into fixed bins of 0.5 plus one open bin, for HistogramSvg. Rows are
 * added one at a time within the measured region, partial histograms merge by adding counts, and
 * Total gives the denominator for the shares.
 */
#include "report/histogram.h"

#include "metrics/numerics/region.h"

std::size_t TDeltaEHistogram::Bin(double delta_e) {
  // NaN fails the comparison, so NaN and 20 and above go to the last bin.
  if (!(delta_e < kHistogramTop)) return kHistogramBins - 1;
  if (!(delta_e > 0)) return 0;
  const auto bin = static_cast<std::size_t>(delta_e / kHistogramBinWidth);
  // Keeps values just under 20 out of the open bin: 19.99 / 0.5 gives bin 39, never 40.
  return bin < kHistogramBins - 1 ? bin : kHistogramBins - 2;
}

void TDeltaEHistogram::AddRegionRow(const double* delta_e, std::int32_t row, std::int32_t height,
                                    std::int32_t width) {
  // Only rows and columns inside MeasuredRegion are counted; the frame is skipped.
  const TMeasuredRegion region = MeasuredRegion(height, width);
  if (row < region.first_row || row >= region.end_row) return;
  for (std::int32_t c = region.first_column; c < region.end_column; ++c)
    Add(delta_e[c]);
}

void TDeltaEHistogram::Merge(const TDeltaEHistogram& other) {
  for (std::size_t i = 0; i < kHistogramBins; ++i)
    counts[i] += other.counts[i];
}

std::uint64_t TDeltaEHistogram::Total() const {
  std::uint64_t total = 0;
  for (std::uint64_t count : counts)
    total += count;
  return total;
}
