"""Quattro Pro for Windows notebooks (.wb1, .wb2) in Python.

    import qpwfilter
    with qpwfilter.open("report.wb2") as nb:
        df = nb.sheets[0].to_pandas()

``open`` reads a notebook from a path or from bytes; its sheets give rows
of Python values, cells with their formats, or a pandas DataFrame, and its
charts give SVG and PNG pictures, their description (family, series and
their cells, titles, value axis) and their data as a DataFrame.  ``convert`` writes the files the
``qpwview`` command writes.  ``qpwfilter.dask.convert`` converts whole
archives on a Dask cluster.

Reading releases the GIL: threads read notebooks in parallel.  Rows are
read in a thread of their own and handed over a few thousand cells at a
time, so iterating a sheet of any size takes bounded memory.  Every failure
is raised as a subclass of ``qpwfilter.Error``.
"""

from __future__ import annotations

import datetime
import enum
import importlib.util
import json
import os
from typing import Iterator, NamedTuple, Sequence

from . import _config

# The extension is built apart from these sources (CMake's target
# qpw_python_package); a package copied or configured without it would
# otherwise fail below with a puzzling "partially initialized module".
if importlib.util.find_spec(f"{__name__}._native") is None:
    raise ImportError(
        f"qpwfilter: the extension qpwfilter._native is not built (not in {os.path.dirname(__file__)}): "
        "build it with `cmake --build BUILD --target qpw_python_package`, which needs Debian's "
        "python3-dev and pybind11-dev (scripts/install-deps installs them)", name=f"{__name__}._native")

from . import _native  # noqa: E402

__all__ = [
    "open", "read_notebook", "convert", "output_stems", "Notebook", "Sheet", "Chart", "ChartSeries", "ChartTitles",
    "ChartAxis", "Column", "Status",
    "Error", "MissingFile", "IsADirectory", "Unreadable", "EmptyFile", "NotANotebook",
    "VersionRefused", "NoSheet", "Protected", "Truncated", "Damaged", "ModuleLoadError", "OutOfMemory",
    "OutputError", "FORMATS",
]

__version__ = _config.VERSION

# ---- Statuses and errors ------------------------------------------------------

_STATUSES = _native.statuses()  # (value, name, exit code, reason) of each host status

Status = enum.IntEnum(
    "Status", [(name.upper().replace("-", "_"), value) for value, name, _, _ in _STATUSES], module=__name__)
Status.__doc__ = "The host library's statuses; ``label`` is the name qpwview's tables use."
_LABELS = {value: name for value, name, _, _ in _STATUSES}
_EXIT_CODES = {value: code for value, _, code, _ in _STATUSES}
_REASONS = {value: reason for value, _, _, reason in _STATUSES}
Status.label = property(lambda s: _LABELS[s.value])
Status.exit_code = property(lambda s: _EXIT_CODES[s.value])
Status.reason = property(lambda s: _REASONS[s.value])


class Error(Exception):
    """A notebook that could not be read or converted.

    ``message`` is the one line qpwview prints (``"<file>: <reason>"``),
    ``status`` the host's status (None for a failure of the outputs),
    ``exit_code`` the code qpwview exits with for it, ``filename`` the
    notebook's path (or the name given for bytes).  From ``convert`` with
    ``salvage=True``, ``files`` lists the outputs kept of a truncated or
    damaged notebook and ``reached`` says where its content stops (as the
    manifest's "reached"); otherwise they are [] and None.
    """

    status: Status | None = None
    exit_code: int = 1

    def __init__(self, message: str, filename: str | None = None):
        super().__init__(message)
        self.message = message
        self.filename = filename
        self.files: list[str] = []
        self.reached: dict | None = None

    @property
    def label(self) -> str:
        """The status as qpwview's tables name it: "truncated", "protected", ..."""
        return self.status.label if self.status is not None else "error"

    def __str__(self) -> str:
        return self.message

    def __reduce__(self):
        return (type(self), (self.message, self.filename), self.__dict__)


def _host_error(status: Status, name: str, *bases: type) -> type:
    cls = type(name, (Error,) + bases, {
        "status": status,
        "exit_code": status.exit_code,
        "__doc__": f"{status.reason[:1].upper()}{status.reason[1:]} (status {status.label!r}, "
                   f"exit code {status.exit_code}).",
        "__module__": __name__,
    })
    return cls


MissingFile = _host_error(Status.MISSING_FILE, "MissingFile", FileNotFoundError)
IsADirectory = _host_error(Status.IS_DIRECTORY, "IsADirectory", IsADirectoryError)
Unreadable = _host_error(Status.UNREADABLE, "Unreadable", OSError)
EmptyFile = _host_error(Status.EMPTY, "EmptyFile")
NotANotebook = _host_error(Status.NOT_NOTEBOOK, "NotANotebook")
VersionRefused = _host_error(Status.VERSION_REFUSED, "VersionRefused")
NoSheet = _host_error(Status.NO_SHEET, "NoSheet")
Protected = _host_error(Status.PROTECTED, "Protected")
Truncated = _host_error(Status.TRUNCATED, "Truncated")
ModuleLoadError = _host_error(Status.MODULE_LOAD, "ModuleLoadError")
OutOfMemory = _host_error(Status.OUT_OF_MEMORY, "OutOfMemory", MemoryError)
Damaged = _host_error(Status.DAMAGED, "Damaged")


class OutputError(Error, OSError):
    """An output file or folder of ``convert`` could not be written (exit code 20)."""

    exit_code = _native.EXIT_OUTPUT

    @property
    def label(self) -> str:
        return "output"


_ERRORS = {cls.status: cls for cls in (
    MissingFile, IsADirectory, Unreadable, EmptyFile, NotANotebook, VersionRefused, NoSheet, Protected,
    Truncated, ModuleLoadError, OutOfMemory, Damaged)}


def _error(status: int, message: str, filename: str | None) -> Error:
    return _ERRORS[Status(status)](message, filename)


_native.set_error_factory(_error)

# The options' limits as qpwview has them: (lowest, highest, default).
_SHEET_MIN, _SHEET_MAX = _native.LIMITS["sheet"][:2]
_PNG_WIDTH_MIN, _PNG_WIDTH_MAX, _PNG_WIDTH = _native.LIMITS["png_width"]

# ---- Opening ------------------------------------------------------------------


def _file_type(type) -> int:
    if type is None or type == "auto" or type == 0:
        return 0
    if str(type) in {str(t) for t in _native.FILE_TYPES}:
        return int(type)
    raise ValueError(f"type must be None, 'auto', {' or '.join(map(str, _native.FILE_TYPES))}, not {type!r}")


def _module_path(module) -> str:
    """The filter module to load: the one asked for; else, unless
    $QPWFILTER_MODULE names one, the module installed or built with this
    package; else the host library's own search."""
    if module is not None:
        return os.fspath(module)
    if os.environ.get("QPWFILTER_MODULE"):
        return ""
    here = os.path.dirname(os.path.abspath(__file__))
    candidate = os.path.normpath(os.path.join(here, _config.MODULE))
    return candidate if os.path.isfile(candidate) else ""


class Column(NamedTuple):
    letters: str  # "A", "B", ..., "IV"
    width: int    # in characters


class Sheet:
    """One sheet: its name, its columns and their widths, and its cells."""

    def __init__(self, book, index: int, name: str, columns, date_base: int):
        self._book = book
        self.index = index
        self.name = name
        self.columns = [Column(letters, width) for letters, width in columns]
        self.date_base = date_base  # Julian day number of serial date 0 (2415019: 30 December 1899)

    def __repr__(self) -> str:
        return f"<Sheet {self.index} {self.name!r}: {len(self.columns)} columns>"

    def rows(self, *, display: bool = False, dates: bool = False) -> Iterator[tuple]:
        """The sheet's rows, in order, as tuples with one value per column:
        int, float or str, None for an empty cell.  ``display=True`` gives
        the texts the notebook shows instead; ``dates=True`` gives cells
        with a date or time format as datetime.date, datetime.datetime or
        datetime.time.  Rows are read while they are taken; a failure while
        reading is raised from the iteration.  ``close()`` on the iterator
        stops the reading."""
        return self._book.rows(self.index, display, dates)

    def cells(self, *, dates: bool = False) -> Iterator:
        """The non-empty cells, row by row, each with its reference, type,
        value, raw and displayed texts, number format, alignment and font."""
        return self._book.cells(self.index, dates)

    def to_pandas(self, display: bool = False, *, dates: bool = False):
        """The sheet as a pandas.DataFrame: columns named by the column
        letters, the index the row numbers from 1 (named "row"), every row
        the sheet holds.  Raw values by default: a column of integers only
        is int64, one of numbers (and empty cells, NaN) float64, any other
        object (str, int, float, None).  ``display=True`` gives the
        displayed texts (object columns, None for empty cells);
        ``dates=True`` takes cells with a date or time format as ``rows``
        does: a column whose cells are all dates (or empty) becomes
        datetime64[ns] (NaT for empty cells) where pandas can hold its
        dates (the years 1678 to 2261), any other column with dates or
        times is object.  A sheet that cannot be read whole raises; no
        partial frame is made."""
        import pandas as pd

        letters, rows, columns = self._book.frame(self.index, display, dates)
        n = len(rows)
        if n == 0 or (rows[0] == 1 and rows[-1] == n):
            index = pd.RangeIndex(1, n + 1, name="row")
        else:
            index = pd.Index(rows, name="row")
        data = {}
        for name, values in zip(letters, columns):
            # An explicit dtype: pandas would otherwise guess at object columns.
            column = pd.Series(values, index=index, dtype=values.dtype, copy=False)
            data[name] = _dated(column) if dates and values.dtype == object else column
        return pd.DataFrame(data, index=index, columns=list(letters), copy=False)


def _dated(column):
    """A column of dates alone (and empty cells) as datetime64[ns]; any other as it is."""
    import pandas as pd

    values = column.dropna()
    if len(values) == 0 or not all(isinstance(v, datetime.date) for v in values):
        return column
    try:
        return pd.to_datetime(column)
    except (pd.errors.OutOfBoundsDatetime, OverflowError, ValueError):
        return column


class ChartSeries(NamedTuple):
    """One data series of a chart: the cells it is drawn from and its style."""

    name: str               # the legend text ("" when it has none)
    sheet: int | None       # the data sheet's index among the sheets; None when it is none of them
    sheet_name: str | None  # that sheet's name
    range: str              # the cells in A1 form, "B2:B5" ("B2" for one); the points go down
                            # the first column, then down the next
    drawn: bool             # False when the range lies on another sheet than the chart's data:
                            # the notebook then draws nothing of it
    colour: str             # fill (and line) as "#rrggbb"
    edge_colour: str        # marker outline as "#rrggbb"
    hatch: int | None       # 0 to 5 (horizontal, vertical, down diagonal, up diagonal, cross,
                            # diagonal cross); None for solid
    line_style: int         # 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
    marker: int             # the marker symbol, 0 to 15 (other values draw a circle)


class ChartTitles(NamedTuple):
    """A chart's four titles; "" for those it has none of."""

    title: str
    subtitle: str
    x: str  # the category axis's
    y: str  # the value axis's


class ChartAxis(NamedTuple):
    """The value axis in the sheet's units.  ``automatic`` is True when the
    axis is the one the automatic scale chooses from the data (a manual
    axis that is just that reads as automatic); low, high and step are
    the bounds and step drawn either way."""

    automatic: bool
    low: float
    high: float
    step: float


class Chart:
    """One chart: its name, its picture and its description (what it
    draws, from which cells, with which titles and value axis), as
    qpwview's JSON gives it.  A chart whose description could not be read
    has ``kind`` None, no series and no categories."""

    def __init__(self, book, index: int, name: str, description: dict | None, sheet_names: Sequence[str]):
        self._book = book
        self.index = index
        self.name = name
        d = description or {}

        def sheet_name(sheet: int | None) -> str | None:
            return sheet_names[sheet] if sheet is not None and 0 <= sheet < len(sheet_names) else None

        # "bars", "stacked-bars", "lines", "markers", "areas", "pie", "pie-per-series" or "nothing"
        self.kind: str | None = d.get("kind")
        self.type: int | None = d.get("type")          # the chart type code, 0 to 127
        self.three_d: bool = d.get("three_d", False)   # drawn in 3-D
        # "right", "below", "left", "above" or "inside"; None when no legend is drawn (pies draw none)
        self.legend: str | None = d.get("legend")
        self.sheet: int | None = d.get("sheet")        # the data sheet's index
        self.points: int = d.get("points", 0)          # categories: data points per series, 1 to 64
        self.series: list[ChartSeries] = [
            ChartSeries(s["name"], s["sheet"], sheet_name(s["sheet"]), s["range"], s["drawn"], s["colour"],
                        s["edge_colour"], s["hatch"], s["line_style"], s["marker"])
            for s in d.get("series", [])]
        self.categories: list[str] = list(d.get("categories", []))  # one label per point ("" kept)
        self.titles = ChartTitles(*d.get("titles", ("", "", "", "")))
        self.axis: ChartAxis | None = ChartAxis(*d["axis"]) if "axis" in d else None
        self.pie_labels: str = d.get("pie_labels", "none")  # "none", "percent" or "value"

    def __repr__(self) -> str:
        return f"<Chart {self.index} {self.name!r}: {self.kind}, {len(self.series)} series>"

    def svg(self, width: int | None = _PNG_WIDTH) -> str:
        """The chart as a standalone SVG 1.1 document, ``width`` pixels wide
        (its height in the drawing's proportions), as qpwview writes it;
        ``None`` leaves the size to the viewer."""
        return self._book.chart_svg(self.index, 0 if width is None else int(width))

    def png(self, width: int = _PNG_WIDTH) -> bytes:
        """The chart as PNG bytes, ``width`` pixels wide (as qpwview's --png-width takes them), as
        qpwview draws it."""
        return self._book.chart_png(self.index, int(width))

    def to_pandas(self):
        """The chart's data as a pandas.DataFrame: the categories as the
        index (named "category"), one float64 column per series, named by
        the series' name ("Series N", from 1, for a series without one),
        as many rows as the longest of ``points`` and the series' ranges.
        Point k of a series is the value of its cell k, going down the
        range's first column, then down the next, as the drawing reads
        them, from the chart's data sheet.  A cell that holds no number (an
        empty cell or a label: the drawing draws no bar, point or slice for
        it) is NaN, as is every point a series lacks and every point of a
        series the notebook does not draw (``drawn`` False).  Reads the
        data sheet's rows down to the last one a series takes."""
        import pandas as pd

        values = self._book.chart_values(self.index) if self.series else []
        n = max([self.points, *(len(v) for v in values)]) if self.series else 0
        labels = self.categories[:n] + [""] * (n - len(self.categories[:n]))
        index = pd.Index(labels, name="category", dtype=object)
        data = {}
        names = []
        for i, (s, v) in enumerate(zip(self.series, values)):
            column = v if len(v) == n else _padded(v, n)
            names.append(s.name or f"Series {i + 1}")
            data[i] = pd.Series(column, index=index, dtype="float64", copy=False)
        frame = pd.DataFrame(data, index=index, columns=list(range(len(names))), copy=False)
        frame.columns = names  # series names may repeat
        return frame


def _padded(values, n: int):
    """A float array of ``n`` values: ``values``, then NaN."""
    import numpy as np

    out = np.full(n, np.nan)
    out[:len(values)] = values
    return out


class Notebook:
    """An open notebook; a context manager that closes it.  ``sheets`` and
    ``charts`` are known from the start; ``close()`` stops any iteration
    still running over its sheets."""

    def __init__(self, book):
        self._book = book
        self.sheets = [Sheet(book, index, name, columns, date_base)
                       for index, name, columns, date_base in book.sheets()]
        names = [s.name for s in self.sheets]
        self.charts = [Chart(book, index, name, book.chart_description(index), names)
                       for index, name in book.charts()]
        self.file_type = book.file_type      # 1420 (.wb1) or 1429 (.wb2)
        self.path = book.path                # the file, or the name given for bytes
        self.module_path = book.module_path  # the filter module that reads it
        # Opened with salvage=True: None for a notebook read whole, else the
        # Error (Truncated or Damaged) that opening it without salvage raises.
        salvaged = book.salvaged
        self.salvaged = None if salvaged is None else _error(salvaged[0], salvaged[1], self.path)

    @property
    def date_base(self) -> int:
        """Julian day number of serial date 0 (2415019: 30 December 1899), as the first sheet has it."""
        return self.sheets[0].date_base

    def sheet(self, key: int | str) -> Sheet:
        """A sheet by its index (from 0) or its name."""
        if isinstance(key, int):
            return self.sheets[key]
        for s in self.sheets:
            if s.name == key:
                return s
        raise KeyError(f"{self.path}: no sheet named {key!r}; the sheets are "
                       f"{', '.join(repr(s.name) for s in self.sheets)}")

    @property
    def closed(self) -> bool:
        return self._book.closed

    def close(self) -> None:
        self._book.close()

    def __enter__(self) -> "Notebook":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{len(self.sheets)} sheets, {len(self.charts)} charts"
        return f"<Notebook {self.path!r} type {self.file_type}: {state}>"


def open(source, type=None, *, name: str | None = None, module=None, salvage: bool = False) -> Notebook:
    """Opens a notebook: ``source`` is a path or the notebook's bytes
    (``name`` then stands for the file in messages).  ``type`` forces the
    file type (1420 or 1429; by default the version record decides).
    ``module`` names the filter module to load.  The notebook is read
    through once; one that cannot be read raises the matching Error.
    ``salvage=True`` opens a truncated or damaged notebook instead of
    raising Truncated or Damaged: its sheets and charts are what it holds
    before the cut, and ``Notebook.salvaged`` holds the error (one of which
    nothing can be read still raises it)."""
    file_type = _file_type(type)
    mod = _module_path(module)
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = source if isinstance(source, bytes) else bytes(source)  # kept unchanged while open
        return Notebook(_native.open_bytes(data, name or "<bytes>", file_type, mod, bool(salvage)))
    path = os.fsdecode(os.fspath(source))
    return Notebook(_native.open_path(path, file_type, mod, bool(salvage)))


from ._read import read_notebook  # noqa: E402

# ---- Converting ---------------------------------------------------------------

FORMATS = _native.FORMATS  # as qpwview names them, in its order


def _formats(formats) -> list[str]:
    if isinstance(formats, str):
        formats = formats.split(",")
    chosen = []
    for f in formats:
        f = f.strip()
        if f == _native.ALL_FORMATS:
            chosen.extend(FORMATS)
        elif f in FORMATS:
            chosen.append(f)
        else:
            raise ValueError(f"unknown format {f!r}: one of {', '.join(FORMATS)} or {_native.ALL_FORMATS!r}")
    if not chosen:
        raise ValueError("no format chosen")
    return sorted(set(chosen), key=FORMATS.index)


def _convert_options(raw=False, csv_safe=False, sheet=None, png_width=_PNG_WIDTH, type=None, module=None,
                     stem=None, salvage=False) -> dict:
    if sheet is not None and (not isinstance(sheet, int) or not _SHEET_MIN <= sheet <= _SHEET_MAX):
        raise ValueError(f"sheet counts from {_SHEET_MIN} ({_SHEET_MIN} to {_SHEET_MAX}), or None for every sheet")
    if not isinstance(png_width, int) or not _PNG_WIDTH_MIN <= png_width <= _PNG_WIDTH_MAX:
        raise ValueError(f"png_width must be {_PNG_WIDTH_MIN} to {_PNG_WIDTH_MAX} pixels")
    return {"raw": bool(raw), "csv_safe": bool(csv_safe), "sheet": sheet or 0, "png_width": png_width,
            "file_type": _file_type(type), "module": _module_path(module), "stem": stem or "",
            "salvage": bool(salvage)}


def convert(path, out_dir, formats: str | Sequence[str] = ("csv",), *, raw: bool = False, csv_safe: bool = False,
            sheet: int | None = None, png_width: int = _PNG_WIDTH, type=None, module=None, stem: str | None = None,
            salvage: bool = False) -> list[str]:
    """Converts one notebook into ``out_dir`` exactly as ``qpwview`` does
    with the same options: ``formats`` from csv, json, html, svg, png,
    xlsx or "all"; ``raw`` (CSV of raw values), ``csv_safe`` (a CSV text
    that a spreadsheet would run as a formula gets an apostrophe first, as
    with --csv-safe), ``sheet`` (only sheet N, from 1), ``png_width``,
    ``type`` (1420 or 1429).  ``stem`` is the base
    of the output names (by default the file name without extension; see
    ``output_stems`` for notebooks converted together).  Returns the paths
    written; raises an Error (OutputError when an output could not be
    written), leaving no output of a failed notebook behind.  With
    ``salvage=True`` a truncated or damaged notebook still raises Truncated
    or Damaged, but its outputs of what it holds before the cut are kept:
    the error's ``files`` lists them and ``reached`` says where its content
    stops."""
    o = _convert_options(raw, csv_safe, sheet, png_width, type, module, stem, salvage)
    failure, status, exit_code, message, written, salvaged, reached = _native.convert(
        os.fsdecode(os.fspath(path)), os.fsdecode(os.fspath(out_dir)), o["stem"], _formats(formats), o["raw"],
        o["csv_safe"], o["sheet"], o["png_width"], o["file_type"], o["module"], o["salvage"])
    if failure == _native.FAILURE_NONE:
        return written
    if failure == _native.FAILURE_HOST:
        e = _error(status, message, os.fspath(path))
        if salvaged:
            e.files = list(written)
            e.reached = json.loads(reached)
        raise e
    raise OutputError(message, os.fspath(path))


def output_stems(paths: Sequence) -> list[str]:
    """The output stems qpwview gives notebooks converted together: the file
    name without its extension; with it for a later notebook of the same
    stem; with ~N for a file name met again in another folder."""
    return _native.output_stems([os.fsdecode(os.fspath(p)) for p in paths])


def __getattr__(name):
    if name == "dask":  # qpwfilter.dask needs Dask; it is imported when first used
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
