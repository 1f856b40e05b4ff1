"""Rows stream: a sheet of a million cells is iterated in bounded memory,
iterations may be stopped, interleaved or cut short by closing the
notebook, and none of it hangs or loses rows."""

import json
import os
import subprocess
import sys
import threading
import time

import pytest

import qpwfilter
from qpwfilter import _native
from conftest import NOTEBOOKS

# The most cells the stream holds queued: its chunks, each at most a row past its size.
QUEUE_BOUND = _native.STREAM_QUEUE_CHUNKS * (_native.STREAM_CHUNK_CELLS + 256)

MEASURE = r"""
import json, sys, tracemalloc
import qpwfilter

def rss():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024

nb = qpwfilter.open(sys.argv[1])
sheet = nb.sheets[0]
warm = sheet.rows()  # the reading thread, the allocator's pools and the module's tables exist
next(warm)
warm.close()
base = peak = rss()
count = cells = 0
rows = sheet.rows()
for row in rows:
    count += 1
    cells += len(row)
    if count % 250 == 0:
        peak = max(peak, rss())
tracemalloc.start()
for row in sheet.rows():
    pass
python_peak = tracemalloc.get_traced_memory()[1]
print(json.dumps({"rows": count, "cells": cells, "rss_growth": peak - base, "python_peak": python_peak,
                  "high_water": rows._high_water}))
"""


def test_a_million_cells_in_bounded_memory(big_notebook):
    """Iterating every row of the 1,000,000-cell sheet (some 50 MB as
    Python values, 24 MB as the stream's own values) grows the process
    by far less than the sheet: the rows are not gathered anywhere."""
    r = subprocess.run([sys.executable, "-c", MEASURE, str(big_notebook)], capture_output=True, text=True,
                       timeout=300, env=os.environ)
    assert r.returncode == 0, r.stderr
    m = json.loads(r.stdout)
    assert (m["rows"], m["cells"]) == (25000, 1_000_000)
    assert m["rss_growth"] < 8 << 20, m
    assert m["python_peak"] < 256 << 10, m
    assert m["high_water"] <= QUEUE_BOUND, m


def test_a_slow_reader_holds_the_worker_back(big_notebook):
    """While the rows are not taken the worker waits at the queue's bound."""
    with qpwfilter.open(big_notebook) as nb:
        rows = nb.sheets[0].rows()
        next(rows)
        time.sleep(0.3)  # the worker could read the whole sheet by now; the bound stops it
        assert rows._high_water <= QUEUE_BOUND
        assert sum(1 for _ in rows) == 24999
        assert rows._high_water <= QUEUE_BOUND


@pytest.fixture
def three_sheets(mixed_notebooks):
    return mixed_notebooks[2]  # qpw_mkbig seed 3: three sheets


def every_row(nb):
    return [list(s.rows()) for s in nb.sheets]


def same(a, b):
    return repr(a) == repr(b)  # NaN equals NaN


def test_stopping_early_and_reading_again(three_sheets):
    with qpwfilter.open(three_sheets) as nb:
        whole = every_row(nb)
        for stop_at in (0, 1, 400, 799):
            rows = nb.sheets[1].rows()
            for i, _ in enumerate(rows):
                if i == stop_at:
                    break
            rows.close()
            with pytest.raises(StopIteration):
                next(rows)
        abandoned = nb.sheets[0].rows()
        next(abandoned)
        del abandoned  # dropped half way: its worker is stopped, not left waiting
        assert same(every_row(nb), whole)


def test_interleaved_iterations_of_one_notebook(three_sheets):
    with qpwfilter.open(three_sheets) as nb:
        whole = every_row(nb)
        a, b, c = (s.rows() for s in nb.sheets)
        again = nb.sheets[1].rows()
        got = [[], [], [], []]
        for rows in zip(a, b, c, again):
            for i, row in enumerate(rows):
                got[i].append(row)
        assert same(got, whole + [whole[1]])
        # Sheets in any order, and a frame, while a stream is still open.
        open_stream = nb.sheets[0].rows()
        next(open_stream)
        assert same(list(nb.sheets[2].rows()), whole[2])
        assert same([tuple(r) for r in nb.sheets[0].to_pandas().astype(object).values.tolist()][:3], whole[0][:3])
        assert same(next(open_stream), whole[0][1])


def test_closing_stops_the_iterations(three_sheets):
    nb = qpwfilter.open(three_sheets)
    rows = nb.sheets[0].rows()
    other = nb.sheets[1].rows()
    next(rows)
    next(other)
    closer = threading.Thread(target=nb.close)  # from another thread, as a caller's cleanup might
    closer.start()
    closer.join(timeout=60)
    assert not closer.is_alive()
    assert nb.closed
    for it in (rows, other):
        with pytest.raises(ValueError, match="closed"):
            next(it)
    for call in (lambda: nb.sheets[0].rows(), lambda: nb.sheets[0].to_pandas(), lambda: nb.sheets[0].cells()):
        with pytest.raises(ValueError, match="closed"):
            call()
    nb.close()  # again: nothing happens


def test_the_with_block_closes():
    with qpwfilter.open(NOTEBOOKS / "small.wb1") as nb:
        rows = nb.sheets[0].rows()
        next(rows)
        assert not nb.closed
    assert nb.closed
    with pytest.raises(ValueError):
        next(rows)
