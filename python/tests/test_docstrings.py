"""The docstrings of the package's functions and ufuncs, made from
bindings/exports.json by bindings/generate.py (the test bindings_in_step
fails when kavlon/_table.py is not what the table gives): numpydoc's
sections, which numpydoc itself parses and validates (Debian's
python3-numpydoc), the ranges the package warns outside stated where it
warns, and the Examples run as doctests, their numbers the library's
doubles."""
import doctest
import warnings

import pytest

import kavlon
from kavlon import _ranges, _table

ROWS = _table.ROWS

# numpydoc's checks this package's docstrings do not follow, and why:
#   GL01  the summary on the line of the opening quotes (PEP 257's layout;
#         the docstrings are assigned, there are no quotes to follow it)
#   SS05  "the summary starts with an infinitive verb": a function that
#         computes a quantity is summed up by the quantity ("Density of
#         moist air after CIPM-81."), as numpy's own are ("Trigonometric
#         sine, element-wise.")
IGNORED = {"GL01", "SS05"}


@pytest.mark.parametrize("row", ROWS, ids=[r.name for r in ROWS])
def test_numpydoc_parses_and_validates_every_docstring(row):
    validate = pytest.importorskip("numpydoc.validate")
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # numpydoc warns of a section it does not know
        result = validate.validate("kavlon." + row.name)
    assert [e for e in result["errors"] if e[0] not in IGNORED] == []
    from numpydoc.docscrape import FunctionDoc
    doc = FunctionDoc(getattr(kavlon, row.name))
    assert [p.name for p in doc["Parameters"]] == [a.name for a in row.args]
    for p, a in zip(doc["Parameters"], row.args):  # the unit stated for each
        assert a.unit in ("1", "unit of Qv") or ("in %s" % a.unit) in " ".join(p.desc), (row.name, a.name)
    assert doc["Examples"] and (doc["References"] or row.kind != "compute")
    if row.kind == "compute":
        assert doc["Returns"] and doc["Notes"]


@pytest.mark.parametrize("row", ROWS, ids=[r.name for r in ROWS])
def test_parameters_state_the_ranges_the_package_warns_outside(row):
    from numpydoc.docscrape import FunctionDoc
    doc = FunctionDoc(getattr(kavlon, row.name))
    stated = {p.name for p in doc["Parameters"] if "KavlonRangeWarning" in " ".join(p.desc)}
    assert stated == {name for _, name, *_ in _ranges.RULES[row.name]}
    assert bool(doc["Warns"]) == bool(stated)


UFUNCS = [r for r in ROWS if r.kind == "compute"]


@pytest.mark.parametrize("row", UFUNCS, ids=[r.name for r in UFUNCS])
def test_the_ufuncs_docstrings_too(row):
    validate = pytest.importorskip("numpydoc.validate")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        result = validate.validate("kavlon.ufuncs." + row.name)
    assert [e for e in result["errors"] if e[0] not in IGNORED] == []
    from numpydoc.docscrape import FunctionDoc
    doc = FunctionDoc(getattr(kavlon.ufuncs, row.name))
    assert [p.name for p in doc["Parameters"]] == [a.name for a in row.args] + ["out", "where", "**kwargs"]
    assert [r.name for r in doc["Returns"]] == [o[0] for o in row.outputs] + (
        ["status"] if row.name == "lfe_qall" else [])


# The functions of kavlon.uncertainty, whose docstrings are written in the
# module (they are no exports): numpydoc's sections all the same.
UNCERTAINTY = ["standard", "expanded", "half_width", "type_a", "derivatives", "budget", "models"]


@pytest.mark.parametrize("name", UNCERTAINTY)
def test_the_uncertainty_functions_docstrings_too(name):
    validate = pytest.importorskip("numpydoc.validate")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        result = validate.validate("kavlon.uncertainty." + name)
    assert [e for e in result["errors"] if e[0] not in IGNORED] == []


def _uncertainty(name):
    from kavlon import uncertainty
    return getattr(uncertainty, name)


DOCTESTED = [(r.name, getattr(kavlon, r.name)) for r in ROWS] + [("kavlon", kavlon)] + [
    ("ufuncs." + r.name, getattr(kavlon.ufuncs, r.name)) for r in UFUNCS] + [
    ("uncertainty." + n, _uncertainty(n)) for n in UNCERTAINTY]


@pytest.mark.parametrize("name,obj", DOCTESTED, ids=[n for n, _ in DOCTESTED])
def test_examples_run_as_doctests(name, obj, capsys):
    test = doctest.DocTestParser().get_doctest(obj.__doc__, {}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    report = []
    # The examples of the calibration conditions start from the library's
    # initial ones, as in a fresh process; whatever was stored is put back.
    stored = kavlon.nozzle_get_cal_conditions()
    kavlon.nozzle_set_cal_conditions(100000.0, 293.15)
    try:
        runner.run(test, out=report.append)
    finally:
        kavlon.nozzle_set_cal_conditions(*stored)
    assert len(test.examples) >= 2, "%s has no Examples" % name
    assert runner.failures == 0, "".join(report)
