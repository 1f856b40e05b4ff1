"""Whole archives of notebooks converted on a Dask cluster.

    import qpwfilter.dask
    records = qpwfilter.dask.convert(["archive/**/*.wb?"], "out", formats=("csv", "json"))

One task per notebook: the worker converts it (as ``qpwfilter.convert``,
which writes what qpwview writes) straight into the output folder, which
every worker must see, and hands back its manifest record.  The client
gathers the records and writes them, one JSON line per notebook in the
order the notebooks were named, to the manifest.  A notebook that fails is
a record with its status and reason, never a failed run; a worker that
dies while converting is replaced by Dask and the notebook tried again, up
to Dask's ``distributed.scheduler.allowed-failures``; after that it is
recorded as failed with status "worker-crash" (exit code 21).
"""

from __future__ import annotations

import glob
import hashlib
import json
import os
import stat
from typing import Iterable

import qpwfilter

__all__ = ["convert", "expand"]

# Test-only: a worker asked to convert a notebook of this file name exits
# at once, as a worker that crashes does.
_EXIT_HOOK = "QPWFILTER_TEST_EXIT_WORKER"

_STATUS_CRASH = "worker-crash"
_STATUS_TASK = "task-error"


def expand(paths_or_globs: str | os.PathLike | Iterable) -> list[str]:
    """The notebooks named: a pattern with *, ? or [ gives its matches
    (sorted; ** reaches into subfolders), anything else is taken as it is,
    so that a missing file is recorded as missing."""
    if isinstance(paths_or_globs, (str, bytes, os.PathLike)):
        paths_or_globs = [paths_or_globs]
    paths = []
    for item in paths_or_globs:
        item = os.fsdecode(os.fspath(item))
        if glob.has_magic(item):
            paths.extend(sorted(glob.glob(item, recursive=True)))
        else:
            paths.append(item)
    return paths


def _digest(path: str) -> tuple[int | None, str | None]:
    """Size and SHA-256 of a regular file; None for anything else (a FIFO
    is never opened)."""
    try:
        st = os.stat(path)
        if not stat.S_ISREG(st.st_mode):
            return None, None
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        return st.st_size, h.hexdigest()
    except OSError:
        return None, None


def _record(path: str, status: str, exit_code: int, reason: str, files=(), reached=None) -> dict:
    size, sha256 = _digest(path)
    return {"path": path, "size": size, "sha256": sha256, "status": status, "exit_code": exit_code,
            "reason": reason, "files": list(files), "salvaged": reached is not None, "reached": reached}


def _files(written, out_dir: str) -> list[dict]:
    return [{"name": os.path.relpath(p, out_dir), "size": os.path.getsize(p)} for p in written]


def _convert_one(path: str, out_dir: str, stem: str, formats: list[str], options: dict) -> dict:
    """The task: converts one notebook on the worker and describes it."""
    if os.environ.get(_EXIT_HOOK) and os.path.basename(path) == os.environ[_EXIT_HOOK]:
        os._exit(70)
    try:
        written = qpwfilter.convert(path, out_dir, formats, stem=stem, **options)
    except qpwfilter.Error as e:
        if e.reached is not None:  # salvaged: its outputs are kept
            return _record(path, e.label, e.exit_code, e.message, _files(e.files, out_dir), e.reached)
        return _record(path, e.label, e.exit_code, e.message)
    return _record(path, "ok", 0, "", _files(written, out_dir))


def _failed_task(path: str, exc: BaseException) -> dict:
    from distributed.scheduler import KilledWorker

    if isinstance(exc, KilledWorker):
        return _record(path, _STATUS_CRASH, _EXIT_CRASH,
                       f"{path}: the worker converting it died each time it was tried (KilledWorker)")
    return _record(path, _STATUS_TASK, _EXIT_CRASH, f"{path}: the task failed: {type(exc).__name__}: {exc}")


_EXIT_CRASH = qpwfilter._native.EXIT_CRASH


def _write_manifest(path: str, records: list[dict]) -> None:
    part = path + ".part"
    with open(part, "w", encoding="utf-8") as f:
        for r in records:
            f.write(json.dumps(r, ensure_ascii=False) + "\n")
    os.replace(part, path)


def convert(paths_or_globs, out_dir, formats=("csv",), client=None, manifest: str | None = "manifest.jsonl",
            **options) -> list[dict]:
    """Converts every notebook named (see ``expand``) into ``out_dir`` on a
    Dask cluster, one task per notebook, and returns their records:

        {"path", "size", "sha256", "status", "exit_code", "reason",
         "files": [{"name", "size"}, ...], "salvaged", "reached"}

    ``status`` is "ok" or the failure as qpwview names it ("truncated",
    "protected", ..., "output", "worker-crash"), ``exit_code`` the code
    qpwview gives it, ``reason`` its one-line message, ``files`` the outputs
    written (names relative to ``out_dir``).  With ``salvage=True`` a
    truncated or damaged notebook keeps the outputs of what it holds:
    ``salvaged`` is then true, its status and exit code stay those of the
    failure, ``files`` lists them and ``reached`` is where its content
    stops, as in qpwview's manifest (false and None otherwise).  The records go to
    ``manifest`` (relative to ``out_dir`` unless absolute; None writes
    none), one JSON line each, in the order of the paths.  Output names
    follow qpwview's rules (``qpwfilter.output_stems``).  ``options`` are
    those of ``qpwfilter.convert`` (raw, csv_safe, sheet, png_width, type, module, salvage).
    ``client`` is the ``distributed.Client`` to use; without one a
    LocalCluster is started for the run and closed after it."""
    from asyncio import CancelledError

    from distributed import Client, LocalCluster, as_completed

    fmts = qpwfilter._formats(formats)
    if "stem" in options:
        raise TypeError("stems come from the notebooks' names; 'stem' is not an option here")
    qpwfilter._convert_options(**options)  # a bad option fails here, not once per notebook
    out_dir = os.fsdecode(os.fspath(out_dir))
    paths = expand(paths_or_globs)
    stems = qpwfilter.output_stems(paths)
    os.makedirs(out_dir, exist_ok=True)

    cluster = None
    if client is None:
        # Its own cluster for this run: worker processes on this machine,
        # its web server (the dashboard, where installed) on the loopback
        # address at a free port, not on every interface at 8787.
        cluster = LocalCluster(processes=True, dashboard_address="127.0.0.1:0")
        client = Client(cluster)
    try:
        futures = [client.submit(_convert_one, p, out_dir, s, fmts, options, pure=False)
                   for p, s in zip(paths, stems)]
        position = {f.key: i for i, f in enumerate(futures)}
        records: list[dict | None] = [None] * len(paths)
        for f in as_completed(futures):
            i = position[f.key]
            try:
                # A result lost with its worker before it was gathered is
                # made again: result() waits for it.
                records[i] = f.result()
            except (Exception, CancelledError) as e:
                records[i] = _failed_task(paths[i], e)
            f.release()
    finally:
        if cluster is not None:
            client.close()
            cluster.close()

    if manifest is not None:
        _write_manifest(os.path.join(out_dir, os.fsdecode(os.fspath(manifest))), records)
    return records
