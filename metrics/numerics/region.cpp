// The texts of an empty region's error. The least picture with a region is (2 K + 1) pixels a
// side, worked out in 64 bits so that no border overflows it.
#include "metrics/numerics/region.h"

#include <string>

namespace {

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

std::string NoRegion(std::int32_t height, std::int32_t width) {
  return "A " + Size(width, height) + " picture has no measured region";
}

}  // namespace

std::string NoRegionReason(std::int32_t height, std::int32_t width) {
  const std::int64_t least = 2 * std::int64_t{kWindowBorder} + 1;
  return NoRegion(height, width) + " (" + Size(least, least) + " at least)";
}

std::string NoRegionReason(std::int32_t height, std::int32_t width, std::int32_t border) {
  const std::int64_t least = 2 * std::int64_t{border} + 1;
  return NoRegion(height, width) + " inside a border of " + std::to_string(border) + " (" +
         Size(least, least) + " at least)";
}
