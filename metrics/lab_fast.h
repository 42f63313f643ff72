// RGBToLab for a run of pixels, bit for bit the plain conversion, several times faster.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab.h"

// Converts count pixels of source into target, with the widest kernel the processor has.
void ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count);

// The kernels, each giving the same bits; the tests run every one the processor has.
enum class TLabKernel { Baseline, Avx2, Avx512 };
bool LabKernelSupported(TLabKernel kernel);
void ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count,
                   TLabKernel kernel);
