"""convert() writes exactly the files qpwview writes for the same options,
and charts draw as qpwview draws them."""

import pytest

import qpwfilter
from conftest import EXAMPLE, NOTEBOOKS, folder_files, run_qpwview


@pytest.mark.parametrize("path, formats, options, cli", [
    (EXAMPLE, "all", {}, ["--format", "all"]),
    (EXAMPLE, ("csv",), {"raw": True}, ["--format", "csv", "--raw"]),
    (EXAMPLE, ["json", "svg", "png"], {"png_width": 300}, ["--format", "json,svg,png", "--png-width", "300"]),
    (EXAMPLE, "csv,html", {"sheet": 2}, ["--format", "csv,html", "--sheet", "2"]),
    (NOTEBOOKS / "small.wb1", "all", {}, ["--format", "all"]),
    (NOTEBOOKS / "small.wb1", "csv,json", {"type": 1420}, ["--format", "csv,json", "--type", "1420"]),
    (NOTEBOOKS / "ledger.wb2", ("xlsx", "csv", "json"), {}, ["--format", "xlsx,csv,json"]),
], ids=["example-all", "example-raw", "example-charts", "example-sheet-2", "small-all", "small-forced-type",
        "ledger"])
def test_the_files_are_qpwviews(tmp_path, path, formats, options, cli):
    run_qpwview("-o", tmp_path / "qpwview", *cli, path)
    written = qpwfilter.convert(path, tmp_path / "ours", formats, **options)
    theirs = folder_files(tmp_path / "qpwview")
    assert theirs and folder_files(tmp_path / "ours") == theirs
    assert sorted(written) == sorted(str(tmp_path / "ours" / name) for name in theirs)


def test_stems_follow_qpwviews_rules(tmp_path):
    """Notebooks of one stem, and one file name in two folders, converted together."""
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    paths = []
    for folder, name, source in [("a", "report.wb1", "small.wb1"), ("a", "report.wb2", "one.wb2"),
                                 ("b", "report.wb2", "ledger.wb2"), ("b", "one.wb2", "one.wb2")]:
        p = tmp_path / folder / name
        p.write_bytes((NOTEBOOKS / source).read_bytes())
        paths.append(p)
    run_qpwview("-o", tmp_path / "qpwview", "--format", "csv,json", *paths)
    stems = qpwfilter.output_stems(paths)
    assert stems == ["report", "report.wb2", "report.wb2~2", "one"]
    for p, stem in zip(paths, stems):
        qpwfilter.convert(p, tmp_path / "ours", "csv,json", stem=stem)
    assert folder_files(tmp_path / "ours") == folder_files(tmp_path / "qpwview")


def test_charts_draw_as_qpwview_draws_them(tmp_path):
    run_qpwview("-o", tmp_path, "--format", "svg,png", "--png-width", "400", EXAMPLE)
    with qpwfilter.open(EXAMPLE) as nb:
        assert len(nb.charts) == 7
        for chart in nb.charts:
            stem = f"example-chart-{chart.index + 1}-{chart.name.replace(' ', '_')}"
            assert chart.svg(width=400) == (tmp_path / f"{stem}.svg").read_text(encoding="utf-8")
            assert chart.png(width=400) == (tmp_path / f"{stem}.png").read_bytes()
        svg = nb.charts[0].svg(width=None)
        assert svg.startswith("<?xml") and 'width="' not in svg.split("<svg", 1)[1].split(">", 1)[0]
