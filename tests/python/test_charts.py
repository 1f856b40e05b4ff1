"""Charts as data: each chart's description equals the one qpwview's JSON
writes, and its frame holds the values of its series' cells as the sheet
frames read them, for the example, a chart of every family and a chart
whose series read every kind of cell."""

import math
import re

import numpy as np
import pytest

import qpwfilter
from conftest import EXAMPLE, NOTEBOOKS, qpwview_json

NOTEBOOKS_WITH_CHARTS = [EXAMPLE, NOTEBOOKS / "charts.wb2", NOTEBOOKS / "chart-cells.wb2"]


@pytest.fixture(scope="module", params=NOTEBOOKS_WITH_CHARTS, ids=lambda p: p.stem)
def notebook(request, tmp_path_factory):
    """A notebook with charts, open, and qpwview's JSON of it."""
    expected = qpwview_json(request.param, tmp_path_factory.mktemp("json"))
    with qpwfilter.open(request.param) as nb:
        yield nb, expected


def test_descriptions_are_the_jsons(notebook):
    nb, expected = notebook
    assert len(nb.charts) == len(expected["charts"]) > 0
    for chart, want in zip(nb.charts, expected["charts"]):
        d = want["description"]
        assert (chart.kind, chart.type, chart.three_d, chart.legend, chart.sheet, chart.points, chart.pie_labels) == (
            d["kind"], d["type"], d["threeD"], d["legend"], d["sheet"], d["points"], d["pieLabels"]), chart.name
        assert chart.categories == d["categories"]
        assert chart.titles._asdict() == d["titles"]
        assert chart.axis._asdict() == d["axis"]
        assert [s._asdict() for s in chart.series] == [
            {"name": s["name"], "sheet": s["sheet"], "sheet_name": s["sheetName"], "range": s["range"],
             "drawn": s["drawn"], "colour": s["colour"], "edge_colour": s["edgeColour"], "hatch": s["hatch"],
             "line_style": s["lineStyle"], "marker": s["marker"]} for s in d["series"]]


def _cells(a1: str):
    """The cells of an A1 range, down the first column, then down the next: (letters, row from 1)."""
    first, _, last = a1.partition(":")
    (c1, r1), (c2, r2) = (re.fullmatch(r"([A-Z]+)(\d+)", ref).groups() for ref in (first, last or first))

    def number(letters):
        return sum((ord(ch) - 64) * 26 ** i for i, ch in enumerate(reversed(letters)))

    def letters(n):
        out = ""
        while n:
            n, rest = divmod(n - 1, 26)
            out = chr(65 + rest) + out
        return out

    return [(letters(c), r) for c in range(number(c1), number(c2) + 1) for r in range(int(r1), int(r2) + 1)]


def _value(frame, letters: str, row: int) -> float:
    """A cell of a sheet frame as a chart reads it: its number, NaN for anything else."""
    if letters not in frame.columns or row not in frame.index:
        return math.nan
    v = frame.at[row, letters]
    return float(v) if isinstance(v, (int, float, np.integer, np.floating)) and not isinstance(v, bool) else math.nan


def test_frames_hold_the_cells_the_sheet_frames_hold(notebook):
    nb, _ = notebook
    sheets = {}
    for chart in nb.charts:
        frame = chart.to_pandas()
        n = max([chart.points, *(len(_cells(s.range)) for s in chart.series)])
        assert list(frame.index) == (chart.categories + [""] * n)[:n] and frame.index.name == "category"
        assert list(frame.columns) == [s.name or f"Series {i + 1}" for i, s in enumerate(chart.series)]
        assert all(t == np.float64 for t in frame.dtypes)
        for i, s in enumerate(chart.series):
            want = np.full(n, np.nan)
            if s.drawn:
                sheet = sheets.setdefault(s.sheet, nb.sheets[s.sheet].to_pandas())
                for k, (letters, row) in enumerate(_cells(s.range)):
                    want[k] = _value(sheet, letters, row)
            np.testing.assert_array_equal(frame.iloc[:, i].to_numpy(), want, err_msg=f"{chart.name}: {s.name}")


def test_every_family_is_described():
    with qpwfilter.open(NOTEBOOKS / "charts.wb2") as nb:
        assert {c.kind for c in nb.charts} == {
            "bars", "stacked-bars", "lines", "markers", "areas", "pie", "pie-per-series"}
        assert {c.three_d for c in nb.charts} == {True, False}
        for c in nb.charts:
            assert [(s.name, s.range, s.sheet_name) for s in c.series] == [
                ("North", "B2:B5", "Data"), ("South", "C2:C5", "Data")]
            assert c.titles == ("Sales " + str(c.type), "", "Quarter", "Units")
            np.testing.assert_array_equal(c.to_pandas().to_numpy(), [[10, 40], [20, -30], [30, 20], [40, 10]])


def test_a_series_reads_numbers_and_gives_nan_for_what_the_drawing_leaves_out():
    """Plain: an integer, a formula's number, a label, a cell not stored, a
    blank cell; Block: two columns, the first read first; Elsewhere: on
    another sheet than the chart's data."""
    with qpwfilter.open(NOTEBOOKS / "chart-cells.wb2") as nb:
        (chart,) = nb.charts
        assert chart.axis == (False, -5.0, 10.0, 5.0)
        assert [(s.name, s.range, s.drawn, s.sheet_name) for s in chart.series] == [
            ("Plain", "B2:B6", True, "Data"), ("Block", "C2:D4", True, "Data"), ("Elsewhere", "A1:A3", False, "Other")]
        frame = chart.to_pandas()
        assert list(frame.index) == ["Jan", "Feb", "Mar", "Apr", "May", ""]
        nan = math.nan
        np.testing.assert_array_equal(frame["Plain"].to_numpy(), [3, 2.5, nan, nan, nan, nan])
        np.testing.assert_array_equal(frame["Block"].to_numpy(), [1.5, -2, 4.25, 7, -1, 0.5])
        assert frame["Elsewhere"].isna().all()


def test_a_closed_notebook_keeps_its_descriptions_and_refuses_to_read():
    nb = qpwfilter.open(EXAMPLE)
    nb.close()
    assert nb.charts[0].kind == "bars" and nb.charts[0].series[0].range == "B2:B5"
    with pytest.raises(ValueError, match="closed"):
        nb.charts[0].to_pandas()
