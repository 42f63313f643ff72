// The six measures of the window's MSE, PSNR and CIELab menus, each run as its command runs it.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/working_images.h"

enum class TMeasure { GPlane, RPlane, BPlane, Color, MeanSE, MeanDCIELab };

constexpr std::array<TMeasure, 6> kMeasures = {TMeasure::GPlane, TMeasure::RPlane,
                                               TMeasure::BPlane, TMeasure::Color,
                                               TMeasure::MeanSE, TMeasure::MeanDCIELab};

// The command's caption, also the column's name: "G Plane", ..., "MeanDCIELab".
const char* MeasureName(TMeasure measure);

// The value the command hands to the result display, computed between a clear and a check of
// the floating-point faults (so 0 / 0 of an empty measured region raises EInvalidOp). The plane
// commands copy their channel of both images into two temporary planes first.
long double RunMeasure(TMeasure measure, TRGBPixel** original, TRGBPixel** recovered,
                       std::int32_t height, std::int32_t width);
