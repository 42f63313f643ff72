"""Runs over a cluster: run_dataset on a LocalCluster of two workers, and python3 -m mosaiclab
started on its own cluster or joining a running one, each against mosaiclab-batch; clusters that
cannot run the work (no worker, workers without the module, addresses that are none)."""

import json
import logging
import os
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest
from distributed import Client, LocalCluster

import mosaiclab
from conftest import (MEASURE_COLUMNS, ROOT, SAMPLE_NAMES, SAMPLES, csv_rows, run, run_batch,
                      run_module)
from mosaiclab.__main__ import main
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
    mosaiclab.save_bmp(numpy.full((10, 10, 3), 128, numpy.uint8), folder / "grey.bmp")
    jpeg = (SAMPLES / "kodim23.jpg").read_bytes()
    (folder / "cut.jpg").write_bytes(jpeg[:len(jpeg) // 2])  # completed with grey rows
    (folder / "empty.bmp").write_bytes(b"")
    (folder / "text.jpg").write_bytes(b"no picture")
    (folder / "notes.txt").write_bytes(b"left out")
    (folder / "inside.jpg").mkdir()  # a folder, left out
    return folder


def test_two_local_workers_print_the_batch_csv_of_the_samples(cluster):
    # Another cluster is running (and may hold the usual ports): the run's own cluster starts
    # and closes without a word on stderr all the same.
    module = run_module(["--workers", "2", "samples/"], cwd=ROOT)
    batch = run_batch(["--format", "csv", "samples/"], cwd=ROOT)
    assert (module.returncode, batch.returncode) == (0, 0), module.stderr
    assert module.stdout == batch.stdout
    assert module.stderr == b""


def test_joining_a_running_cluster_prints_the_batch_json(cluster, mixed):
    # Relative paths, from another folder than the workers': the texts are the batch's still
    # (the empty PATH too, which the batch reports as a file it cannot open).
    arguments = ["--format", "json", "mixed", "missing.jpg", ""]
    module = run_module(["--scheduler", cluster.scheduler_address, *arguments], cwd=mixed.parent)
    batch = run_batch(arguments, cwd=mixed.parent)
    assert (module.returncode, batch.returncode) == (1, 1), module.stderr
    assert module.stdout == batch.stdout
    # The cut JPEG's warnings and the grey picture's values left out of the mean, as the batch
    # says them (which also counts the files its folder walk skipped).
    said = [line.replace("mosaiclab-batch: ", "mosaiclab: ", 1)
            for line in batch.stderr.decode().splitlines() if "skipped" not in line]
    assert any("cut.jpg: warning: Premature end of JPEG file" in line for line in said)
    assert "mosaiclab: mean: Color left out 1 value of 1000000000 (too small to measure)" in said
    assert module.stderr.decode().splitlines() == said


def test_a_plain_script_runs_on_threads_of_its_own(tmp_path):
    # No `if __name__ == "__main__":`: a cluster of processes would import the script again in
    # each of them, and each would start a cluster of its own.
    script = tmp_path / "plain.py"
    script.write_text("import json, sys, mosaiclab\n"
                      "rows, mean = mosaiclab.run_dataset(sys.argv[1])\n"
                      "columns = mosaiclab._core._columns\n"
                      "print(json.dumps([{c: row[c] for c in columns} for row in rows + [mean]]))\n")
    result = run([sys.executable, str(script), str(SAMPLES)], cwd=tmp_path, timeout=60)
    assert (result.returncode, result.stderr) == (0, b"")
    assert json.loads(result.stdout) == csv_rows(run_batch([str(SAMPLES)]).stdout)


def test_run_dataset_gives_the_batch_rows_in_order_and_its_mean(cluster, mixed):
    with Client(cluster) as client:
        rows, mean = mosaiclab.run_dataset([mixed, SAMPLES / "kodim23.jpg"], client)
    expected = csv_rows(run_batch(["--format", "csv", str(mixed),
                                   str(SAMPLES / "kodim23.jpg")]).stdout)
    assert [{key: row[key] for key in expected[0]} for row in rows] == expected[:-1]
    assert {key: mean[key] for key in expected[0]} == expected[-1]
    assert (mean["width"], mean["height"]) == ("", "")
    batch_json = json.loads(run_batch(["--format", "json", str(mixed),
                                       str(SAMPLES / "kodim23.jpg")]).stdout)
    assert mean["mean_left_out"] == batch_json["mean_left_out"]
    assert mean["mean_left_out"]["Color"] == 1  # the grey picture's
    assert [row["warnings"] for row in rows] == [row["warnings"] for row in batch_json["pictures"]]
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
    ["--worker-timeout", "0", "samples"],
    ["--worker-timeout", "nan", "samples"],
])
def test_usage_errors_exit_with_2(arguments):
    result = run_module(arguments, cwd=ROOT)
    assert (result.returncode, result.stdout) == (2, b"")


def test_version_is_the_batchs(capsys):
    with pytest.raises(SystemExit) as exited:
        main(["--version"])
    batch = run_batch(["--version"]).stdout.decode()
    assert exited.value.code == 0
    assert capsys.readouterr().out == f"mosaiclab {mosaiclab.__version__}\n" == \
        batch.replace("mosaiclab-batch", "mosaiclab")


@pytest.mark.parametrize("address,reason", [
    ("bogus", "missing port number"),
    ("http://127.0.0.1:8786", "unknown address scheme 'http'"),
    ("tcp://127.0.0.1:70000", "port 70000 is out of range"),
])
def test_a_malformed_scheduler_address_is_one_line(address, reason, capsysbinary):
    assert main(["--scheduler", address, str(SAMPLES)]) == 2
    printed = capsysbinary.readouterr()
    line = printed.err.decode()
    assert printed.out == b"" and line.count("\n") == 1, line
    assert f"'{address}'" in line and reason in line, line


def test_a_folder_without_pictures_is_an_error_before_any_cluster(tmp_path):
    # As the batch says it: one line naming the folder, exit 2, nothing printed; no cluster is
    # joined (nothing listens at that address).
    (tmp_path / "notes.txt").write_text("no picture")
    module = run_module(["--scheduler", "tcp://127.0.0.1:1", str(tmp_path)])
    batch = run_batch([str(tmp_path)])
    assert (module.returncode, module.stdout) == (2, b"") == (batch.returncode, batch.stdout)
    assert module.stderr.decode().splitlines() == [
        "mosaiclab: " + batch.stderr.decode().splitlines()[-1].split(": ", 1)[1]]
    assert f"{tmp_path}: no picture" in module.stderr.decode()
    with pytest.raises(ValueError, match="no picture"):
        mosaiclab.run_dataset(tmp_path)


def test_a_scheduler_that_does_not_answer_is_one_line(monkeypatch):
    # Nothing listens there: the connection times out (in 2 s here) and says so, no traceback.
    monkeypatch.setenv("DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT", "2")
    module = run_module(["--scheduler", "tcp://127.0.0.1:1", "samples"], cwd=ROOT)
    assert (module.returncode, module.stdout) == (2, b"")
    line = module.stderr.decode()
    assert line.count("\n") == 1, line
    assert line.startswith("mosaiclab: cannot start or join the cluster: "), line


@pytest.fixture
def workerless():
    """A running scheduler with no worker, on the loopback address."""
    with LocalCluster(n_workers=0, processes=False, protocol="tcp://", host="127.0.0.1",
                      dashboard_address="127.0.0.1:0", scheduler_kwargs={"dashboard": False},
                      silence_logs=logging.ERROR) as running:
        yield running


@pytest.mark.parametrize("format", ["csv", "json"])
def test_pictures_left_without_a_worker_fail_in_their_rows(workerless, tmp_path, format):
    # Each row prints as the batch prints a picture it cannot open: the name, empty cells and
    # the error.
    pictures, nowhere = tmp_path / "pictures", tmp_path / "nowhere"
    pictures.mkdir()
    nowhere.mkdir()
    names = ["kodim23.jpg", "mcm05.bmp"]
    for name in names:
        (pictures / name).write_bytes((SAMPLES / name).read_bytes())
    module = run_module(["--scheduler", workerless.scheduler_address, "--worker-timeout", "1",
                         "--format", format, *names], cwd=pictures)
    batch = run_batch(["--format", format, *names], cwd=nowhere)
    expected = batch.stdout
    for name in names:
        expected = expected.replace(f"Cannot open file {nowhere / name}.".encode(),
                                    b"not processed: no worker for 1 s")
    assert module.returncode == 1
    assert module.stdout == expected
    assert module.stderr.decode() == \
        "mosaiclab: the cluster has had no worker for 1 s: 2 of 2 pictures not processed\n"


def test_run_dataset_stops_when_no_worker_comes(workerless):
    with Client(workerless) as client:
        started = time.monotonic()
        rows, mean = mosaiclab.run_dataset([SAMPLES, "missing.jpg"], client, worker_timeout=1)
        assert time.monotonic() - started >= 1
    names = [str(SAMPLES / name) for name in SAMPLE_NAMES] + ["missing.jpg"]
    assert [row["file"] for row in rows] == names
    for row in rows:
        assert row["error"] == "not processed: no worker for 1 s" and row["failed"]
        assert {row[column] for column in ("width", "height", *MEASURE_COLUMNS)} == {""}
        assert row["values"] == (None,) * 6 and row["warnings"] == []
    assert mean["values"] == (None,) * 6


def test_a_worker_that_comes_in_time_does_the_work(workerless):
    with Client(workerless) as client:
        threading.Timer(1, workerless.scale, [1]).start()
        rows, _ = mosaiclab.run_dataset(SAMPLES / "mcm05.bmp", client, worker_timeout=20)
    assert rows == [mosaiclab.process(SAMPLES / "mcm05.bmp")] and not rows[0]["failed"]


@pytest.mark.parametrize("timeout,error", [
    (0, ValueError), (-1, ValueError), (float("inf"), ValueError), (float("nan"), ValueError),
    ("60", TypeError), (True, TypeError),
])
def test_worker_timeout_must_be_seconds(timeout, error):
    with pytest.raises(error, match="worker_timeout must be"):
        mosaiclab.run_dataset(SAMPLES, worker_timeout=timeout)


# A LocalCluster whose workers start without mosaiclab on their path: PYTHONPATH is not set for
# it and its folder holds no module. It prints its scheduler's address, then for each line N it
# reads scales to N workers and prints their addresses; the end of its input closes it.
_CLUSTER_WITHOUT_MODULE = """
import importlib.util, json, logging, sys
from distributed import Client, LocalCluster
def say(message):
    print(json.dumps(message), flush=True)
if importlib.util.find_spec("mosaiclab"):
    say({"skip": "this Python has mosaiclab installed"})
    sys.exit()
with LocalCluster(n_workers=0, threads_per_worker=1, processes=True, host="127.0.0.1",
                  dashboard_address="127.0.0.1:0", scheduler_kwargs={"dashboard": False},
                  silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
    say({"address": cluster.scheduler_address})
    for line in sys.stdin:
        cluster.scale(int(line))
        client.wait_for_workers(int(line))
        say({"workers": sorted(client.nthreads())})
"""


class _ClusterWithoutModule:
    def __init__(self, folder):
        env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
        self.process = subprocess.Popen(
            [sys.executable, "-c", _CLUSTER_WITHOUT_MODULE], cwd=folder, env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.address = self._read().get("address")

    def _read(self):
        message = json.loads(self.process.stdout.readline() or "{}")
        if "skip" in message:
            pytest.skip(message["skip"])
        return message

    def scale(self, workers):
        self.process.stdin.write(f"{workers}\n")
        self.process.stdin.flush()
        return self._read()["workers"]

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


@pytest.fixture
def without_module(tmp_path):
    cluster = _ClusterWithoutModule(tmp_path)
    try:
        yield cluster
    finally:
        cluster.close()


def _names_the_fix(message, workers):
    return all(worker in message for worker in workers) and "PYTHONPATH" in message and \
        "install mosaiclab" in message


def test_a_worker_without_the_module_is_named_in_one_line(without_module):
    workers = without_module.scale(1)
    module = run_module(["--scheduler", without_module.address, "samples"], cwd=ROOT)
    assert (module.returncode, module.stdout) == (2, b"")
    line = module.stderr.decode()
    assert line.count("\n") == 1 and _names_the_fix(line, workers), line
    with Client(without_module.address) as client, pytest.raises(mosaiclab.ClusterError) as raised:
        mosaiclab.run_dataset(SAMPLES, client)
    assert _names_the_fix(str(raised.value), workers) and f"mosaiclab: {raised.value}\n" == line


def test_a_worker_without_the_module_that_joins_late_is_named(without_module):
    with Client(without_module.address) as client:
        outcome = []

        def run_with_client():
            try:
                mosaiclab.run_dataset(SAMPLES / "mcm05.bmp", client)
            except mosaiclab.ClusterError as error:
                outcome.append(error)

        running = threading.Thread(target=run_with_client)
        running.start()
        while running.is_alive() and not client.futures:  # the work is handed out
            time.sleep(0.05)
        workers = without_module.scale(1)
        running.join(60)
    assert len(outcome) == 1 and _names_the_fix(str(outcome[0]), workers), outcome
