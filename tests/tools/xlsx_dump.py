"""Reads an XLSX file with openpyxl and prints what the XLSX tests compare,
as one JSON document: per worksheet its name, column widths, pictures and
every cell that holds a value, with its number format code, font bits
(1 bold, 2 italic, 4 underline, 8 strike-out), horizontal alignment and
comment text (only when it has one); and per chart sheet its native chart:
type, grouping, title, axis titles and bounds, legend, and each series
with its name, its references, its cached values and the values of the
cells it refers to.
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
        sheets.append({"name": ws.title, "widths": widths, "images": images, "cells": cells,
                       "hidden": ws.sheet_state != "visible"})
    axes = chart_axes(sys.argv[1])
    charts = [chart_of(wb, cs, axes.get(cs.title)) for cs in wb.chartsheets]
    json.dump({"sheets": sheets, "charts": charts}, sys.stdout)


def text_of(title):
    if title is None or title.tx is None or title.tx.rich is None:
        return ""
    return "\n".join("".join(r.t for r in (p.r or [])) for p in title.tx.rich.p)


def cells_of(wb, formula):
    """The values of the cells a reference names (a union in parentheses too)."""
    out = []
    body = formula[1:-1] if formula.startswith("(") else formula
    parts, part, quoted = [], "", False
    for ch in body:  # commas outside the quoted sheet names part a union
        if ch == "'":
            quoted = not quoted
        if ch == "," and not quoted:
            parts.append(part)
            part = ""
        else:
            part += ch
    parts.append(part)
    for part in parts:
        sheet, cells = part.rsplit("!", 1)
        ws = wb[sheet.strip("'").replace("''", "'")]
        rows = ws[cells.replace("$", "")]
        if not isinstance(rows, tuple):
            rows = ((rows,),)
        elif not isinstance(rows[0], tuple):
            rows = (rows,)
        # Down each column, then the next: the order a chart reads them.
        for c in range(len(rows[0])):
            out.extend(rows[r][c].value for r in range(len(rows)))
    return out


C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
R = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def chart_axes(path):
    """Per chart sheet, its chart's axis titles and value-axis scaling, from
    the chart's XML (openpyxl leaves the axes of some chart types unread)."""
    import posixpath
    import xml.etree.ElementTree as ET
    import zipfile

    z = zipfile.ZipFile(path)

    def rels(part):
        d, f = posixpath.split(part)
        name = posixpath.join(d, "_rels", f + ".rels")
        if name not in z.namelist():
            return []
        return [posixpath.normpath(posixpath.join(d, r.get("Target")))
                for r in ET.fromstring(z.read(name)).iter(R + "Relationship")]

    book = ET.fromstring(z.read("xl/workbook.xml"))
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    rid = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
    targets = {r.get("Id"): posixpath.normpath(posixpath.join("xl", r.get("Target")))
               for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).iter(R + "Relationship")}
    out = {}
    for sheet in book.iter(ns + "sheet"):
        part = targets[sheet.get(rid)]
        if "chartsheets" not in part:
            continue
        for drawing in rels(part):
            for chart in rels(drawing):
                x = ET.fromstring(z.read(chart))

                def title(ax):
                    t = ax.find(C + "title")
                    return "" if t is None else "".join(e.text or "" for e in t.iter(A + "t"))

                def val(ax, tag):
                    e = ax.find(tag)
                    return None if e is None else float(e.get("val"))
                cat = x.find(".//" + C + "catAx")
                vax = x.find(".//" + C + "valAx")
                if vax is None:
                    continue
                out[sheet.get("name")] = {
                    "xTitle": title(cat) if cat is not None else "", "yTitle": title(vax),
                    "axis": {"min": val(vax.find(C + "scaling"), C + "min"),
                             "max": val(vax.find(C + "scaling"), C + "max"), "step": val(vax, C + "majorUnit")}}
    return out


def chart_of(wb, cs, axes):
    chart = cs._charts[0]
    series = []
    for s in chart.series:
        name = s.tx.v if s.tx is not None else None
        val = s.val.numRef
        item = {"name": name, "values": val.f,
                "cache": [None if p is None else p.v for p in cache_points(val.numCache)],
                "cells": cells_of(wb, val.f)}
        if s.cat is not None and s.cat.strRef is not None:
            item["categories"] = s.cat.strRef.f
            item["categoryCache"] = [p.v for p in cache_points(s.cat.strRef.strCache)]
            item["categoryCells"] = cells_of(wb, s.cat.strRef.f)
        series.append(item)
    out = {"sheet": cs.title, "type": chart.tagname, "grouping": getattr(chart, "grouping", None),
           "title": text_of(chart.title), "series": series,
           "legend": chart.legend.legendPos if chart.legend is not None else None}
    if axes is not None:
        out.update(axes)
    return out


def cache_points(cache):
    """The cache's points by index, None where a point has no value."""
    if cache is None:
        return []
    points = [None] * (cache.ptCount or 0)
    for p in cache.pt:
        if p.idx < len(points):
            points[p.idx] = p
    return points


if __name__ == "__main__":
    main()
