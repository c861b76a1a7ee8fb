"""Builds the extension kestrum._kestrum through the project's CMake build, for the interpreter
that runs pip, and takes the version from include/kestrum.h. The metadata is in pyproject.toml."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent.parent  # the repository, with CMakeLists.txt


def header_version():
    text = (ROOT / "include" / "kestrum.h").read_text()
    parts = [re.search(rf"#define KESTRUM_VERSION_{p} (\d+)", text).group(1)
             for p in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(parts)


class CMakeBuild(build_ext):
    """Configures the project with this interpreter as KESTRUM_PYTHON, builds the target
    kestrum_python alone and copies the module where setuptools packs it."""

    def build_extension(self, ext):
        try:
            import numpy  # noqa: F401  (the module is built for this interpreter's NumPy)
        except ImportError:
            raise RuntimeError(
                f"{sys.executable} cannot import NumPy, which the module needs: make the virtual "
                "environment from an interpreter that has it, such as Debian's "
                "(/usr/bin/python3 -m venv --system-site-packages .venv, with python3-numpy)"
            ) from None
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DKESTRUM_PYTHON={sys.executable}",
            "-DKESTRUM_BUILD_TESTS=OFF",
            "-DKESTRUM_BUILD_BENCHMARKS=OFF",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "8")
        subprocess.run(["cmake", "--build", str(build), "--target", "kestrum_python", "-j", jobs],
                       check=True)
        built = list((build / "python" / "package" / "kestrum").glob("_kestrum*.so"))
        if len(built) != 1:
            raise RuntimeError(f"CMake built {len(built)} modules, not one: {built}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=header_version(),
    ext_modules=[Extension("kestrum._kestrum", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
