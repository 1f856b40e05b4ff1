"""salvage=True: a truncated or damaged notebook gives what it holds before
the cut, and still says it failed; without it nothing changes."""

import json

import pytest

import qpwfilter
from conftest import EXAMPLE, NOTEBOOKS, run_qpwview


@pytest.fixture
def eof_cut(tmp_path):
    """The example without its end-of-file record: every section is whole."""
    path = tmp_path / "example.wb2"
    path.write_bytes(EXAMPLE.read_bytes()[:-4])
    return path


def frames(nb):
    return [s.to_pandas() for s in nb.sheets]


@pytest.mark.parametrize("as_bytes", [False, True])
def test_open_reads_a_notebook_that_lost_its_end_of_file_record(eof_cut, as_bytes):
    source = eof_cut.read_bytes() if as_bytes else eof_cut
    name = {"name": str(eof_cut)} if as_bytes else {}
    with pytest.raises(qpwfilter.Truncated) as refused:
        qpwfilter.open(source, **name)
    with qpwfilter.open(source, salvage=True, **name) as nb, qpwfilter.open(EXAMPLE) as whole:
        assert isinstance(nb.salvaged, qpwfilter.Truncated)
        assert nb.salvaged.message == refused.value.message and nb.salvaged.exit_code == 11
        assert [s.name for s in nb.sheets] == [s.name for s in whole.sheets]
        for ours, theirs in zip(frames(nb), frames(whole)):
            assert ours.equals(theirs)
        assert [c.svg() for c in nb.charts] == [c.svg() for c in whole.charts]
    with qpwfilter.open(EXAMPLE, salvage=True) as nb:
        assert nb.salvaged is None


def test_a_cut_in_the_second_sheet_gives_the_first_whole_and_the_second_up_to_the_cut():
    with qpwfilter.open(NOTEBOOKS / "second-cut.wb2", salvage=True) as nb:
        assert isinstance(nb.salvaged, qpwfilter.Truncated)
        first, second = (s.to_pandas(display=True) for s in nb.sheets)
        assert first.values.tolist() == [["a", "1"], ["b", "2"]]
        assert second.values.tolist() == [["10", "20"], ["11", "21"], ["12", None], ["13", None]]
    # Every record fits and the file ends on its end-of-file record, but the
    # last sheet's cells run to the end of the data.
    with pytest.raises(qpwfilter.Truncated):
        qpwfilter.open(NOTEBOOKS / "cells-cut.wb2")
    with qpwfilter.open(NOTEBOOKS / "cells-cut.wb2", salvage=True) as nb:
        assert isinstance(nb.salvaged, qpwfilter.Truncated)
        assert nb.sheets[1].to_pandas(display=True).values.tolist() == [["3", "4"], [None, None], [None, None]]


def test_nothing_to_salvage_still_raises():
    with pytest.raises(qpwfilter.Truncated):
        qpwfilter.open(NOTEBOOKS / "cut.wb2", salvage=True)  # cut before its first sheet's name
    with pytest.raises(qpwfilter.Protected):
        qpwfilter.open(NOTEBOOKS / "secret.wb2", salvage=True)


def test_convert_keeps_the_salvaged_outputs_and_raises(tmp_path):
    path = NOTEBOOKS / "second-cut.wb2"
    with pytest.raises(qpwfilter.Truncated) as refused:
        qpwfilter.convert(path, tmp_path / "refused", ("csv", "json"))
    assert refused.value.files == [] and list((tmp_path / "refused").glob("*")) == []

    with pytest.raises(qpwfilter.Truncated) as info:
        qpwfilter.convert(path, tmp_path / "out", ("csv", "json"), salvage=True)
    e = info.value
    assert e.exit_code == 11 and e.message.endswith("; salvaged: the outputs hold what could be read before the cut")
    assert e.reached == {"sheet": 2, "row": 4, "cell": "B2", "whole": False}
    run_qpwview("--salvage", "--format", "csv,json", "--manifest", tmp_path / "m.jsonl", "-o", tmp_path / "qpwview",
                path, check=False)
    line = json.loads((tmp_path / "m.jsonl").read_text())
    assert [p.rsplit("/", 1)[1] for p in e.files] == [f["path"].rsplit("/", 1)[1] for f in line["files"]]
    assert line["reached"] == e.reached
    for p in e.files:
        name = p.rsplit("/", 1)[1]
        assert open(p, "rb").read() == (tmp_path / "qpwview" / name).read_bytes(), name
