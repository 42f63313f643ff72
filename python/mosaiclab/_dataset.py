"""Runs of whole datasets: process() mapped over the pictures on a dask.distributed cluster.

Each picture's work is independent, so the pictures go to the cluster's workers one task each;
the client expands the folders, gives every worker the full path the batch would open, and
puts the rows back into input order as they come in."""

from __future__ import annotations

import contextlib
import logging
import os
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple

from mosaiclab import _core

Row = Dict[str, Any]


def _process_as_given(full_path: str, given: str) -> Row:
    # The batch names a picture as it was given and opens it by its full path: a worker in
    # another folder reads the same file and reports the same texts.
    row = _core._batch_row(full_path)
    row["file"] = given
    return row


def expand_inputs(paths: Sequence[Any]) -> List[str]:
    """The batch's pictures for its PATH arguments: each folder becomes its .bmp, .jpg and
    .jpeg files sorted by name; ValueError when a folder cannot be read."""
    return _core._expand_inputs(paths)


def local_cluster(n_workers: int):
    """A dask.distributed LocalCluster of worker processes with one thread each, on the
    loopback address, without a dashboard."""
    from distributed import LocalCluster

    return LocalCluster(
        n_workers=n_workers,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        silence_logs=logging.ERROR,
    )


@contextlib.contextmanager
def connected(client=None, scheduler: Optional[str] = None, workers: Optional[int] = None):
    """The client to use: the one given, one joined to the scheduler at `scheduler`, or one of
    a LocalCluster of `workers` processes (the number of cores when None); made ones are closed
    on leaving."""
    if client is not None:
        yield client
        return
    from distributed import Client

    if scheduler is not None:
        with Client(scheduler) as made:
            yield made
        return
    with local_cluster(workers or os.cpu_count() or 1) as cluster, Client(cluster) as made:
        yield made


def rows_in_order(client, pictures: Sequence[str]) -> Iterator[Row]:
    """process() of every picture on the client's cluster, yielded in input order, each as soon
    as it and every earlier one are done."""
    if not pictures:
        return
    from distributed import as_completed

    full_paths = [_core._full_path(picture) for picture in pictures]
    futures = client.map(_process_as_given, full_paths, list(pictures), pure=False)
    position = {future.key: index for index, future in enumerate(futures)}
    finished: Dict[int, Row] = {}
    following = 0
    for future, row in as_completed(futures, with_results=True):
        finished[position[future.key]] = row
        while following in finished:
            yield finished.pop(following)
            following += 1


def mean_row(rows: Sequence[Row]) -> Row:
    """The batch's mean row of these rows: the cells by column name ("file" is "mean") and
    "values", the six column means as numpy.longdouble (the batch sums in long double in input
    order), None where no picture has a value."""
    return _core._mean_row(rows)


def run_dataset(paths: Sequence[Any], client=None) -> Tuple[List[Row], Row]:
    """Runs process() over a dataset on a dask.distributed cluster.

    paths: pictures or folders, or one of them (a folder stands for its .bmp, .jpg and .jpeg
    files, sorted by name, as in mosaiclab-batch); every worker must see the files under the
    same full paths.
    client: a dask.distributed.Client; None starts a LocalCluster for this call, with one
    worker process a core (no more than there are pictures).

    Returns (rows, mean): the rows of process() in input order, and the mean row computed as
    mosaiclab-batch computes it (see mean_row). ValueError when a folder cannot be read."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    pictures = expand_inputs(paths)
    if not pictures:
        return [], mean_row([])
    with connected(client, workers=min(os.cpu_count() or 1, len(pictures))) as used:
        rows = list(rows_in_order(used, pictures))
    return rows, mean_row(rows)
