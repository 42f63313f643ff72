"""mosaiclab over numpy arrays: the window's decoders, mosaic, Demosaic, measures and Save File,
the batch's row of a picture, and runs of whole datasets on a dask.distributed cluster.

Every function gives the bits the window and mosaiclab-batch give: the same pixels, the same
extended values (numpy.longdouble) and the same texts (float_to_str).

    import mosaiclab
    rgb = mosaiclab.load("samples/kodim23.jpg")         # H x W x 3 uint8, R, G, B
    cfa = mosaiclab.mosaic(rgb)                         # H x W x 2 int32, (G, C)
    recovered = mosaiclab.demosaic(cfa)                 # H x W x 3 uint8
    mosaiclab.float_to_str(mosaiclab.color_psnr(rgb, recovered))
"""

from mosaiclab._core import (
    Error,
    __version__,
    b_plane_psnr,
    color_psnr,
    demosaic,
    float_to_str,
    g_plane_psnr,
    load,
    mean_delta_e,
    mean_se,
    mosaic,
    mosaic_view,
    process,
    r_plane_psnr,
    save_bmp,
)
from mosaiclab._dataset import ClusterError, run_dataset

__all__ = [
    "Error",
    "load",
    "mosaic",
    "mosaic_view",
    "demosaic",
    "g_plane_psnr",
    "r_plane_psnr",
    "b_plane_psnr",
    "color_psnr",
    "mean_se",
    "mean_delta_e",
    "float_to_str",
    "process",
    "save_bmp",
    "run_dataset",
    "ClusterError",
]
