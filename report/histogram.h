// The spread of per-pixel Delta E over a run: bins 0.5 wide from 0 to 20, then one bin for
// everything from 20 up.
#pragma once

#include <array>
#include <cstdint>

constexpr double kHistogramBinWidth = 0.5;
constexpr double kHistogramTop = 20.0;
constexpr std::size_t kHistogramBins = 41;  // 40 of 0.5, the last from 20 up

struct TDeltaEHistogram {
  std::array<std::uint64_t, kHistogramBins> counts{};

  // Bin i holds [0.5 i, 0.5 (i + 1)); the last bin 20 and above (and NaN, which no measure
  // gives); values below 0 count as 0.
  static std::size_t Bin(double delta_e);
  void Add(double delta_e) { ++counts[Bin(delta_e)]; }
  // The measured pixels of row `row` of a height x width picture (columns 3 to width - 4 of
  // rows 3 to height - 4).
  void AddRegionRow(const double* delta_e, std::int32_t row, std::int32_t height,
                    std::int32_t width);
  void Merge(const TDeltaEHistogram& other);
  std::uint64_t Total() const;
};
