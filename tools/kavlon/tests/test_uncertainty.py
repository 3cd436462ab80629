"""The uncertainty of the results (--u-X, --budget, --mc): the tool's u, U
and k against the uncertainty engine called directly (kavlon_unc_ref), one
budget against sensitivities from central differences of the tool's own
values, the unit rules of an uncertainty, the record and verify."""
import json
import math
import os
import subprocess
import tempfile

import pytest

from tool import kavlon

HERE = os.path.dirname(os.path.abspath(__file__))
NORMAL = ["--pn", "1013.25hPa", "--Tn", "0C", "--rhn", "0"]
NOZZLE = ["nozzle", "--p", "1013.25hPa", "--T", "20C", "--rh", "40%", *NORMAL, "--K", "12.5m3/h", "--k", "2e-9"]
LFE = ["lfe", "--dp", "250", "--p", "1013.25hPa", "--T", "20C", "--rh", "45%", *NORMAL, "--mode", "1", "--s", "1e-12",
       "--d", "1", "--c0", "0.0312", "--c1", "119.84", "--c2", "-2.137", "--c3", "0.352"]


def unc_ref(line):
    """u, U, k of each result from the engine itself (hexadecimal, exact)."""
    wine = os.environ.get("KAVLON_WINE_RUN")
    if wine:
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "calls.txt")
            with open(path, "w") as f:
                f.write(line + "\n")
            out = subprocess.run([wine, os.environ["KAVLON_WINE_BUILD"], os.environ["KAVLON_UNC_REF"], path],
                                 capture_output=True, text=True, check=True).stdout
    else:
        out = subprocess.run([os.environ["KAVLON_UNC_REF"]], input=line + "\n", capture_output=True, text=True,
                             check=True).stdout
    return [float.fromhex(v) for v in out.split()]


def rows(*args):
    r = kavlon(*args, "--json")
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def test_newcomer_nozzle_budget():
    # The budget a lab pastes into its record, as the guide shows it.
    r = kavlon(*NOZZLE, "--u-p", "10Pa", "--u-T", "0.05K", "--u-rh", "2%", "--budget")
    assert (r.returncode, r.stderr) == (0, "")
    with open(os.path.join(HERE, "data", "nozzle-budget.txt"), encoding="utf-8") as f:
        assert r.stdout == f.read()


# (arguments, the engine's line: SI estimates, then standard uncertainties, result names)
ENGINE = [
    (["density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%", "--u-p", "5Pa", "--u-T", "0.02K", "--u-rh", "1.5%"],
     "density 101325 293.15 0.5 5 0.02 0.015", ["rho"]),
    (NOZZLE + ["--u-p", "10Pa", "--u-T", "0.05K", "--u-rh", "2%", "--u-K", "0.0125m3/h", "--u-Tn", "0.01K"],
     "nozzle 101325 293.15 0.4 101325 273.15 0 12.5 2e-9 10 0.05 0.02 0 0.01 0 0.0125 0", ["Qv", "Qm", "Qn"]),
    (LFE + ["--u-dp", "0.25Pa", "--u-p", "10Pa", "--u-T", "0.05K", "--u-rh", "2%", "--u-c1", "0.12"],
     "lfe 1 250 101325 293.15 0.45 101325 273.15 0 1e-12 1 0.0312 119.84 -2.137 0.352 "
     "0.25 10 0.05 0.02 0 0 0 0 0 0 0.12 0 0", ["Qv", "Qm", "Qn"]),
]


@pytest.mark.parametrize("args,line,names", ENGINE, ids=["density", "nozzle", "lfe"])
def test_equal_to_engine(args, line, names):
    # The practical-unit inputs become these SI values exactly (1013.25 * 100,
    # 20 + 273.15, 40 / 100), so the tool's u, U, k are the engine's, bit for bit.
    row = rows(*args)["rows"][0]
    want = unc_ref(line)
    got = []
    for n in names:
        got += [row["u(%s)" % n], row["U(%s)" % n], row["k(%s)" % n]]
    assert got == want


def test_budget_against_central_differences():
    # An independent check of the propagation with a correlation and a
    # rectangular input: c_i from central differences of the tool's rho.
    # Step h: truncation error h^2/6 |f'''| and rounding eps |f| / h are
    # both below 1e-9 of c_i at these steps (f ~ 1.2 kg/m3, c_p ~ 1.2e-5/Pa,
    # c_T ~ 4.4e-3/K, c_rh ~ 1e-2); required: u_c to 1e-7 relative.
    x = {"p": 101325.0, "T": 293.15, "rh": 0.5}
    h = {"p": 1.0, "T": 1e-3, "rh": 1e-4}

    def rho(**over):
        v = dict(x, **over)
        return rows("density", "--p", repr(v["p"]), "--T", repr(v["T"]), "--rh", repr(v["rh"]))["rows"][0]["rho"]

    c = {q: (rho(**{q: x[q] + h[q]}) - rho(**{q: x[q] - h[q]})) / (2 * h[q]) for q in x}
    u = {"p": 5.0, "T": 0.02, "rh": 0.03 / math.sqrt(3.0)}  # rh: half-width 3 %rh, rectangular
    r = 0.5
    uc2 = sum((c[q] * u[q]) ** 2 for q in x) + 2 * c["p"] * c["T"] * u["p"] * u["T"] * r
    got = rows("density", "--p", "101325", "--T", "293.15", "--rh", "0.5", "--u-p", "5Pa", "--u-T", "0.02K",
               "--u-rh", "3%", "--dist-rh", "rect", "--corr", "p,T=0.5", "--budget")
    assert got["rows"][0]["u(rho)"] == pytest.approx(math.sqrt(uc2), rel=1e-7)
    budget = got["budgets"][0][0]
    for entry, q in zip(budget["inputs"], ["p", "T", "rh"]):
        assert entry["sensitivity"] == pytest.approx(c[q], rel=1e-7)
    assert [e["distribution"] for e in budget["inputs"]] == ["normal", "normal", "rectangular"]


def test_units_of_an_uncertainty():
    # A temperature uncertainty is a difference: 0.05 C is 0.05 K; 0.1 hPa is
    # 10 Pa, 2 % is 0.02, exactly.
    base = ["density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%"]
    a = rows(*base, "--u-p", "10Pa", "--u-T", "0.05K", "--u-rh", "0.02")["rows"][0]
    b = rows(*base, "--u-p", "0.1hPa", "--u-T", "0.05C", "--u-rh", "2%")["rows"][0]
    assert a["u(rho)"] == b["u(rho)"]
    # The results' unit: u and U follow --unit, k does not change.
    g = rows(*base, "--u-p", "10Pa", "--unit", "rho=g/l")["rows"][0]
    kg = rows(*base, "--u-p", "10Pa")["rows"][0]
    assert g["u(rho)"] == pytest.approx(kg["u(rho)"], rel=1e-15)
    assert g["k(rho)"] == kg["k(rho)"]


def test_distributions_and_coverage():
    base = ["density", "--p", "101325", "--T", "293.15", "--rh", "0.5"]
    inputs = lambda *a: rows(*base, *a, "--budget")["budgets"][0][0]  # noqa: E731
    # Half-widths (GUM 4.3.7, 4.3.9): a/sqrt(3), a/sqrt(6), a/sqrt(2).
    for dist, div in [("rect", 3.0), ("tri", 6.0), ("u", 2.0)]:
        u = inputs("--u-rh", "3%", "--dist-rh", dist)["inputs"][2]["u"]
        assert u == pytest.approx(0.03 / math.sqrt(div), rel=1e-15)
    # k from Student's t at nu_eff: one input with 5 degrees of freedom,
    # t_0.975(5) = 2.5705818356363155 (mpmath, 30 digits); a fixed k; another
    # probability: z_0.995 = 2.5758293035489004.
    b = inputs("--u-T", "0.02K", "--dof-T", "5")
    assert (b["dof"], b["k"]) == (pytest.approx(5.0, rel=1e-12), pytest.approx(2.5705818356363155, rel=1e-12))
    b = inputs("--u-T", "0.02K", "--coverage-factor", "2")
    assert (b["k"], b["U"]) == (2.0, 2.0 * b["u"])
    b = inputs("--u-T", "0.02K", "--coverage", "0.99")
    assert b["k"] == pytest.approx(2.5758293035489004, rel=1e-12)


def test_monte_carlo_repeatable():
    args = ["density", "--p", "101325", "--T", "293.15", "--rh", "0.5", "--u-p", "5", "--u-T", "0.02",
            "--u-rh", "1%", "--mc", "20000", "--seed"]
    one, two, other = kavlon(*args, "7"), kavlon(*args, "7"), kavlon(*args, "8")
    assert one.returncode == 0 and one.stdout == two.stdout and one.stdout != other.stdout
    assert "Monte Carlo (JCGM 101): M = 20000, " in one.stdout
    mc = rows(*args, "7")["budgets"][0][0]["monte_carlo"]
    assert mc["draws"] == 20000 and mc["shortest"][0] < mc["value"] < mc["shortest"][1]


def test_batch_budgets_record_and_verify(tmp_path):
    (tmp_path / "in.csv").write_bytes(b"p[hPa],T[C],rh[%]\n1012.84,20.12,38.4\n1012.91,,38.6\n1012.77,20.21,38.9\n")
    common = ["density", "--input", "in.csv", "--u-p", "5Pa", "--u-T", "0.02C", "--u-rh", "1.5%", "--dist-rh", "tri",
              "--missing", "empty"]
    r = kavlon(*common, "--json", "--budget", cwd=tmp_path)
    out = json.loads(r.stdout)
    # One budget per row; a row without results has none.
    assert [b is None for b in out["budgets"]] == [False, True, False]
    assert out["budgets"][0][0]["u"] == out["rows"][0]["u(rho)"]
    assert out["meta"]["uncertainty"]["inputs"]["rh"] == {"given": "1.5%", "value": 0.015, "distribution": "tri",
                                                           "meaning": "half-width"}
    r = kavlon(*common, "--output", "out.csv", cwd=tmp_path)
    assert r.returncode == 0
    text = (tmp_path / "out.csv").read_text()
    assert text.splitlines()[0] == "p[hPa],T[C],rh[%],rho[kg/m3],u(rho)[kg/m3],U(rho)[kg/m3],k(rho)"
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0
    # A changed uncertainty is found (the record's digests first, then the recomputation).
    line = text.splitlines()[1].split(",")
    line[4] = repr(float(line[4]) * 2)
    lines = text.splitlines()
    lines[1] = ",".join(line)
    (tmp_path / "out.csv").write_text("\n".join(lines) + "\n")
    r = kavlon("verify", "out.csv", cwd=tmp_path)
    assert r.returncode == 4
    assert "out.csv:2: u(rho)[kg/m3]: the file has" in r.stderr


def test_uncertainty_columns(tmp_path):
    # u(X)[unit] columns give each row its own uncertainty, read by the unit
    # rules of an option (a difference); a row equals the same state given
    # with options, bit for bit, and verify recomputes it.
    (tmp_path / "in.csv").write_bytes(b"p[hPa],T[C],rh[%],u(p)[hPa],u(T)[C],u(rh)[%]\n"
                                      b"1012.84,20.12,38.4,0.05,0.02,1.5\n1012.91,20.15,38.6,0.1,0.05,2\n")
    r = kavlon("density", "--input", "in.csv", "--dist-rh", "rect", "--output", "out.csv", cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "")
    last = (tmp_path / "out.csv").read_text().splitlines()[2].split(",")
    one = rows("density", "--p", "1012.91hPa", "--T", "20.15C", "--rh", "38.6%", "--u-p", "10Pa", "--u-T", "0.05K",
               "--u-rh", "2%", "--dist-rh", "rect")["rows"][0]
    assert [float(v) for v in last[6:]] == [one["rho"], one["u(rho)"], one["U(rho)"], one["k(rho)"]]
    meta = json.loads((tmp_path / "out.csv.meta.json").read_text())["uncertainty"]["inputs"]
    assert meta["rh"] == {"column": "u(rh)[%]", "distribution": "rect", "meaning": "half-width"}
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0


# Each fault found from outside (issue "Uncertainty, round 2"), as the
# outsider typed it, with the exact message and exit status now.
STATE = ["density", "--p", "101325", "--T", "293.15", "--rh", "0.5"]
E = "kavlon density: error: "
FOUND = [
    ("dof below 1", ["--u-T", "0.02", "--dof-T", "0.5"], 2,
     E + "--dof-T '0.5': degrees of freedom are a number of 1 or more, or inf (infinite, the default)\n"),
    ("dof NaN", ["--u-T", "0.02", "--dof-T", "nan"], 2,
     E + "--dof-T 'nan': degrees of freedom are a number of 1 or more, or inf (infinite, the default)\n"),
    ("dof 0", ["--u-T", "0.02", "--dof-T", "0"], 2,
     E + "--dof-T '0': degrees of freedom are a number of 1 or more, or inf (infinite, the default)\n"),
    ("pair twice", ["--u-T", "0.02", "--u-rh", "0.01", "--corr", "T,rh=0.8", "--corr", "T,rh=0.8"], 2,
     E + "--corr 'T,rh=0.8': the pair T,rh is correlated twice; give each pair once\n"),
    ("pair twice, reversed", ["--u-T", "0.02", "--u-rh", "0.01", "--corr", "T,rh=0.5", "--corr", "rh,T=-0.5"], 2,
     E + "--corr 'rh,T=-0.5': the pair rh,T is correlated twice; give each pair once\n"),
    ("not positive semi-definite", ["--u-p", "1", "--u-T", "0.02", "--u-rh", "0.01", "--corr", "p,T=0.9",
                                    "--corr", "T,rh=0.9", "--corr", "p,rh=-0.9"], 2,
     E + "the uncertainty of DensityAir's results: the correlation matrix is not positive semi-definite (the "
     "coefficients contradict each other)\n"),
    ("M = 1", ["--u-T", "0.02", "--mc", "1"], 2,
     E + "--mc '1': too few Monte Carlo draws: at least 100/(1 - p) (2000 at 95 %)\n"),
    ("M = 2", ["--u-T", "0.02", "--mc", "2"], 2,
     E + "--mc '2': too few Monte Carlo draws: at least 100/(1 - p) (2000 at 95 %)\n"),
    ("M = 50", ["--u-T", "0.02", "--mc", "50"], 2,
     E + "--mc '50': too few Monte Carlo draws: at least 100/(1 - p) (2000 at 95 %)\n"),
    ("M = 2^64 - 1", ["--u-T", "0.02", "--mc", "18446744073709551615"], 2,
     E + "--mc '18446744073709551615': too many Monte Carlo draws: at most 100000000\n"),
    ("M = 10^11", ["--u-T", "0.02", "--mc", "100000000000"], 2,
     E + "--mc '100000000000': too many Monte Carlo draws: at most 100000000\n"),
    ("M negative", ["--u-T", "0.02", "--mc", "-5"], 2,
     E + "--mc '-5': give the number of draws, a whole number (--mc 1e6), or 0 for the adaptive procedure\n"),
    ("limit below ten runs", ["--u-T", "0.02", "--mc", "0", "--mc-max", "50000"], 2,
     E + "--mc '0' --mc-max '50000': the limit of draws leaves no room for the adaptive procedure's least number of "
     "runs (minRuns, 2 to 1000, runs of max(100/(1 - p), 10^4) draws: 10 x 10^4 at 95 % by default)\n"),
    ("digits 0", ["--u-T", "0.02", "--mc", "0", "--mc-digits", "0"], 2,
     E + "--mc '0' --mc-digits 0: the significant digits of the Monte Carlo tolerance are 1 to 6\n"),
    ("Type A, nu = 2, Monte Carlo", ["--u-T", "0.02", "--dist-T", "t", "--dof-T", "2", "--mc", "0"], 2,
     E + "the uncertainty of DensityAir's results: a Type A input (t distribution) with 2 degrees of freedom or "
     "fewer has no variance: Monte Carlo cannot draw it (give it 3 or more, or a normal distribution)\n"),
    ("k negative", ["--u-T", "0.02", "--coverage-factor", "-2"], 2,
     E + "--coverage-factor '-2': a coverage factor is a finite number above 0 (--coverage-factor 2)\n"),
    ("U without k", ["--U-p", "10Pa"], 2, E + "--U-p needs --k-p (the coverage factor of the certificate)\n"),
    ("k of a certificate 0", ["--U-p", "10Pa", "--k-p", "0"], 2,
     E + "--k-p '0': a coverage factor is a finite number above 0 (--k-p 2)\n"),
    ("infinite u", ["--u-T", "inf"], 2, E + "--u-T 'inf': an uncertainty is a finite number, 0 or more\n"),
    ("negative u", ["--u-T", "-0.02"], 2, E + "--u-T '-0.02': an uncertainty is a finite number, 0 or more\n"),
    ("t without dof", ["--u-T", "0.02", "--dist-T", "t"], 2,
     E + "--dist-T t needs --dof-T (the n - 1 degrees of freedom of the mean of n observations)\n"),
]


@pytest.mark.parametrize("args,status,stderr", [c[1:] for c in FOUND], ids=[c[0] for c in FOUND])
def test_found_refused(args, status, stderr):
    r = kavlon(*STATE, *args, "--budget")
    assert (r.stderr, r.returncode, r.stdout) == (stderr, status, "")


def test_found_dof_exact():
    # One input of nu = 22 gives nu_eff = 22 and k = t_95(22) = 2.0738730679040236
    # (mpmath); the quotient alone gave 21.999999999999996, truncated to 21
    # (k = 2.0796). u(p) = 14.8878 with nu = 14: k = t_95(14) = 2.1447866879169273.
    b = rows("density", "--p", "101325", "--T", "293.15", "--rh", "0.5", "--u-p", "0.829", "--dof-p", "22",
             "--budget")["budgets"][0][0]
    assert (b["dof"], b["k"]) == (22.0, pytest.approx(2.0738730679040236, rel=1e-13))
    b = rows("density", "--p", "101325", "--T", "293.15", "--rh", "0.5", "--u-p", "14.8878", "--dof-p", "14",
             "--budget")["budgets"][0][0]
    assert (b["dof"], b["k"]) == (14.0, pytest.approx(2.1447866879169273, rel=1e-13))
    # Correlated inputs of 2 dof each, nearly cancelling (r = -0.99): one
    # group of 2 dof, never below 1 (U was NaN with exit 0).
    r = kavlon("density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%", "--u-T", "0.02", "--dof-T", "2",
               "--u-rh", "0.008455", "--dof-rh", "2", "--corr", "T,rh=-0.99", "--json", "--budget")
    assert r.returncode == 0
    b = json.loads(r.stdout)["budgets"][0][0]
    assert b["dof"] == 2.0 and math.isfinite(b["U"]) and b["k"] == pytest.approx(4.302652729749462, rel=1e-13)


def test_budget_as_a_metrologist_writes_it():
    # The user's units, the value as given and its kind, c_i with its unit,
    # y and U rounded (GUM 7.2.6); a certificate's U with k, a Type A input;
    # the full doubles and the SI units in the JSON.
    args = ["density", "--p", "1013.25hPa", "--T", "20C", "--rh", "50%", "--U-p", "0.2hPa", "--k-p", "2",
            "--u-T", "0.02K", "--dist-T", "t", "--dof-T", "9", "--u-rh", "2%", "--dist-rh", "rect", "--budget"]
    r = kavlon(*args)
    assert (r.returncode, r.stderr) == (0, "")
    lines = r.stdout.split("Budget of rho (DensityAir2):\n")[1].splitlines()
    assert lines[0].split() == ["i", "quantity", "value", "unit", "as", "given", "distribution", "u(x_i)", "c_i",
                                "unit", "of", "c_i", "u_i(y)", "share", "nu_i"]
    assert lines[1].split()[:10] == ["1", "p", "1013.25", "hPa", "U", "=", "0.2hPa,", "k", "=", "2"]
    assert lines[1].split()[10:13] == ["normal", "0.1", "0.001189"]
    assert lines[2].split()[:9] == ["2", "T", "20", "C", "s", "=", "0.02K,", "n", "="]
    assert "t" in lines[2].split() and lines[2].split()[-1] == "9"
    assert lines[3].split()[4:8] == ["a", "=", "2%", "rectangular"]
    # u_c = 1.93e-4 kg/m3, nu_eff = 199 (T's t input of 9 dof): k = t_95(199).
    assert lines[4] == "rho = 1.19926 kg/m3, U = 0.00038 kg/m3 (k = 1.972, p = 95 %)"
    b = rows(*args)["budgets"][0][0]
    assert b["rounded"] == {"value": "1.19926", "U": "0.00038"}
    p = b["inputs"][0]
    assert (p["unit"], p["value"], p["u"], p["kind"]) == ("Pa", 101325.0, 10.0, "expanded")
    assert p["as_given"] == {"value": 1013.25, "u": 0.1, "unit": "hPa", "given": "U = 0.2hPa, k = 2"}
    assert b["inputs"][1]["kind"] == "Type A" and b["inputs"][1]["distribution"] == "t"


def test_saturated_state_names_the_input():
    # psv(300 K) = 3537 Pa at p = 2100 Pa: xv = 1.35 is capped at 1, d rho/d rh = 0.
    r = kavlon("density", "--p", "2100", "--T", "300", "--rh", "0.8", "--u-rh", "0.01", "--budget")
    assert "Note: rh has a sensitivity of 0 at this state: its uncertainty does not reach rho (the air is " \
           "all vapour: the vapour mole fraction is capped at 1" in r.stdout


def test_monte_carlo_converged_or_not():
    base = ["density", "--p", "101325", "--T", "293.15", "--rh", "0.5", "--u-p", "5", "--u-T", "0.02", "--mc", "0"]
    mc = rows(*base)["budgets"][0][0]["monte_carlo"]
    assert (mc["adaptive"], mc["converged"], mc["interval"], mc["digits"]) == (True, True, "symmetric", 2)
    assert mc["tolerance"] > 0 and mc["draws"] % 10000 == 0
    # Held to 6 digits within its limit of draws it cannot converge: said in
    # the text and the JSON, exit status 5, the results written.
    r = kavlon(*base, "--mc-digits", "6", "--mc-max", "1e5")
    assert r.returncode == 5
    assert "adaptive, NOT converged: stopped at its limit of 100000 draws" in r.stdout and "exit status 5" in r.stdout
    r = kavlon(*base, "--mc-digits", "6", "--mc-max", "1e5", "--json")
    assert r.returncode == 5 and json.loads(r.stdout)["budgets"][0][0]["monte_carlo"]["converged"] is False
    # The shortest interval on request, and 1e6 read as a number of draws.
    mc = rows(*base[:-1], "1e4", "--interval", "shortest")["budgets"][0][0]["monte_carlo"]
    assert (mc["draws"], mc["adaptive"], mc["converged"], mc["interval"]) == (10000, False, None, "shortest")


def test_certificate_and_type_a_recorded_and_verified(tmp_path):
    # The record keeps what a certificate's U and k and a Type A mean are,
    # and verify recomputes the rows from it.
    (tmp_path / "in.csv").write_bytes(b"p[hPa],T[C],rh[%]\n1012.84,20.12,38.4\n1012.91,20.15,38.6\n")
    r = kavlon("density", "--input", "in.csv", "--U-p", "0.2hPa", "--k-p", "2", "--u-T", "0.02K", "--dist-T", "t",
               "--dof-T", "9", "--output", "out.csv", cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "")
    meta = json.loads((tmp_path / "out.csv.meta.json").read_text())["uncertainty"]["inputs"]
    assert meta["p"] == {"distribution": "normal", "meaning": "expanded uncertainty", "given": "0.2hPa",
                         "value": 20.0, "k": 2.0}
    assert meta["T"]["meaning"] == "Type A standard uncertainty" and meta["T"]["dof"] == 9.0
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0
    one = rows("density", "--p", "1012.91hPa", "--T", "20.15C", "--rh", "38.6%", "--u-p", "10Pa", "--u-T", "0.02K",
               "--dof-T", "9")["rows"][0]
    last = (tmp_path / "out.csv").read_text().splitlines()[2].split(",")
    assert [float(v) for v in last[3:]] == [one["rho"], one["u(rho)"], one["U(rho)"], one["k(rho)"]]


# Estimates whose conversion into SI (and back) is not exact in binary: the
# budget prints the number the user wrote and the SI decimal it stands for;
# the double of the conversion, which the computation used, beside it.
# (option, as given, SI as given, the conversion's double or None)
CONVERSIONS = [
    (["--p", "2.2678bar"], 2.2678, 226780.0, 226779.99999999997),
    (["--p", "2267.8hPa"], 2267.8, 226780.0, 226780.00000000003),
    (["--p", "1.1bar"], 1.1, 110000.0, 110000.00000000001),
    (["--p", "226.78kPa"], 226.78, 226780.0, None),
    (["--p", "14.7psi"], 14.7, 14.7 * 6894.757293168361, None),  # no decimal unit: the double
    (["--T", "-49.99C"], -49.99, 223.16, 223.15999999999997),
    (["--rh", "57%"], 57.0, 0.57, 0.5700000000000001),
]


@pytest.mark.parametrize("option,given,si,computed", CONVERSIONS, ids=[c[0][1] for c in CONVERSIONS])
def test_budget_prints_the_estimate_as_given(option, given, si, computed):
    state = {"--p": "1013.25hPa", "--T": "20C", "--rh": "50%"}
    state[option[0]] = option[1]
    args = [a for kv in state.items() for a in kv]
    got = rows("density", *args, "--u-p", "0.1hPa", "--u-T", "0.02K", "--u-rh", "1%", "--budget")
    name = option[0][2:]
    entry = next(e for e in got["budgets"][0][0]["inputs"] if e["quantity"] == name)
    assert entry["as_given"]["value"] == given
    assert entry["value"] == si
    assert entry.get("value_computed") == computed
    # The text table shows the number as written.
    r = kavlon("density", *args, "--u-p", "0.1hPa", "--budget")
    assert (" %r " % given).replace(".0 ", " ") in r.stdout
