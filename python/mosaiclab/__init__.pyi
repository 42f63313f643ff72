# The API of mosaiclab for editors and type checkers.
import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_RGB = numpy.typing.NDArray[numpy.uint8]
_CFA = numpy.typing.NDArray[numpy.int32]
_Number = Union[numpy.longdouble, float, int]
_Row = Dict[str, Any]

__version__: str

class Error(RuntimeError):
    """An error of the window; str() is the error box's text."""

class ClusterError(RuntimeError):
    """A worker of the cluster cannot import mosaiclab; str() names it and the fix."""

def load(path: _Path) -> _RGB:
    """Decodes a JPEG or BMP file as Load File does: H x W x 3 uint8, R, G, B."""

def mosaic(rgb: _RGB) -> _CFA:
    """The mosaic's samples: H x W x 2 int32, (G, C)."""

def mosaic_view(cfa: _CFA) -> _RGB:
    """The false-colour view of a mosaic: H x W x 3 uint8."""

def demosaic(cfa: _CFA) -> _RGB:
    """The clamped reconstruction of a mosaic: H x W x 3 uint8."""

def g_plane_psnr(original: _RGB, recovered: _RGB) -> numpy.longdouble:
    """PSNR of the green plane."""

def r_plane_psnr(original: _RGB, recovered: _RGB) -> numpy.longdouble:
    """PSNR of the red plane."""

def b_plane_psnr(original: _RGB, recovered: _RGB) -> numpy.longdouble:
    """PSNR of the blue plane."""

def color_psnr(original: _RGB, recovered: _RGB) -> numpy.longdouble:
    """PSNR of the three planes together."""

def mean_se(original: _RGB, recovered: _RGB) -> numpy.longdouble:
    """Mean Euclidean RGB distance."""

def mean_delta_e(original: _RGB, recovered: _RGB) -> numpy.longdouble:
    """Mean CIELab Delta E."""

def float_to_str(value: _Number, separator: str = ".") -> str:
    """The window's text of a value."""

def save_bmp(rgb: _RGB, path: _Path) -> None:
    """Writes the picture as Save File does: a 24-bit BMP."""

def process(path: _Path) -> _Row:
    """The batch's row of one picture: the CSV's cells by column name, "values" (six
    numpy.longdouble or None) and "failed"."""

def run_dataset(
    paths: Union[_Path, Sequence[_Path]],
    client: Optional[Any] = None,
    worker_timeout: Optional[float] = 60,
) -> Tuple[List[_Row], _Row]:
    """process() over a dataset on a dask.distributed Client (threads of this process when
    None): the rows in input order and the batch's mean row; the pictures left when the
    cluster has had no worker for worker_timeout seconds fail in their rows."""
