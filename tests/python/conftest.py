"""What the module's tests share: the build tree (MOSAICLAB_BUILD, else build/), the module from
it, mosaiclab-batch's output on the samples, and a reader of the BMP files the batch saves."""

import csv
import io
import os
import pathlib
import signal
import struct
import subprocess
import sys

import numpy
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("MOSAICLAB_BUILD", ROOT / "build")).resolve()
sys.path.insert(0, str(BUILD / "python"))

SAMPLES = ROOT / "samples"
SAMPLE_NAMES = sorted(p.name for p in SAMPLES.iterdir() if p.suffix in (".bmp", ".jpg"))
BATCH = BUILD / "cli" / "mosaiclab-batch"
MEASURE_COLUMNS = ("G Plane", "R Plane", "B Plane", "Color", "MeanSE", "MeanDCIELab")


def run(arguments, cwd=None, timeout=240):
    """Runs a program with its output into pipes (neither a terminal), in a session of its own:
    on a timeout the program and every process it started are killed."""
    env = dict(os.environ, PYTHONPATH=str(BUILD / "python"), PYTHONDONTWRITEBYTECODE="1")
    with subprocess.Popen(arguments, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, start_new_session=True) as program:
        try:
            stdout, stderr = program.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(program.pid, signal.SIGKILL)
            program.communicate()
            raise
    return subprocess.CompletedProcess(arguments, program.returncode, stdout, stderr)


def run_module(arguments, cwd=None):
    return run([sys.executable, "-m", "mosaiclab", *arguments], cwd=cwd)


def run_batch(arguments, cwd=None):
    return run([str(BATCH), *arguments], cwd=cwd)


def csv_rows(output: bytes):
    """The CSV's rows as dicts (names that are not UTF-8 kept as surrogates)."""
    text = output.decode("utf-8", "surrogateescape")
    return list(csv.DictReader(io.StringIO(text, newline="")))


def bmp_pixels(data: bytes) -> numpy.ndarray:
    """The pixels of an uncompressed 24-bit bottom-up BMP as H x W x 3, R, G, B, top row first."""
    assert data[:2] == b"BM"
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (3 * width + 3) // 4 * 4
    stored = numpy.frombuffer(data, numpy.uint8, stride * height, 54).reshape(height, stride)
    return stored[:, : 3 * width].reshape(height, width, 3)[::-1, :, ::-1]


def as_cells(row, columns):
    """A row of process() as the batch's texts of `columns`: width and height (ints, None when
    not decoded) as their digits or the empty cell."""
    return {column: "" if row[column] is None else str(row[column]) for column in columns}


@pytest.fixture(scope="session")
def batch_samples(tmp_path_factory):
    """mosaiclab-batch --format csv --save-dir DIR on each sample: {name: row} and DIR."""
    saved = tmp_path_factory.mktemp("saved")
    result = run_batch(["--format", "csv", "--save-dir", str(saved), str(SAMPLES)])
    assert result.returncode == 0, result.stderr
    rows = {pathlib.Path(row["file"]).name: row for row in csv_rows(result.stdout)}
    return rows, saved


def pytest_configure(config):
    # Debian's tornado under distributed's LocalCluster: a deprecation notice, nothing wrong.
    config.addinivalue_line("filterwarnings",
                            "ignore:make_current is deprecated:DeprecationWarning")
