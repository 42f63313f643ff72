"""The Python module's calls on a 24 MP picture, each timed as a user's script would see it.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py [PICTURE.jpg] [--repeat N]

PICTURE defaults to ../shared/images/big/kodim08-lanczos-6000x4000.jpg (skipped cleanly when
absent). Each call runs once, then N times (default 5), and its median wall time is printed beside `djpeg -dct float` of the same file (the decoder load() should be within
1.5 times of) and the targets: every window measure alone at most 0.15 s, all six in one
measures() call at most 0.3 s, mosaic, demosaic and save_bmp at most 0.3 s each."""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import mosaiclab

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEFAULT = ROOT / ".." / "shared" / "images" / "big" / "kodim08-lanczos-6000x4000.jpg"
WINDOW = ("g_plane_psnr", "r_plane_psnr", "b_plane_psnr", "color_psnr", "mean_se",
          "mean_delta_e")


def timed(call):
    started = time.perf_counter()
    call()
    return time.perf_counter() - started


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("picture", nargs="?", default=str(DEFAULT))
    parser.add_argument("--repeat", type=int, default=5)
    arguments = parser.parse_args()
    picture = pathlib.Path(arguments.picture)
    if not picture.is_file():
        print(f"skipped: no {picture}")
        return 0

    rgb = mosaiclab.load(picture)
    cfa = mosaiclab.mosaic(rgb)
    raw = mosaiclab.mosaic(rgb, "rggb")
    recovered = mosaiclab.demosaic(cfa)
    out = pathlib.Path(tempfile.mkdtemp())
    calls = {
        "load": lambda: mosaiclab.load(picture),
        "mosaic": lambda: mosaiclab.mosaic(rgb),
        "mosaic rggb": lambda: mosaiclab.mosaic(rgb, "rggb"),
        "demosaic": lambda: mosaiclab.demosaic(cfa),
        "demosaic rggb bilinear": lambda: mosaiclab.demosaic(raw, "bilinear", "rggb"),
        "demosaic rggb malvar": lambda: mosaiclab.demosaic(raw, "malvar", "rggb"),
        "demosaic rggb menon": lambda: mosaiclab.demosaic(raw, "menon", "rggb"),
        "save_bmp": lambda: mosaiclab.save_bmp(recovered, out / "x.bmp"),
        "save_png": lambda: mosaiclab.save_png(recovered, out / "x.png"),
        **{name: (lambda name=name: getattr(mosaiclab, name)(rgb, recovered)) for name in WINDOW},
        "measures (the six)": lambda: mosaiclab.measures(rgb, recovered),
        "measures (all)": lambda: mosaiclab.measures(rgb, recovered, "all"),
        "process": lambda: mosaiclab.process(picture),
    }
    djpeg = shutil.which("djpeg")
    if djpeg:
        calls["djpeg -dct float"] = lambda: subprocess.run(
            [djpeg, "-dct", "float", "-outfile", os.devnull, str(picture)], check=True)
    # Each call once to warm up, then its repeats one after the other, as %timeit would run it
    # (alternating the calls makes every call pay the page faults of fresh memory that the
    # calls before it gave back, which on a busy machine costs more than the work).
    times = {}
    for name, call in calls.items():
        call()
        times[name] = [timed(call) for _ in range(arguments.repeat)]
    shutil.rmtree(out)

    print(f"{picture.name}: {rgb.shape[1]} x {rgb.shape[0]}, median of {arguments.repeat}, "
          f"{os.cpu_count()} cores")
    for name, values in times.items():
        print(f"  {name:24s} {statistics.median(values):7.3f} s")
    if djpeg:
        ratio = statistics.median(times["load"]) / statistics.median(times["djpeg -dct float"])
        print(f"  load / djpeg -dct float  {ratio:7.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
