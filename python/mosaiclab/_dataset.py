"""Runs of whole datasets: process() mapped over the pictures on a dask.distributed cluster.

Each picture's work is independent, so the pictures go to the cluster's workers one task each;
the client expands the folders, gives every worker the full path the batch would open, and
puts the rows back into input order as they come in. A run checks that the workers can import
mosaiclab before it hands them work, and gives up on the pictures left when the cluster has had
no worker for a while."""

from __future__ import annotations

import asyncio
import contextlib
import logging
import math
import numbers
import os
import time
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple

from mosaiclab import _core

Row = Dict[str, Any]

DEFAULT_WORKER_TIMEOUT = 60.0


class ClusterError(RuntimeError):
    """A cluster that cannot run mosaiclab's work: one of its workers cannot import mosaiclab.
    str() names the workers and says how to mend them."""


def _process_as_given(full_path: str, given: str) -> Row:
    # The batch names a picture as it was given and opens it by its full path: a worker in
    # another folder reads the same file and reports the same texts.
    row = _core._batch_row(full_path)
    row["file"] = given
    return row


def expand_inputs(paths: Sequence[Any]) -> List[str]:
    """The batch's pictures for its PATH arguments: each folder becomes its .bmp, .jpg and
    .jpeg files sorted by name; ValueError when a folder cannot be read or holds no picture."""
    return _core._expand_inputs(paths)


def _quiet_scheduler() -> Dict[str, Any]:
    # The scheduler's HTTP server on a free loopback port, without the dashboard: a busy 8787
    # would otherwise cost a warning on stderr.
    return {"dashboard_address": "127.0.0.1:0", "scheduler_kwargs": {"dashboard": False}}


def local_cluster(n_workers: int):
    """A dask.distributed LocalCluster of worker processes with one thread each, on the
    loopback address, without a dashboard. The processes are spawned: a script that starts one
    must keep its work under `if __name__ == "__main__":`."""
    from distributed import LocalCluster

    return LocalCluster(
        n_workers=n_workers,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        silence_logs=logging.ERROR,
        **_quiet_scheduler(),
    )


def thread_cluster(n_threads: int):
    """A dask.distributed LocalCluster of one worker of `n_threads` threads inside this process:
    nothing is spawned, so no script is imported again (process() releases the GIL, so the
    threads work side by side)."""
    from distributed import LocalCluster

    return LocalCluster(
        n_workers=1,
        threads_per_worker=n_threads,
        processes=False,
        silence_logs=logging.ERROR,
        **_quiet_scheduler(),
    )


@contextlib.contextmanager
def connected(client=None, scheduler: Optional[str] = None, workers: Optional[int] = None,
              processes: bool = False):
    """The client to use: the one given, one joined to the scheduler at `scheduler`, or one of
    a LocalCluster of `workers` processes (`processes`) or threads of one worker (the number of
    cores when None); made ones are closed on leaving."""
    if client is not None:
        yield client
        return
    from distributed import Client

    if scheduler is not None:
        with Client(scheduler) as made:
            _forget_closing_timeouts(made.loop.asyncio_loop)
            yield made
        return
    count = workers or os.cpu_count() or 1
    made_cluster = local_cluster(count) if processes else thread_cluster(count)
    with made_cluster as cluster, Client(cluster) as made:
        _forget_closing_timeouts(made.loop.asyncio_loop)
        yield made


def _forget_closing_timeouts(loop) -> None:
    # dask.distributed's batched streams wait out their send interval on a tornado timeout;
    # when a client closes within that interval, its loop stops before the timeout is taken,
    # and once collected the loop reports it on stderr as "Future exception was never
    # retrieved ... TimeoutError". A timeout that nobody waited for is no fault of the run.
    def report(loop, context):
        if not (context.get("message", "").startswith("Future exception was never retrieved")
                and isinstance(context.get("exception"), asyncio.TimeoutError)):
            loop.default_exception_handler(context)

    loop.set_exception_handler(report)


def check_scheduler_address(address: str) -> None:
    """ValueError saying why, when `address` cannot be a scheduler's: [SCHEME://]HOST:PORT, as
    tcp://10.0.0.5:8786 (tcp when no scheme is given), of a scheme dask.distributed knows."""
    from distributed.comm.addressing import get_address_host_port

    try:
        _, port = get_address_host_port(address)
    except (ValueError, TypeError) as error:
        reason = str(error)
    else:
        if 0 < port < 65536:
            return
        reason = f"port {port} is out of range"
    raise ValueError(f"'{address}' is not a scheduler's address such as tcp://HOST:8786: "
                     f"{reason}")


def check_worker_timeout(seconds: Optional[float]) -> None:
    """ValueError unless `seconds` is None or a finite number above 0."""
    if seconds is None:
        return
    if isinstance(seconds, bool) or not isinstance(seconds, numbers.Real):
        raise TypeError(f"worker_timeout must be a number of seconds or None, not "
                        f"{type(seconds).__name__}")
    if not (math.isfinite(seconds) and seconds > 0):
        raise ValueError(f"worker_timeout must be a number of seconds above 0, not {seconds}")


def no_worker_error(seconds: float) -> str:
    """The error of a picture left when the cluster has had no worker for `seconds`."""
    return f"not processed: no worker for {float(seconds):.15g} s"


def _not_processed(given: str, error: str) -> Row:
    # A row as the batch prints a picture that failed before it was read: its name, empty
    # cells and the error.
    row: Row = {column: "" for column in _core._columns}
    row["file"] = given
    row["error"] = error
    row["values"] = _core._mean_row([])["values"]  # no value of any measure
    row["failed"] = True
    row["warnings"] = []
    return row


def _check_workers(client) -> None:
    # Every worker must import the package the tasks come from; exec is a builtin, so the
    # check itself reaches any worker. One that cannot be reached (OSError) is the
    # scheduler's to drop.
    outcomes = client.run(exec, "import mosaiclab", on_error="return")
    failed = {address: outcome for address, outcome in outcomes.items()
              if isinstance(outcome, Exception) and not isinstance(outcome, OSError)}
    if failed:
        raise _import_error(sorted(failed), next(iter(failed.values())))


def _import_error(addresses: Sequence[str], error: BaseException) -> ClusterError:
    if not addresses:
        who, them = "a worker", "it"
    elif len(addresses) == 1:
        who, them = f"the worker {addresses[0]}", "it"
    else:
        who, them = "the workers " + ", ".join(addresses), "them"
    return ClusterError(
        f"{who} cannot import mosaiclab ({type(error).__name__}: {error}); start {them} with "
        f"the build's python folder on PYTHONPATH (PYTHONPATH=BUILD/python) or install "
        f"mosaiclab into the workers' Python")


class _NoWorkerClock:
    """How long the cluster has had no worker, seen from the client."""

    def __init__(self, client, seconds: float):
        self.client = client
        self.seconds = float(seconds)
        self.poll = min(1.0, self.seconds / 10)
        self._since: Optional[float] = None

    def expired(self) -> bool:
        now = time.monotonic()
        if self.client.nthreads():
            self._since = None
            return False
        if self._since is None:
            self._since = now
        return now - self._since >= self.seconds


def rows_in_order(client, pictures: Sequence[str],
                  worker_timeout: Optional[float] = DEFAULT_WORKER_TIMEOUT) -> Iterator[Row]:
    """process() of every picture on the client's cluster, yielded in input order, each as soon
    as it and every earlier one are done. ClusterError when a worker cannot import mosaiclab.
    When the cluster has had no worker for `worker_timeout` seconds (None: wait as long as it
    takes), every picture not processed yet gets a failed row with no_worker_error()."""
    check_worker_timeout(worker_timeout)
    if not pictures:
        return
    from distributed import TimeoutError

    _check_workers(client)
    full_paths = [_core._full_path(picture) for picture in pictures]
    futures = client.map(_process_as_given, full_paths, list(pictures), pure=False)
    clock = None if worker_timeout is None else _NoWorkerClock(client, worker_timeout)
    for index, future in enumerate(futures):
        while True:
            try:
                row = future.result(timeout=None if clock is None else clock.poll)
                break
            except TimeoutError:
                if not clock.expired():
                    continue
                client.cancel(futures[index:])
                error = no_worker_error(worker_timeout)
                for given in pictures[index:]:
                    yield _not_processed(given, error)
                return
            except ImportError as error:  # a worker that joined after the check
                client.cancel(futures[index:])
                _check_workers(client)
                raise _import_error([], error) from None
        yield row


TOO_SMALL_TO_MEASURE = 1000000000


def mean_row(rows: Sequence[Row]) -> Row:
    """The batch's mean row of these rows: the cells by column name ("file" is "mean", width
    and height empty), "values", the six column means as numpy.longdouble (the batch sums in
    long double in input order), None where no picture has a value, and "mean_left_out", how
    many values each mean left out by column: a value of 1000000000 (too small to measure) is
    left out unless every picture with a value has it."""
    rows = list(rows)
    mean = _core._mean_row(rows)
    columns = [column for column in _core._columns
               if column not in ("file", "width", "height", "error")]
    left_out = {}
    for index, column in enumerate(columns):
        present = [row["values"][index] for row in rows if row["values"][index] is not None]
        sentinels = sum(value == TOO_SMALL_TO_MEASURE for value in present)
        left_out[column] = sentinels if sentinels < len(present) else 0
    mean["mean_left_out"] = left_out
    return mean


def left_out_lines(mean: Row, program: str) -> List[str]:
    """What stderr says of a mean row's left-out values, as mosaiclab-batch says it."""
    return [f"{program}: mean: {column} left out {count} value{'' if count == 1 else 's'} of "
            f"1000000000 (too small to measure)"
            for column, count in mean["mean_left_out"].items() if count]


def run_dataset(paths: Sequence[Any], client=None,
                worker_timeout: Optional[float] = DEFAULT_WORKER_TIMEOUT
                ) -> Tuple[List[Row], Row]:
    """Runs process() over a dataset on a dask.distributed cluster.

    paths: pictures or folders, or one of them (a folder stands for its .bmp, .jpg and .jpeg
    files, sorted by name, as in mosaiclab-batch); every worker must see the files under the
    same full paths. A path is taken as the batch takes it: an empty one gives a failed row.
    client: a dask.distributed.Client; None runs the pictures on threads of this process (a
    LocalCluster of one worker, one thread a core, no more than there are pictures), so a
    plain script needs no `if __name__ == "__main__":`; a LocalCluster of processes made by
    the caller does.
    worker_timeout: when the cluster has had no worker for this many seconds, every picture
    not processed yet gets a failed row with the error "not processed: no worker for N s";
    None waits as long as it takes.

    Returns (rows, mean): the rows of process() in input order, and the mean row computed as
    mosaiclab-batch computes it (see mean_row). ValueError when a folder cannot be read,
    ClusterError when a worker cannot import mosaiclab."""
    check_worker_timeout(worker_timeout)
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    pictures = expand_inputs(paths)
    if not pictures:
        return [], mean_row([])
    with connected(client, workers=min(os.cpu_count() or 1, len(pictures))) as used:
        rows = list(rows_in_order(used, pictures, worker_timeout))
    return rows, mean_row(rows)
