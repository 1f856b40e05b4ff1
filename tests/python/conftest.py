"""Shared fixtures of the Python package's tests: where the built tools and
the test notebooks are, qpwview's JSON for a notebook, and notebooks made
by qpw_mkbig."""

import json
import os
import pathlib
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ["QPW_SOURCE_DIR"])
BINARY_DIR = pathlib.Path(os.environ["QPW_BINARY_DIR"])
NOTEBOOKS = pathlib.Path(os.environ["QPW_TEST_NOTEBOOKS"])
QPWVIEW = os.environ["QPWVIEW"]
MKBIG = os.environ["QPW_MKBIG"]
EXAMPLE = SOURCE_DIR / "examples" / "example.wb2"


def run_qpwview(*args, check=True, cwd=None) -> subprocess.CompletedProcess:
    r = subprocess.run([QPWVIEW, "-q", *map(str, args)], capture_output=True, text=True, timeout=300, cwd=cwd)
    if check:
        assert r.returncode == 0, r.stderr
    return r


def qpwview_json(path, out_dir, *options) -> dict:
    """The JSON qpwview writes for one notebook."""
    out_dir = pathlib.Path(out_dir)
    run_qpwview("--format", "json", "-o", out_dir, *options, path)
    stem = pathlib.Path(path).stem
    return json.loads((out_dir / f"{stem}.json").read_text(encoding="utf-8"))


def mkbig(path, cols, rows, seed=1, sheets=1, type=1429) -> pathlib.Path:
    subprocess.run([MKBIG, str(path), "--cols", str(cols), "--rows", str(rows), "--seed", str(seed),
                    "--sheets", str(sheets), "--type", str(type)], check=True, capture_output=True, timeout=300)
    return pathlib.Path(path)


def folder_files(folder) -> dict:
    """Every file under a folder, by its path relative to it, with its bytes."""
    folder = pathlib.Path(folder)
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


@pytest.fixture(scope="session")
def big_notebook(tmp_path_factory) -> pathlib.Path:
    """The 1,000,000-cell notebook of the benchmarks: 40 columns by 25,000 rows."""
    return mkbig(tmp_path_factory.mktemp("big") / "big.wb2", 40, 25000)


@pytest.fixture(scope="session")
def mixed_notebooks(tmp_path_factory) -> list:
    """Eight different notebooks of 20 columns by 800 rows of every cell
    kind, two of them of type 1420 and one with three sheets."""
    d = tmp_path_factory.mktemp("mixed")
    return [mkbig(d / f"mixed{seed}.wb{1 if seed % 4 == 0 else 2}", 20, 800, seed=seed,
                  sheets=3 if seed == 3 else 1, type=1420 if seed % 4 == 0 else 1429)
            for seed in range(1, 9)]
