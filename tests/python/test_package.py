"""The package's own files: a package whose extension was not built says
so on import, in one line naming what is missing and how to build it."""

import os
import shutil
import subprocess
import sys

from conftest import BINARY_DIR


def test_a_package_without_its_extension_names_the_missing_part(tmp_path):
    package = tmp_path / "qpwfilter"
    shutil.copytree(BINARY_DIR / "python" / "qpwfilter", package,
                    ignore=shutil.ignore_patterns("_native*", "__pycache__"))
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(tmp_path)
    r = subprocess.run([sys.executable, "-B", "-c", "import qpwfilter"], capture_output=True, text=True, env=env,
                       cwd=tmp_path, timeout=60)
    assert r.returncode != 0
    last = r.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: qpwfilter: the extension qpwfilter._native is not built"), r.stderr
    assert "--target qpw_python_package" in last and "python3-dev" in last
    # No traceback of the failed relative import behind it.
    assert "During handling" not in r.stderr and "cannot import name" not in r.stderr
