"""The package's table of the exports against the one table of the exports,
bindings/exports.json (itself checked against kavlon.h, kavlon.def and
kavlon.map), which its rows are made from: the same exports in the same
order, the same inputs and outputs with the same units and texts, the same
Python names, kinds, results, summaries and notes, so that the package as
built and installed cannot drift from the table."""
import json
import os

from kavlon import _table

SOURCE_DIR = os.environ.get("KAVLON_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINDINGS_TABLE = os.path.join(SOURCE_DIR, "bindings", "exports.json")


def test_same_exports_arguments_and_outputs_as_the_bindings_table():
    with open(BINDINGS_TABLE, encoding="utf-8") as f:
        exports = json.load(f)["exports"]
    rows = {r.export: r for r in _table.ROWS}
    assert sorted(rows) == sorted(e["name"] for e in exports)
    for e in exports:
        row = rows[e["name"]]
        inputs = [a["name"] for a in e["args"] if a["kind"] != "out"]
        outputs = [a["name"] for a in e["args"] if a["kind"] == "out"]
        assert [a.name for a in row.args] == inputs, e["name"]
        assert [name for name, _unit in row.outputs] == outputs, e["name"]
        assert [(a.name, a.unit, a.text) for a in row.args] == \
            [(a["name"], a["unit"], a["doc"]) for a in e["args"] if a["kind"] != "out"], e["name"]
        assert list(row.outputs) == [(a["name"], a["unit"]) for a in e["args"] if a["kind"] == "out"]
        py = e["python"]
        assert (row.name, row.kind, row.result, row.summary, row.notes) == \
            (py["name"], py["kind"], py["result"], py["summary"], py.get("notes", "")), e["name"]
    assert [r.export for r in _table.ROWS] == [e["name"] for e in exports]
