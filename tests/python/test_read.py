"""read_notebook against pandas.read_excel of the XLSX qpwview writes for
the same notebook, with the same arguments; where they differ by design
(header=None, date serials, displayed texts), the differences named."""

import io
import math

import pandas as pd
import pytest

import qpwfilter
from conftest import NOTEBOOKS, run_qpwview


@pytest.fixture(scope="module")
def xlsx(tmp_path_factory):
    out = tmp_path_factory.mktemp("xlsx")
    run_qpwview("--format", "xlsx", "-o", out, NOTEBOOKS / "report.wb2", NOTEBOOKS / "ledger.wb2")
    return {stem: out / f"{stem}.xlsx" for stem in ("report", "ledger")}


def assert_same(ours, theirs):
    if isinstance(theirs, dict):
        assert list(ours) == list(theirs)
        for key in theirs:
            pd.testing.assert_frame_equal(ours[key], theirs[key], obj=f"sheet {key!r}")
    else:
        pd.testing.assert_frame_equal(ours, theirs)


CASES = [
    ("report", "Summary", dict(header=2)),  # a title and a blank row above the header
    ("report", "Summary", dict(header=0, skiprows=2)),  # header counted after skiprows
    ("report", "Summary", dict(header=0, skiprows=[0, 1, 6])),
    ("report", "Summary", dict(header=0, skiprows=lambda i: i in (0, 1, 6))),  # the blank entry row too
    ("report", "Summary", dict(header=2, usecols="A:C,F")),
    ("report", "Summary", dict(header=2, usecols=[0, 2, 5])),
    ("report", "Summary", dict(header=2, usecols=["Region", "Units.1", "Unnamed: 4"])),
    ("report", "Summary", dict(header=2, usecols=lambda name: str(name).startswith("U"))),
    ("report", "Summary", dict(header=2, nrows=3)),  # no gap yet: Units is int64, not float64
    ("report", "Summary", dict(header=2, nrows=0)),
    ("report", "Summary", dict(header=10)),  # the last row as header, no data
    ("report", "Summary", dict(header=2, index_col=0)),
    ("report", "Summary", dict(header=2, index_col=[0, 1])),  # carried down over the blank row
    ("report", "Summary", dict(header=2, index_col="Note")),
    ("report", "Summary", dict(header=2, usecols="A:B", names=["region", "units"])),
    ("report", "Summary", dict(header=2, na_values=["late"])),
    ("report", "Summary", dict(header=2, na_values={"Note": ["x"]})),
    ("report", "Summary", dict(header=2, dtype={"Units.1": str, 2019: float})),
    ("report", "Summary", dict(header=[2])),
    ("report", "Detail", dict(header=0)),  # codes kept as labels read as numbers; times of day
    ("report", "Detail", dict(header=0, dtype=str)),
    ("report", "Blank", dict(header=0)),
    ("ledger", "Ledger", dict(header=0)),
    ("report", ["Summary", 1], dict(header=2)),  # several sheets: a dict keyed as asked
    ("report", None, dict(header=0)),
]


@pytest.mark.parametrize("stem,sheet,options", CASES, ids=[f"{s}-{o}" for _, s, o in CASES])
def test_as_read_excel_reads_the_xlsx(xlsx, stem, sheet, options):
    ours = qpwfilter.read_notebook(NOTEBOOKS / f"{stem}.wb2", sheet, dates=True, **options)
    assert_same(ours, pd.read_excel(xlsx[stem], sheet, **options))


@pytest.mark.parametrize("options", [dict(), dict(skiprows=3), dict(usecols="A:H", nrows=4), dict(usecols="B,D")])
def test_header_none_names_columns_by_letters_and_rows_by_number(xlsx, options):
    ours = qpwfilter.read_notebook(NOTEBOOKS / "report.wb2", "Summary", dates=True, **options)
    theirs = pd.read_excel(xlsx["report"], "Summary", header=None, **options)
    letters = {i: chr(ord("A") + i) for i in theirs.columns}
    first = options.get("skiprows", 0)
    expected = theirs.rename(columns=letters)
    expected.index = pd.RangeIndex(first + 1, first + 1 + len(theirs), name="row")
    pd.testing.assert_frame_equal(ours, expected)


def test_dates_are_serials_unless_asked_and_display_gives_the_texts():
    path = NOTEBOOKS / "report.wb2"
    serials = qpwfilter.read_notebook(path, "Summary", header=2)["Date"]
    assert serials.dtype == "float64" and serials[0] == 44927 and serials[6] == 44927 + 31 * 6 + 0.5
    dated = qpwfilter.read_notebook(path, "Summary", header=2, dates=True)["Date"]
    assert dated[0] == pd.Timestamp("2023-01-01") and dated[6] == pd.Timestamp("2023-07-06 12:00")
    shown = qpwfilter.read_notebook(path, "Summary", header=2, display=True)
    assert shown.dtypes.eq(object).all()
    assert shown.loc[0, "Date"] == "01-Jan-23" and shown.loc[0, "Units"] == "5"
    assert math.isnan(shown.loc[3, "Region"])  # the blank row


def test_io_may_be_a_path_bytes_a_file_object_or_a_notebook():
    path = NOTEBOOKS / "report.wb2"
    expected = qpwfilter.read_notebook(str(path), 1, header=0)
    data = path.read_bytes()
    with qpwfilter.open(path) as nb:
        pd.testing.assert_frame_equal(qpwfilter.read_notebook(nb, 1, header=0), expected)
        assert not nb.closed  # a notebook given is left open
    for source in (data, bytearray(data), io.BytesIO(data), open(path, "rb")):
        pd.testing.assert_frame_equal(qpwfilter.read_notebook(source, 1, header=0), expected)


def test_failures_are_the_packages_errors_with_the_file_name():
    with pytest.raises(qpwfilter.Truncated) as e:
        qpwfilter.read_notebook(NOTEBOOKS / "cut.wb2")
    assert e.value.filename == str(NOTEBOOKS / "cut.wb2")
    with pytest.raises(qpwfilter.Truncated) as e:
        qpwfilter.read_notebook(io.BytesIO((NOTEBOOKS / "cut.wb2").read_bytes()))
    with pytest.raises(qpwfilter.MissingFile):
        qpwfilter.read_notebook(NOTEBOOKS / "missing.wb2")


@pytest.mark.parametrize("options,error,text", [
    (dict(sheet_name="Nope"), ValueError, "no sheet named 'Nope'; the sheets are 'Summary', 'Detail', 'Blank'"),
    (dict(sheet_name=3), ValueError, "Worksheet index 3 is invalid, 3 worksheets found"),
    (dict(sheet_name=1.5), TypeError, "sheet_name"),
    (dict(header=True), TypeError, "Passing a bool to header is invalid"),
    (dict(header=-1), ValueError, "Passing negative integer to header is invalid"),
    (dict(header="2"), ValueError, "header must be integer or list of integers"),
    (dict(header=20), ValueError, "but only 11 lines in file"),
    (dict(nrows=-1), ValueError, "'nrows' must be an integer >=0"),
    (dict(usecols=3), ValueError, "Passing an integer for `usecols` is no longer supported"),
    (dict(header=2, usecols=["Region", "Nope"]), ValueError, "columns expected but not found: ['Nope']"),
    (dict(header=2, usecols=["Region", 1]), ValueError, "must either be list-like of all strings"),
    (dict(header=2, usecols=[0, 9]), ValueError, "out of bounds indices"),
    (dict(header=2, usecols="A:B", names=["a", "a"]), ValueError, "Duplicate names are not allowed"),
    (dict(header=2, usecols="A:B", names=["a", "b", "c"]), ValueError, "Number of passed names did not match"),
    (dict(io=object()), ValueError, "Invalid file path or buffer object type"),
    (dict(io=io.StringIO("text")), TypeError, "binary file object"),
])
def test_bad_arguments_raise_what_pandas_raises(options, error, text):
    source = options.pop("io", NOTEBOOKS / "report.wb2")
    with pytest.raises(error) as e:
        qpwfilter.read_notebook(source, **{"sheet_name": "Summary", **options})
    assert text in str(e.value)


def test_a_missing_sheet_name_lists_the_sheets():
    with qpwfilter.open(NOTEBOOKS / "report.wb2") as nb:
        with pytest.raises(KeyError) as e:
            nb.sheet("Nope")
    assert "no sheet named 'Nope'; the sheets are 'Summary', 'Detail', 'Blank'" in str(e.value)
