"""Sheets as pandas DataFrames: column names, index, dtypes and values."""

import datetime
import math

import numpy as np
import pandas as pd
import pytest

import qpwfilter
from conftest import EXAMPLE, NOTEBOOKS, qpwview_json


@pytest.fixture(scope="module")
def ledger():
    with qpwfilter.open(NOTEBOOKS / "ledger.wb2") as nb:
        yield nb


def test_a_kept_ledger(ledger):
    """A heading row above dated entries: every column holds a label, so
    every one is object; the entries below it convert as a user does."""
    df = ledger.sheet("Ledger").to_pandas()
    assert list(df.columns) == ["A", "B", "C", "D", "E"]
    assert df.index.name == "row" and list(df.index) == list(range(1, 8))
    assert list(df.loc[1]) == ["Date", "Payee", "Amount", "Balance", "Category"]
    assert df.loc[4, "B"] == "Café Noir" and df.loc[7, "B"] == "Refund € 12"
    assert df.loc[2, "E"] is None and df.loc[3, "E"] == "home"
    body = df.iloc[1:].set_axis(list(df.loc[1]), axis=1).infer_objects()
    assert body["Amount"].dtype == np.float64 and body["Amount"].sum() == pytest.approx(3071.05)
    assert body["Balance"].tolist() == pytest.approx([1500, 850, 845.5, 3146.25, 3059.05, 3071.05])
    shown = ledger.sheet("Ledger").to_pandas(display=True)
    assert shown.loc[2:3, "A"].tolist() == ["01-Jan-23", "04-Jan-23"]
    assert shown.loc[3, "C"] == "($650.00)"


def test_dtypes_follow_what_a_whole_column_holds(ledger):
    df = ledger.sheet("Data").to_pandas()
    assert isinstance(df.index, pd.RangeIndex) and (df.index.start, df.index.stop) == (1, 11)
    assert df.dtypes.to_dict() == {
        "A": np.int64,    # integers only
        "B": np.float64,  # numbers
        "C": np.float64,  # integers with an empty cell and a missing one
        "D": np.float64,  # dates stay serial numbers
        "E": object,      # labels
        "F": object,      # an integer, a label, a number, then nothing
        "G": np.float64,  # formula results
        "H": np.float64,  # nothing at all
        "I": np.float64,  # NaN, infinities, ...
        "J": np.float64,  # times of day
        "K": np.float64,  # two dates
    }
    assert df["A"].tolist() == list(range(1, 11))
    assert df["B"].tolist() == [r * 1.25 - 3 for r in range(10)]
    assert df["C"].isna().tolist() == [r in (4, 7) for r in range(10)]
    assert df.loc[1, "C"] == -250 and df.loc[10, "C"] == 650
    assert df.loc[10, "D"] == 36535.75
    assert df["E"].tolist() == ["Café", "€ 5", "naïve", "plain", "", "x", "y", "z", "last", 'quote "']
    f = df["F"].tolist()
    assert f[:3] == [1, "two", 3.5] and type(f[0]) is int and f[3:] == [None] * 7
    assert df["H"].isna().all()
    i = df["I"].tolist()
    assert math.isnan(i[0]) and i[1:3] == [math.inf, -math.inf] and i[3] == 1e300
    assert i[4] == 0 and math.copysign(1, i[4]) == -1 and i[5] == 0.1 + 0.2
    assert all(math.isnan(v) for v in i[6:])


def test_displayed_and_dated_frames(ledger):
    sheet = ledger.sheet("Data")
    shown = sheet.to_pandas(display=True)
    assert (shown.dtypes == object).all()
    assert shown.loc[1, "B"] == "($3.00)" and shown.loc[2, "I"] == "ERR" and shown.loc[1, "D"] == "01-Jan-00"
    assert shown.loc[5, "C"] is None and shown.loc[1, "H"] is None
    dated = sheet.to_pandas(dates=True)
    assert dated["D"].dtype == "datetime64[ns]"
    assert dated.loc[1, "D"] == pd.Timestamp(2000, 1, 1) and dated.loc[10, "D"] == pd.Timestamp(2000, 1, 10, 18)
    assert dated["J"].dtype == object and dated.loc[6, "J"] == datetime.time(12, 0, 9)
    assert dated["F"].tolist()[:3] == [1, "two", 3.5]  # no dates: as before
    assert dated.drop(columns=["D", "J", "K"]).equals(sheet.to_pandas().drop(columns=["D", "J", "K"]))


def test_dates_a_datetime64_column_cannot_hold_stay_objects(ledger):
    """A date of 1601 is out of datetime64[ns]'s reach; a heading above
    dates makes a mixed column."""
    data = ledger.sheet("Data").to_pandas(dates=True)
    assert data["K"].dtype == object
    assert data["K"].tolist()[:2] == [datetime.date(1899, 12, 30) - datetime.timedelta(days=109000), datetime.date(2000, 1, 1)]
    assert data["K"].tolist()[2:] == [None] * 8
    kept = ledger.sheet("Ledger").to_pandas(dates=True)
    assert kept["A"].dtype == object
    assert kept.loc[1, "A"] == "Date" and kept.loc[2, "A"] == datetime.date(2023, 1, 1)


def test_a_sheet_without_cells(ledger):
    df = ledger.sheet("Blank").to_pandas()
    assert df.shape == (0, 1) and list(df.columns) == ["A"]


@pytest.mark.parametrize("display", [False, True])
def test_every_sheet_of_the_example_as_the_json_has_it(tmp_path, display):
    """Every cell qpwview lists is in the frame with its value (or its
    displayed text); every other cell is empty."""
    expected = qpwview_json(EXAMPLE, tmp_path)
    with qpwfilter.open(EXAMPLE) as nb:
        for sheet, sj in zip(nb.sheets, expected["sheets"]):
            df = sheet.to_pandas(display=display)
            assert list(df.columns) == [c["letters"] for c in sj["columns"]]
            listed = {}
            for r in sj["rows"]:
                for c in r["cells"]:
                    listed[(r["row"], c["ref"].rstrip("0123456789"))] = c["display"] if display else c["value"]
            for (row, col), value in listed.items():
                got = df.loc[row, col]
                if value is None:
                    assert math.isnan(got), (row, col)
                else:
                    assert got == value and type(got) is not bool, (row, col, got, value)
            empty = df.isna() if not display else df.applymap(lambda v: v is None)
            for row in df.index:
                for col in df.columns:
                    if (row, col) not in listed:
                        assert empty.loc[row, col], (sheet.name, row, col)


def test_a_large_sheet_of_every_kind(mixed_notebooks):
    """Type 1420 and 1429 notebooks of qpw_mkbig: the frame holds what the rows hold."""
    for path in mixed_notebooks[2:4]:
        with qpwfilter.open(path) as nb:
            for sheet in nb.sheets:
                df = sheet.to_pandas()
                rows = list(sheet.rows())
                assert df.shape == (len(rows), len(sheet.columns)) == (800, 20)
                by_rows = pd.DataFrame(rows, columns=df.columns, index=df.index, dtype=object)
                pd.testing.assert_frame_equal(df.astype(object).where(df.notna(), None),
                                              by_rows.where(by_rows.notna(), None))
