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
    (NOTEBOOKS / "formulaic.wb2", "csv", {"csv_safe": True}, ["--format", "csv", "--csv-safe"]),
    (NOTEBOOKS / "formulaic.wb2", "csv", {"csv_safe": True, "raw": True}, ["--format", "csv", "--csv-safe", "--raw"]),
], ids=["example-all", "example-raw", "example-charts", "example-sheet-2", "small-all", "small-forced-type",
        "ledger", "csv-safe", "csv-safe-raw"])
def test_the_files_are_qpwviews(tmp_path, path, formats, options, cli):
    run_qpwview("-o", tmp_path / "qpwview", *cli, path)
    written = qpwfilter.convert(path, tmp_path / "ours", formats, **options)
    theirs = folder_files(tmp_path / "qpwview")
    assert theirs and folder_files(tmp_path / "ours") == theirs
    assert sorted(written) == sorted(str(tmp_path / "ours" / name) for name in theirs)


def test_csv_safe_puts_an_apostrophe_before_a_formula(tmp_path):
    """A text that would run as a formula gets an apostrophe first with
    csv_safe, and only then; other texts and numbers are left as they are."""
    path = NOTEBOOKS / "formulaic.wb2"
    plain = qpwfilter.convert(path, tmp_path / "plain", "csv")
    safe = qpwfilter.convert(path, tmp_path / "safe", "csv", csv_safe=True)
    with open(plain[0], encoding="utf-8", newline="") as f:
        assert f.read() == "=SUM(A1:A9),-5\r\n+1,\r\n-x,\r\n@cmd,\r\nplain,\r\na=b,\r\n"
    with open(safe[0], encoding="utf-8", newline="") as f:
        assert f.read() == "'=SUM(A1:A9),-5\r\n'+1,\r\n'-x,\r\n'@cmd,\r\nplain,\r\na=b,\r\n"


def test_the_options_take_qpwviews_limits(tmp_path):
    """The package's formats and limits are qpwview's: the ends of each
    range are taken, one past them is refused by both (a CSV conversion,
    which checks the width without drawing at it)."""
    assert qpwfilter.FORMATS == ("csv", "json", "html", "svg", "png", "xlsx")
    one = NOTEBOOKS / "one.wb2"
    with qpwfilter.open(EXAMPLE) as nb:
        for width, ok in [(15, False), (16, True), (10000, True), (10001, False)]:
            r = run_qpwview("--format", "csv", "--png-width", width, "-o", tmp_path / "qpwview", one, check=False)
            assert (r.returncode == 0) == ok, r.stderr
            if ok:
                qpwfilter.convert(one, tmp_path / "ours", "csv", png_width=width)
                continue
            with pytest.raises(ValueError, match="png_width must be 16 to 10000 pixels"):
                qpwfilter.convert(one, tmp_path / "ours", "csv", png_width=width)
            with pytest.raises(ValueError, match="the width must be 16 to 10000 pixels"):
                nb.charts[0].png(width=width)
    for sheet, ok in [(0, False), (256, True), (257, False)]:
        r = run_qpwview("--format", "csv", "--sheet", sheet, "-o", tmp_path / "qpwview", one, check=False)
        if ok:  # a sheet number, of a sheet one.wb2 does not have
            with pytest.raises(qpwfilter.NoSheet) as info:
                qpwfilter.convert(one, tmp_path / "ours", "csv", sheet=sheet)
            assert r.returncode == info.value.exit_code, r.stderr
        else:
            assert r.returncode == 1, r.stderr
            with pytest.raises(ValueError, match=r"sheet counts from 1 \(1 to 256\)"):
                qpwfilter.convert(one, tmp_path / "ours", "csv", sheet=sheet)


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
