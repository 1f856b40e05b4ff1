"""`cmake --install` puts the package where Debian's Python looks under
the prefix, and the installed package finds the installed module."""

import os
import subprocess
import sys
import sysconfig

import pytest

from conftest import BINARY_DIR, EXAMPLE, SOURCE_DIR

CMAKE = os.environ.get("QPW_CMAKE", "cmake")


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("prefix")
    r = subprocess.run([CMAKE, "--install", str(BINARY_DIR), "--prefix", str(prefix)], capture_output=True,
                       text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    return prefix


def debian_dir(prefix):
    """Where Debian's interpreter looks for packages of a prefix: its scheme
    for /usr/local (lib/python3.X/dist-packages), moved to `prefix`."""
    local = sysconfig.get_path("platlib", "posix_local" if "posix_local" in sysconfig.get_scheme_names()
                               else "posix_prefix", vars={"platbase": "/usr", "base": "/usr"})
    if "dist-packages" not in local:
        pytest.skip("not Debian's Python")
    return prefix / os.path.relpath(local, "/usr/local")


def test_the_installed_package_reads_with_the_installed_module(prefix, tmp_path):
    site = debian_dir(prefix)
    assert (site / "qpwfilter" / "__init__.py").is_file()
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "QPWFILTER_MODULE")}
    env["PYTHONPATH"] = str(site)
    script = (
        "import qpwfilter, sys\n"
        "nb = qpwfilter.open(sys.argv[1])\n"
        "print(qpwfilter.__file__)\n"
        "print(nb.module_path)\n"
        "print(nb.sheets[0].to_pandas().loc[4, 'A'])\n"
        "print(qpwfilter.convert(sys.argv[1], sys.argv[2], 'json'))\n"
    )
    r = subprocess.run([sys.executable, "-c", script, str(EXAMPLE), str(tmp_path)], capture_output=True, text=True,
                       env=env, cwd=tmp_path, timeout=120)
    assert r.returncode == 0, r.stderr
    package, module, cell, written = r.stdout.splitlines()
    assert package == str(site / "qpwfilter" / "__init__.py")
    assert os.path.realpath(module) == os.path.realpath(prefix / "lib" / "libqpwfilter.so")
    assert cell == "Widgets"
    assert written == repr([str(tmp_path / "example.json")])


def test_pip_install_into_a_virtual_environment(tmp_path):
    """`pip install ./python` into a fresh venv over Debian's packages: the
    package carries its filter module.  The CMake build is this build
    folder's (up to date, so nothing is compiled again)."""
    if not os.path.isfile("/usr/bin/python3"):
        pytest.skip("not Debian's Python")
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=120)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "QPWFILTER_MODULE")}
    env.update({"QPWFILTER_CMAKE_BUILD_DIR": str(BINARY_DIR), "PIP_NO_INDEX": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1"})
    python = str(venv / "bin" / "python")
    r = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", str(SOURCE_DIR / "python")],
                       capture_output=True, text=True, env=env, cwd=tmp_path, timeout=600)
    assert r.returncode == 0, r.stdout + r.stderr
    script = (
        "import qpwfilter, sys\n"
        "print(qpwfilter.__file__)\n"
        "print(qpwfilter.open(sys.argv[1]).module_path)\n"
        "print(qpwfilter.read_notebook(sys.argv[1], header=2).loc[0, 'Item'])\n"
    )
    r = subprocess.run([python, "-c", script, str(EXAMPLE)], capture_output=True, text=True, env=env, cwd=tmp_path,
                       timeout=120)
    assert r.returncode == 0, r.stderr
    package, module, cell = r.stdout.splitlines()
    site = venv / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}" / "site-packages" / "qpwfilter"
    assert package == str(site / "__init__.py")
    assert module == str(site / "libqpwfilter.so")
    assert cell == "Widgets"
