// Constants of the CIELab conversion: the sRGB (BT.709) matrix with a D65 white, the rounded
// CIE constants, all as double constants; the scale factors held in extended.
#pragma once

namespace cielab {

constexpr double kXR = 0.412453, kXG = 0.35758, kXB = 0.180423;
constexpr double kYR = 0.212671, kYG = 0.71516, kYB = 0.072169;
constexpr double kZR = 0.019334, kZG = 0.119193, kZB = 0.950227;

// 8-bit values to the white's tristimulus values (X 0.950456, Y 1, Z 1.088754), never rounded
// to single.
constexpr long double kXScale = 1.0L / (255.0L * 0.950456L);
constexpr long double kYScale = 1.0L / 255.0L;
constexpr long double kZScale = 1.0L / (255.0L * 1.088754L);

// Cube root above the threshold, straight line at or below it.
constexpr double kThreshold = 0.008856;
constexpr double kOneThird = 1.0 / 3.0;  // the double nearest one third
constexpr double kSlope = 7.787;
constexpr double kOffset = 16.0 / 116.0;
constexpr double kDarkLightness = 903.3;

}  // namespace cielab
