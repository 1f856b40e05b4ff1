"""``read_notebook``: a sheet as pandas.read_excel reads one.

The cells come from the extension as one NumPy array per column (numbers
as int64 or float64 arrays, without a Python object per cell); the rows
above the header, the header's names and each column's type are then
worked out from those arrays as read_excel works them out from the rows
it reads.
"""

from __future__ import annotations

import datetime
import io as _io
import numbers
import os
from collections import defaultdict
from typing import Any, Callable, Hashable, Sequence

import numpy as np

__all__ = ["read_notebook"]

# The texts read_excel takes for a missing value when keep_default_na is
# left true (pandas' own list; read_notebook has no keep_default_na).
try:
    from pandas._libs.parsers import STR_NA_VALUES as _DEFAULT_NA
except ImportError:  # pragma: no cover - a pandas that moved it
    _DEFAULT_NA = {"-1.#IND", "1.#QNAN", "1.#IND", "-1.#QNAN", "#N/A N/A", "#N/A", "N/A", "n/a", "NA", "<NA>",
                   "#NA", "NULL", "null", "NaN", "-NaN", "nan", "-nan", ""}
_TRUE = {"True", "TRUE", "true"}
_FALSE = {"False", "FALSE", "false"}
_INT64_LIMIT = 2.0 ** 63


def _is_int(x) -> bool:
    return isinstance(x, numbers.Integral) and not isinstance(x, bool)


# ---- Arguments ------------------------------------------------------------------


def _check_header(header) -> int | None:
    if header is None:
        return None
    if isinstance(header, bool):
        raise TypeError("Passing a bool to header is invalid. Use header=None for no header or header=int or "
                        "list-like of ints to specify the row(s) making up the column names")
    if isinstance(header, (list, tuple)):
        if not all(_is_int(h) for h in header):
            raise ValueError("header must be integer or list of integers")
        if len(header) != 1:
            raise NotImplementedError("read_notebook takes one header row: header=int or [int]")
        header = header[0]
    if not _is_int(header):
        raise ValueError("header must be integer or list of integers")
    if header < 0:
        raise ValueError("Passing negative integer to header is invalid. For no header, use header=None instead")
    return int(header)


def _check_nrows(nrows) -> int | None:
    if nrows is None:
        return None
    if not _is_int(nrows) or nrows < 0:
        raise ValueError("'nrows' must be an integer >=0")
    return int(nrows)


def _letters_to_index(letters: str) -> int:
    index = 0
    for c in letters.upper().strip():
        if not "A" <= c <= "Z":
            raise ValueError(f"Invalid column name: {letters}")
        index = index * 26 + ord(c) - ord("A") + 1
    return index - 1


def _column_ranges(areas: str) -> list[int]:
    """ "A:C,E" as 0-based positions: [0, 1, 2, 4]."""
    cols: list[int] = []
    for area in areas.split(","):
        if ":" in area:
            first, last = area.split(":")
            cols.extend(range(_letters_to_index(first), _letters_to_index(last) + 1))
        else:
            cols.append(_letters_to_index(area))
    return cols


def _selected(usecols, labels: list) -> list[int]:
    """The positions usecols keeps, in the sheet's order."""
    width = len(labels)
    if usecols is None:
        return list(range(width))
    if _is_int(usecols):
        raise ValueError("Passing an integer for `usecols` is no longer supported.  Please pass in a list of int "
                         "from 0 to `usecols` inclusive instead.")
    if isinstance(usecols, str):
        positions = _column_ranges(usecols)
    elif callable(usecols):
        return [i for i, label in enumerate(labels) if usecols(label)]
    else:
        try:
            wanted = list(usecols)
        except TypeError:
            raise ValueError("'usecols' must either be list-like of all strings, all unicode, all integers or a "
                             "callable.") from None
        if all(isinstance(u, str) for u in wanted):
            missing = [u for u in wanted if u not in labels]
            if missing:
                raise ValueError(f"Usecols do not match columns, columns expected but not found: {missing}")
            positions = [labels.index(u) for u in wanted]
        elif all(_is_int(u) for u in wanted):
            positions = [int(u) for u in wanted]
        else:
            raise ValueError("'usecols' must either be list-like of all strings, all unicode, all integers or a "
                             "callable.")
    out = [p for p in positions if not 0 <= p < width]
    if out:
        raise ValueError(f"Defining usecols with out of bounds indices is not allowed. {sorted(set(out))}")
    return sorted(set(positions))


def _skipped(skiprows, n: int) -> np.ndarray:
    """Which of the n rows skiprows leaves out."""
    skip = np.zeros(n, dtype=bool)
    if skiprows is None:
        return skip
    if _is_int(skiprows):
        skip[:max(int(skiprows), 0)] = True
    elif callable(skiprows):
        for i in range(n):
            skip[i] = bool(skiprows(i))
    else:
        rows = np.asarray([int(r) for r in skiprows], dtype=np.int64)
        skip[rows[(rows >= 0) & (rows < n)]] = True
    return skip


def _rows_needed(header: int | None, skiprows, nrows: int | None) -> int | None:
    """How many of the sheet's rows read_excel reads when nrows limits it
    (it trims empty columns over those alone)."""
    if nrows is None:
        return None
    needed = (1 if header is None else 1 + header) + nrows
    if skiprows is None:
        return needed
    if _is_int(skiprows):
        return needed + int(skiprows)
    return None  # a list or a callable: the whole sheet


def _na_sets(na_values, label) -> tuple[set, set]:
    """The texts and the numbers that stand for a missing value in one column."""
    if isinstance(na_values, dict):
        extra = na_values.get(label)
    else:
        extra = na_values
    if extra is None:
        extra = []
    elif isinstance(extra, (str, numbers.Number)) or not hasattr(extra, "__iter__"):
        extra = [extra]
    texts = set(_DEFAULT_NA) | {str(v) for v in extra}
    nums = set()
    for v in texts:
        try:
            nums.add(float(v))
        except ValueError:
            pass
    nums.discard(float("nan"))
    return texts, {x for x in nums if x == x}


# ---- Columns --------------------------------------------------------------------


def _filled(values: np.ndarray) -> np.ndarray:
    """Where a column holds something: not empty, not an empty label."""
    if values.dtype.kind == "i":
        return np.ones(len(values), dtype=bool)
    if values.dtype.kind == "f":
        return ~np.isnan(values)
    return np.fromiter((v is not None and not (isinstance(v, str) and v == "") for v in values),
                       dtype=bool, count=len(values))


def _cell(v):
    """A cell's value as read_excel has it: a whole number as an int, a date as a datetime."""
    if isinstance(v, float) and v.is_integer() and abs(v) < _INT64_LIMIT:
        return int(v)
    if isinstance(v, datetime.date) and not isinstance(v, datetime.datetime):
        return datetime.datetime(v.year, v.month, v.day)
    return v


def _typed(values: np.ndarray, texts: set, nums: set, display: bool, dtype):
    """One column's data rows with its missing values and the type read_excel gives it."""
    import pandas as pd

    kind = values.dtype.kind
    if kind in "if" and dtype is not None:  # as the cells read_excel converts: whole numbers as ints
        values = np.array([None if v != v else _cell(v) for v in values.tolist()], dtype=object)
        kind = "O"
    if kind in "if":
        if nums:
            missing = np.isin(values, list(nums))
            if missing.any():
                values = values.astype(np.float64)
                values[missing] = np.nan
        if kind == "f" and len(values):
            finite = values[~np.isnan(values)]
            # read_excel reads a whole number as an int: a column of them without a gap is int64
            if len(finite) == len(values) and np.all(np.mod(finite, 1) == 0) and np.all(np.abs(finite) < _INT64_LIMIT):
                values = values.astype(np.int64)
        return values

    out = np.empty(len(values), dtype=object)
    missing = np.zeros(len(values), dtype=bool)
    for i, v in enumerate(values):
        if v is None or (isinstance(v, str) and v in texts) or (isinstance(v, (int, float)) and v in nums):
            missing[i] = True
            out[i] = np.nan
        else:
            out[i] = v if display else _cell(v)
    if display:
        return out if dtype is None else pd.Series(out).astype(dtype).to_numpy()
    if dtype is not None:
        if dtype in (str, "str"):
            out[~missing] = [str(v) for v in out[~missing]]
            return out
        return pd.Series(out).astype(dtype).to_numpy()
    present = out[~missing]
    if len(present) == 0:
        return np.full(len(out), np.nan)
    try:
        return pd.to_numeric(out)  # numbers, and labels that read as numbers, as read_excel converts them
    except (ValueError, TypeError):
        pass
    if not missing.any() and all(isinstance(v, str) and (v in _TRUE or v in _FALSE) for v in present):
        return np.array([v in _TRUE for v in out], dtype=bool)
    if all(isinstance(v, datetime.datetime) for v in present):
        try:
            return pd.to_datetime(out).to_numpy()
        except (pd.errors.OutOfBoundsDatetime, OverflowError, ValueError):
            return out
    return out


def _unique(names: list, unnamed: set) -> list:
    """Repeated names made unique as read_excel makes them: the second
    "x" becomes "x.1"; given names first, then the unnamed ones."""
    names = list(names)
    counts: defaultdict = defaultdict(int)
    order = [i for i in range(len(names)) if i not in unnamed] + sorted(unnamed)
    for i in order:
        col = names[i]
        old = col
        cur = counts[col]
        if cur > 0:
            while cur > 0:
                counts[old] = cur + 1
                col = f"{old}.{cur}"
                if col in names:
                    cur += 1
                else:
                    cur = counts[col]
        names[i] = col
        counts[col] = cur + 1
    return names


# ---- A sheet --------------------------------------------------------------------


def _sheet_frame(sheet, header, names, index_col, usecols, skiprows, nrows, dtype, display, dates, na_values):
    import pandas as pd

    letters, _, columns = sheet._book.frame(sheet.index, bool(display), bool(dates))
    needed = _rows_needed(header, skiprows, nrows)
    if needed is not None:
        columns = [c[:needed] for c in columns]
    # read_excel leaves out the empty rows and columns after the last that holds something.
    filled = [_filled(c) for c in columns]
    used = [i for i, f in enumerate(filled) if f.any()]
    if not used:
        return pd.DataFrame()
    width = used[-1] + 1
    height = max(int(np.flatnonzero(f)[-1]) for f in filled if f.any()) + 1
    columns = [c[:height] for c in columns[:width]]
    filled = [f[:height] for f in filled[:width]]

    kept = np.flatnonzero(~_skipped(skiprows, height))
    if header is not None:
        if header >= len(kept):
            raise ValueError(f"Passed header=[{header}], len of 1, but only {len(kept)} lines in file")
        at = kept[header]
        labels, unnamed = [], set()
        for j in range(width):
            if filled[j][at]:
                labels.append(_cell(columns[j][at]) if not display else columns[j][at])
            else:
                labels.append(f"Unnamed: {j}")
                unnamed.add(j)
        labels = _unique(labels, unnamed)
        rows = kept[header + 1:]
    else:
        labels = list(letters[:width])
        rows = kept
    if nrows is not None:
        rows = rows[:nrows]

    if names is not None:
        names = list(names)
        if len(set(names)) != len(names):
            raise ValueError("Duplicate names are not allowed.")
        if len(names) == width:
            labels = names
            names = None
    chosen = _selected(usecols, labels)
    labels = [labels[j] for j in chosen]
    if names is not None:
        if len(names) != len(chosen):
            raise ValueError("Number of passed names did not match number of header fields in the file")
        labels = names

    if index_col is not None and index_col is not False:
        index_cols = list(index_col) if isinstance(index_col, (list, tuple)) else [index_col]
        index_at = [labels.index(c) if not _is_int(c) else int(c) for c in index_cols]
    else:
        index_cols, index_at = [], []

    data = {}
    for k, (j, label) in enumerate(zip(chosen, labels)):
        values = columns[j][rows]
        if len(index_cols) > 1 and k in index_at:
            # read_excel carries a list of index columns down over their empty cells
            values = pd.Series(np.where(filled[j][rows], values, None), dtype=object).ffill().to_numpy()
        texts, nums = _na_sets(na_values, label)
        wanted = dtype.get(label) if isinstance(dtype, dict) else dtype
        data[k] = _typed(values, texts, nums, bool(display), wanted)

    if header is not None and len(rows) == 0:  # read_excel's frame of a header alone
        frame = pd.DataFrame({k: np.empty(0, dtype=object) for k in range(len(labels))}, index=pd.Index([], dtype=object))
        frame.columns = pd.Index(labels, dtype=object, tupleize_cols=False)
        return frame.set_index([frame.columns[k] for k in index_at]) if index_at else frame
    if header is None:
        numbered = rows + 1
        if len(numbered) and numbered[-1] - numbered[0] + 1 == len(numbered):
            index = pd.RangeIndex(numbered[0], numbered[-1] + 1, name="row")
        else:
            index = pd.Index(numbered, name="row")
    else:
        index = pd.RangeIndex(len(rows))
    frame = pd.DataFrame(data, index=index, copy=False)
    frame.columns = pd.Index(labels, tupleize_cols=False) if labels else pd.Index([], dtype=object)
    if index_at:
        frame = frame.set_index([frame.columns[k] for k in index_at])
    return frame


def _sheet_of(nb, key):
    if isinstance(key, str):
        for s in nb.sheets:
            if s.name == key:
                return s
        raise ValueError(f"{nb.path}: no sheet named {key!r}; the sheets are "
                         f"{', '.join(repr(s.name) for s in nb.sheets)}")
    if not _is_int(key):
        raise TypeError(f"sheet_name must be an int, a str, a list of them or None, not {type(key).__name__}")
    if not 0 <= key < len(nb.sheets):
        raise ValueError(f"{nb.path}: Worksheet index {key} is invalid, {len(nb.sheets)} worksheets found")
    return nb.sheets[key]


def _opened(io_, open_):
    """The notebook read_notebook reads and whether it opened it."""
    from . import Notebook

    if isinstance(io_, Notebook):
        return io_, False
    if isinstance(io_, (str, os.PathLike, bytes, bytearray, memoryview)):
        return open_(io_), True
    if hasattr(io_, "read"):
        data = io_.read()
        if isinstance(io_, _io.TextIOBase) or isinstance(data, str):
            raise TypeError("read_notebook needs a binary file object, not a text one")
        name = getattr(io_, "name", None)
        return open_(bytes(data), name=os.fsdecode(name) if isinstance(name, (str, bytes)) else None), True
    raise ValueError(f"Invalid file path or buffer object type: {type(io_)}")


def read_notebook(io, sheet_name: str | int | Sequence[str | int] | None = 0, *,
                  header: int | Sequence[int] | None = None, names: Sequence[Hashable] | None = None,
                  index_col: int | str | Sequence[int | str] | None = None,
                  usecols: str | Sequence[int] | Sequence[str] | Callable[[Any], bool] | None = None,
                  skiprows: int | Sequence[int] | Callable[[int], bool] | None = None, nrows: int | None = None,
                  dtype=None, display: bool = False, dates: bool = False, na_values=None):
    """Reads sheets of a notebook into DataFrames as ``pandas.read_excel``
    reads an Excel workbook's, with the same arguments and meanings.

    ``io`` is a path, the notebook's bytes, a binary file object or an open
    ``Notebook``.  ``sheet_name`` is a sheet's index (from 0) or name, which
    gives a DataFrame, or a list of them or None (every sheet), which give a
    dict of DataFrames keyed as asked.  ``skiprows`` (a count, a list of row
    positions from 0, or a callable given each position) leaves rows out;
    ``header`` is the row, counted after them, whose cells name the
    columns: an empty one is named "Unnamed: N" (N the column's position),
    a repeated name gets ".1", ".2", ... as read_excel gives it.  ``nrows``
    is how many rows to read after it.  ``usecols`` keeps columns by letters
    ("A:C,E"), positions, names, or a callable given each name; ``names``
    renames the columns kept (or all of them); ``index_col`` makes columns
    (positions among those kept, or names) the index.  ``na_values`` adds
    texts (a list, or a dict by column) to pandas' own missing-value texts
    ("", "NA", "n/a", "#N/A", ...); ``dtype`` (a type, or a dict by column)
    sets a column's type instead of its being inferred.  Each column's type
    is inferred from its cells below the header as read_excel infers it:
    whole numbers alone int64, numbers with empty cells float64 (NaN),
    labels that read as numbers ("007") numbers, dates (with ``dates=True``)
    datetime64[ns] (NaT), anything else object with NaN for empty cells.
    The empty rows and columns after the last that holds anything are left
    out, as read_excel leaves them out.

    Where a notebook is not an Excel file:

    - ``header=None``, the default here (read_excel's is 0), names the
      columns by their letters ("A", "B", ...) and the rows by their numbers
      in the sheet (from 1, the index named "row"), as ``Sheet.to_pandas``
      does; read_excel numbers both from 0.  ``usecols`` names and the
      callable then see the letters.
    - A cell with a date format is its serial number (days since 30
      December 1899, as the notebook stores it) unless ``dates=True``;
      read_excel always gives a datetime.  With ``dates=True`` dates are the
      notebook's own: serials before 1 March 1900 are one day later than
      in Excel, which counts a 29 February 1900; times of day are
      ``datetime.time``, as in read_excel.
    - ``display=True`` gives the texts the notebook shows (object columns,
      NaN for empty cells; no type is inferred); read_excel has no such
      reading.

    A sheet that cannot be read raises the matching ``qpwfilter.Error``; a
    sheet name or index that the notebook lacks raises ValueError naming
    the sheets it has.  Only one header row is read (a list of several
    raises NotImplementedError).
    """
    from . import open as open_

    header = _check_header(header)
    nrows = _check_nrows(nrows)
    if usecols is not None and _is_int(usecols):
        _selected(usecols, [])  # read_excel's message for an int
    nb, owned = _opened(io, open_)
    try:
        if sheet_name is None:
            keys, many = [s.name for s in nb.sheets], True
        elif isinstance(sheet_name, list):
            keys, many = list(dict.fromkeys(sheet_name)), True
        else:
            keys, many = [sheet_name], False
        sheets = [_sheet_of(nb, k) for k in keys]
        frames = {k: _sheet_frame(s, header, names, index_col, usecols, skiprows, nrows, dtype, display, dates,
                                  na_values) for k, s in zip(keys, sheets)}
    finally:
        if owned:
            nb.close()
    return frames if many else frames[keys[0]]
