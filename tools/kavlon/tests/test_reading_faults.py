"""The faults an outsider found in reading a lab's files, one row each: the
command they typed, its input, and the exact message (with the exit status)
or the invariant that now holds.  Decimal marks that could be thousands
separators, two marks in one output, impossible states, a units row,
names in other languages, and the parser's own texts."""
import json

import pytest

from tool import kavlon

D = "kavlon density: "
HELP = " (kavlon density --help lists the options)\n"
STATE = ["--p", "1013.25hPa", "--T", "20C", "--rh", "50%"]
SEMI = "p[hPa];T[C];rh[%]\n"


def rho_column(r, sep):
    return [line.split(sep)[-1] for line in r.stdout.splitlines()[1:]]


def same_results_as(header, sep=","):
    """The results equal those of the same rows under a header that names
    the units (p[hPa], T[C], rh[%])."""
    def check(tmp, r):
        rows = (tmp / "in.csv").read_text(encoding="utf-8").splitlines()[2:]
        (tmp / "named.csv").write_text(header + "\n" + "\n".join(rows) + "\n", encoding="utf-8")
        want = kavlon("density", "--input", "named.csv", "--csv", "--pass-all", cwd=tmp)
        assert want.returncode == 0, want.stderr
        assert rho_column(r, sep) == rho_column(want, sep)
    return check


def one_mark(mark):
    """Every result of the file is written in one decimal mark, and the
    record says the input's."""
    def check(tmp, r):
        text = (tmp / "out.csv").read_text()
        rho = [line.split(";")[-1] for line in text.splitlines()[1:]]
        other = "," if mark == "." else "."
        assert rho and all(mark in v and other not in v for v in rho), rho
        meta = json.loads((tmp / "out.csv.meta.json").read_text())
        assert meta["input"]["decimal"] == ("point" if mark == "." else "comma")
        assert kavlon("verify", "out.csv", cwd=tmp).returncode == 0
    return check


def output_p(values, sep=";"):
    def check(tmp, r):
        assert [line.split(sep)[0] for line in r.stdout.splitlines()[1:]] == values
    return check


def verifies(tmp, r):
    v = kavlon("verify", "out.csv", cwd=tmp)
    assert v.returncode == 0, v.stdout + v.stderr
    assert "kavlon verify: out.csv: 1 row recomputed, all equal" in v.stdout.splitlines()


AMBIGUOUS_DOT = ("error: in.csv:2:1: column p[hPa]: '1.013' is 1013 with '.' as a thousands separator, or 1.013 with "
                 "'.' as the decimal mark; no other value of the column settles which (the file's other numbers have a "
                 "decimal comma: in.csv:2: '20,5'): --decimal-comma reads it as 1013, --decimal-point as 1.013\n")

# (id, what was typed, in.csv, exit status, standard error, a further check or None)
FAULTS = [
    # Found 1: a thousands separator read as a decimal mark, silently.
    ("dot-thousands-in-comma-file", ["density", "--input", "in.csv"], SEMI + "1.013;20,5;45\n", 2,
     D + AMBIGUOUS_DOT, None),
    ("comma-thousands-in-point-tab-file", ["density", "--input", "in.csv"], "p[hPa]\tT[C]\trh[%]\n1,013\t20.5\t45\n", 2,
     D + "error: in.csv:2:1: column p[hPa]: '1,013' is 1013 with ',' as a thousands separator, or 1.013 with ',' as "
         "the decimal mark; no other value of the column settles which (the file's other numbers have a decimal "
         "point: in.csv:2: '20.5'): --decimal-comma reads it as 1.013, --decimal-point as 1013\n", None),
    ("dots-twice", ["density", "--input", "in.csv"], "p[Pa];T[C];rh[%]\n1.013.250;20,5;45\n", 2,
     D + "error: in.csv:2:1: column p[Pa]: '1.013.250' is 1013250 only with '.' as a thousands separator; no other "
         "value of the column settles its decimal mark: --decimal-comma reads it so\n", None),
    ("ambiguous-with-missing-empty", ["density", "--input", "in.csv", "--missing", "empty"],
     SEMI + "1.013;20;45\n1013;20;45\n", 0,
     D + "warning: 1 row with an empty or unreadable cell written with empty results (--missing empty); the first: "
         "in.csv:2:1: column p[hPa]: '1.013' is 1013 with '.' as a thousands separator, or 1.013 with '.' as the "
         "decimal mark; no other value of the column settles which: --decimal-comma reads it as 1013, "
         "--decimal-point as 1.013\n", output_p(["-", "1013"], "  ")),
    ("settled-by-the-column", ["density", "--input", "in.csv"], SEMI + "1.013;20,5;45\n1.012,5;20;45\n", 0,
     D + "note: column p[hPa]: 2 numbers read with '.' as a thousands separator, the column's decimal mark being "
         "',' (in.csv:3: '1.012,5'; the first: in.csv:2: '1.013' as 1013)\n", output_p(["1013", "1012,5"], "  ")),
    ("settled-by-decimal-comma", ["density", "--input", "in.csv", "--decimal-comma", "--output", "out.csv"],
     SEMI + "1.013;20,5;45\n", 0,
     D + "note: column p[hPa]: 1 number read with '.' as a thousands separator, the column's decimal mark being "
         "',' (--decimal-comma; the first: in.csv:2: '1.013' as 1013)\n", verifies),
    ("settled-by-decimal-point", ["density", "--input", "in.csv", "--decimal-point"], SEMI + "1.013;20,5;45\n", 2,
     D + "error: in.csv:2:7: column T[C]: '20,5' has a decimal comma, the column's numbers a decimal point "
         "(--decimal-point); --decimal-comma or --decimal-point says which the file has\n", None),
    ("both-marks-given", ["density", "--input", "in.csv", "--decimal-point", "--decimal-comma"], SEMI + "1013;20;45\n",
     2, D + "error: --decimal-comma and --decimal-point: the input has one decimal mark; give one\n", None),
    ("two-marks-in-one-column", ["density", "--input", "in.csv"], SEMI + "1012,5;20,5;45\n1013.25;20;45\n", 2,
     D + "error: in.csv:3:1: column p[hPa]: '1013.25' has a decimal point, the column's numbers a decimal comma "
         "(in.csv:2: '1012,5'); --decimal-comma or --decimal-point says which the file has\n", None),
    ("comma-in-a-comma-file", ["density", "--input", "in.csv", "--output", "out.csv"],
     "p[bar];T[C];rh[%]\n1,013;20,5;45\n", 0, "", verifies),
    # Found 1: impossible states computed without a word.
    ("negative-pressure", ["density", "--p", "-5hPa", "--T", "20C", "--rh", "50%"], None, 0,
     D + "warning: --p = -5 hPa is below 0 Pa: no absolute pressure is negative; computed anyway\n", None),
    ("below-absolute-zero", ["density", "--p", "1013hPa", "--T", "-300C", "--rh", "50%"], None, 0,
     D + "warning: --T = -300 C is below 0 K: no temperature is below absolute zero; computed anyway\n", None),
    ("impossible-column", ["density", "--input", "in.csv"], SEMI + "-5;20;45\n1013;-300;45\n", 0,
     D + "warning: column p[hPa]: 1 of 2 rows below 0 Pa (the first: in.csv:2: -5 hPa): no absolute pressure is "
         "negative; computed anyway\n"
     + D + "warning: column T[C]: 1 of 2 rows below 0 K (the first: in.csv:3: -300 C): no temperature is below "
           "absolute zero; computed anyway\n", None),
    ("impossible-strict", ["density", "--input", "in.csv", "--strict"], SEMI + "-5;20;45\n", 2,
     D + "error: in.csv:2: column p[hPa]: -5 hPa is below 0 Pa: no absolute pressure is negative "
         "(--strict makes this an error)\n", None),
    # Found 2: two decimal marks in one output column.
    ("integers-then-points", ["density", "--input", "in.csv", "--output", "out.csv"],
     SEMI + "1013;20;45\n1013.25;20;45\n", 0, "", one_mark(".")),
    ("integers-then-commas", ["density", "--input", "in.csv", "--output", "out.csv"],
     SEMI + "1013;20;45\n1013,25;20;45\n", 0, "", one_mark(",")),
    # Found 10: lab files refused with a message that does not help.
    ("units-row", ["density", "--input", "in.csv", "--csv", "--pass-all"],
     "Zeit,p,T,rh\n,hPa,\u00b0C,%\n10:00,1013.25,20,45\n10:01,1012.5,21,44\n", 0,
     D + "note: in.csv:2: read as the units of the columns\n", same_results_as("Zeit,p[hPa],T[C],rh[%]")),
    ("units-row-misfit", ["density", "--input", "in.csv"], "p,T,rh\nhPa,kg,%\n1013.25,20,45\n", 2,
     D + "error: in.csv:2:5: the units row's 'kg' does not fit temperature of the gas T (K, C, degC, \u00b0C)\n", None),
    ("french-names", ["density", "--input", "in.csv", "--csv"],
     "Pression[hPa],Temp\u00e9rature[\u00b0C],Humidit\u00e9 relative[%]\n1013.25,20,45\n", 0, "", None),
    ("italian-names", ["density", "--input", "in.csv", "--csv"],
     "Pressione[hPa];Temperatura[\u00b0C];Umidit\u00e0[%]\n1013,25;20;45\n", 0, "", None),
    ("spanish-names", ["density", "--input", "in.csv", "--csv"],
     "Presi\u00f3n[hPa],Temperatura[\u00b0C],Humedad relativa[%]\n1013.25,20,45\n", 0, "", None),
    ("unknown-name-lists-columns", ["density", "--input", "in.csv", "--pass-all"],
     "Druck vorne,T[C],rh[%]\n1013.25,20,45\n", 2,
     D + "error: missing value: kavlon density needs --p (or a column p); in.csv's other columns are 'Druck vorne' "
         "(--map p=\"Druck vorne\" takes one as p)\n", None),
    ("map-matches-nothing", ["density", "--input", "in.csv", "--map", "p=Presure*"],
     "Pressure,T[C],rh[%]\n1013.25,20,45\n", 2,
     D + "error: --map p=Presure*: matches no column of in.csv; did you mean 'Pressure'? "
         "(its columns: 'Pressure', 'T[C]', 'rh[%]')\n", None),
    ("pass-did-you-mean", ["density", "--input", "in.csv", "--pass", "Tme"], "Time,p[hPa],T[C],rh[%]\n1,1013,20,45\n",
     2, D + "error: --pass Tme: in.csv has no such column; did you mean 'Time'? "
            "(its columns: 'Time', 'p[hPa]', 'T[C]', 'rh[%]')\n", None),
    ("unit-after-a-space", ["density", "--p", "1013.25", "hPa", "--T", "20C", "--rh", "50%"], None, 2,
     D + "error: '--p 1013.25 hPa': the unit goes with the number, without a space: --p 1013.25hPa" + HELP, None),
    ("decimal-comma-in-an-option", ["density", "--p", "1013,25hPa", "--T", "20C", "--rh", "50%"], None, 2,
     D + "error: --p: cannot read '1013,25hPa' as a number (an option's decimal mark is a point: '1013.25hPa')\n",
     None),
    ("percent-rh-in-an-option", ["density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%rh"], None, 0, "", None),
    ("option-twice", ["density", "--p", "1013hPa", "--p", "1000hPa", "--T", "20C", "--rh", "50%"], None, 2,
     D + "error: --p is given 2 times; give it once" + HELP, None),
    ("digits-out-of-range", ["density", *STATE, "--digits", "0"], None, 2,
     D + "error: --digits '0': give a whole number from 1 to 17" + HELP, None),
    ("one-row-recomputed", ["density", "--input", "in.csv", "--output", "out.csv"], "p[hPa],T[C],rh[%]\n1013,20,45\n",
     0, "", verifies),
    ("xlsx-refused", ["density", *STATE, "--output", "x.xlsx"], None, 2,
     D + "error: --output x.xlsx: kavlon writes CSV, JSON or a text table, not a spreadsheet; --output x.csv --excel "
         "writes a CSV that Excel opens with its numbers as numbers (';', decimal comma, BOM, CRLF)\n", None),
]


@pytest.mark.parametrize("args,data,status,stderr,check", [f[1:] for f in FAULTS], ids=[f[0] for f in FAULTS])
def test_fault(tmp_path, args, data, status, stderr, check):
    if data is not None:
        (tmp_path / "in.csv").write_text(data, encoding="utf-8")
    r = kavlon(*args, cwd=tmp_path)
    assert (r.stderr, r.returncode) == (stderr, status)
    if status != 0:
        assert not (tmp_path / "out.csv").exists() and not (tmp_path / "x.xlsx").exists()
    if check is not None:
        check(tmp_path, r)
