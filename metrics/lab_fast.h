// RGBToLab for a run of pixels, bit for bit the plain conversion, several times faster.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab.h"

// Converts count pixels of source into target, with the widest kernel the processor has.
// Returns whether any pixel was handed to the plain conversion (one whose rounding the kernel
// could not settle, or with a channel outside 0..255); when none was, every pixel came from
// values in 0..255.
bool ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count);

// The kernels, each giving the same bits; the tests run every one the processor has.
enum class TLabKernel { Baseline, Avx2, Avx512 };
bool LabKernelSupported(TLabKernel kernel);
bool ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count,
                   TLabKernel kernel);
