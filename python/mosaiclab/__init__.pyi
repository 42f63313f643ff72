# The API of mosaiclab for editors and type checkers.
import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_RGB = numpy.typing.NDArray[numpy.uint8]
_CFA = numpy.typing.NDArray[Union[numpy.int32, numpy.uint8]]
_Number = Union[numpy.longdouble, float, int]
_Row = Dict[str, Any]
_Names = Union[str, Sequence[str], None]

__version__: str

class Error(RuntimeError):
    """An error of the window; str() is the error box's text."""

class ClusterError(RuntimeError):
    """A worker of the cluster cannot import mosaiclab; str() names it and the fix."""

def load(path: _Path) -> _RGB:
    """Decodes a picture file as the batch reads it: H x W x 3 uint8, R, G, B."""

def patterns() -> List[str]:
    """The named colour-filter patterns: stripe, rggb, bggr, grbg, gbrg, quad, xtrans."""

def methods() -> Dict[str, Dict[str, Any]]:
    """The methods: {name: {"summary", "takes", "patterns"}}."""

def cfa_mask(pattern: str, height: int, width: int) -> numpy.typing.NDArray[numpy.bool_]:
    """Which of R, G, B the pattern keeps at each pixel: H x W x 3 bool."""

def mosaic(rgb: _RGB, pattern: str = "stripe") -> _CFA:
    """The pattern's mosaic: stripe H x W x 2 int32 (G, C); any other H x W uint8."""

def mosaic_view(cfa: _CFA, pattern: str = "stripe") -> _RGB:
    """The false-colour view of a mosaic: H x W x 3 uint8."""

def demosaic(cfa: _CFA, method: Optional[str] = None, pattern: str = "stripe") -> _RGB:
    """The clamped reconstruction of a mosaic by a method of methods(): H x W x 3 uint8."""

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
    """Mean CIELab Delta E (the window's, 8-bit values as linear light)."""

def psnr_r(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """PSNR of the red channel inside the border."""

def psnr_g(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """PSNR of the green channel inside the border."""

def psnr_b(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """PSNR of the blue channel inside the border."""

def psnr_channel(original: _RGB, recovered: _RGB, channel: Union[str, int],
                 border: int = 3) -> numpy.longdouble:
    """PSNR of one channel ('R', 'G', 'B' or 0, 1, 2) inside the border."""

def cpsnr(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """Colour PSNR inside the border."""

def ssim(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """Mean SSIM of R, G and B over the windows inside the border."""

def delta_e76(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """Mean CIE76 Delta E on sRGB-decoded Lab inside the border."""

def delta_e2000(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """Mean CIEDE2000 Delta E on sRGB-decoded Lab inside the border."""

def zipper(original: _RGB, recovered: _RGB, border: int = 3) -> numpy.longdouble:
    """Share of the pixels inside the border showing the zipper effect, a percentage."""

def measures(original: _RGB, recovered: _RGB, names: _Names = None,
             border: int = 3) -> Dict[str, numpy.longdouble]:
    """Any set of the measures in one pass: {name: value}."""

def delta_e_map(original: _RGB, recovered: _RGB,
                kind: str = "de2000") -> numpy.typing.NDArray[numpy.float64]:
    """The Delta E of every pixel ("de2000", "de76" or "window"): H x W float64."""

def float_to_str(value: _Number, separator: str = ".") -> str:
    """The window's text of a value."""

def to_float(value: Any) -> Any:
    """The value with every numpy number as a Python one, for json.dumps."""

def save_bmp(rgb: _RGB, path: _Path) -> None:
    """Writes the picture as Save File does: a 24-bit BMP."""

def save_png(array: _RGB, path: _Path) -> None:
    """Writes an H x W (grey) or H x W x 3 (RGB) uint8 array as a PNG file."""

def process(path: _Path, pairs: _Names = None, measures: _Names = None,
            border: int = 3) -> Union[_Row, List[_Row]]:
    """The batch's row of one picture (a list of one a pair with pairs): the cells by column
    name (width and height as int), "values" (numpy.longdouble or None), "failed" and
    "warnings"."""

def run_dataset(
    paths: Union[_Path, Sequence[_Path]],
    client: Optional[Any] = None,
    worker_timeout: Optional[float] = 60,
    pairs: _Names = None,
    measures: _Names = None,
    border: int = 3,
) -> Tuple[List[Any], Any]:
    """process() over a dataset on a dask.distributed Client (threads of this process when
    None): the rows in input order and the batch's mean row (with pairs, lists by pair); the
    pictures left when the cluster has had no worker for worker_timeout seconds fail in their
    rows."""
