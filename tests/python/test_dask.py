"""Archives converted on a Dask cluster of two worker processes: the files
and the manifest qpwview gives, and a worker that dies mid-task."""

import hashlib
import json
import os
import shutil

import pytest

import qpwfilter
import qpwfilter.dask
from conftest import EXAMPLE, NOTEBOOKS, folder_files, run_qpwview

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

CRASHING = "zz-crash.wb2"  # sorts last: no other task shares its worker when it dies


@pytest.fixture(scope="module")
def client():
    # A notebook whose worker dies is tried twice, not four times: the test stays short.
    with dask.config.set({"distributed.scheduler.allowed-failures": 1}):
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           dashboard_address="127.0.0.1:0", env={qpwfilter.dask._EXIT_HOOK: CRASHING})
        client = distributed.Client(cluster)
        yield client
        client.close()
        cluster.close()


@pytest.fixture
def archive(tmp_path):
    """A folder of good and bad notebooks, two of one name in subfolders."""
    root = tmp_path / "archive"
    (root / "2019").mkdir(parents=True)
    (root / "2020").mkdir()
    for name in ["ledger.wb2", "small.wb1", "secret.wb2", "cut.wb2", "cells-cut.wb2", "notes.wb2", "empty.wb2",
                 "later.wb3"]:
        shutil.copy(NOTEBOOKS / name, root / name)
    shutil.copy(EXAMPLE, root / "2019" / "example.wb2")
    shutil.copy(NOTEBOOKS / "one.wb2", root / "2019" / "q1.wb2")
    shutil.copy(NOTEBOOKS / "one.wb2", root / "2020" / "q1.wb2")
    shutil.copy(NOTEBOOKS / "small.wb1", root / "small.wb2")  # a second notebook of stem "small"
    return root


def test_an_archive_gives_qpwviews_files_and_manifest(client, archive, tmp_path):
    globs = [str(archive / "*.wb?"), str(archive / "20*" / "*.wb2"), str(archive / "missing.wb2")]
    records = qpwfilter.dask.convert(globs, tmp_path / "out", formats=("csv", "json", "xlsx"), client=client)
    paths = qpwfilter.dask.expand(globs)
    assert [r["path"] for r in records] == paths and len(paths) == 13

    # The files: all of qpwview's for the same notebooks in the same order, and the manifest.
    run_qpwview("-o", tmp_path / "qpwview", "--format", "csv,json,xlsx", *paths, check=False)
    ours = folder_files(tmp_path / "out")
    manifest = ours.pop("manifest.jsonl").decode().splitlines()
    assert ours == folder_files(tmp_path / "qpwview")
    assert [json.loads(line) for line in manifest] == records

    for r in records:
        p = r["path"]
        single = run_qpwview("--format", "csv,json,xlsx", "-o", tmp_path / "single", p, check=False)
        assert r["exit_code"] == single.returncode, p
        if r["status"] == "ok":
            assert r["reason"] == "" and r["files"]
            for f in r["files"]:
                assert f["size"] == (tmp_path / "out" / f["name"]).stat().st_size
        else:
            assert r["files"] == [] and "qpwview: " + r["reason"] == single.stderr.strip(), p
        if os.path.isfile(p):
            data = open(p, "rb").read()
            assert (r["size"], r["sha256"]) == (len(data), hashlib.sha256(data).hexdigest())
        else:
            assert (r["size"], r["sha256"]) == (None, None)
    status = {os.path.relpath(r["path"], archive): r["status"] for r in records}
    assert status == {
        "cells-cut.wb2": "truncated", "cut.wb2": "truncated", "empty.wb2": "empty", "ledger.wb2": "ok",
        "notes.wb2": "not-notebook", "secret.wb2": "protected", "small.wb1": "ok", "small.wb2": "ok",
        "2019/example.wb2": "ok", "2019/q1.wb2": "ok", "2020/q1.wb2": "ok", "missing.wb2": "missing-file",
        "later.wb3": "not-notebook",
    }
    names = {f["name"] for r in records for f in r["files"]}
    assert {"small-1-Ledger.csv", "small.wb2-1-Ledger.csv", "q1.json", "q1.wb2.json"} <= names


def test_a_worker_that_dies_leaves_a_record_not_a_lost_run(client, archive, tmp_path):
    shutil.copy(NOTEBOOKS / "one.wb2", archive / CRASHING)
    paths = [str(archive / "ledger.wb2"), str(archive / "secret.wb2"), str(archive / CRASHING)]
    records = qpwfilter.dask.convert(paths, tmp_path / "out", formats="csv", client=client, manifest="m.jsonl")
    by_name = {os.path.basename(r["path"]): r for r in records}
    crashed = by_name[CRASHING]
    assert (crashed["status"], crashed["exit_code"], crashed["files"]) == ("worker-crash", 21, [])
    assert crashed["reason"].startswith(str(archive / CRASHING) + ": the worker converting it died")
    assert crashed["sha256"] == hashlib.sha256((NOTEBOOKS / "one.wb2").read_bytes()).hexdigest()
    assert by_name["ledger.wb2"]["status"] == "ok" and by_name["secret.wb2"]["status"] == "protected"
    lines = (tmp_path / "out" / "m.jsonl").read_text().splitlines()
    assert [json.loads(line)["path"] for line in lines] == paths
    # The cluster is whole again: the next run converts as usual.
    again = qpwfilter.dask.convert([paths[0]], tmp_path / "again", client=client, manifest=None)
    assert again[0]["status"] == "ok" and not (tmp_path / "again" / "manifest.jsonl").exists()


def test_bad_options_fail_before_any_task(client, tmp_path):
    with pytest.raises(ValueError):
        qpwfilter.dask.convert([str(EXAMPLE)], tmp_path, formats="pdf", client=client)
    with pytest.raises(TypeError):
        qpwfilter.dask.convert([str(EXAMPLE)], tmp_path, client=client, stem="x")
    assert not any(tmp_path.iterdir())


def test_without_a_client_a_local_cluster_runs_and_goes(tmp_path, monkeypatch):
    started = []
    local_cluster = distributed.LocalCluster

    def spy(*args, **kwargs):
        started.append(local_cluster(*args, **kwargs))
        return started[-1]

    monkeypatch.setattr(distributed, "LocalCluster", spy)
    records = qpwfilter.dask.convert(str(NOTEBOOKS / "one.wb2"), tmp_path, formats="json")
    assert [(r["status"], [f["name"] for f in r["files"]]) for r in records] == [("ok", ["one.json"])]
    assert (tmp_path / "manifest.jsonl").read_text().count("\n") == 1
    assert len(started) == 1 and started[0].status == distributed.core.Status.closed


def test_salvage_keeps_what_a_cut_notebook_holds_and_its_failure(client, tmp_path):
    paths = [str(NOTEBOOKS / n) for n in ("second-cut.wb2", "cut.wb2", "one.wb2")]
    records = qpwfilter.dask.convert(paths, tmp_path / "out", formats=("csv", "json"), client=client, salvage=True)
    run_qpwview("--salvage", "--format", "csv,json", "--manifest", tmp_path / "m.jsonl", "-o", tmp_path / "qpwview",
                *paths, check=False)
    theirs = {os.path.basename(j["source"]): j for j in map(json.loads, (tmp_path / "m.jsonl").read_text().splitlines())}
    for r in records:
        q = theirs[os.path.basename(r["path"])]
        assert (r["status"], r["exit_code"], r["salvaged"], r["reached"]) == (
            q["status"], q["exitCode"], q["salvaged"], q["reached"]), r
        assert [f["name"] for f in r["files"]] == [os.path.basename(f["path"]) for f in q["files"]]
    cut = records[0]
    assert (cut["status"], cut["exit_code"], cut["salvaged"]) == ("truncated", 11, True)
    assert cut["reached"] == {"sheet": 2, "row": 4, "cell": "B2", "whole": False}
    for f in cut["files"]:
        assert (tmp_path / "out" / f["name"]).read_bytes() == (tmp_path / "qpwview" / f["name"]).read_bytes()
    assert (records[1]["salvaged"], records[1]["files"], records[2]["salvaged"]) == (False, [], False)
