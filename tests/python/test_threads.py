"""Eight threads reading (and converting) different notebooks at once get
what one thread gets reading them one after another."""

import threading

import qpwfilter
from conftest import folder_files


def read_all(path):
    """Everything a notebook gives: rows, frames, cells, charts."""
    with qpwfilter.open(path) as nb:
        out = []
        for s in nb.sheets:
            out.append(repr(list(s.rows())))
            out.append(s.to_pandas())
            out.append([(c.ref, c.display, c.format.kind, c.font_bits) for c in s.cells()])
        out.append([c.svg() for c in nb.charts])
        return out


def in_threads(work, items):
    results = [None] * len(items)
    errors = []
    start = threading.Barrier(len(items))

    def run(i):
        try:
            start.wait()
            results[i] = work(items[i])
        except BaseException as e:  # handed to the test below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(items))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors
    return results


def same(a, b):
    assert len(a) == len(b)
    for x, y in zip(a, b):
        if hasattr(x, "equals"):
            assert x.equals(y)
        else:
            assert x == y


def test_eight_threads_read_what_one_reads(mixed_notebooks):
    alone = [read_all(p) for p in mixed_notebooks]
    together = in_threads(read_all, mixed_notebooks)
    for a, b in zip(alone, together):
        same(a, b)


def test_eight_threads_on_one_notebook(mixed_notebooks):
    """One notebook shared: each thread reads through a document of its own."""
    path = mixed_notebooks[2]
    with qpwfilter.open(path) as nb:
        alone = [list(s.rows()) for s in nb.sheets]
        together = in_threads(lambda i: list(nb.sheets[i % 3].rows()), list(range(8)))
        frames = in_threads(lambda i: nb.sheets[i % 3].to_pandas(), list(range(8)))
    for i in range(8):
        assert repr(together[i]) == repr(alone[i % 3])
        assert frames[i].equals(frames[i % 3])


def test_eight_threads_convert_what_one_converts(mixed_notebooks, tmp_path):
    def convert(args):
        path, out = args
        return qpwfilter.convert(path, out, formats=("csv", "json", "xlsx"))

    alone = [(p, tmp_path / "alone" / str(i)) for i, p in enumerate(mixed_notebooks)]
    together = [(p, tmp_path / "together" / str(i)) for i, p in enumerate(mixed_notebooks)]
    for job in alone:
        convert(job)
    in_threads(convert, together)
    for (_, a), (_, b) in zip(alone, together):
        files = folder_files(a)
        assert files and files == folder_files(b)
