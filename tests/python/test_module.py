"""The module's functions against the batch and the window: the pictures, values, texts and files
of the samples, the layouts a numpy array may have, and every kind of bad input."""

import ast
import os
import pathlib
import pydoc
import re
import struct

import numpy
import pytest

import mosaiclab
from conftest import MEASURE_COLUMNS, ROOT, SAMPLE_NAMES, SAMPLES, as_cells, bmp_pixels

MEASURES = (
    mosaiclab.g_plane_psnr,
    mosaiclab.r_plane_psnr,
    mosaiclab.b_plane_psnr,
    mosaiclab.color_psnr,
    mosaiclab.mean_se,
    mosaiclab.mean_delta_e,
)
RNG = numpy.random.default_rng(7)


def random_rgb(height, width):
    return RNG.integers(0, 256, (height, width, 3), dtype=numpy.uint8)


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_sample_is_what_the_window_and_the_batch_give(name, batch_samples, tmp_path):
    rows, saved = batch_samples
    stem = pathlib.Path(name).stem
    files = {kind: (saved / f"{stem}.{kind}.bmp").read_bytes() for kind in
             ("original", "mosaic", "recovered")}

    rgb = mosaiclab.load(SAMPLES / name)
    cfa = mosaiclab.mosaic(rgb)
    view = mosaiclab.mosaic_view(cfa)
    recovered = mosaiclab.demosaic(cfa)
    assert (rgb.dtype, cfa.dtype, view.dtype, recovered.dtype) == (numpy.uint8, numpy.int32,
                                                                   numpy.uint8, numpy.uint8)
    # The pixels as the batch saved them after each step, and Save File's bytes of each.
    for kind, picture in (("original", rgb), ("mosaic", view), ("recovered", recovered)):
        numpy.testing.assert_array_equal(picture, bmp_pixels(files[kind]), err_msg=kind)
        mosaiclab.save_bmp(picture, tmp_path / kind)
        assert (tmp_path / kind).read_bytes() == files[kind], kind

    # Each value is the extended value whose text the batch prints; process() is the batch's row.
    values = [measure(rgb, recovered) for measure in MEASURES]
    assert all(type(value) is numpy.longdouble for value in values)
    row = rows[name]
    assert [mosaiclab.float_to_str(value) for value in values] == [row[c] for c in MEASURE_COLUMNS]
    processed = mosaiclab.process(str(SAMPLES / name))
    assert as_cells(processed, row) == row
    assert (processed["width"], processed["height"]) == (rgb.shape[1], rgb.shape[0])
    assert [v.tobytes() for v in processed["values"]] == [v.tobytes() for v in values]
    assert processed["failed"] is False


def test_channel_order_and_bmp_layout(tmp_path):
    # A 24-bit BMP whose top left pixel is stored as the bytes 10, 20, 30: R 30, G 20, B 10.
    pixels = bytes([10, 20, 30, 40, 50, 60]) + bytes(2)  # 2 x 1, one padded row
    header = struct.pack("<2sIHHIiiiHHIIiiII", b"BM", 62, 0, 0, 54, 40, 2, -1, 1, 24, 0, 8,
                         0, 0, 0, 0)
    (tmp_path / "two.Bmp").write_bytes(header + pixels)
    numpy.testing.assert_array_equal(mosaiclab.load(tmp_path / "two.Bmp"),
                                     [[[30, 20, 10], [60, 50, 40]]])

    # Save File of a 3 x 5 picture: 54 + 16 x 3 bytes, bottom row first, a zero byte after each.
    rgb = random_rgb(3, 5)
    mosaiclab.save_bmp(rgb, tmp_path / "saved.jpg")
    data = (tmp_path / "saved.jpg").read_bytes()
    assert len(data) == 102 and struct.unpack_from("<Iii", data, 14) == (40, 5, 3)
    for stored, row in enumerate(rgb[::-1]):
        line = data[54 + 16 * stored: 54 + 16 * (stored + 1)]
        assert line == row[:, ::-1].tobytes() + b"\0"
    mosaiclab.save_bmp(numpy.zeros((0, 0, 3), numpy.uint8), tmp_path / "empty")
    assert (tmp_path / "empty").read_bytes() == b""


def test_mosaic_samples_and_view():
    rgb = random_rgb(4, 7)
    cfa = mosaiclab.mosaic(rgb)
    numpy.testing.assert_array_equal(cfa[..., 0], rgb[..., 1])
    numpy.testing.assert_array_equal(cfa[:, 0::2, 1], rgb[:, 0::2, 2])  # blue on even columns
    numpy.testing.assert_array_equal(cfa[:, 1::2, 1], rgb[:, 1::2, 0])  # red on odd ones
    # The view: even columns (0, G, C), odd columns (C, G, 0), low 8 bits of every sample.
    cfa[0, 0] = (256 + 5, -1)
    view = mosaiclab.mosaic_view(cfa).astype(numpy.int32)
    g, c = cfa[..., 0] & 255, cfa[..., 1] & 255
    zero = numpy.zeros_like(g)
    expected = numpy.stack([numpy.where(numpy.arange(7) % 2 == 1, c, zero), g,
                            numpy.where(numpy.arange(7) % 2 == 0, c, zero)], axis=-1)
    numpy.testing.assert_array_equal(view, expected)


@pytest.mark.parametrize("height,width", [(0, 0), (1, 1), (2, 9), (5, 3), (8, 8)])
def test_small_pictures_reconstruct_and_round_trip(height, width, tmp_path):
    rgb = random_rgb(height, width)
    recovered = mosaiclab.demosaic(mosaiclab.mosaic(rgb))
    assert recovered.shape == (height, width, 3)
    # Green is kept everywhere, and so is the one sample each pixel has of red or blue.
    numpy.testing.assert_array_equal(recovered[..., 1], rgb[..., 1])
    numpy.testing.assert_array_equal(recovered[:, 0::2, 2], rgb[:, 0::2, 2])
    numpy.testing.assert_array_equal(recovered[:, 1::2, 0], rgb[:, 1::2, 0])
    mosaiclab.save_bmp(recovered, tmp_path / "x.bmp")
    if height and width:
        numpy.testing.assert_array_equal(mosaiclab.load(tmp_path / "x.bmp"), recovered)


def layouts(array):
    """The array in other layouts than C-contiguous and aligned, and read-only."""
    read_only = array.copy()
    read_only.flags.writeable = False
    return {
        "fortran": numpy.asfortranarray(array),
        "strided": numpy.repeat(array, 2, axis=1)[:, ::2],
        "reversed": array[::-1, ::-1].copy()[::-1, ::-1],
        "read-only": read_only,
        "misaligned": numpy.frombuffer(b"\0" + array.tobytes(), array.dtype, array.size,
                                       1).reshape(array.shape),
    }


def test_every_layout_gives_the_contiguous_result():
    rgb = random_rgb(40, 60)
    cfa = mosaiclab.mosaic(rgb)
    view = mosaiclab.mosaic_view(cfa)
    recovered = mosaiclab.demosaic(cfa)
    values = [measure(rgb, recovered) for measure in MEASURES]
    assert not layouts(cfa)["misaligned"].flags.aligned
    rgb_in, cfa_in, recovered_in = layouts(rgb), layouts(cfa), layouts(recovered)
    for name in rgb_in:
        numpy.testing.assert_array_equal(mosaiclab.mosaic(rgb_in[name]), cfa, err_msg=name)
        numpy.testing.assert_array_equal(mosaiclab.mosaic_view(cfa_in[name]), view, err_msg=name)
        numpy.testing.assert_array_equal(mosaiclab.demosaic(cfa_in[name]), recovered,
                                         err_msg=name)
        assert [m(rgb_in[name], recovered_in[name]) for m in MEASURES] == values, name


def test_window_errors(tmp_path):
    (tmp_path / "text.bmp").write_bytes(b"no picture, only a line of text")
    (tmp_path / "bitmap.jpg").write_bytes(
        (pathlib.Path(__file__).parents[1] / "fixtures/bmp/rgb24-bottom-up.bmp").read_bytes())
    (tmp_path / "short.bmp").write_bytes(b"BM12")
    cases = [
        (lambda: mosaiclab.load(tmp_path / "missing.jpg"),
         f"Cannot open file {tmp_path}/missing.jpg."),
        (lambda: mosaiclab.load(tmp_path / "text.bmp"),
         "Bitmap image is not valid. The file does not begin with BM"),
        (lambda: mosaiclab.load(tmp_path / "bitmap.jpg"),
         "JPEG error #52. Not a JPEG file: starts with 0x42 0x4d"),
        (lambda: mosaiclab.load(tmp_path / "short.bmp"), "Stream read error."),
        (lambda: mosaiclab.save_bmp(random_rgb(2, 2), tmp_path / "no" / "x.bmp"),
         f"Cannot create file {tmp_path}/no/x.bmp."),
    ]
    # Nothing is left to measure inside the three-pixel border of a 6 x 6 picture.
    small = random_rgb(6, 6)
    cases += [(lambda m=m: m(small, small),
               "Invalid floating point operation. A 6 × 6 picture has no measured region "
               "(7 × 7 at least)") for m in MEASURES]
    for call, text in cases:
        with pytest.raises(mosaiclab.Error) as raised:
            call()
        assert str(raised.value) == text
    assert issubclass(mosaiclab.Error, RuntimeError) and mosaiclab.Error.__module__ == "mosaiclab"
    # One pixel inside the border is enough.
    assert mosaiclab.float_to_str(mosaiclab.color_psnr(random_rgb(7, 7), random_rgb(7, 7)))


def test_wrong_arrays_raise_type_or_value_errors():
    rgb = random_rgb(8, 8)
    cfa = mosaiclab.mosaic(rgb)
    huge = numpy.broadcast_to(numpy.zeros(3, numpy.uint8), (300000, 300000, 3))
    huge_cfa = numpy.broadcast_to(numpy.zeros(2, numpy.int32), (300000, 300000, 2))
    out_of_range = cfa.copy()
    out_of_range[3, 5, 1] = 256
    cases = [
        (TypeError, "rgb must be a numpy array", lambda: mosaiclab.mosaic(rgb.tolist())),
        (TypeError, "rgb must be an array of uint8, not float64",
         lambda: mosaiclab.mosaic(rgb.astype(float))),
        (TypeError, "cfa must be an array of int32, not uint8",
         lambda: mosaiclab.demosaic(cfa.astype(numpy.uint8))),
        (TypeError, "cfa must be an array of int32", lambda: mosaiclab.demosaic(cfa.astype(">i4"))),
        (ValueError, "rgb must be an H x W x 3 array, not of shape (8, 8)",
         lambda: mosaiclab.mosaic(rgb[..., 0])),
        (ValueError, "cfa must be an H x W x 2 array, not of shape (8, 8, 3)",
         lambda: mosaiclab.mosaic_view(rgb.astype(numpy.int32))),
        (ValueError, "original and recovered must have the same shape",
         lambda: mosaiclab.mean_se(rgb, rgb[1:])),
        (ValueError, "row 3, column 5 holds C = 256", lambda: mosaiclab.demosaic(out_of_range)),
        (ValueError, "more than this machine allows", lambda: mosaiclab.mosaic(huge)),
        (ValueError, "more than this machine allows", lambda: mosaiclab.demosaic(huge_cfa)),
        (ValueError, "more than this machine allows", lambda: mosaiclab.mosaic_view(huge_cfa)),
        (ValueError, "more than this machine allows", lambda: mosaiclab.color_psnr(huge, huge)),
        (ValueError, "more than this machine allows", lambda: mosaiclab.save_bmp(huge, "/x")),
        (ValueError, "larger than a picture can be",
         lambda: mosaiclab.mosaic(numpy.broadcast_to(rgb[:1, :1], (2**31, 1, 3)))),
        (TypeError, "value must be a number", lambda: mosaiclab.float_to_str("1.5")),
        (ValueError, "separator must not be empty", lambda: mosaiclab.float_to_str(1.5, "")),
    ]
    for error, text, call in cases:
        with pytest.raises(error) as raised:
            call()
        assert text in str(raised.value)


class EmptyPath(os.PathLike):
    def __fspath__(self):
        return ""


@pytest.mark.parametrize("path,text", [
    (lambda folder: "", "path must not be empty"),
    (lambda folder: b"", "path must not be empty"),
    (lambda folder: EmptyPath(), "path must not be empty"),
    # The system's names end at a NUL: the file before it would be read or replaced.
    (lambda folder: f"{folder}/kept.bmp\0.jpg", "path must not contain a NUL byte"),
], ids=["str", "bytes", "PathLike", "NUL"])
def test_paths_that_name_no_file_raise_value_errors(path, text, tmp_path):
    kept = (SAMPLES / "mcm05.bmp").read_bytes()
    (tmp_path / "kept.bmp").write_bytes(kept)
    calls = [mosaiclab.load, mosaiclab.process,
             lambda path: mosaiclab.save_bmp(random_rgb(2, 2), path)]
    for call in calls:
        with pytest.raises(ValueError, match=text):
            call(path(tmp_path))
    assert os.listdir(tmp_path) == ["kept.bmp"] and (tmp_path / "kept.bmp").read_bytes() == kept


def test_version_is_the_projects():
    declared = re.search(r"project\(mosaiclab VERSION ([0-9.]+)",
                         (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert mosaiclab.__version__ == declared


@pytest.mark.parametrize("value,separator,text", [
    # The double 1.000000000712715 lies just below the tie of its 15 digits, and 4e-18 more
    # lies above it: the extended sum's text rounds up; through a double it would not.
    (numpy.longdouble(1.000000000712715) + numpy.longdouble(4e-18), ".", "1.00000000071272"),
    (1.000000000712715, ".", "1.00000000071271"),
    (numpy.longdouble(1) / 3, ",", "0,333333333333333"),
    (numpy.array(numpy.longdouble(2.5)), ".", "2.5"),
    (numpy.float32(0.1), ".", "0.100000001490116"),
    (0.1, ".", "0.1"),
    (123, ".", "123"),
    (numpy.int64(-7), ".", "-7"),
    (2**64 + 1, ".", "1.84467440737096E19"),
    # Beyond 64 bits an integer is rounded to nearest: the tie 1.234567890123455E20 is exact.
    (123456789012345500000 - 3, ".", "1.23456789012346E20"),
    (123456789012345500000 - 5, ".", "1.23456789012345E20"),
    (-(10**400), ".", "-1E400"),
    (2**16384, ".", "INF"),
    (1000000000.0, ".", "1000000000"),
    (1e-5, ".", "1E-5"),
    (float("nan"), ".", "NAN"),
    (float("-inf"), ".", "-INF"),
], ids=lambda v: v if isinstance(v, str) else type(v).__name__)
def test_float_to_str(value, separator, text):
    assert mosaiclab.float_to_str(value, separator) == text


def test_api_is_documented():
    assert "gradient-weighted" in pydoc.render_doc(mosaiclab.demosaic)
    for name in mosaiclab.__all__:
        assert getattr(mosaiclab, name).__doc__, name
    stub = ast.parse((pathlib.Path(mosaiclab.__file__).parent / "__init__.pyi").read_text())
    declared = {node.name for node in stub.body
                if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert declared == set(mosaiclab.__all__)
