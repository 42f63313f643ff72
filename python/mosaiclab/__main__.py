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


def _border(text: str) -> int:
    if not text.isdigit():
        raise argparse.ArgumentTypeError(f"wants a whole number of 0 or more, not '{text}'")
    return int(text)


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
    parser.add_argument("--cfa", metavar="PATTERN", help="the colour-filter pattern, as the "
                        "batch's --cfa (rows gain cfa and method columns)")
    parser.add_argument("--method", metavar="NAME", help="the reconstruction method, as the "
                        "batch's --method (default: the pattern's)")
    parser.add_argument("--compare", metavar="PAIR,...", help="the pairs PATTERN:METHOD to "
                        "compare side by side, as the batch's --compare")
    parser.add_argument("--measures", metavar="LIST", help="the measures' columns, as the "
                        "batch's --measures (default, all, or a comma list)")
    parser.add_argument("--border", metavar="K", type=_border, default=3,
                        help="the border of the added measures, as the batch's --border "
                        "(default: %(default)s)")
    parser.add_argument("--version", action="version", version=f"mosaiclab {_core.__version__}")
    parser.add_argument("paths", nargs="+", metavar="PATH", help="a picture or a folder")
    return parser


def main(argv: Optional[List[str]] = None) -> int:
    args = _parser().parse_args(argv)
    try:
        pairs = _chosen_pairs(args)
        _core._columns_of(pairs, args.measures, args.border)
    except ValueError as error:
        print(f"mosaiclab: {error}", file=sys.stderr)
        return 2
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
        writer = _core._TextWriter(args.format, pairs, args.measures, args.border)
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
                for picture in rows_in_order(client, pictures, args.worker_timeout, pairs,
                                             args.measures, args.border):
                    rows.append(picture)
                    begin()
                    for row in picture if pairs is not None else [picture]:
                        emit(writer.picture(row))
            except ClusterError as error:
                print(f"mosaiclab: {error}", file=sys.stderr)
                return 2
        begin()
        mean = mean_row(rows, pairs, args.measures, args.border)
        emit(writer.end(mean))
    # With pairs a picture has a row a pair, each carrying the picture's warnings and error.
    every = [row for picture in rows for row in picture] if pairs is not None else rows
    rows = [picture[0] for picture in rows] if pairs is not None else rows
    for row in rows:
        for warning in row.get("warnings", ()):
            print(f"mosaiclab: {row['file']}: warning: {warning}", file=sys.stderr)
    for mean_of_pair in mean if pairs is not None else [mean]:
        for line in left_out_lines(mean_of_pair, "mosaiclab"):
            print(line, file=sys.stderr)
    left = sum(row["error"] == no_worker_error(args.worker_timeout) for row in rows)
    if left:
        print(f"mosaiclab: the cluster has had no worker for {args.worker_timeout:.15g} s: "
              f"{left} of {len(rows)} pictures not processed", file=sys.stderr)
    return 1 if any(row["failed"] for row in every) else 0


def _chosen_pairs(args) -> Optional[List[str]]:
    # The pairs --cfa, --method and --compare choose, checked before any picture is read, as
    # the batch checks them.
    if args.compare is not None:
        if args.cfa is not None or args.method is not None:
            raise ValueError("--compare names the pairs: not with --cfa or --method")
        pairs = args.compare.split(",")
    elif args.cfa is not None or args.method is not None:
        pairs = [_core._pair_of(args.cfa, args.method)]
    else:
        return None
    return pairs


if __name__ == "__main__":
    sys.exit(main())
