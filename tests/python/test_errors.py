"""Every failure is an exception of its own class carrying the status,
the exit code, the message and the file name qpwview gives for the same
file; nothing is swallowed, and no partial result is handed out."""

import os
import pickle

import pytest

import qpwfilter
from conftest import EXAMPLE, NOTEBOOKS, mkbig, run_qpwview


def _fifo(tmp):
    os.mkfifo(tmp / "pipe.wb2", 0o600)
    return tmp / "pipe.wb2"


def _folder(tmp):
    (tmp / "folder.wb2").mkdir()
    return tmp / "folder.wb2"


# id: (expected class, the file, the options of open() and convert(), qpwview's options)
CASES = {
    "missing-file": (qpwfilter.MissingFile, lambda t: t / "absent.wb2", {}, []),
    "is-directory": (qpwfilter.IsADirectory, _folder, {}, []),
    "not-regular": (qpwfilter.Unreadable, _fifo, {}, []),
    "empty": (qpwfilter.EmptyFile, lambda t: NOTEBOOKS / "empty.wb2", {}, []),
    "text": (qpwfilter.NotANotebook, lambda t: NOTEBOOKS / "notes.wb2", {}, []),
    "ole2": (qpwfilter.NotANotebook, lambda t: NOTEBOOKS / "later.wb3", {}, []),
    "version-refused": (qpwfilter.VersionRefused, lambda t: NOTEBOOKS / "old.wb1", {"type": 1429},
                        ["--type", "1429"]),
    "no-sheet": (qpwfilter.NoSheet, lambda t: NOTEBOOKS / "nosheet.wb2", {}, []),
    "protected": (qpwfilter.Protected, lambda t: NOTEBOOKS / "secret.wb2", {}, []),
    "truncated": (qpwfilter.Truncated, lambda t: NOTEBOOKS / "cut.wb2", {}, []),
    "sheet-cells-cut": (qpwfilter.Truncated, lambda t: NOTEBOOKS / "cells-cut.wb2", {}, []),
    "module-missing": (qpwfilter.ModuleLoadError, lambda t: NOTEBOOKS / "one.wb2",
                       {"module": "/nonexistent/libqpwfilter.so"}, ["--module", "/nonexistent/libqpwfilter.so"]),
}


@pytest.fixture(params=sorted(CASES))
def case(request, tmp_path):
    cls, make, options, cli = CASES[request.param]
    path = make(tmp_path)
    r = run_qpwview("--format", "csv", "-o", tmp_path / "qpwview-out", *cli, path, check=False)
    line = r.stderr.strip()
    assert line.startswith("qpwview: "), r.stderr
    message = line[len("qpwview: "):]
    if request.param == "is-directory":
        # qpwview takes a folder for an archive to walk (and finds no
        # notebook in this one); open() and convert() take one notebook.
        assert message == f"{path}: is a folder with no .wb1 or .wb2 notebook in it"
        message = f"{path}: is a directory, not a notebook"
    return cls, str(path), options, r.returncode, message


def check(e, cls, path, exit_code, message):
    assert type(e) is cls
    assert isinstance(e, qpwfilter.Error)
    assert e.status is cls.status and e.status.exit_code == e.exit_code == exit_code
    assert e.message == str(e) == message
    assert e.filename == path


def test_open_raises_what_qpwview_reports(case):
    cls, path, options, exit_code, message = case
    with pytest.raises(qpwfilter.Error) as info:
        qpwfilter.open(path, **options)
    check(info.value, cls, path, exit_code, message)


def test_convert_raises_it_and_writes_nothing(case, tmp_path):
    cls, path, options, exit_code, message = case
    out = tmp_path / "out"
    with pytest.raises(qpwfilter.Error) as info:
        qpwfilter.convert(path, out, formats="all", **options)
    check(info.value, cls, path, exit_code, message)
    assert not out.exists() or not any(out.iterdir())


@pytest.mark.parametrize("name", ["empty.wb2", "notes.wb2", "later.wb3", "nosheet.wb2", "secret.wb2", "cut.wb2",
                                  "cells-cut.wb2"])
def test_bytes_fail_as_their_file_does(name):
    with pytest.raises(qpwfilter.Error) as from_file:
        qpwfilter.open(NOTEBOOKS / name)
    with pytest.raises(qpwfilter.Error) as from_bytes:
        qpwfilter.open((NOTEBOOKS / name).read_bytes(), name=name)
    assert type(from_bytes.value) is type(from_file.value)
    assert from_bytes.value.message == from_file.value.message.replace(str(NOTEBOOKS / name), name)
    assert from_bytes.value.filename == name


def test_every_host_status_has_its_class():
    statuses = {s for s in qpwfilter.Status if s is not qpwfilter.Status.OK}
    classes = [c for c in vars(qpwfilter).values() if isinstance(c, type) and issubclass(c, qpwfilter.Error)
               and c.status is not None]
    assert {c.status for c in classes} == statuses and len(classes) == len(statuses)
    assert [c.exit_code for c in classes] == [c.status.exit_code for c in classes]
    assert {s.label for s in statuses} == {"missing-file", "is-directory", "unreadable", "empty", "not-notebook",
                                           "version-refused", "no-sheet", "protected", "truncated", "module-load",
                                           "out-of-memory", "damaged"}


def test_errors_are_the_builtin_kinds_too_and_survive_pickling(tmp_path):
    with pytest.raises(FileNotFoundError):
        qpwfilter.open(tmp_path / "absent.wb2")
    with pytest.raises(IsADirectoryError):
        qpwfilter.open(tmp_path)
    assert issubclass(qpwfilter.OutOfMemory, MemoryError)
    with pytest.raises(qpwfilter.Error) as info:
        qpwfilter.open(NOTEBOOKS / "secret.wb2")
    back = pickle.loads(pickle.dumps(info.value))
    assert type(back) is qpwfilter.Protected
    assert (back.message, back.filename, back.exit_code) == (info.value.message, info.value.filename, 10)


def test_an_output_that_cannot_be_written(tmp_path):
    blocker = tmp_path / "out"
    blocker.write_text("a file where the folder should be")
    r = run_qpwview("-o", blocker, NOTEBOOKS / "one.wb2", check=False)
    with pytest.raises(qpwfilter.OutputError) as info:
        qpwfilter.convert(NOTEBOOKS / "one.wb2", blocker, formats=["csv", "json"])
    assert isinstance(info.value, OSError) and info.value.status is None
    assert info.value.exit_code == r.returncode == 20
    assert "qpwview: " + info.value.message == r.stderr.strip()


def test_bad_arguments(tmp_path):
    with pytest.raises(ValueError):
        qpwfilter.open(NOTEBOOKS / "one.wb2", type=1430)
    for bad in [{"formats": "csv,pdf"}, {"formats": []}, {"sheet": 0}, {"png_width": 8}]:
        with pytest.raises(ValueError):
            qpwfilter.convert(NOTEBOOKS / "one.wb2", tmp_path, **bad)
    with qpwfilter.open(EXAMPLE) as nb:
        with pytest.raises(KeyError):
            nb.sheet("no such sheet")
        with pytest.raises(ValueError):
            nb.charts[0].png(width=8)


def test_a_notebook_cut_after_it_was_opened(tmp_path):
    """The file cut short under an open notebook: reading its sheet raises
    Truncated from the iteration, and no frame is made."""
    path = mkbig(tmp_path / "big.wb2", 40, 25000)  # larger than the host's block cache
    nb = qpwfilter.open(path)
    os.truncate(path, path.stat().st_size // 2)
    rows = nb.sheets[0].rows()
    with pytest.raises(qpwfilter.Truncated) as info:
        for _ in rows:
            pass
    assert info.value.filename == str(path)
    with pytest.raises(qpwfilter.Truncated):
        nb.sheets[0].to_pandas()
    with pytest.raises(StopIteration):  # the failed iteration is over
        next(rows)
    nb.close()
