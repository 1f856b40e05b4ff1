"""Archives converted on a Dask cluster of two worker processes: the files
and the manifest lines qpwview gives for the same arguments, a worker that
dies inside a task, and a run stopped part way and resumed."""

import json
import os
import shutil
import signal

import pytest

import qpwfilter
import qpwfilter.dask
from conftest import EXAMPLE, NOTEBOOKS, folder_files, mkbig, run_qpwview

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

CRASHING = "crash.wb2"  # sorts amid the archive's notebooks: its worker dies half way through a task


@pytest.fixture(scope="module")
def client():
    # A task whose worker dies is tried twice, not four times: the tests stay short.
    with dask.config.set({"distributed.scheduler.allowed-failures": 1}):
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           dashboard_address="127.0.0.1:0", env={qpwfilter.dask._EXIT_HOOK: CRASHING})
        client = distributed.Client(cluster)
        yield client
        client.close()
        cluster.close()


@pytest.fixture
def archive(tmp_path):
    """A folder of good and bad notebooks, two of one name in subfolders,
    one whose extension is in capitals, and a subfolder with none."""
    root = tmp_path / "archive"
    for folder in ("2019", "2020", "scans"):
        (root / folder).mkdir(parents=True)
    for name in ["ledger.wb2", "small.wb1", "secret.wb2", "cut.wb2", "cells-cut.wb2", "notes.wb2", "empty.wb2",
                 "later.wb3"]:
        shutil.copy(NOTEBOOKS / name, root / name)
    shutil.copy(EXAMPLE, root / "2019" / "example.wb2")
    shutil.copy(NOTEBOOKS / "one.wb2", root / "2019" / "q1.wb2")
    shutil.copy(NOTEBOOKS / "one.wb2", root / "2020" / "Q1.WB2")
    shutil.copy(NOTEBOOKS / "small.wb1", root / "small.wb2")  # a second notebook of stem "small"
    (root / "scans" / "cover.png").write_bytes(b"not a notebook")
    return root


def lines_of(path) -> list[str]:
    return sorted(path.read_text(encoding="utf-8").splitlines())


def line_of(record: dict) -> str:
    return json.dumps(record, ensure_ascii=False, separators=(",", ":"))


def assert_no_stray_files(folder) -> None:
    """No part file, and no folder of the run's reports."""
    assert not [p for p in folder.rglob("*") if p.name.endswith(".part") or p.name.startswith(".qpwfilter-run-")]


def both_doors(tmp_path, monkeypatch, client, dask_arguments, qpwview_arguments, *options, **dask_options):
    """Converts with both doors, each in a folder of its own with the same
    relative output folder and manifest: (Dask's records, Dask's folder,
    qpwview's folder)."""
    ours, theirs = tmp_path / "dask", tmp_path / "qpwview"
    ours.mkdir()
    theirs.mkdir()
    monkeypatch.chdir(ours)
    records = qpwfilter.dask.convert(dask_arguments, "out", client=client, manifest="m.jsonl", **dask_options)
    run_qpwview("-o", "out", "--manifest", "m.jsonl", *options, *qpwview_arguments, check=False, cwd=theirs)
    return records, ours, theirs


LAYOUT = ["2019/example.wb2", "2019/q1.wb2", "2020/Q1.WB2", "cells-cut.wb2", "cut.wb2", "empty.wb2", "later.wb3",
          "ledger.wb2", "notes.wb2", "secret.wb2", "small.wb1", "small.wb2"]


# Each: what qpwfilter.dask is given (below the archive; patterns
# expanded by it), the --glob patterns, and what qpwview is given for it.
@pytest.mark.parametrize("given, globs, theirs", [
    pytest.param(["."], [], ["."], id="folder"),
    pytest.param([".", "scans"], ["20*/*", "SMALL.*"], [".", "scans"], id="folder-and-globs"),
    pytest.param(["*.wb?", "20*/*.wb2", "missing.wb2"], [],
                 LAYOUT[3:] + ["2019/example.wb2", "2019/q1.wb2", "2020/Q1.WB2", "missing.wb2"], id="patterns"),
    pytest.param(["**/*.WB1", "2020"], [], ["small.wb1", "2020"], id="recursive-pattern"),
])
def test_the_files_and_manifest_lines_of_qpwview(client, archive, tmp_path, monkeypatch, given, globs, theirs):
    records, ours, qpwview = both_doors(
        tmp_path, monkeypatch, client, [str(archive / g) for g in given], [str(archive / t) for t in theirs],
        "--format", "csv,json,xlsx", *[a for g in globs for a in ("--glob", g)],
        formats=("csv", "json", "xlsx"), globs=globs, task_notebooks=3)
    assert folder_files(ours / "out") == folder_files(qpwview / "out")
    assert lines_of(ours / "m.jsonl") == lines_of(qpwview / "m.jsonl")
    assert sorted(map(line_of, records)) == lines_of(ours / "m.jsonl")
    assert_no_stray_files(ours)


def test_a_folder_keeps_its_tree_and_each_notebook_its_status(client, archive, tmp_path):
    records = qpwfilter.dask.convert([archive, archive / "scans"], tmp_path / "out", formats="csv,json",
                                     client=client)
    status = {os.path.relpath(r["source"], archive): (r["status"], r["exitCode"]) for r in records}
    assert status == {
        "scans": ("is-directory", 4), "2019/example.wb2": ("ok", 0), "2019/q1.wb2": ("ok", 0),
        "2020/Q1.WB2": ("ok", 0), "cells-cut.wb2": ("truncated", 11), "cut.wb2": ("truncated", 11),
        "empty.wb2": ("empty", 6), "ledger.wb2": ("ok", 0), "notes.wb2": ("not-notebook", 7),
        "secret.wb2": ("protected", 10), "small.wb1": ("ok", 0), "small.wb2": ("ok", 0),
    }
    assert records[0]["source"] == str(archive / "scans")  # folders first, then the notebooks by path
    names = {os.path.relpath(f["path"], tmp_path / "out") for r in records for f in r["files"]}
    assert {"2019/q1.json", "2020/Q1.json", "small-1-Ledger.csv", "small.wb2-1-Ledger.csv"} <= names
    assert lines_of(tmp_path / "out" / "manifest.jsonl") == sorted(map(line_of, records))


def test_a_worker_that_dies_costs_only_its_notebook(client, archive, tmp_path, monkeypatch):
    # Big enough that the worker dies with a part file written.
    mkbig(archive / CRASHING, 20, 4000)
    records, ours, qpwview = both_doors(tmp_path, monkeypatch, client, [str(archive)], [str(archive)],
                                        "--format", "csv", formats="csv", task_notebooks=20)
    by_name = {os.path.basename(r["source"]): r for r in records}
    crashed = by_name.pop(CRASHING)
    assert (crashed["status"], crashed["exitCode"], crashed["files"]) == ("crashed", 21, [])
    assert crashed["reason"].startswith("the conversion ended without a report (its Dask worker died")
    assert crashed["sha256"] == json.loads(next(line for line in (qpwview / "m.jsonl").read_text().splitlines()
                                                if CRASHING in line))["sha256"]
    # The rest of its task converted as qpwview converts it, nothing left of the crash.
    theirs = [line for line in lines_of(qpwview / "m.jsonl") if CRASHING not in line]
    assert sorted(map(line_of, by_name.values())) == theirs
    assert [line for line in lines_of(ours / "m.jsonl") if CRASHING not in line] == theirs
    mine, qpwviews = folder_files(ours / "out"), folder_files(qpwview / "out")
    assert mine == {name: data for name, data in qpwviews.items() if not name.startswith("crash-")}
    assert_no_stray_files(ours)
    # The cluster is whole again: the next run converts as usual.
    again = qpwfilter.dask.convert([archive / "ledger.wb2"], tmp_path / "again", client=client, manifest=None)
    assert again[0]["status"] == "ok" and not (tmp_path / "again" / "manifest.jsonl").exists()


class StopAfter:
    """A manifest that stops the run (Ctrl+C) once it has `lines` lines."""

    def __init__(self, lines: int):
        self.lines, self.stopped = lines, False
        self.manifest = qpwfilter._native.Manifest

    def __call__(self, path, append):
        writer, stop = self.manifest(path, append), self

        class Stopping:
            def write(self, line):
                writer.write(line)
                stop.lines -= 1
                if stop.lines == 0 and not stop.stopped:
                    stop.stopped = True
                    raise KeyboardInterrupt

        return Stopping()


@pytest.mark.parametrize("resumer", ["dask", "qpwview"])
def test_a_stopped_run_resumed_converts_each_notebook_once(client, tmp_path, monkeypatch, resumer):
    # Notebooks of some 50,000 cells, a task each: the run is stopped with most still to do.
    root = tmp_path / "archive"
    for i in range(12):
        (root / str(i % 3)).mkdir(parents=True, exist_ok=True)
        mkbig(root / str(i % 3) / f"n{i:02}.wb2", 10, 5000, seed=i)
    shutil.copy(NOTEBOOKS / "cut.wb2", root / "cut.wb2")
    out, manifest = tmp_path / "out", tmp_path / "m.jsonl"

    stop = StopAfter(2)
    with monkeypatch.context() as m:
        m.setattr(qpwfilter._native, "Manifest", stop)
        with pytest.raises(KeyboardInterrupt):
            qpwfilter.dask.convert(root, out, "csv,json", client=client, manifest=manifest, task_notebooks=1)
    assert stop.stopped
    first = [json.loads(line) for line in manifest.read_text().splitlines()]
    assert sorted(r["source"] for r in first) == sorted(str(p) for p in root.rglob("*.wb2"))
    assert {r["status"] for r in first} <= {"ok", "truncated", "interrupted", "not-started"}
    assert all(r["exitCode"] == 128 + signal.SIGINT for r in first if r["status"] in ("interrupted", "not-started"))
    assert_no_stray_files(tmp_path)
    done = {r["source"] for r in first if r["status"] == "ok"}
    written = {f["path"]: os.stat(f["path"]).st_mtime_ns for r in first for f in r["files"]}
    assert len(done) < 12

    if resumer == "dask":
        again = qpwfilter.dask.convert(root, out, "csv,json", client=client, manifest=manifest, resume=True)
        assert {r["source"] for r in again} == {str(p) for p in root.rglob("*.wb2")} - done
    else:
        run_qpwview("-o", out, "--format", "csv,json", "--manifest", manifest, "--resume", root, check=False)
    records = [json.loads(line) for line in manifest.read_text().splitlines()]
    oks = sorted(r["source"] for r in records if r["status"] == "ok")
    assert oks == sorted(str(p) for p in root.rglob("n*.wb2"))  # each converted once, by one run or the other
    assert {path: os.stat(path).st_mtime_ns for path in written} == written  # and not written again
    run_qpwview("-o", tmp_path / "whole", "--format", "csv,json", root, check=False)
    assert folder_files(out) == folder_files(tmp_path / "whole")


def test_bad_arguments_fail_before_any_task(client, tmp_path):
    for bad, error in [({"formats": "pdf"}, ValueError), ({"stem": "x"}, TypeError),
                       ({"task_notebooks": 0}, ValueError), ({"resume": True, "manifest": None}, ValueError)]:
        with pytest.raises(error):
            qpwfilter.dask.convert([str(EXAMPLE)], tmp_path, client=client, **bad)
    with pytest.raises(ValueError):
        qpwfilter.dask.convert(["-"], tmp_path, client=client)
    assert not any(tmp_path.iterdir())


def test_without_a_client_a_local_cluster_runs_and_goes(tmp_path, monkeypatch):
    started = []
    local_cluster = distributed.LocalCluster

    def spy(*args, **kwargs):
        started.append(local_cluster(*args, **kwargs))
        return started[-1]

    monkeypatch.setattr(distributed, "LocalCluster", spy)
    records = qpwfilter.dask.convert(str(NOTEBOOKS / "one.wb2"), tmp_path, formats="json")
    assert [(r["status"], [f["path"] for f in r["files"]]) for r in records] == [("ok", [str(tmp_path / "one.json")])]
    assert (tmp_path / "manifest.jsonl").read_text().count("\n") == 1
    assert len(started) == 1 and started[0].status == distributed.core.Status.closed


def test_salvage_keeps_what_a_cut_notebook_holds_and_its_failure(client, tmp_path, monkeypatch):
    names = ["second-cut.wb2", "cut.wb2", "one.wb2"]
    records, ours, qpwview = both_doors(tmp_path, monkeypatch, client, [str(NOTEBOOKS / n) for n in names],
                                        [str(NOTEBOOKS / n) for n in names], "--salvage", "--format", "csv,json",
                                        formats=("csv", "json"), salvage=True)
    assert lines_of(ours / "m.jsonl") == lines_of(qpwview / "m.jsonl")
    assert folder_files(ours / "out") == folder_files(qpwview / "out")
    cut = next(r for r in records if r["source"].endswith("second-cut.wb2"))
    assert (cut["status"], cut["exitCode"], cut["salvaged"]) == ("truncated", 11, True)
    assert cut["reached"] == {"sheet": 2, "row": 4, "cell": "B2", "whole": False} and cut["files"]
