"""Reads an XLSX file with openpyxl and prints what the XLSX tests compare,
as one JSON document: per worksheet its name, column widths, pictures and
every cell that holds a value, with its number format code, font bits
(1 bold, 2 italic, 4 underline, 8 strike-out), horizontal alignment and
comment text (only when it has one).
Dates and times are given back as the serial numbers they were stored as.

usage: /usr/bin/python3 xlsx_dump.py FILE.xlsx
"""
import datetime
import json
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel


def value_of(v):
    if isinstance(v, bool):
        return "b", v
    if isinstance(v, (int, float)):
        return "n", v
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return "n", to_excel(v)
    return "s", str(v)


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    sheets = []
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                kind, value = value_of(c.value)
                f = c.font
                bits = (1 if f.b else 0) | (2 if f.i else 0) | (4 if f.u else 0) | (8 if f.strike else 0)
                cells[c.coordinate] = {
                    "type": kind,
                    "value": value,
                    "format": c.number_format,
                    "font": bits,
                    "underline": f.u or "",
                    "align": c.alignment.horizontal or "general",
                }
                if c.comment is not None:
                    cells[c.coordinate]["comment"] = c.comment.text
        widths = {k: d.width for k, d in ws.column_dimensions.items()}
        images = [{"width": im.width, "height": im.height} for im in ws._images]
        sheets.append({"name": ws.title, "widths": widths, "images": images, "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout)


main()
