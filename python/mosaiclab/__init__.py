"""mosaiclab over numpy arrays: the window's decoders, the colour-filter patterns and
reconstruction methods of the batch, its measures, Save File, the batch's row of a picture, and
runs of whole datasets on a dask.distributed cluster.

Every function gives the bits the window and mosaiclab-batch give: the same pixels, the same
extended values (numpy.longdouble) and the same texts (float_to_str).

    import mosaiclab
    rgb = mosaiclab.load("samples/kodim23.jpg")         # H x W x 3 uint8, R, G, B
    cfa = mosaiclab.mosaic(rgb)                         # H x W x 2 int32, (G, C)
    recovered = mosaiclab.demosaic(cfa)                 # H x W x 3 uint8
    mosaiclab.float_to_str(mosaiclab.color_psnr(rgb, recovered))

    raw = mosaiclab.mosaic(rgb, "grbg")                 # H x W uint8, one sample a pixel
    menon = mosaiclab.demosaic(raw, method="menon", pattern="grbg")
    mosaiclab.measures(rgb, menon, ["cpsnr", "ssim", "delta_e2000"], border=0)
"""

import numpy as _numpy

from mosaiclab._core import (
    Error,
    __version__,
    b_plane_psnr,
    cfa_mask,
    color_psnr,
    cpsnr,
    delta_e76,
    delta_e2000,
    delta_e_map,
    demosaic,
    float_to_str,
    g_plane_psnr,
    load,
    mean_delta_e,
    mean_se,
    measures,
    methods,
    mosaic,
    mosaic_view,
    patterns,
    process,
    psnr_b,
    psnr_channel,
    psnr_g,
    psnr_r,
    r_plane_psnr,
    save_bmp,
    save_png,
    ssim,
    zipper,
)
from mosaiclab._dataset import ClusterError, run_dataset


def to_float(value):
    """The same value with every numpy.longdouble (and every other numpy number) as a Python
    float, through dicts, lists and tuples, so that json.dumps takes a row of process() or
    run_dataset(): json.dumps(mosaiclab.to_float(row)). A float keeps 53 of the 64 bits;
    float_to_str() of the longdouble is the batch's text."""
    if isinstance(value, dict):
        return {key: to_float(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return type(value)(to_float(item) for item in value)
    if isinstance(value, _numpy.floating):
        return float(value)
    if isinstance(value, _numpy.integer):
        return int(value)
    return value


__all__ = [
    "Error",
    "load",
    "patterns",
    "methods",
    "cfa_mask",
    "mosaic",
    "mosaic_view",
    "demosaic",
    "g_plane_psnr",
    "r_plane_psnr",
    "b_plane_psnr",
    "color_psnr",
    "mean_se",
    "mean_delta_e",
    "psnr_r",
    "psnr_g",
    "psnr_b",
    "psnr_channel",
    "cpsnr",
    "ssim",
    "delta_e76",
    "delta_e2000",
    "zipper",
    "measures",
    "delta_e_map",
    "float_to_str",
    "to_float",
    "process",
    "save_bmp",
    "save_png",
    "run_dataset",
    "ClusterError",
]
