"""Whole archives of notebooks converted on a Dask cluster.

    import qpwfilter.dask
    records = qpwfilter.dask.convert(["archive/**/*.wb?"], "out", formats=("csv", "json"))

``read_sheets`` reads the same kind of archive into one Dask DataFrame.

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

__all__ = ["convert", "expand", "read_sheets"]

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


# ---- Reading archives into one DataFrame ------------------------------------------

_ON_ERROR = ("raise", "skip", "record")


def _read_one(path: str, sheets, options: dict, on_error: str):
    """The task: reads one notebook's sheets on the worker.  Gives a list
    of (sheet, frame) and the failure's record (None when it read); the
    notebook is closed, its bytes let go, before the task returns."""
    try:
        if sheets is None:
            with qpwfilter.open(path) as nb:
                frames = qpwfilter.read_notebook(nb, None, **options)
        elif isinstance(sheets, list):
            frames = qpwfilter.read_notebook(path, sheets, **options)
        else:
            frames = {sheets: qpwfilter.read_notebook(path, sheets, **options)}
    except qpwfilter.Error as e:
        if on_error == "raise":
            raise
        return [], {"path": path, "status": e.label, "exit_code": e.exit_code, "reason": e.message}
    return list(frames.items()), None


def _part(read, path: str, position, meta, with_sheet: bool):
    """One partition: a sheet of the notebook read (position: which one;
    None: every sheet the notebook has), its columns those of ``meta``."""
    import pandas as pd

    pairs, _ = read
    if position is not None:
        pairs = pairs[position:position + 1]
    frames = []
    for name, frame in pairs:
        frame = frame.copy(deep=False)
        frame.insert(0, "source", path)
        if with_sheet:
            frame.insert(1, "sheet", name)
        frame = frame.reindex(columns=meta.columns)
        for column, dtype in meta.dtypes.items():
            if frame[column].dtype != dtype:
                try:
                    frame[column] = frame[column].astype(dtype)
                except (TypeError, ValueError):
                    pass  # kept as read: an int64 column of meta that has empty cells here stays float64
        frames.append(frame)
    if not frames:
        return meta.copy()
    return frames[0] if len(frames) == 1 else pd.concat(frames)


def _failures(*reads) -> list[dict]:
    return [failure for _, failure in reads if failure is not None]


def _meta_of(paths: list[str], sheets, options: dict, on_error: str, with_sheet: bool):
    """The frame of the first notebook that reads (read where the scheduler
    runs tasks), cut to no rows; without any, a frame of the source alone."""
    import dask
    import pandas as pd

    for path in paths:
        pairs, failure = dask.delayed(_read_one, pure=False)(path, sheets, options, on_error).compute()
        if failure is None and pairs:
            name, frame = pairs[0]
            frame = frame.iloc[:0].copy()
            frame.insert(0, "source", pd.Series([], dtype=object))
            if with_sheet:
                frame.insert(1, "sheet", pd.Series([], dtype=object))
            return frame
    columns = ["source", "sheet"] if with_sheet else ["source"]
    return pd.DataFrame({c: pd.Series([], dtype=object) for c in columns})


def read_sheets(paths_or_globs, sheet_name=0, *, on_error: str = "raise", meta=None, **read_notebook_options):
    """Reads the same sheets of every notebook named (see ``expand``) into
    one ``dask.dataframe.DataFrame``, each notebook read by a task on the
    cluster (the current Dask scheduler: a ``distributed.Client`` when one
    is active) from its path, so that no notebook's bytes go through the
    client and none are kept after its sheets are read.

    ``sheet_name`` and ``read_notebook_options`` are those of
    ``qpwfilter.read_notebook`` (header, usecols, skiprows, nrows, dtype,
    dates, ...).  An index or a name gives one partition per notebook; a
    list gives one per notebook and sheet asked; None gives one per
    notebook holding each of its sheets.  A ``source`` column (the path as
    expanded) comes first, then, for a list or None, a ``sheet`` column
    (the sheet as asked: its name or index; its name for None).  The
    columns are those of ``meta``: by default the frame of the first
    notebook that reads (read on the cluster when the frame is made);
    each partition's columns are aligned with them by name, a column a
    notebook lacks is empty (NaN) and one that ``meta`` lacks is left out.

    ``on_error`` says what a notebook that cannot be read does: "raise"
    (the default) raises its ``qpwfilter.Error`` from the computation;
    "skip" leaves its partitions empty; "record" leaves them empty too, and
    the frame's ``failures`` attribute is then a ``dask.delayed`` object
    giving a list of ``{"path", "status", "exit_code", "reason"}`` (status
    and exit code as qpwview names them), one per notebook that failed.
    Compute it with the frame so that each notebook is read once::

        df = qpwfilter.dask.read_sheets("archive/**/*.wb2", header=0, on_error="record")
        frame, failed = dask.compute(df, df.failures)
    """
    import dask
    import dask.dataframe as dd
    from dask.base import tokenize

    if on_error not in _ON_ERROR:
        raise ValueError(f"on_error must be one of {', '.join(map(repr, _ON_ERROR))}, not {on_error!r}")
    for reserved in ("io", "sheet_name"):
        if reserved in read_notebook_options:
            raise TypeError(f"read_sheets() got an unexpected keyword argument {reserved!r}")
    if isinstance(sheet_name, tuple):
        sheet_name = list(sheet_name)
    if isinstance(sheet_name, list):
        sheet_name = list(dict.fromkeys(sheet_name))
    with_sheet = sheet_name is None or isinstance(sheet_name, list)
    paths = expand(paths_or_globs)
    if meta is None:
        meta = _meta_of(paths, sheet_name, read_notebook_options, on_error, with_sheet)
    token = tokenize(paths, sheet_name, read_notebook_options, on_error)
    reads = [dask.delayed(_read_one, pure=True)(p, sheet_name, read_notebook_options, on_error,
                                                dask_key_name=f"qpw-read-{token}-{i}")
             for i, p in enumerate(paths)]
    positions = list(range(len(sheet_name))) if isinstance(sheet_name, list) else [0 if sheet_name is not None else None]
    parts = [dask.delayed(_part, pure=True)(read, p, position, meta, with_sheet)
             for read, p in zip(reads, paths) for position in positions]
    if not parts:
        frame = dd.from_pandas(meta, npartitions=1)
    else:
        frame = dd.from_delayed(parts, meta=meta, verify_meta=False)
    if on_error == "record":
        frame.failures = dask.delayed(_failures, pure=True)(*reads)
    return frame
