"""Whole archives of notebooks converted on a Dask cluster.

    import qpwfilter.dask
    records = qpwfilter.dask.convert(["archive"], "out", formats=("csv", "json"))

The run is qpwview's: the same plan (a folder's tree kept under the output
folder, each notebook once, the same output names), the same conversion,
the same manifest lines (made by qpwview's own code in the extension) and
the same ``resume``.  Notebooks go to the workers in groups, tasks of a
useful size, but each notebook stays its own unit: its own report, its own
manifest line, its own retry.

A notebook's conversion reports, as qpwview's worker does, to a file of its
own in a folder of the run inside the output folder (which every worker and
the client must see), removed when the run ends.  The report is what
outlives a worker that dies: a group tried again takes the lines of the
notebooks that finished from their reports, removes the part files of the
one that was converting, and converts the rest; the notebook that was
converting is then tried alone, up to Dask's
``distributed.scheduler.allowed-failures``, so that a crash is laid on the
notebook that causes it, which is recorded as "crashed" (exit code 21).

``read_sheets`` reads the same kind of archive into one Dask DataFrame.
"""

from __future__ import annotations

import glob
import json
import math
import os
import shutil
import signal
import tempfile
import threading
import time
from functools import partial
from typing import Iterable, Sequence

import qpwfilter

__all__ = ["convert", "expand", "read_sheets"]

_native = qpwfilter._native

# Test-only: a worker asked to convert a notebook of this file name exits
# while converting it (once it has announced a part file), as a worker
# that crashes does.
_EXIT_HOOK = "QPWFILTER_TEST_EXIT_WORKER"

# A task's share of the work: notebooks up to about this many bytes (a
# notebook counting its size plus _NOTEBOOK_BYTES for what each costs
# whatever its size), some hundreds of milliseconds of converting, and no
# more notebooks than give each worker thread _TASKS_PER_THREAD tasks, so
# that the work stays spread to the end of the run.
_TASK_BYTES = 4 << 20
_NOTEBOOK_BYTES = 16 << 10
_TASKS_PER_THREAD = 4

# How long a stopped run waits for the notebooks a cluster of the caller's
# is still converting before it removes what they leave.
_STOP_WAIT_SECONDS = 30

_CRASHED = "the conversion ended without a report (its Dask worker died each time it was tried)"


# ---- What a run converts -----------------------------------------------------------

def expand(paths_or_globs: str | os.PathLike | Iterable) -> list[str]:
    """The arguments of a run: a pattern with *, ? or [ gives what it matches,
    in any letter case as qpwview's walk matches names (``**`` reaches into
    subfolders, not through links to folders), sorted; anything else is taken
    as it is (a folder is walked by the run; a missing file is recorded as
    missing)."""
    if isinstance(paths_or_globs, (str, bytes, os.PathLike)):
        paths_or_globs = [paths_or_globs]
    paths = []
    for item in paths_or_globs:
        item = os.fsdecode(os.fspath(item))
        paths.extend(_matches(item) if glob.has_magic(item) else [item])
    return paths


def _matches(pattern: str) -> list[str]:
    parts = pattern.split("/")
    fixed = next(i for i, p in enumerate(parts) if glob.has_magic(p))
    root = "/".join(parts[:fixed]) or ("/" if pattern.startswith("/") else "")
    found: list[str] = []

    def walk(folder: str, rest: list[str]) -> None:
        try:
            entries = sorted(os.scandir(folder or "."), key=lambda e: e.name)
        except OSError:
            return
        head, tail = rest[0], rest[1:]
        if head == "**":
            if tail:
                walk(folder, tail)
            for e in entries:
                if not tail and not e.is_dir(follow_symlinks=False):
                    found.append(os.path.join(folder, e.name))
                if e.is_dir(follow_symlinks=False):
                    walk(os.path.join(folder, e.name), rest)
            return
        for e in entries:
            if not _native.matches_glob(head, e.name):
                continue
            if not tail:
                found.append(os.path.join(folder, e.name))
            elif e.is_dir():
                walk(os.path.join(folder, e.name), tail)

    walk(root, [p for p in parts[fixed:] if p] or ["*"])
    return sorted(found)


def _groups(sizes: Sequence[int], threads: int, most: int | None) -> list[range]:
    """Consecutive notebooks in tasks of about _TASK_BYTES, at most `most`
    notebooks (by default as many as leave _TASKS_PER_THREAD tasks a
    thread)."""
    if most is None:
        most = max(1, math.ceil(len(sizes) / (max(1, threads) * _TASKS_PER_THREAD)))
    groups, start, load = [], 0, 0
    for i, size in enumerate(sizes):
        if i > start and (i - start >= most or load + size + _NOTEBOOK_BYTES > _TASK_BYTES):
            groups.append(range(start, i))
            start, load = i, 0
        load += size + _NOTEBOOK_BYTES
    if start < len(sizes):
        groups.append(range(start, len(sizes)))
    return groups


def _absolute(path: str) -> str:
    """A path made absolute by joining it to the current folder, so that a
    prefix of it stays one (os.path.abspath would fold "a/../b")."""
    return path if os.path.isabs(path) else os.path.join(os.getcwd(), path)


def _absolute_files(done):
    """A record of ``read_converted``, its outputs made absolute."""
    if done is None:
        return None
    sha256, settings, files = done
    return sha256, settings, [(_absolute(path), size) for path, size in files]


def _size(path: str) -> int:
    try:
        return os.stat(path).st_size
    except OSError:
        return 0


# ---- The task ----------------------------------------------------------------------

def _report(journal: str, index: int) -> str:
    return os.path.join(journal, f"{index}.report")


def _stopping(journal: str) -> bool:
    """Whether the client has stopped the run; an error when this worker
    does not see the run's folder (the output folder must be shared)."""
    if os.path.exists(os.path.join(journal, "stop")):
        return True
    if not os.path.isdir(journal):
        raise FileNotFoundError(f"{journal}: the run's folder in the output folder is not seen by this worker")
    return False


def _convert_group(jobs: list, journal: str, options: tuple, settings: str, alone: bool) -> list:
    """The task: converts a group of notebooks, each as qpwview's worker
    does, and gives (index, state, manifest line) for each it has an end of
    (states as ``_native.standing`` names them).  Tried again after its
    worker died, it takes what the reports say: the lines of the notebooks
    that finished, "died" for the one that was converting (which the client
    then has tried `alone`), and converts the others."""
    out = []
    for index, notebook, stem, done in jobs:
        report = _report(journal, index)
        state, line = _native.standing(report, notebook, settings, _CRASHED)
        if state == "none" or (state == "died" and alone):
            if _stopping(journal):
                break
            _, _, path, out_dir = notebook
            if os.environ.get(_EXIT_HOOK) == os.path.basename(path):
                _die_converting(report, path, out_dir, stem, options, done)
            _native.run_job(report, path, out_dir, stem, options, done)
            state, line = _native.standing(report, notebook, settings, _CRASHED)
        out.append((index, state, line))
    return out


def _die_converting(report: str, path: str, out_dir: str, stem: str, options: tuple, done) -> None:
    """Test-only: starts converting, and ends the process once the
    conversion has a part file on disk (or has ended)."""
    worker = threading.Thread(target=_native.run_job, args=(report, path, out_dir, stem, options, done), daemon=True)
    worker.start()
    while worker.is_alive():
        try:
            if any(name.endswith(".part") for name in os.listdir(out_dir)):
                break
        except FileNotFoundError:
            pass
        time.sleep(0.001)
    os._exit(70)


# ---- The run -----------------------------------------------------------------------

class _Stopped(BaseException):
    """SIGTERM while a run lasts."""


def _stop_on_sigterm():
    """Makes SIGTERM stop the run as Ctrl+C does (in the main thread, when
    SIGTERM has no handler of the caller's); gives back the handler to put
    back, or None."""
    if threading.current_thread() is not threading.main_thread() or signal.getsignal(signal.SIGTERM) != signal.SIG_DFL:
        return None

    def stop(signum, frame):
        raise _Stopped()

    return signal.signal(signal.SIGTERM, stop)


def convert(paths_or_globs, out_dir, formats=("csv",), client=None, manifest: str | os.PathLike | bool | None = True,
            *, resume: bool = False, globs: Sequence[str] = (), task_notebooks: int | None = None,
            **options) -> list[dict]:
    """Converts what ``qpwview -o OUT_DIR ARGUMENTS`` would convert, on a Dask
    cluster, and returns the manifest's records of this run.

    ``paths_or_globs``: notebooks, folders and patterns (see ``expand``). A
    folder gives every .wb1 and .wb2 below it (``globs``: only those a
    pattern matches, as qpwview's ``--glob``), its outputs in the same
    folders below ``out_dir``; each notebook is converted once; output names
    are qpwview's.  ``options`` are those of ``qpwfilter.convert`` (raw,
    csv_safe, sheet, png_width, type, module, salvage).

    ``manifest``: the file of qpwview's ``--manifest``, relative to the
    current folder as there; True (the default) for ``OUT_DIR/manifest.jsonl``,
    None or False for none.  A line is appended as each notebook finishes,
    made by qpwview's own code: the same fields (source, size, sha256,
    fileType, status, exitCode, reason, sheets, charts, files, losses,
    settings, salvaged, reached) as ``qpwview --manifest`` writes, a folder
    that holds no notebook or cannot be read a line of its own.  With
    ``resume=True`` the manifest is added to, and the notebooks it records
    as converted with the same checksum and settings whose outputs are still
    there are skipped, as with ``--resume``: they get no line.

    The records returned are the lines written, parsed, folders first, then
    the notebooks in the plan's order (sorted by path).  A notebook that
    fails is a record with qpwview's status and exit code, never a failed
    run.  A worker that dies takes only its task's unfinished notebooks:
    the one it was converting is tried alone and, when its worker dies each
    time (Dask's ``allowed-failures``), recorded as "crashed"; the others
    are converted.  Stopped (Ctrl+C, or SIGTERM in the main thread), the run
    writes a line for every notebook it has no end of ("interrupted" or
    "not-started", as qpwview does), leaves no part file, and raises
    KeyboardInterrupt.

    ``client`` is the ``distributed.Client`` to use; without one a
    LocalCluster is started for the run and closed after it.
    ``task_notebooks`` caps the notebooks of one task (by default they are
    grouped into tasks of a few megabytes, at least four tasks a worker
    thread)."""
    from asyncio import CancelledError

    from distributed import Client, LocalCluster, as_completed

    fmts = qpwfilter._formats(formats)
    if "stem" in options:
        raise TypeError("stems come from the notebooks' names; 'stem' is not an option here")
    o = qpwfilter._convert_options(**options)  # a bad option fails here, not once per notebook
    if task_notebooks is not None and (not isinstance(task_notebooks, int) or task_notebooks < 1):
        raise ValueError("task_notebooks must be a whole number from 1, or None")
    if isinstance(globs, str):
        globs = [globs]
    opts = (fmts, o["raw"], o["csv_safe"], o["sheet"], o["png_width"], o["file_type"], o["module"], o["salvage"])
    out_dir = os.fsdecode(os.fspath(out_dir))
    if manifest is True:
        manifest = os.path.join(out_dir, "manifest.jsonl")
    elif manifest is False:
        manifest = None
    if resume and manifest is None:
        raise ValueError("resume=True needs the manifest of the earlier run")

    arguments = expand(paths_or_globs)
    if "-" in arguments:
        raise ValueError("standard input (-) is not a notebook a Dask worker can read")
    settings = _native.settings(opts)
    jobs, folder_lines, made = _native.plan(arguments, out_dir, list(globs), settings)
    converted = _native.read_converted(os.fsdecode(os.fspath(manifest))) if resume else {}
    done = [_absolute_files(converted.get(_native.source_key(path))) for path, _, _ in jobs]
    # Each notebook as the manifest names it and as the workers reach it.
    notebooks = [(path, folder, os.path.abspath(path), _absolute(folder)) for path, folder, _ in jobs]
    os.makedirs(out_dir, exist_ok=True)
    writer = _native.Manifest(os.fsdecode(os.fspath(manifest)), resume) if manifest is not None else None
    for line in folder_lines:
        if writer is not None:
            writer.write(line)

    lines: list[str | None] = [None] * len(jobs)
    journal = os.path.abspath(tempfile.mkdtemp(prefix=".qpwfilter-run-", dir=out_dir))
    cluster = None
    previous_sigterm = _stop_on_sigterm()
    futures: dict = {}
    try:
        if client is None:
            # Its own cluster for this run: worker processes on this machine,
            # its web server (the dashboard, where installed) on the loopback
            # address at a free port, not on every interface at 8787.
            cluster = LocalCluster(processes=True, dashboard_address="127.0.0.1:0")
            client = Client(cluster)
        threads = sum(client.nthreads().values())
        pending = as_completed()

        def submit(indexes, alone: bool) -> None:
            payload = [(i, notebooks[i], jobs[i][2], done[i]) for i in indexes]
            f = client.submit(_convert_group, payload, journal, opts, settings, alone, pure=False)
            futures[f.key] = (f, list(indexes), alone)
            pending.add(f)

        def take(index: int, line: str) -> None:
            lines[index] = line
            if writer is not None and line:
                writer.write(line)

        for group in _groups([_size(path) for path, _, _ in jobs], threads, task_notebooks):
            submit(group, False)
        for f in pending:
            _, indexes, alone = futures.pop(f.key)
            try:
                results = f.result()
                crash = None
            except (Exception, CancelledError) as e:
                from distributed.scheduler import KilledWorker

                crash = None if isinstance(e, KilledWorker) else f"the task failed: {type(e).__name__}: {e}"
                # What the dead task's notebooks left in their reports, read here.
                results = [(i, *_native.standing(_report(journal, i), notebooks[i], settings, crash or _CRASHED))
                           for i in indexes]
            f.release()
            ended = {i for i, _, _ in results}
            retry = [i for i in indexes if i not in ended]  # a task stopped before them
            for i, state, line in results:
                if state in ("done", "skipped") or ((alone or crash) and state in ("died", "none")):
                    take(i, line)
                elif state == "died":
                    submit([i], True)  # converting when its worker died: tried alone
                else:
                    retry.append(i)
            if retry:
                submit(sorted(retry), False)
    except (KeyboardInterrupt, _Stopped) as stop:
        sig = signal.SIGTERM if isinstance(stop, _Stopped) else signal.SIGINT
        open(os.path.join(journal, "stop"), "w").close()
        client.cancel([f for f, _, _ in futures.values()])
        if cluster is not None:
            client.close()
            cluster.close()
            cluster = None
        else:
            _wait_for_reports(journal, notebooks, lines, settings)
        for i, notebook in enumerate(notebooks):
            if lines[i] is None:
                take(i, _native.standing(_report(journal, i), notebook, settings, _CRASHED, int(sig))[1])
        raise KeyboardInterrupt(f"the run was stopped by {signal.Signals(sig).name}") from None
    finally:
        if previous_sigterm is not None:
            signal.signal(signal.SIGTERM, previous_sigterm)
        if cluster is not None:
            client.close()
            cluster.close()
        shutil.rmtree(journal, ignore_errors=True)
        for folder in made:  # made by this run and left empty: taken away, as qpwview does
            try:
                os.rmdir(folder)
            except OSError:
                pass
    return [json.loads(line) for line in folder_lines + [line for line in lines if line]]


def _wait_for_reports(journal: str, notebooks: list, lines: list, settings: str) -> None:
    """Waits (a while at most) until no notebook of the run is being
    converted: a task that was already converting goes on with the
    notebook it has, and stops at the next."""
    deadline = time.monotonic() + _STOP_WAIT_SECONDS
    while time.monotonic() < deadline:
        busy = any(lines[i] is None and _native.standing(_report(journal, i), notebook, settings, "",
                                                          remove_parts=False)[0] == "died"
                   for i, notebook in enumerate(notebooks))
        if not busy:
            return
        time.sleep(0.05)


# ---- Reading archives into one DataFrame ------------------------------------------

_ON_ERROR = ("raise", "skip", "record")


def _read_one(path: str, sheets, options: dict, on_error: str):
    """Reads one notebook's sheets (on the worker).  Gives a list of
    (sheet, frame) and the failure's record (None when it read); the
    notebook is closed, its bytes let go, before it returns."""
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


def _aligned(pairs, path: str, meta, with_sheet: bool):
    """One partition's frame: the sheets given as (sheet, frame) with their
    source (and sheet), the columns those of ``meta``."""
    import pandas as pd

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


def _read_group(paths: list[str], sheets, options: dict, on_error: str, meta, with_sheet: bool, parts: int):
    """The task: reads a group of notebooks one after the other, each as
    ``_read_one`` reads it (so each is closed, its bytes let go, before the
    next is opened, and each fails alone).  Gives the group's partitions,
    `parts` a notebook (one per sheet asked, or one holding every sheet),
    in order, and the failures' records.  With on_error="raise" the first
    notebook that fails raises its own error."""
    frames, failures = [], []
    for path in paths:
        pairs, failure = _read_one(path, sheets, options, on_error)
        if failure is not None:
            failures.append(failure)
        if parts == 1:
            frames.append(_aligned(pairs, path, meta, with_sheet))
        else:
            # A notebook that failed has no pairs: its partitions are empty.
            frames.extend(_aligned(pairs[k:k + 1], path, meta, with_sheet) for k in range(parts))
    return frames, failures


def _partition(group, k: int):
    """A partition: the group's k-th frame."""
    return group[0][k]


def _failures(*groups) -> list[dict]:
    return [failure for _, failures in groups for failure in failures]


def _threads() -> int:
    """The worker threads of the scheduler in use: a distributed Client's
    when one is active, else this machine's."""
    try:
        from distributed import default_client

        return sum(default_client().nthreads().values()) or 1
    except (ImportError, ValueError):
        import dask

        return dask.config.get("num_workers", None) or os.cpu_count() or 1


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


def read_sheets(paths_or_globs, sheet_name=0, *, on_error: str = "raise", meta=None,
                task_notebooks: int | None = None, **read_notebook_options):
    """Reads the same sheets of every notebook named (see ``expand``) into
    one ``dask.dataframe.DataFrame``, each notebook read on the cluster (the
    current Dask scheduler: a ``distributed.Client`` when one is active)
    from its path, so that no notebook's bytes go through the client and
    none are kept after its sheets are read.  Notebooks are read in groups,
    as ``convert`` converts them: a task reads consecutive notebooks up to
    a few megabytes (at least four tasks a worker thread; ``task_notebooks``
    caps a group), since a task per notebook costs more in scheduling than
    reading it; the partitions stay one per notebook (and sheet), each
    taking its own frame from its group's task.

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

    ``on_error`` says what a notebook that cannot be read does, whichever
    group it is read in: "raise" (the default) raises its
    ``qpwfilter.Error`` (naming it) from the computation; "skip" leaves its
    partitions empty, its group's other notebooks read; "record" leaves
    them empty too, and the frame's ``failures`` attribute is then a
    ``dask.delayed`` object giving a list of ``{"path", "status",
    "exit_code", "reason"}`` (status and exit code as qpwview names them),
    one per notebook that failed.
    Compute it with the frame so that each notebook is read once::

        df = qpwfilter.dask.read_sheets("archive/**/*.wb2", header=0, on_error="record")
        frame, failed = dask.compute(df, df.failures)
    """
    import dask
    import dask.dataframe as dd
    from dask.base import tokenize
    from dask.delayed import Delayed
    from dask.highlevelgraph import HighLevelGraph

    try:
        from dask.dataframe.core import new_dd_object
    except ImportError:  # a Dask without it: the partitions as delayed objects of the same graph
        new_dd_object = None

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
    if task_notebooks is not None and (not isinstance(task_notebooks, int) or task_notebooks < 1):
        raise ValueError("task_notebooks must be a whole number from 1, or None")
    paths = expand(paths_or_globs)
    if meta is None:
        meta = _meta_of(paths, sheet_name, read_notebook_options, on_error, with_sheet)
    parts = len(sheet_name) if isinstance(sheet_name, list) else 1
    groups = _groups([_size(p) for p in paths], _threads(), task_notebooks)
    token = tokenize(paths, sheet_name, read_notebook_options, on_error, meta, [(g.start, g.stop) for g in groups])
    # The graph is made here, two layers (the groups' reads, the partitions
    # taken from them), rather than of a delayed object per partition: a
    # layer per partition costs the scheduler more than the reading.
    reads, taken = f"qpw-read-{token}", f"qpw-part-{token}"
    read_layer = {(reads, n): (partial(_read_group, [paths[i] for i in g], sheet_name, read_notebook_options,
                                       on_error, meta, with_sheet, parts),)
                  for n, g in enumerate(groups)}
    part_layer = {}
    for n, g in enumerate(groups):
        for k in range(len(g) * parts):
            part_layer[(taken, len(part_layer))] = (_partition, (reads, n), k)
    graph = HighLevelGraph({reads: read_layer, taken: part_layer}, {reads: set(), taken: {reads}})
    if not part_layer:
        frame = dd.from_pandas(meta, npartitions=1)
    elif new_dd_object is not None:
        frame = new_dd_object(graph, taken, meta, [None] * (len(part_layer) + 1))
    else:
        frame = dd.from_delayed([Delayed(key, graph, layer=taken) for key in part_layer], meta=meta, verify_meta=False)
    if on_error == "record":
        frame.failures = dask.delayed(_failures, pure=True)(*(Delayed(key, graph, layer=reads) for key in read_layer))
    return frame
