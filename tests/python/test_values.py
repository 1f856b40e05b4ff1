"""Every cell the package hands out, as rows and as cells, agrees with the
JSON qpwview writes for the same notebook: the example, the test writer's
notebooks and a notebook of qpw_mkbig."""

import datetime
import math

import pytest

import qpwfilter
from conftest import EXAMPLE, NOTEBOOKS, mkbig, qpwview_json


@pytest.fixture(scope="module", params=["example", "ledger", "small.wb1", "one", "mkbig-1429", "mkbig-1420"])
def case(request, tmp_path_factory):
    """(notebook, qpwview's JSON of it)."""
    d = tmp_path_factory.mktemp(request.param)
    path = {
        "example": EXAMPLE,
        "ledger": NOTEBOOKS / "ledger.wb2",
        "small.wb1": NOTEBOOKS / "small.wb1",
        "one": NOTEBOOKS / "one.wb2",
        "mkbig-1429": lambda: mkbig(d / "m.wb2", 12, 400, seed=7, sheets=2),
        "mkbig-1420": lambda: mkbig(d / "m.wb1", 9, 300, seed=3, type=1420),
    }[request.param]
    path = path() if callable(path) else path
    return path, qpwview_json(path, d / "out")


def json_cells(sheet_json):
    return {c["ref"]: c for r in sheet_json["rows"] for c in r["cells"]}


def same_value(ours, cell):
    """Our value against the JSON's: the same type and value (NaN and the
    infinities are null in JSON)."""
    v = cell["value"]
    if cell["type"] == "integer":
        return type(ours) is int and ours == v
    if cell["type"] == "number":
        if v is None:
            return isinstance(ours, float) and not math.isfinite(ours)
        return type(ours) is float and ours == v
    return type(ours) is str and ours == v


def test_notebook_and_sheets_as_the_json_lists_them(case):
    path, expected = case
    with qpwfilter.open(path) as nb:
        assert nb.file_type == expected["fileType"]
        assert [(s.index, s.name, s.date_base, [tuple(c) for c in s.columns]) for s in nb.sheets] == [
            (s["index"], s["name"], s["dateBase"], [(c["letters"], c["width"]) for c in s["columns"]])
            for s in expected["sheets"]]
        assert [(c.index, c.name) for c in nb.charts] == [(c["index"], c["name"]) for c in expected["charts"]]
        assert nb.date_base == expected["sheets"][0]["dateBase"]


def test_every_row_value_agrees(case):
    path, expected = case
    with qpwfilter.open(path) as nb:
        for sheet, sj in zip(nb.sheets, expected["sheets"]):
            cells = json_cells(sj)
            seen = set()
            width = len(sheet.columns)
            for number, (raw, shown) in enumerate(zip(sheet.rows(), sheet.rows(display=True)), start=1):
                assert len(raw) == len(shown) == width
                for column, value, text in zip(sheet.columns, raw, shown):
                    ref = f"{column.letters}{number}"
                    cell = cells.get(ref)
                    if cell is None:
                        assert value is None and text is None, ref
                        continue
                    seen.add(ref)
                    assert same_value(value, cell), (ref, value, cell)
                    assert text == cell["display"], ref
            assert seen == set(cells), f"cells qpwview lists that no row holds: {set(cells) - seen}"


def test_every_cell_agrees_in_full(case):
    path, expected = case
    with qpwfilter.open(path) as nb:
        for sheet, sj in zip(nb.sheets, expected["sheets"]):
            ours = list(sheet.cells())
            theirs = [c for r in sj["rows"] for c in r["cells"]]
            assert [c.ref for c in ours] == [c["ref"] for c in theirs]
            for c, j in zip(ours, theirs):
                assert (c.row, c.column) == (int(j["ref"].lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZ")),
                                             j["ref"].rstrip("0123456789"))
                assert c.type == j["type"]
                assert same_value(c.value, j), c.ref
                assert (c.raw, c.display) == (j["raw"], j["display"]), c.ref
                assert (c.format.kind, c.format.code, c.format.detail, c.format.flags) == (
                    j["format"]["kind"], j["format"]["kindCode"], j["format"]["detail"], j["format"]["flags"])
                assert (c.align, list(c.font), c.font_bits) == (j["align"], j["font"], j["fontBits"]), c.ref


def test_dates_are_the_raw_texts_iso_moments(case):
    """With dates=True a cell with a date or time format becomes the date,
    date-time or time its ISO 8601 raw text names; other cells keep their
    values."""
    path, expected = case
    with qpwfilter.open(path) as nb:
        for sheet, sj in zip(nb.sheets, expected["sheets"]):
            cells = json_cells(sj)
            for c in sheet.cells(dates=True):
                j = cells[c.ref]
                if isinstance(c.value, (datetime.date, datetime.time)):
                    assert j["format"]["kind"] in ("date", "time", "custom"), c.ref
                    assert c.value.isoformat() == j["raw"], c.ref
                    kind = {10: datetime.date, 19: datetime.datetime, 8: datetime.time}[len(j["raw"])]
                    assert type(c.value) is kind, c.ref
                else:
                    assert same_value(c.value, j), c.ref
                    if j["type"] != "label" and j["format"]["kind"] in ("date", "time"):
                        # Only a serial no calendar holds stays a number.
                        assert "-" not in j["raw"][1:] and ":" not in j["raw"], c.ref


def test_the_examples_dates_and_times():
    """The example's formats sheet, by name: each kind of date and time."""
    with qpwfilter.open(EXAMPLE) as nb:
        rows = {r[0]: r[1] for r in nb.sheet("Formats").rows(dates=True)}
    assert rows["Date DD-MMM-YY"] == datetime.date(2000, 1, 1)
    assert rows["Date MMM-YY"] == datetime.date(2023, 12, 31)
    assert rows["Time HH:MM:SS AM/PM"] == datetime.time(18, 0, 0)
    assert rows["Time long international"] == datetime.time(15, 42, 12)  # the time of 36526.6543 alone
    assert rows["Custom Tdd-mon-yyyy"] == datetime.date(2009, 7, 6)
    assert rows["Custom Thh:mm:ss AMPM"] == datetime.time(13, 30, 0)
    assert rows["General"] == 1234.5678


def test_bytes_read_as_the_file_does(case):
    path, _ = case
    with qpwfilter.open(path) as from_file, qpwfilter.open(path.read_bytes(), name="book") as from_bytes:
        assert from_bytes.path == "book"
        for a, b in zip(from_file.sheets, from_bytes.sheets):
            assert repr(list(a.rows())) == repr(list(b.rows()))  # repr: NaN equals NaN
