"""Bad input, refusals and warnings: each case with its exact message on
standard error, its exit status and what it leaves (no output file on an
error; the input untouched).  Every case runs in a fresh folder with its
input as in.csv."""
import os

import pytest

from tool import ON_WINE, kavlon

N = ["--pn", "101325", "--Tn", "273.15", "--rhn", "0"]
D = "kavlon density: "
STATE = b"p,T,rh\n101325,293.15,0.5\n"
WARN_P = (D + "warning: --p = 1013.25 Pa is below 2000 Pa: was it in hPa or mbar? "
          "(give the unit: --p 1013.25hPa); computed anyway\n")

# (id, arguments, in.csv or None, exit status, standard error)
CASES = [
    # Unit slips: computed anyway with the fix in the value given; --strict refuses.
    ("hPa-as-Pa", ["density", "--p", "1013.25", "--T", "20C", "--rh", "50%"], None, 0, WARN_P),
    ("hPa-as-Pa-strict", ["density", "--p", "1013.25", "--T", "20C", "--rh", "50%", "--strict", "--output", "out.csv"],
     None, 2, D + "error: --p = 1013.25 Pa is below 2000 Pa: was it in hPa or mbar? (give the unit: --p 1013.25hPa) "
                  "(--strict makes this an error)\n"),
    ("kPa-as-Pa", ["density", "--p", "101.325", "--T", "293.15", "--rh", "0.5"], None, 0,
     D + "warning: --p = 101.325 Pa is below 2000 Pa: was it in kPa or psi? (give the unit: --p 101.325kPa); computed anyway\n"),
    ("bar-as-Pa", ["density", "--p", "1.01325", "--T", "293.15", "--rh", "0.5"], None, 0,
     D + "warning: --p = 1.01325 Pa is below 2000 Pa: was it in bar? (give the unit: --p 1.01325bar); computed anyway\n"),
    ("K-as-C", ["density", "--p", "101325", "--T", "293.15C", "--rh", "0.5"], None, 0,
     D + "warning: --T = 293.15 C is 200 C or more: was it in kelvin (K)? (give the unit: --T 293.15K); computed anyway\n"),
    ("C-as-K", ["density", "--p", "101325", "--T", "20", "--rh", "0.5"], None, 0,
     D + "warning: --T = 20 K is below 150 K: was it in degrees Celsius (C)? (give the unit: --T 20C); computed anyway\n"),
    ("percent-as-fraction", ["density", "--p", "101325", "--T", "293.15", "--rh", "50"], None, 0,
     D + "warning: --rh = 50 is above 1.5 (a fraction, 1 = saturated): was it in percent (%)? "
         "(give the unit: --rh 50%); computed anyway\n"),
    ("Tn-0-advice-uses-value", ["nozzle", "--p", "1e5", "--T", "20C", "--rh", "0", "--pn", "101325", "--Tn", "0",
                                "--rhn", "0", "--K", "1", "--k", "0", "--csv"], None, 0,
     "kavlon nozzle: warning: --Tn = 0 K is below 150 K: was it in degrees Celsius (C)? (give the unit: --Tn 0C); "
     "computed anyway\nkavlon nozzle: warning: 1 result is not finite (written as nan, inf or -inf; null in JSON)\n"),
    ("explicit-unit-is-no-slip", ["density", "--p", "1013.25Pa", "--T", "20K", "--rh", "0.5"], None, 0, ""),
    ("column-slip-once-with-count", ["density", "--input", "in.csv"], b"p,T[C],rh[%]\n1013.25,20,50\n1012.5,21,50\n101325,21,50\n",
     0, D + "warning: column p: 2 of 3 rows below 2000 Pa (the first: in.csv:2: 1013.25 Pa): was it in hPa or mbar? "
            "(name the unit in the header: p[hPa], or --unit p=hPa); computed anyway\n"),
    ("column-slip-strict", ["density", "--input", "in.csv", "--strict", "--output", "out.csv"],
     b"p,T[C],rh[%]\n101325,20,50\n1012.5,21,50\n", 2,
     D + "error: in.csv:3: column p: 1012.5 Pa is below 2000 Pa: was it in hPa or mbar? (--strict makes this an error)\n"),
    ("mapped-column-slip", ["density", "--input", "in.csv", "--map", "p=Druck", "--T", "20C", "--rh", "50%"],
     b"Druck\n1013.25\n", 0,
     D + "warning: column Druck: 1 of 1 row below 2000 Pa (the first: in.csv:2: 1013.25 Pa): was it in hPa or mbar? "
         "(--unit p=hPa); computed anyway\n"),
    # Refusals.
    ("unknown-subcommand", ["densty", "--p", "1"], None, 2,
     "kavlon: error: unknown subcommand 'densty'; did you mean 'density'?\n"),
    ("unknown-subcommand-far", ["flow"], None, 2,
     "kavlon: error: unknown subcommand 'flow'; the subcommands are density, viscosity, nozzle, lfe, info, verify, keygen, sign\n"),
    ("no-subcommand", [], None, 2,
     "kavlon: error: a subcommand is needed: density, viscosity, nozzle, lfe, info, verify, keygen, sign (kavlon --help)\n"),
    ("unknown-option-case", ["density", "--P", "1"], None, 2,
     D + "error: unknown option '--P'; did you mean '--p'? (kavlon density --help lists the options)\n"),
    ("unknown-option-typo", ["nozzle", "--ouput", "x.csv"], None, 2,
     "kavlon nozzle: error: unknown option '--ouput'; did you mean '--output'? (kavlon nozzle --help lists the options)\n"),
    ("unknown-option", ["density", "--pressure", "1"], None, 2,
     D + "error: unknown option '--pressure' (kavlon density --help lists the options)\n"),
    ("output-is-input", ["density", "--input", "in.csv", "--output", "in.csv"], STATE, 2,
     D + "error: --output in.csv is the input file: give the results another name (the input is left untouched)\n"),
    ("missing-input", ["density", "--input", "nonexistent.csv"], None, 1,
     D + "error: cannot open input nonexistent.csv: No such file or directory\n"),
    ("missing-value", ["density", "--p", "1e5", "--T", "300"], None, 2,
     D + "error: missing value: kavlon density needs --rh (or a column rh)\n"),
    ("option-without-value", ["density", "--p"], None, 2,
     D + "error: --p needs a value (PRESSURE) (kavlon density --help lists the options)\n"),
    ("not-used", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--rhh", "0.5"], None, 2,
     D + "error: --rh is not used by DensityAirH (the humidity rhh measured at ph, Th)\n"),
    ("option-and-column", ["density", "--input", "in.csv", "--p", "1"], STATE, 2,
     D + "error: --p and the column 'p' of in.csv both give p; keep one\n"),
    ("excel-json", ["density", "--input", "in.csv", "--excel", "--json"], STATE, 2,
     D + "error: --excel writes CSV; it does not go with --json\n"),
    ("verify-json", ["verify", "out.json"], None, 2,
     "kavlon verify: error: out.json: verify reads CSV results files (--output F.csv and F.csv.meta.json)\n"),
    ("digits-range", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--digits", "30"], None, 2,
     D + "error: --digits '30': give a whole number from 1 to 17 (kavlon density --help lists the options)\n"),
    ("missing-policy", ["density", "--input", "in.csv", "--missing", "drop"], STATE, 2,
     D + "error: --missing 'drop': give one of error, skip, empty (kavlon density --help lists the options)\n"),
    # Numbers and units.
    ("unit-with-digit", ["nozzle", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%", *N, "--K", "12.5m3/hr", "--k", "0"],
     None, 2, "kavlon nozzle: error: --K: unit 'm3/hr' does not fit nozzle constant "
              "(m3/s, m3/min, m3/h, l/s, l/min, l/h, L/s, L/min, L/h)\n"),
    ("plus-minus", ["density", "--p", "+-1013.25", "--T", "20C", "--rh", "50%"], None, 2,
     D + "error: --p: cannot read '+-1013.25' as a number\n"),
    ("letter-O", ["density", "--p", "1O1325", "--T", "20C", "--rh", "50%"], None, 2,
     D + "error: --p: cannot read '1O1325' as a number\n"),
    ("unit-misfit", ["density", "--p", "20C", "--T", "293.15", "--rh", "0.5"], None, 2,
     D + "error: --p: unit 'C' does not fit pressure of the gas (Pa, hPa, mbar, kPa, bar, MPa, psi)\n"),
    ("mode-not-integer", ["lfe", "--dp", "1", "--p", "1", "--T", "1", "--rh", "0", *N, "--mode", "1.5", "--s", "1",
                          "--d", "1", "--c0", "0", "--c1", "0", "--c2", "0", "--c3", "0"], None, 2,
     "kavlon lfe: error: --mode: cannot read '1.5' as an integer (0 or 1)\n"),
    ("unit-of-unitless-K", ["nozzle", "--p", "1e5", "--T", "293.15", "--rh", "0", *N, "--K", "1", "--k", "0",
                            "--unit", "Qv=l/min"], None, 2,
     "kavlon nozzle: error: --unit Qv=l/min: Qv comes in the unit of K; give K a unit (--K 12.5m3/h)\n"),
    ("unit-of-nothing", ["density", "--input", "in.csv", "--unit", "Qv=l/min"], STATE, 2,
     D + "error: --unit 'Qv': neither a quantity nor a result of kavlon density\n"),
    ("unit-against-header", ["density", "--input", "in.csv", "--unit", "p=mbar"], b"p[hPa],T,rh\n1013.25,293.15,0.5\n", 2,
     D + "error: in.csv:1:1: column 'p[hPa]' names its unit; --unit p=mbar does not fit it\n"),
    # Uncertainties: a bare number is warned like a value; refusals before anything is computed.
    ("u-bare-hPa", ["density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%", "--u-p", "0.05"], None, 0,
     D + "warning: --u-p = 0.05 has no unit: taken as 0.05 Pa, but p is in hPa: was it in hPa? "
         "(give the unit: --u-p 0.05hPa); computed anyway\n"),
    ("u-bare-percent", ["density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%", "--u-rh", "2"], None, 0,
     D + "warning: --u-rh = 2 has no unit: taken as the fraction 2, but rh is in %: was it in %? "
         "(give the unit: --u-rh 2%); computed anyway\n"),
    ("u-bare-fraction", ["density", "--p", "101325", "--T", "293.15", "--rh", "0.5", "--u-rh", "2"], None, 0,
     D + "warning: --u-rh = 2 is 0.1 or more (a fraction: 0.1 = 10 %rh): was it in percent (%)? "
         "(give the unit: --u-rh 2%); computed anyway\n"),
    ("u-bare-T-is-a-difference", ["density", "--p", "101325", "--T", "20C", "--rh", "0.5", "--u-T", "0.05"], None, 0, ""),
    ("u-bare-strict", ["density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%", "--u-p", "0.05", "--strict"], None, 2,
     D + "error: --u-p = 0.05 has no unit: taken as 0.05 Pa, but p is in hPa: was it in hPa? "
         "(give the unit: --u-p 0.05hPa) (--strict makes this an error)\n"),
    ("u-not-used", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-rhh", "1%"], None, 2,
     D + "error: --u-rhh: rhh is not used by DensityAir\n"),
    ("u-negative", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "-5Pa"], None, 2,
     D + "error: --u-p '-5Pa': an uncertainty is a finite number, 0 or more\n"),
    ("u-unit-misfit", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-T", "5Pa"], None, 2,
     D + "error: --u-T: unit 'Pa' does not fit temperature of the gas (K, C, degC, \u00b0C)\n"),
    ("u-K-other-unit", ["nozzle", "--p", "1e5", "--T", "293.15", "--rh", "0", *N, "--K", "12.5m3/h", "--k", "0",
                        "--u-K", "0.1l/min"], None, 2,
     "kavlon nozzle: error: --u-K '0.1l/min': give it in the unit of K (m3/h)\n"),
    ("dist-without-u", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--dist-p", "rect"], None, 2,
     D + "error: --dist-p needs --u-p\n"),
    ("dist-unknown", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--dist-p", "uniform"], None, 2,
     D + "error: --dist-p 'uniform': give one of normal, rect, tri, u, t (kavlon density --help lists the options)\n"),
    ("budget-without-u", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--budget"], None, 2,
     D + "error: the uncertainty options need the uncertainty of an input (--u-p 5Pa)\n"),
    ("budget-csv", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--budget", "--csv"], None, 2,
     D + "error: --budget prints a table: leave out --csv and --excel (or give --json)\n"),
    ("budget-batch-table", ["density", "--input", "in.csv", "--u-p", "5", "--budget"], STATE, 2,
     D + "error: --budget with --input needs --json (one budget per row); a table is for a single state\n"),
    ("seed-without-mc", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--seed", "3"], None, 2,
     D + "error: --seed needs --mc\n"),
    ("corr-range", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--corr", "p,T=1.5"], None, 2,
     D + "error: --corr 'p,T=1.5': a correlation coefficient is in [-1, 1]\n"),
    ("corr-form", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--corr", "p=1"], None, 2,
     D + "error: --corr 'p=1': give A,B=R (--corr T,Tn=1)\n"),
    ("corr-self", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--corr", "p,p=1"], None, 2,
     D + "error: --corr 'p,p=1': name two inputs\n"),
    ("corr-not-used", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--corr", "p,Th=1"], None, 2,
     D + "error: --corr 'p,Th=1': Th is not used by DensityAir\n"),
    ("coverage-and-factor", ["density", "--p", "1e5", "--T", "300", "--rh", "0", "--u-p", "5", "--coverage", "0.9",
                             "--coverage-factor", "2"], None, 2,
     D + "error: --coverage and --coverage-factor do not go together: give one of them (kavlon density --help lists the options)\n"),
    ("u-column-bare", ["density", "--input", "in.csv"], b"p[hPa],T,rh,u(p)\n1013.25,293.15,0.5,0.05\n", 0,
     D + "warning: column 'u(p)' names no unit: taken as Pa, but p is in hPa: was it in hPa? "
         "(name the unit in the header: u(p)[hPa]); computed anyway\n"),
    ("u-column-and-option", ["density", "--input", "in.csv", "--u-p", "5Pa"], b"p,T,rh,u(p)[Pa]\n101325,293.15,0.5,5\n",
     2, D + "error: --u-p and the column 'u(p)[Pa]' of in.csv both give u(p); keep one\n"),
    ("u-column-unit", ["density", "--input", "in.csv"], b"p,T,rh,u(T)[Pa]\n101325,293.15,0.5,5\n", 2,
     D + "error: in.csv:1:8: unit 'Pa' does not fit temperature of the gas T (K, C, degC, \u00b0C)\n"),
    ("u-column-negative", ["density", "--input", "in.csv"], b"p,T,rh,u(p)[Pa]\n101325,293.15,0.5,-5\n", 2,
     D + "error: in.csv:2:19: column u(p)[Pa]: an uncertainty is a finite number, 0 or more\n"),
    ("u-column-not-used", ["density", "--input", "in.csv"], b"p,T,rh,u(Th)[K]\n101325,293.15,0.5,0.1\n", 2,
     D + "error: column 'u(Th)[K]': Th is not used by DensityAir\n"),
    # The header.
    ("empty-input", ["density", "--input", "in.csv"], b"", 2, D + "error: in.csv: no header line (the input is empty)\n"),
    ("unknown-column", ["density", "--input", "in.csv"], b"p,T,rh,x\n1,2,3,4\n", 2,
     D + "error: in.csv:1:8: unknown column 'x'; kavlon density reads p, T, rh, ph, Th, rhh, Td, Tf, ppmv, w, co2 (--pass x or --pass-all "
         "carries a column through unchanged, --map QUANTITY=x takes it as a quantity)\n"),
    ("unknown-column-case", ["density", "--input", "in.csv"], b"P,T,rh\n1,2,3\n", 2,
     D + "error: in.csv:1:1: unknown column 'P'; did you mean 'p'?; kavlon density reads p, T, rh, ph, Th, rhh, Td, Tf, ppmv, w, co2 (--pass P "
         "or --pass-all carries a column through unchanged, --map p=P takes it as a quantity)\n"),
    ("column-unit-misfit", ["density", "--input", "in.csv"], b"p,T[hPa],rh\n1,2,3\n", 2,
     D + "error: in.csv:1:3: unit 'hPa' does not fit temperature of the gas T (K, C, degC, \u00b0C)\n"),
    ("header-form", ["density", "--input", "in.csv"], b"p[hPa,T,rh\n1,2,3\n", 2,
     D + "error: in.csv:1:1: column header 'p[hPa' is not of the form name or name[unit] (--map QUANTITY=HEADER takes "
         "it as a quantity, --pass or --pass-all carries it through)\n"),
    ("column-twice", ["density", "--input", "in.csv"], b"p,T,rh,p\n1,2,3,4\n", 2,
     D + "error: in.csv:1:8: column p appears twice\n"),
    ("pass-absent", ["density", "--input", "in.csv", "--pass", "y"], STATE, 2, D + "error: --pass y: in.csv has no such column (its columns: 'p', 'T', 'rh')\n"),
    ("map-absent", ["density", "--input", "in.csv", "--map", "p=Druck"], STATE, 2,
     D + "error: --map p=Druck: matches no column of in.csv (its columns: 'p', 'T', 'rh')\n"),
    ("map-unknown-quantity", ["density", "--input", "in.csv", "--map", "P=Druck"], STATE, 2,
     D + "error: --map 'P': not a quantity of kavlon density; did you mean 'p'?\n"),
    ("group-absent", ["density", "--input", "in.csv", "--group", "x"], STATE, 2,
     D + "error: --group x: in.csv has no such column\n"),
    # Rows.
    ("bad-number", ["density", "--input", "in.csv"], STATE + b"101325,2l.5,0.5\n", 2,
     D + "error: in.csv:3:8: column T: cannot read '2l.5' as a number\n"),
    ("empty-cell", ["density", "--input", "in.csv"], STATE + b"101325,,0.5\n", 2,
     D + "error: in.csv:3:8: column T: missing value\n"),
    ("short-row", ["density", "--input", "in.csv"], STATE + b"101325,293.15\n", 2,
     D + "error: in.csv:3:15: column rh: missing value (the row has 2 fields, the header 3)\n"),
    ("mode-column", ["lfe", "--input", "in.csv", "--p", "101325", "--T", "293.15", "--rh", "0", *N, "--s", "1", "--d", "1",
                     "--c0", "0", "--c1", "0", "--c2", "0", "--c3", "0"], b"dp,mode\n1,x\n", 2,
     "kavlon lfe: error: in.csv:2:3: column mode: cannot read 'x' as an integer (0 or 1)\n"),
    ("missing-skip", ["density", "--input", "in.csv", "--missing", "skip", "--output", "out.csv"],
     STATE + b"101325,,0.5\n101325,2x,0.5\n", 0,
     D + "warning: 2 rows with an empty or unreadable cell left out (--missing skip); the first: in.csv:3:8: column T: "
         "missing value\n"),
    ("missing-empty", ["density", "--input", "in.csv", "--missing", "empty", "--output", "out.csv"], STATE + b"101325,,0.5\n",
     0, D + "warning: 1 row with an empty or unreadable cell written with empty results (--missing empty); the first: "
            "in.csv:3:8: column T: missing value\n"),
    ("missing-strict", ["density", "--input", "in.csv", "--missing", "skip", "--strict", "--output", "out.csv"],
     STATE + b"101325,,0.5\n", 2, D + "error: in.csv:3:8: column T: missing value (--strict makes this an error)\n"),
    # Hostile input: lines without end, echoed fields.
    ("long-line", ["density", "--input", "in.csv"], b"p,T,rh\n" + b"1" * (1 << 21), 2,
     D + "error: in.csv:2: a line longer than 1 MiB (1048576 bytes without a line end): is this a CSV file?\n"),
    ("long-field-cut", ["density", "--input", "in.csv"], b"p,T,rh\n1," + b"x" * 200000 + b",3\n", 2,
     D + "error: in.csv:2:3: column T: cannot read 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'... (200000 bytes) as a number\n"),
    ("control-characters", ["density", "--input", "in.csv"], b"p,T,rh\n1,\x1b[31mred\r\x00,3\n", 2,
     D + "error: in.csv:2:3: column T: cannot read '\\x1B[31mred\\r\\x00' as a number\n"),
    ("cp1252-in-message", ["density", "--input", "in.csv"], b"p,T,rh\n1,20\xb0,3\n", 2,
     D + "note: in.csv is not valid UTF-8: read as Windows-1252\n" + D + "error: in.csv:2:3: column T: cannot read "
         "'20\u00b0' as a number\n"),
]


@pytest.mark.parametrize("args,data,status,stderr", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_case(tmp_path, args, data, status, stderr):
    if data is not None:
        (tmp_path / "in.csv").write_bytes(data)
    r = kavlon(*args, cwd=tmp_path)
    assert (r.stderr, r.returncode) == (stderr, status)
    # An error leaves no file; the input stays as it was.
    left = sorted(os.listdir(tmp_path))
    if status != 0:
        assert left == (["in.csv"] if data is not None else [])
        assert r.stdout == ""
    if data is not None:
        assert (tmp_path / "in.csv").read_bytes() == data
