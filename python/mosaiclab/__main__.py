"""python3 -m mosaiclab: mosaiclab-batch's CSV or JSON output, the pictures processed on a
dask.distributed cluster."""

from __future__ import annotations

import argparse
import contextlib
import math
import os
import sys
from typing import List, Optional

from mosaiclab import _core
from mosaiclab._dataset import (
    DEFAULT_WORKER_TIMEOUT,
    ClusterError,
    check_scheduler_address,
    connected,
    expand_inputs,
    left_out_lines,
    mean_row,
    no_worker_error,
    rows_in_order,
)


def _workers(text: str) -> int:
    try:
        count = int(text)
    except ValueError:
        count = 0
    if count < 1:
        raise argparse.ArgumentTypeError(f"wants a whole number of at least 1, not '{text}'")
    return count


def _seconds(text: str) -> float:
    try:
        seconds = float(text)
    except ValueError:
        seconds = math.nan
    if not (math.isfinite(seconds) and seconds > 0):
        raise argparse.ArgumentTypeError(f"wants a number of seconds above 0, not '{text}'")
    return seconds


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m mosaiclab",
        description="Prints what mosaiclab-batch --format csv|json prints for the same PATHs "
        "(the same standard output and exit status), each picture processed on a "
        "dask.distributed worker. A folder stands for its .bmp, .jpg and .jpeg files, sorted "
        "by name; a folder that yields no picture is a usage error. The decoders' warnings and "
        "the values each mean left out go to stderr, as the batch says them. Exit status: 0 when every picture succeeded, 1 when any failed (those the "
        "cluster could not process among them), 2 for a usage error, a cluster that cannot be "
        "started or joined (nothing printed then) or a worker that cannot import mosaiclab.",
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument(
        "--scheduler",
        metavar="ADDRESS",
        help="join the running cluster whose scheduler is at ADDRESS, as tcp://HOST:8786 (its "
        "workers must import mosaiclab and see the pictures under the same full paths)",
    )
    where.add_argument(
        "--workers",
        metavar="N",
        type=_workers,
        help="start a local cluster of N worker processes (default: one a core; never more "
        "than there are pictures)",
    )
    parser.add_argument(
        "--worker-timeout",
        metavar="SECONDS",
        type=_seconds,
        default=DEFAULT_WORKER_TIMEOUT,
        help="when the cluster has had no worker for SECONDS, stop: every picture not "
        "processed yet fails with 'not processed: no worker for SECONDS s' "
        "(default: %(default)g)",
    )
    parser.add_argument("--format", choices=("csv", "json"), default="csv", help="default: csv")
    parser.add_argument("--version", action="version", version=f"mosaiclab {_core.__version__}")
    parser.add_argument("paths", nargs="+", metavar="PATH", help="a picture or a folder")
    return parser


def main(argv: Optional[List[str]] = None) -> int:
    args = _parser().parse_args(argv)
    if args.scheduler is not None:
        try:
            check_scheduler_address(args.scheduler)
        except ValueError as error:
            print(f"mosaiclab: --scheduler: {error}", file=sys.stderr)
            return 2
    try:
        pictures = expand_inputs(args.paths)
    except ValueError as error:
        print(f"mosaiclab: {error} (see --help)", file=sys.stderr)
        return 2
    with contextlib.ExitStack() as stack:
        client = None
        if pictures:  # no cluster is needed for none
            workers = min(args.workers or os.cpu_count() or 1, len(pictures))
            try:
                client = stack.enter_context(
                    connected(scheduler=args.scheduler, workers=workers, processes=True))
            except Exception as error:  # a timeout, TLS without its settings, no distributed
                print(f"mosaiclab: cannot start or join the cluster: {error}", file=sys.stderr)
                return 2
        out = sys.stdout.buffer
        writer = _core._TextWriter(args.format)
        begun = False

        def emit(text: bytes) -> None:
            out.write(text)
            out.flush()

        def begin() -> None:  # once a row is there, so that a cluster that fails prints none
            nonlocal begun
            if not begun:
                emit(writer.begin())
                begun = True

        rows = []
        if client is not None:
            try:
                for row in rows_in_order(client, pictures, args.worker_timeout):
                    rows.append(row)
                    begin()
                    emit(writer.picture(row))
            except ClusterError as error:
                print(f"mosaiclab: {error}", file=sys.stderr)
                return 2
        begin()
        mean = mean_row(rows)
        emit(writer.end(mean))
    for row in rows:
        for warning in row.get("warnings", ()):
            print(f"mosaiclab: {row['file']}: warning: {warning}", file=sys.stderr)
    for line in left_out_lines(mean, "mosaiclab"):
        print(line, file=sys.stderr)
    left = sum(row["error"] == no_worker_error(args.worker_timeout) for row in rows)
    if left:
        print(f"mosaiclab: the cluster has had no worker for {args.worker_timeout:.15g} s: "
              f"{left} of {len(rows)} pictures not processed", file=sys.stderr)
    return 1 if any(row["failed"] for row in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
