"""The compiled core of the mosaiclab package, made by the project's own CMake build: only the
module's target and the libraries under it (no window, tests or benchmarks), for the Python
that runs this build. The package's metadata is in pyproject.toml, but for its version: that of
the CMake project, which the module also carries as mosaiclab.__version__."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
VERSION = re.search(r"project\(mosaiclab VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             "-DMOSAICLAB_BUILD_GUI=OFF", "-DMOSAICLAB_BUILD_TESTS=OFF",
             "-DMOSAICLAB_BUILD_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
            check=True)
        jobs = os.environ.get("MOSAICLAB_JOBS") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "mosaiclab_python", "-j", jobs],
                       check=True)
        built = next((build / "python" / "mosaiclab").glob("_core*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=VERSION, ext_modules=[Extension("mosaiclab._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
