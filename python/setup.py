"""`python3 -m pip install ./python`: builds the package with the project's
CMake build and installs it with the filter module inside it.

The package's files are those CMake puts in BUILD/python/qpwfilter (the
extension, the Python sources), with libqpwfilter.so copied in beside them
and a _config.py that names it, so that the installed package finds its
module wherever it is installed (a virtual environment, ~/.local, ...).

$QPWFILTER_CMAKE_BUILD_DIR names a CMake build folder to build in and take
the files from (it is configured if it is not yet); by default a folder
under setuptools' build_temp.  The package is built for the interpreter
that runs pip.
"""

import os
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def _version() -> str:
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip().startswith("project(") and "VERSION" in line:
                return line.split("VERSION")[1].split()[0].strip(")")
    return "0"


class CMakeBuild(build_py):
    """Builds the extension and the filter module with CMake, then copies
    the package as CMake makes it into the wheel's tree."""

    def run(self):
        build_dir = os.environ.get("QPWFILTER_CMAKE_BUILD_DIR") or os.path.join(
            os.path.abspath(self.get_finalized_command("build").build_temp), "cmake")
        cmake = os.environ.get("CMAKE", "cmake")
        if not os.path.isfile(os.path.join(build_dir, "CMakeCache.txt")):
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            subprocess.check_call([cmake, "-S", ROOT, "-B", build_dir, *generator, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DQPW_TESTS=OFF", "-DQPW_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.check_call([cmake, "--build", build_dir, "--target", "qpw_python_package", "-j", jobs])

        built = os.path.join(build_dir, "python", "qpwfilter")
        if not os.path.isdir(built):
            sys.exit(f"qpwfilter: CMake did not build the package in {built} (are python3-dev and pybind11-dev "
                     "installed? scripts/install-deps installs them)")
        target = os.path.join(self.build_lib, "qpwfilter")
        os.makedirs(target, exist_ok=True)
        for name in os.listdir(built):
            if name.endswith(".py") and name != "_config.py" or name.startswith("_native"):
                shutil.copy2(os.path.join(built, name), os.path.join(target, name))
        shutil.copy2(self._module_file(build_dir), os.path.join(target, "libqpwfilter.so"))
        with open(os.path.join(target, "_config.py"), "w", encoding="utf-8") as f:
            f.write(f'# Made by pip install.\nVERSION = "{_version()}"\nMODULE = "libqpwfilter.so"\n')

    @staticmethod
    def _module_file(build_dir: str) -> str:
        """The filter module the build made, as the build tree's _config.py names it."""
        scope: dict = {}
        with open(os.path.join(build_dir, "python", "qpwfilter", "_config.py"), encoding="utf-8") as f:
            exec(f.read(), scope)
        return scope["MODULE"]


setup(
    name="qpwfilter",
    version=_version(),
    description="Quattro Pro for Windows notebooks (.wb1, .wb2) as Python values, pandas DataFrames and files",
    packages=["qpwfilter"],
    package_dir={"qpwfilter": "qpwfilter"},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    extras_require={"dask": ["dask[dataframe]", "distributed"]},
    cmdclass={"build_py": CMakeBuild},
    zip_safe=False,
    # The extension is built by CMake, not by setuptools: a wheel for this
    # interpreter and platform all the same.
    has_ext_modules=lambda: True,
)
