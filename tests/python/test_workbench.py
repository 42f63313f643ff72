"""The patterns, methods and measures of the module: against OpenCV and scikit-image, against the
batch's own rows and files, and their errors."""

import json

import numpy
import pytest

import mosaiclab
from conftest import ROOT, SAMPLES, bmp_pixels, csv_rows, run_batch, run_module

RNG = numpy.random.default_rng(11)
BAYER = ("rggb", "bggr", "grbg", "gbrg")


def random_rgb(height, width):
    return RNG.integers(0, 256, (height, width, 3), dtype=numpy.uint8)


def smooth_rgb(height, width):
    """A picture with edges and gradients, so that reconstructions differ from the original by
    amounts a real picture shows."""
    y, x = numpy.mgrid[0:height, 0:width]
    planes = [128 + 100 * numpy.sin(x / 7.0 + c) * numpy.cos(y / 5.0 - c) for c in range(3)]
    rgb = numpy.stack(planes, axis=-1) + RNG.normal(0, 6, (height, width, 3))
    return numpy.clip(numpy.rint(rgb), 0, 255).astype(numpy.uint8)


def test_patterns_methods_and_masks():
    assert mosaiclab.patterns() == ["stripe", *BAYER, "quad", "xtrans"]
    methods = mosaiclab.methods()
    assert {name: entry["patterns"] for name, entry in methods.items()} == {
        "gradient": ("stripe",),
        "bilinear": (*BAYER, "quad", "xtrans"),
        "malvar": BAYER,
        "menon": BAYER,
    }
    # The mask is what mosaic() keeps: a single-sample pattern one channel a pixel.
    rgb = random_rgb(7, 13)
    for pattern in [*mosaiclab.patterns(), "RGB/GBR"]:
        mask = mosaiclab.cfa_mask(pattern, 7, 13)
        assert mask.dtype == numpy.bool_ and mask.shape == (7, 13, 3)
        if pattern == "stripe":
            assert mask.sum(axis=-1).tolist() == [[2] * 13] * 7
            continue
        assert (mask.sum(axis=-1) == 1).all()
        raw = mosaiclab.mosaic(rgb, pattern)
        assert raw.dtype == numpy.uint8 and raw.shape == (7, 13)
        numpy.testing.assert_array_equal(raw, (rgb * mask).sum(axis=-1), err_msg=pattern)
        numpy.testing.assert_array_equal(mosaiclab.mosaic_view(raw, pattern), rgb * mask)
    assert mosaiclab.cfa_mask("rggb", 2, 2).argmax(axis=-1).tolist() == [[0, 1], [1, 2]]
    # A written tile is its named pattern.
    numpy.testing.assert_array_equal(mosaiclab.cfa_mask("gr/bg", 4, 4),
                                     mosaiclab.cfa_mask("grbg", 4, 4))


@pytest.mark.parametrize("height,width", [(13, 13), (14, 19), (25, 32)])
def test_every_pair_keeps_the_known_samples(height, width):
    rgb = random_rgb(height, width)
    for method, entry in mosaiclab.methods().items():
        for pattern in entry["patterns"]:
            cfa = mosaiclab.mosaic(rgb, pattern)
            recovered = mosaiclab.demosaic(cfa, method, pattern)
            assert recovered.dtype == numpy.uint8 and recovered.shape == rgb.shape
            mask = mosaiclab.cfa_mask(pattern, height, width)
            numpy.testing.assert_array_equal(recovered[mask], rgb[mask],
                                             err_msg=f"{pattern}:{method}")
    # A flat picture stays flat, whatever reconstructs it.
    flat = numpy.full((height, width, 3), (40, 120, 200), numpy.uint8)
    for method in ("bilinear", "malvar", "menon"):
        numpy.testing.assert_array_equal(
            mosaiclab.demosaic(mosaiclab.mosaic(flat, "gbrg"), method, "gbrg"), flat)


def test_bilinear_is_opencvs_on_every_bayer_phase():
    cv2 = pytest.importorskip("cv2")
    # OpenCV names the tiles from pixel (1, 1).
    codes = {"rggb": cv2.COLOR_BayerBG2RGB, "bggr": cv2.COLOR_BayerRG2RGB,
             "grbg": cv2.COLOR_BayerGB2RGB, "gbrg": cv2.COLOR_BayerGR2RGB}
    rgb = random_rgb(41, 52)
    for pattern, code in codes.items():
        raw = mosaiclab.mosaic(rgb, pattern)
        ours = mosaiclab.demosaic(raw, pattern=pattern)  # bilinear by default
        theirs = cv2.cvtColor(raw, code)
        numpy.testing.assert_array_equal(ours[1:-1, 1:-1], theirs[1:-1, 1:-1], err_msg=pattern)


def test_menon_on_a_users_bayer_array_is_the_batchs(tmp_path):
    # A user's own 8-bit grbg array, made without mosaiclab: the batch, given the same picture,
    # saves the same reconstruction.
    rgb = smooth_rgb(48, 66)
    raw = numpy.zeros(rgb.shape[:2], numpy.uint8)
    raw[0::2, 0::2] = rgb[0::2, 0::2, 1]
    raw[0::2, 1::2] = rgb[0::2, 1::2, 0]
    raw[1::2, 0::2] = rgb[1::2, 0::2, 2]
    raw[1::2, 1::2] = rgb[1::2, 1::2, 1]
    numpy.testing.assert_array_equal(raw, mosaiclab.mosaic(rgb, "grbg"))
    fortran = numpy.asfortranarray(raw)
    recovered = mosaiclab.demosaic(fortran, method="MENON", pattern="GR/BG")
    mosaiclab.save_bmp(rgb, tmp_path / "user.bmp")
    result = run_batch(["--format", "csv", "--cfa", "grbg", "--method", "menon", "--save-dir",
                        str(tmp_path / "out"), str(tmp_path / "user.bmp")])
    assert result.returncode == 0, result.stderr
    saved = (tmp_path / "out" / "user.grbg.menon.recovered.bmp").read_bytes()
    numpy.testing.assert_array_equal(recovered, bmp_pixels(saved))


def test_pattern_and_method_errors():
    rgb = random_rgb(8, 8)
    raw = mosaiclab.mosaic(rgb, "rggb")
    cases = [
        (ValueError, "pattern: 'RG/GX' is not a pattern", lambda: mosaiclab.mosaic(rgb, "RG/GX")),
        (ValueError, "method: 'nope' is not a method: the methods are gradient, bilinear, malvar, "
                     "menon", lambda: mosaiclab.demosaic(raw, "nope", "rggb")),
        (ValueError, "method: gradient cannot reconstruct pattern rggb: it takes stripe only",
         lambda: mosaiclab.demosaic(raw, "gradient", "rggb")),
        (ValueError, "method: menon cannot reconstruct pattern xtrans",
         lambda: mosaiclab.demosaic(mosaiclab.mosaic(rgb, "xtrans"), "menon", "xtrans")),
        (ValueError, "menon: a 2 × 2 picture is too small (3 × 3 at least)",
         lambda: mosaiclab.demosaic(raw[:2, :2], "menon", "rggb")),
        (ValueError, "bilinear: a 5 × 5 picture is too small for pattern xtrans",
         lambda: mosaiclab.demosaic(raw[:5, :5], pattern="xtrans")),
        (ValueError, "cfa must be an H x W array, not of shape (8, 8, 3)",
         lambda: mosaiclab.demosaic(rgb, pattern="rggb")),
        (TypeError, "cfa must be an array of int32, not uint8",
         lambda: mosaiclab.demosaic(numpy.zeros((8, 8, 2), numpy.uint8))),
        (TypeError, "cfa must be an array of uint8, not int32",
         lambda: mosaiclab.mosaic_view(raw.astype(numpy.int32), "rggb")),
        (ValueError, "method must be a method's name or None",
         lambda: mosaiclab.demosaic(raw, "", "rggb")),
        (ValueError, "height must lie in 0..", lambda: mosaiclab.cfa_mask("rggb", -1, 2)),
    ]
    for error, text, call in cases:
        with pytest.raises(error) as raised:
            call()
        assert text in str(raised.value)


def crop(picture, border):
    return picture[border:picture.shape[0] - border, border:picture.shape[1] - border]


@pytest.mark.parametrize("border", [0, 3])
def test_measures_are_scikit_images(border):
    metrics = pytest.importorskip("skimage.metrics")
    color = pytest.importorskip("skimage.color")
    name = "kodim23.jpg"
    rgb = mosaiclab.load(SAMPLES / name)
    recovered = mosaiclab.demosaic(mosaiclab.mosaic(rgb, "rggb"), "malvar", "rggb")
    a, b = crop(rgb, border), crop(recovered, border)
    expected = {
        "ssim": metrics.structural_similarity(a, b, channel_axis=2, gaussian_weights=True,
                                              sigma=1.5, use_sample_covariance=False,
                                              data_range=255),
        "delta_e76": color.deltaE_cie76(color.rgb2lab(a), color.rgb2lab(b)).mean(),
        "delta_e2000": color.deltaE_ciede2000(color.rgb2lab(a), color.rgb2lab(b)).mean(),
    }
    errors = (a.astype(numpy.int64) - b) ** 2
    expected["cpsnr"] = 10 * numpy.log10(255**2 / errors.mean())
    for c, channel in enumerate("rgb"):
        expected[f"psnr_{channel}"] = 10 * numpy.log10(255**2 / errors[..., c].mean())
    values = mosaiclab.measures(rgb, recovered, list(expected), border=border)
    assert list(values) == list(expected)
    for key, value in values.items():
        assert type(value) is numpy.longdouble
        assert float(value) == pytest.approx(expected[key], rel=1e-7), key
    # One pass gives each function's own bits.
    assert values["ssim"].tobytes() == mosaiclab.ssim(rgb, recovered, border).tobytes()
    assert (values["psnr_g"].tobytes() ==
            mosaiclab.psnr_channel(rgb, recovered, "G", border=border).tobytes() ==
            mosaiclab.psnr_channel(rgb, recovered, 1, border=border).tobytes())
    # The maps' means are the measures over the same pixels.
    for kind, key in (("de2000", "delta_e2000"), ("de76", "delta_e76")):
        mapped = mosaiclab.delta_e_map(rgb, recovered, kind)
        assert mapped.dtype == numpy.float64 and mapped.shape == rgb.shape[:2]
        assert crop(mapped, border).mean() == pytest.approx(float(values[key]), rel=1e-9)


def test_measures_in_one_pass_are_the_batchs(tmp_path):
    name = "mcm05.bmp"
    rgb = mosaiclab.load(SAMPLES / name)
    recovered = mosaiclab.demosaic(mosaiclab.mosaic(rgb))
    every = mosaiclab.measures(rgb, recovered, "all")
    assert list(every) == ["g_plane_psnr", "r_plane_psnr", "b_plane_psnr", "color_psnr",
                           "mean_se", "mean_delta_e", "psnr_r", "psnr_g", "psnr_b", "cpsnr",
                           "ssim", "delta_e76", "delta_e2000", "zipper"]
    assert list(mosaiclab.measures(rgb, recovered)) == list(every)[:6]
    # Each value as its own function gives it, also from arrays in another layout.
    strided = numpy.repeat(recovered, 2, axis=1)[:, ::2]
    for key, value in mosaiclab.measures(numpy.asfortranarray(rgb), strided, "all").items():
        assert value.tobytes() == every[key].tobytes(), key
        assert getattr(mosaiclab, key)(rgb, recovered).tobytes() == value.tobytes(), key
    # The column names are accepted too, and the window's map is the heat map's Delta E.
    assert (mosaiclab.measures(rgb, recovered, ["MeanDCIELab"])["mean_delta_e"].tobytes() ==
            every["mean_delta_e"].tobytes())
    # (MeanDCIELab sums in single precision.)
    window = crop(mosaiclab.delta_e_map(rgb, recovered, "window"), 3)
    assert window.mean() == pytest.approx(float(every["mean_delta_e"]), rel=1e-4)


def test_measure_errors():
    small = random_rgb(12, 12)
    with pytest.raises(mosaiclab.Error) as raised:
        mosaiclab.measures(small, small, ["cpsnr", "ssim"])
    assert str(raised.value) == ("Invalid floating point operation. A 12 × 12 picture has no "
                                 "11 × 11 SSIM window inside a border of 3 (17 × 17 at least)")
    assert mosaiclab.ssim(small, small, border=0) == 1  # one window fits
    cases = [
        (ValueError, "'nope' is not a measure: the measures are g_plane_psnr",
         lambda: mosaiclab.measures(small, small, ["nope"])),
        (ValueError, "measures: ssim is given twice",
         lambda: mosaiclab.measures(small, small, "ssim,SSIM")),
        (ValueError, "border must be 0 or more, not -1",
         lambda: mosaiclab.cpsnr(small, small, border=-1)),
        (TypeError, "border must be an int", lambda: mosaiclab.cpsnr(small, small, border=1.5)),
        (ValueError, "channel must be 'R', 'G', 'B' or 0, 1, 2, not 3",
         lambda: mosaiclab.psnr_channel(small, small, 3)),
        (ValueError, "kind must be 'de2000', 'de76' or 'window', not 'de94'",
         lambda: mosaiclab.delta_e_map(small, small, "de94")),
        (ValueError, "original and recovered must have the same shape",
         lambda: mosaiclab.measures(small, small[1:])),
    ]
    for error, text, call in cases:
        with pytest.raises(error) as raised:
            call()
        assert text in str(raised.value)


def test_process_with_pairs_and_measures_is_the_batchs_row():
    pairs = "stripe:gradient,RG/GB:malvar,xtrans:bilinear"
    picture = str(SAMPLES / "mcm05.bmp")
    expected = csv_rows(run_batch(["--format", "csv", "--compare", pairs, picture]).stdout)
    rows = mosaiclab.process(picture, pairs=pairs.split(","))
    assert isinstance(rows, list) and len(rows) == 3
    for row, cells in zip(rows, expected):
        assert [row["cfa"], row["method"]] == [cells["cfa"], cells["method"]]
        assert (row["width"], row["height"]) == (500, 500)
        for column, text in cells.items():
            if column not in ("width", "height"):
                assert row[column] == text, column
        assert [mosaiclab.float_to_str(v) for v in row["values"]] == \
               [cells[c] for c in ("G Plane", "R Plane", "B Plane", "Color", "MeanSE",
                                   "MeanDCIELab")]
    # The chosen measures, as the functions give them; the row ready for json.
    row = mosaiclab.process(picture, measures=["cpsnr", "SSIM"], border=0)
    assert [k for k in row if k not in ("values", "failed", "warnings")] == \
           ["file", "width", "height", "CPSNR", "SSIM", "error"]
    rgb = mosaiclab.load(picture)
    recovered = mosaiclab.demosaic(mosaiclab.mosaic(rgb))
    assert row["values"][1].tobytes() == mosaiclab.ssim(rgb, recovered, 0).tobytes()
    assert row["SSIM"] == mosaiclab.float_to_str(row["values"][1])
    loaded = json.loads(json.dumps(mosaiclab.to_float(row)))
    assert loaded["values"] == [float(v) for v in row["values"]] and loaded["width"] == 500
    # A picture that cannot be read gives its row, with sizes of None.
    missing = mosaiclab.process("/nonexistent/x.jpg", pairs="rggb:menon")
    assert missing[0]["failed"] and (missing[0]["width"], missing[0]["height"]) == (None, None)
    with pytest.raises(ValueError, match="pairs: rggb:bilinear is given twice"):
        mosaiclab.process(picture, pairs=["rggb:bilinear", "RG/GB:bilinear"])


def test_mean_row_of_wide_integers_rounds_ties_to_even():
    # Between 2^64 and 2^65 the extended values lie 2 apart: 2^64 + 1 and 2^64 + 3 are ties.
    cases = [(2**64 + 1, 2**64), (2**64 + 3, 2**64 + 4), (2**63, 2**63),
             (2**64 - 1, 2**64 - 1), (-(2**65 + 2), -(2**65))]
    for whole, rounded in cases:
        row = {"width": None, "height": None, "values": (whole,) + (None,) * 5}
        mean = mosaiclab._core._mean_row([row])["values"][0]
        high, low = divmod(abs(rounded), 2**32)  # each exact in an extended value
        exact = numpy.longdouble(high) * 2**32 + numpy.longdouble(low)
        assert mean == (exact if rounded > 0 else -exact), whole


def test_save_png_grey_and_rgb(tmp_path):
    image = pytest.importorskip("PIL.Image")
    rgb = random_rgb(5, 7)
    raw = mosaiclab.mosaic(rgb, "bggr")
    mosaiclab.save_png(rgb, tmp_path / "rgb.png")
    mosaiclab.save_png(raw, tmp_path / "raw.png")
    with image.open(tmp_path / "rgb.png") as saved:
        assert saved.mode == "RGB"
        numpy.testing.assert_array_equal(numpy.asarray(saved), rgb)
    with image.open(tmp_path / "raw.png") as saved:
        assert saved.mode == "L"
        numpy.testing.assert_array_equal(numpy.asarray(saved), raw)
    # Read back as the batch reads PNG files, grey as R = G = B.
    numpy.testing.assert_array_equal(mosaiclab.load(tmp_path / "rgb.png"), rgb)
    numpy.testing.assert_array_equal(mosaiclab.load(tmp_path / "raw.png"),
                                     numpy.repeat(raw[..., None], 3, axis=-1))
    assert mosaiclab.process(tmp_path / "rgb.png")["width"] == 7
    with pytest.raises(mosaiclab.Error, match="Cannot create file"):
        mosaiclab.save_png(rgb, tmp_path / "no" / "x.png")
    with pytest.raises(ValueError, match=r"array must be an H x W x 3 array"):
        mosaiclab.save_png(numpy.zeros((2, 2, 4), numpy.uint8), tmp_path / "x.png")


def test_run_dataset_with_pairs_gives_the_batchs_rows_and_means():
    pairs = "rggb:malvar,stripe:gradient"
    names = [str(SAMPLES / "mcm05.bmp"), "missing.jpg", str(SAMPLES / "mcm01.jpg")]
    rows, means = mosaiclab.run_dataset(names, pairs=pairs, measures="default,cpsnr")
    expected = csv_rows(run_batch(["--format", "csv", "--compare", pairs, *names]).stdout)
    assert [len(picture) for picture in rows] == [2, 2, 2] and len(means) == 2
    flat = [row for picture in rows for row in picture] + means
    assert len(flat) == len(expected)
    for row, cells in zip(flat, expected):
        for column, text in cells.items():
            assert ("" if row[column] is None else str(row[column])) == text, column
        assert row["CPSNR"] == ("" if row["values"][-1] is None
                                else mosaiclab.float_to_str(row["values"][-1]))


@pytest.mark.parametrize("arguments", [
    ["--compare", "rggb:menon,stripe:gradient", "--format", "json"],
    ["--cfa", "xtrans"],
    ["--measures", "SSIM,G Plane,DE2000", "--border", "0", "--format", "json"],
])
def test_module_prints_the_batchs_pairs(arguments):
    paths = ["samples/", "missing.jpg"]
    module = run_module(["--workers", "1", *arguments, *paths], cwd=ROOT)
    batch = run_batch(arguments + paths, cwd=ROOT)
    assert (module.returncode, batch.returncode) == (1, 1), module.stderr
    assert module.stdout == batch.stdout


def test_module_refuses_the_batchs_bad_pairs():
    for arguments in (["--compare", "rggb:gradient"], ["--cfa", "rggb", "--compare", "x:y"],
                      ["--method", "menon"], ["--measures", "nope"]):
        result = run_module([*arguments, "samples/"], cwd=ROOT)
        assert result.returncode == 2 and result.stdout == b"", arguments
        assert result.stderr.count(b"\n") == 1, result.stderr
