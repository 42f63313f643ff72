// The Bayer row kernels for the baseline (eight 16-bit lanes of SSE4.2), and the dispatch.
#include "cfa/bayer_rows.h"

#include "cfa/bayer_lanes.h"
#include "simd/simd_level.h"

namespace {

using V = TLanes128;
#define MOSAICLAB_BAYER_TARGET
#include "cfa/bayer_rows.inc"
#undef MOSAICLAB_BAYER_TARGET

}  // namespace

const TBayerKernels kBayerBaselineKernels = kKernels;

const TBayerKernels& SelectBayerKernels() {
  return SimdLevel() >= TSimdLevel::Avx2 ? kBayerAvx2Kernels : kBayerBaselineKernels;
}
