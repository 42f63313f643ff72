"""Runs over a cluster: run_dataset on a LocalCluster of two workers, and python3 -m mosaiclab
started on its own cluster or joining a running one, each against mosaiclab-batch."""

import numpy
import pytest
from distributed import Client

import mosaiclab
from conftest import MEASURE_COLUMNS, ROOT, SAMPLES, csv_rows, run_batch, run_module
from mosaiclab._dataset import local_cluster


@pytest.fixture(scope="module")
def cluster():
    with local_cluster(2) as running:
        yield running


@pytest.fixture(scope="module")
def mixed(tmp_path_factory):
    """A folder of pictures that succeed and fail in every way the batch reports."""
    folder = tmp_path_factory.mktemp("data") / "mixed"
    folder.mkdir()
    (folder / "b.BMP").write_bytes((SAMPLES / "mcm05.bmp").read_bytes())
    rng = numpy.random.default_rng(3)
    mosaiclab.save_bmp(rng.integers(0, 256, (6, 6, 3), dtype=numpy.uint8), folder / "small.bmp")
    mosaiclab.save_bmp(rng.integers(0, 256, (9, 12, 3), dtype=numpy.uint8),
                       folder / "caf\udce9.bmp")  # a name that is not UTF-8
    (folder / "empty.bmp").write_bytes(b"")
    (folder / "text.jpg").write_bytes(b"no picture")
    (folder / "notes.txt").write_bytes(b"left out")
    (folder / "inside.jpg").mkdir()  # a folder, left out
    return folder


def test_two_local_workers_print_the_batch_csv_of_the_samples():
    module = run_module(["--workers", "2", "samples/"], cwd=ROOT)
    batch = run_batch(["--format", "csv", "samples/"], cwd=ROOT)
    assert (module.returncode, batch.returncode) == (0, 0), module.stderr
    assert module.stdout == batch.stdout


def test_joining_a_running_cluster_prints_the_batch_json(cluster, mixed):
    # Relative paths, from another folder than the workers': the texts are the batch's still
    # (the empty PATH too, which the batch reports as a file it cannot open).
    arguments = ["--format", "json", "mixed", "missing.jpg", ""]
    module = run_module(["--scheduler", cluster.scheduler_address, *arguments], cwd=mixed.parent)
    batch = run_batch(arguments, cwd=mixed.parent)
    assert (module.returncode, batch.returncode) == (1, 1), module.stderr
    assert module.stdout == batch.stdout


def test_run_dataset_gives_the_batch_rows_in_order_and_its_mean(cluster, mixed):
    with Client(cluster) as client:
        rows, mean = mosaiclab.run_dataset([mixed, SAMPLES / "kodim23.jpg"], client)
    expected = csv_rows(run_batch(["--format", "csv", str(mixed),
                                   str(SAMPLES / "kodim23.jpg")]).stdout)
    assert [{key: row[key] for key in expected[0]} for row in rows] == expected[:-1]
    assert {key: mean[key] for key in expected[0]} == expected[-1]
    assert [row["failed"] for row in rows] == [bool(row["error"]) for row in expected[:-1]]
    for row in rows:  # the extended values themselves came back from the workers
        local = mosaiclab.process(row["file"])["values"]
        assert [v if v is None else v.tobytes() for v in row["values"]] == \
               [v if v is None else v.tobytes() for v in local]
    assert [mosaiclab.float_to_str(v) if v is not None else "" for v in mean["values"]] == \
           [mean[column] for column in MEASURE_COLUMNS]


@pytest.mark.parametrize("arguments", [
    [],
    ["--workers", "0", "samples"],
    ["--workers", "2", "--scheduler", "tcp://127.0.0.1:1", "samples"],
    ["--format", "table", "samples"],
])
def test_usage_errors_exit_with_2(arguments):
    result = run_module(arguments, cwd=ROOT)
    assert (result.returncode, result.stdout) == (2, b"")


def test_no_pictures_need_no_cluster(tmp_path):
    # An empty folder: the header and an empty mean row, as the batch prints them.
    module = run_module(["--scheduler", "tcp://127.0.0.1:1", str(tmp_path)])
    assert (module.returncode, module.stdout) == (0, run_batch([str(tmp_path)]).stdout)
