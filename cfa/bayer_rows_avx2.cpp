// The Bayer row kernels with sixteen 16-bit lanes of AVX2.
#include "cfa/bayer_lanes.h"
#include "cfa/bayer_rows.h"

namespace {

using V = TLanes256;
#define MOSAICLAB_BAYER_TARGET MOSAICLAB_AVX2
#include "cfa/bayer_rows.inc"
#undef MOSAICLAB_BAYER_TARGET

}  // namespace

const TBayerKernels kBayerAvx2Kernels = kKernels;
