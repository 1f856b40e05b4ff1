"""read_sheets on a LocalCluster of two worker processes: a few hundred
generated notebooks as one Dask DataFrame equal to read_notebook over each,
and a damaged and a cut notebook among them in each on_error mode."""

import os
import shutil
import subprocess

import pandas as pd
import pytest

import qpwfilter
from conftest import BINARY_DIR, NOTEBOOKS

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
import dask.dataframe.core  # noqa: E402
import qpwfilter.dask  # noqa: E402

MKCORPUS = BINARY_DIR / "tools" / "mkcorpus" / "mkcorpus"
COUNT = 300


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address="127.0.0.1:0")
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    if not MKCORPUS.is_file():
        pytest.skip("mkcorpus is not built")
    root = tmp_path_factory.mktemp("corpus")
    subprocess.run([str(MKCORPUS), str(root), str(COUNT)], check=True, capture_output=True, timeout=120)
    return root


def good_paths(root):
    return qpwfilter.dask.expand(str(root / "**" / "*.wb2"))


@pytest.fixture(scope="module")
def with_bad(corpus, tmp_path_factory):
    """The corpus with a cut notebook and a damaged one (a generated one
    with four bytes overwritten where that makes it damaged)."""
    root = tmp_path_factory.mktemp("bad")
    shutil.copytree(corpus, root / "corpus")
    shutil.copy(NOTEBOOKS / "cut.wb2", root / "corpus" / "cut.wb2")
    data = open(good_paths(corpus)[0], "rb").read()
    for at in range(20, len(data) - 4):
        damaged = data[:at] + b"\xff" * 4 + data[at + 4:]
        try:
            qpwfilter.open(damaged).close()
        except qpwfilter.Damaged:
            break
    else:
        pytest.fail("no damaged variant found")
    (root / "corpus" / "damaged.wb2").write_bytes(damaged)
    return root / "corpus"


def expected(paths, sheet_name=0, **options):
    """The concatenation of read_notebook over the files, with their source (and sheet)."""
    frames = []
    for p in paths:
        got = qpwfilter.read_notebook(p, sheet_name, **options)
        pairs = got.items() if isinstance(got, dict) else [(None, got)]
        for name, frame in pairs:
            frame = frame.copy()
            frame.insert(0, "source", p)
            if isinstance(got, dict):
                frame.insert(1, "sheet", name)
            frames.append(frame)
    return pd.concat(frames)


@pytest.mark.parametrize("sheet_name,options,parts", [
    ("Data", dict(header=0), 1),
    (0, dict(header=0, usecols="A:C", nrows=3), 1),
    (0, dict(), 1),  # header=None: letters and row numbers
    (["Data", 1], dict(header=0), 2),  # a partition per notebook and sheet asked
])
def test_an_archive_is_the_frames_of_its_notebooks(client, corpus, sheet_name, options, parts):
    paths = good_paths(corpus)
    assert len(paths) == COUNT
    if isinstance(sheet_name, list):
        paths = [p for p in paths if len(qpwfilter.open(p).sheets) > 1][:40]  # those with a second sheet
    df = qpwfilter.dask.read_sheets(paths, sheet_name, **options)
    assert df.npartitions == parts * len(paths)
    # The columns are those of the first notebook's first sheet asked; the others' are aligned with them.
    first = qpwfilter.read_notebook(paths[0], sheet_name[0] if isinstance(sheet_name, list) else sheet_name, **options)
    columns = ["source"] + (["sheet"] if isinstance(sheet_name, list) else []) + list(first.columns)
    got = df.compute()
    assert list(got.columns) == columns
    pd.testing.assert_frame_equal(got, expected(paths, sheet_name, **options)[columns])


def test_columns_are_aligned_by_name_with_meta(client, corpus):
    paths = good_paths(corpus)[:5]
    meta = pd.DataFrame({"source": pd.Series([], dtype=object), "Series 1": pd.Series([], dtype="float64"),
                         "Absent": pd.Series([], dtype=object)})
    got = qpwfilter.dask.read_sheets(paths, "Data", header=0, meta=meta).compute()
    want = expected(paths, "Data", header=0)
    assert list(got.columns) == ["source", "Series 1", "Absent"] and got["Absent"].isna().all()
    pd.testing.assert_series_equal(got["Series 1"], want["Series 1"].astype("float64"))


def test_on_error(client, with_bad):
    paths = qpwfilter.dask.expand(str(with_bad / "**" / "*.wb2"))
    good = [p for p in paths if os.path.basename(p) not in ("cut.wb2", "damaged.wb2")]
    assert len(good) == len(paths) - 2 == COUNT
    want = expected(good, "Data", header=0)

    with pytest.raises((qpwfilter.Truncated, qpwfilter.Damaged)) as e:
        qpwfilter.dask.read_sheets(paths, "Data", header=0).compute()
    assert e.value.filename in (str(with_bad / "cut.wb2"), str(with_bad / "damaged.wb2"))

    skipped = qpwfilter.dask.read_sheets(paths, "Data", header=0, on_error="skip")
    assert skipped.npartitions == len(paths) and not hasattr(skipped, "failures")
    pd.testing.assert_frame_equal(skipped.compute(), want)

    recorded = qpwfilter.dask.read_sheets(paths, "Data", header=0, on_error="record")
    frame, failed = dask.compute(recorded, recorded.failures)
    pd.testing.assert_frame_equal(frame, want)
    assert sorted((os.path.basename(f["path"]), f["status"], f["exit_code"]) for f in failed) == [
        ("cut.wb2", "truncated", 11), ("damaged.wb2", "damaged", qpwfilter.Damaged.exit_code)]
    assert all(f["reason"].startswith(f["path"] + ": ") for f in failed)


def read_tasks(df):
    """The tasks that read notebooks in the frame's graph."""
    return sum(len(layer) for name, layer in df.__dask_graph__().layers.items() if name.startswith("qpw-read-"))


@pytest.mark.parametrize("on_error", ["raise", "skip", "record"])
@pytest.mark.parametrize("task_notebooks,tasks", [(9, 1), (4, 3)])
def test_a_failing_notebook_fails_alone_in_its_group(client, with_bad, on_error, task_notebooks, tasks):
    good = good_paths(with_bad)
    damaged, cut = str(with_bad / "damaged.wb2"), str(with_bad / "cut.wb2")
    # Groups of 9 notebooks: both bad ones in the one group; of 4: the
    # damaged one last of the first, the cut one amid the second.
    paths = good[:3] + [damaged] + good[3:5] + [cut] + good[5:7]
    df = qpwfilter.dask.read_sheets(paths, "Data", header=0, on_error=on_error, task_notebooks=task_notebooks)
    assert df.npartitions == len(paths) and read_tasks(df) == tasks
    if on_error == "raise":
        with pytest.raises((qpwfilter.Truncated, qpwfilter.Damaged)) as e:
            df.compute()
        # With one group, its first failing notebook's own error.
        assert (e.value.filename == damaged) if tasks == 1 else (e.value.filename in (damaged, cut))
        return
    want = expected(good[:7], "Data", header=0)
    if on_error == "skip":
        pd.testing.assert_frame_equal(df.compute(), want)
        return
    frame, failed = dask.compute(df, df.failures)
    pd.testing.assert_frame_equal(frame, want)
    assert [(f["path"], f["status"]) for f in failed] == [(damaged, "damaged"), (cut, "truncated")]


def test_partitions_without_new_dd_object(client, corpus, monkeypatch):
    """A Dask whose dataframe has no new_dd_object: the partitions are
    delayed objects of the same graph, the frame the same."""
    monkeypatch.delattr(dask.dataframe.core, "new_dd_object")
    paths = [p for p in good_paths(corpus) if len(qpwfilter.open(p).sheets) > 1][:12]
    df = qpwfilter.dask.read_sheets(paths, ["Data", 1], header=0, task_notebooks=5)
    assert df.npartitions == 2 * len(paths) and read_tasks(df) == 3
    got = df.compute()  # the columns of the first notebook's "Data", the others' aligned with them
    pd.testing.assert_frame_equal(got, expected(paths, ["Data", 1], header=0)[got.columns])
    assert list(got.columns[2:]) == list(qpwfilter.read_notebook(paths[0], "Data", header=0).columns)


@pytest.mark.parametrize("arguments,error", [
    (dict(on_error="ignore"), ValueError),
    (dict(io="x.wb2"), TypeError),
    (dict(task_notebooks=0), ValueError),
])
def test_bad_arguments(arguments, error):
    with pytest.raises(error):
        qpwfilter.dask.read_sheets([], **arguments)
