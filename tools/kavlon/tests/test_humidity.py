"""kavlon density with the humidity as a hygrometer gives it (--Td, --Tf,
--ppmv, --w), the editions (--equation) and the CO2 fraction (--co2): the
same doubles as the exports and the C++ API, the phase never guessed, the
equation's range warned with the count of states (--strict: an error), the
edition named in the record."""
import json
import math
import os

import pytest

from tool import kavlon

D = "kavlon density: "


def rows(*args):
    r = kavlon(*args, "--json")
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def rho(*args):
    r = kavlon("density", *args, "--json")
    assert r.returncode == 0, r.stderr
    return [row["rho"] for row in json.loads(r.stdout)["rows"]], r.stderr


def test_cipm81_edition_is_the_export_bit_for_bit():
    # The default CO2 (400 ppm, parsed as 400/1e6: the double of 0.0004).
    for state in (["--p", "101325", "--T", "293.15", "--rh", "0.5"],
                  ["--p", "60000", "--T", "253.15", "--rh", "1"],
                  ["--p", "5bar", "--T", "40C", "--rh", "30%"]):
        export, _ = rho(*state)
        for extra in (["--co2", "400ppm"], ["--equation", "cipm-81"], ["--co2", "0.0004mol/mol"]):
            edition, _ = rho(*state, *extra)
            assert repr(edition) == repr(export), (state, extra)


def test_dew_point_gives_the_api_double():
    # docs/humidity.md: dew point 9.27 C at 101325 Pa, 20 C, CIPM-2007 with
    # 450 ppm CO2: rho = 1.19934063 kg/m3 (the C++ API's double).
    (r,), err = rho("--p", "101325", "--T", "20C", "--Td", "9.27C", "--co2", "450ppm",
                    "--equation", "cipm-2007")
    assert abs(r - 1.19934063) < 5e-9 and err == ""


def test_the_phase_is_never_guessed_below_zero():
    r = kavlon("density", "--p", "1bar", "--T", "20C", "--Td", "-5C")
    assert (r.returncode, r.stderr) == (2, D + "error: dew or frost point? 1 state gives a dew point Td "
                                        "below 0 C: give a frost point (over ice) as Tf, or add --supercooled "
                                        "to take Td as a dew point over supercooled water\n")
    (supercooled,), err = rho("--p", "1bar", "--T", "20C", "--Td", "-5C", "--supercooled")
    assert "IAPWS vapour pressure over water" in err  # extrapolated below 273.16 K, said so
    (frost,), err = rho("--p", "1bar", "--T", "20C", "--Tf", "-5C")
    assert err == ""
    # A frost point of -5 C holds less vapour than a dew point of -5 C: the
    # gas is denser.
    assert frost > supercooled


def test_range_warned_with_count_and_strict_refuses(tmp_path):
    (tmp_path / "in.csv").write_bytes(b"p[hPa],T[C],Tf[C],co2[ppm]\n1013.25,20,-40,420\n"
                                      b"7000,20,-40,420\n1013.25,21,-10,450\n")
    r = kavlon("density", "--input", "in.csv", "--equation", "cipm-2007", "--output", "out.csv",
               cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, D + "warning: 1 of 3 states outside the range of the CIPM "
                                        "density equation: 600 hPa <= p <= 1100 hPa; computed anyway\n")
    meta = json.loads((tmp_path / "out.csv.meta.json").read_text())
    assert meta["export"] == "CIPM-2007 from the frost point Tf"
    os.remove(tmp_path / "out.csv")
    os.remove(tmp_path / "out.csv.meta.json")
    r = kavlon("density", "--input", "in.csv", "--equation", "cipm-2007", "--output", "out.csv",
               "--strict", cwd=tmp_path)
    assert r.returncode == 2 and "(--strict makes this an error)" in r.stderr
    assert not (tmp_path / "out.csv").exists()


def test_ppmv_and_mixing_ratio_columns(tmp_path):
    # 11584.7972 ppmv and 7.28969913 g/kg are the dew point 9.27 C at
    # 101325 Pa (docs/humidity.md): the densities agree to the digits given.
    (tmp_path / "in.csv").write_bytes(b"p,T[C],ppmv\n101325,20,11584.7972\n")
    (by_ppmv,), _ = rho("--input", str(tmp_path / "in.csv"), "--equation", "cipm-2007", "--co2", "450ppm")
    (by_w,), _ = rho("--p", "101325", "--T", "20C", "--w", "7.28969913g/kg", "--equation", "cipm-2007",
                     "--co2", "450ppm")
    assert abs(by_ppmv - 1.19934063) < 5e-9 and abs(by_w - 1.19934063) < 5e-9


# The editions' budgets: (the reading's options, its uncertainty options, the
# inputs' names in the budget, the central-difference steps in SI).
EDITION_BUDGETS = [
    (["--Td", "9.27C", "--co2", "450ppm"], ["--u-Td", "0.1K", "--u-co2", "50ppm"],
     ["p", "T", "Td", "co2"], {"Td": 1e-3, "co2": 1e-6}),
    (["--Tf", "-40C", "--ph", "7bar"], ["--u-Tf", "0.15K", "--u-ph", "0.5kPa"],
     ["p", "T", "Tf", "ph"], {"Tf": 1e-3, "ph": 10.0}),
    (["--ppmv", "120ppmv"], ["--u-ppmv", "3ppmv"], ["p", "T", "ppmv"], {"ppmv": 1e-7}),
    (["--w", "7.29g/kg"], ["--u-w", "0.07g/kg"], ["p", "T", "w"], {"w": 1e-6}),
]
# The SI unit of each input, for the perturbed runs.
SI = {"Td": "K", "Tf": "K", "ph": "Pa", "co2": "mol/mol", "ppmv": "mol/mol", "w": "kg/kg"}


def test_the_editions_budget_against_central_differences():
    # c_i of the tool's budget against central differences of the tool's
    # own rho (17 digits in --json), the formula's u_r its last input, named.
    # Steps: truncation (h^2/6 of the third derivative) and rounding (eps
    # |f|/h) are below 1e-8 of each c_i at these steps (rho ~ 1.2 kg/m3 at
    # 1 atm, 8.4 at 7 bar); required: c_i and u_c to 1e-7 relative.
    for equation, ur in (("cipm-2007", 22e-6), ("cipm-81/91", 1e-4)):
        for reading, uncertain, names, steps in EDITION_BUDGETS:
            p = "700000" if "--ph" in reading else "101325"
            state = {"p": float(p), "T": 293.15}

            def si_args(over):
                v = dict(state, **{k: x for k, x in over.items() if k in state})
                out = ["--p", repr(v["p"]), "--T", repr(v["T"]), "--equation", equation]
                for opt, val in zip(reading[::2], reading[1::2]):
                    q = opt[2:]
                    if q in over:
                        val = repr(over[q]) + SI[q]
                    out += [opt, val]
                return out

            got = rows("density", "--p", p, "--T", "293.15", "--equation", equation, *reading,
                       "--u-p", "5Pa", "--u-T", "0.02K", *uncertain, "--budget")
            budget = got["budgets"][0][0]
            entries = budget["inputs"]
            assert [e["quantity"] for e in entries] == names + ["formula u_r (%s)" % equation.upper()]
            formula = entries[-1]
            rho0 = got["rows"][0]["rho"]
            assert formula["u"] == ur and formula["sensitivity"] == rho0 and formula["unit"] == "1"
            uc2 = (ur * rho0) ** 2
            for e, q in zip(entries, names):
                x = e["value"]
                h = {"p": 1.0, "T": 1e-3}.get(q, steps.get(q))
                up = rows("density", *si_args({q: x + h}))["rows"][0]["rho"]
                down = rows("density", *si_args({q: x - h}))["rows"][0]["rho"]
                c = (up - down) / (2 * h)
                assert e["sensitivity"] == pytest.approx(c, rel=1e-7), (equation, q)
                uc2 += (c * e["u"]) ** 2
            assert got["rows"][0]["u(rho)"] == pytest.approx(math.sqrt(uc2), rel=1e-7)


def test_the_editions_monte_carlo_validates_the_budget():
    # JCGM 101 8.2 at two significant digits; the formula's factor is drawn.
    r = kavlon("density", "--p", "1013.25hPa", "--T", "20C", "--Td", "9.27C", "--co2", "450ppm",
               "--equation", "cipm-2007", "--u-p", "0.05hPa", "--u-T", "0.02K", "--u-Td", "0.1K",
               "--u-co2", "50ppm", "--budget", "--mc", "0", "--json")
    assert r.returncode == 0, r.stderr
    b = json.loads(r.stdout)["budgets"][0][0]
    mc = b["monte_carlo"]
    assert mc["converged"] and mc["validated"]
    assert abs(mc["u"] - b["u"]) <= mc["tolerance"]
    text = kavlon("density", "--p", "1013.25hPa", "--T", "20C", "--Td", "9.27C", "--equation",
                  "cipm-2007", "--u-Td", "0.1K", "--budget")
    assert text.returncode == 0, text.stderr
    assert "Budget of rho (CIPM-2007 from the dew point Td)" in text.stdout
    assert "formula u_r (CIPM-2007)" in text.stdout and "u_r = 2.2e-05" in text.stdout


def test_a_column_of_dew_points_below_zero_is_refused_with_its_count(tmp_path):
    # The notes are the row's own (each row's inputs, not the block's last).
    (tmp_path / "in.csv").write_bytes(b"p[hPa],T[C],Td[C]\n1013.25,20,5\n1013.25,20,-5\n1013.25,20,-7\n"
                                      b"1013.25,20,8\n")
    r = kavlon("density", "--input", "in.csv", "--output", "out.csv", cwd=tmp_path)
    assert r.returncode == 2 and "dew or frost point? 2 states give a dew point Td below 0 C" in r.stderr
    assert not (tmp_path / "out.csv").exists()
    r = kavlon("density", "--input", "in.csv", "--supercooled", "--csv", cwd=tmp_path)
    assert r.returncode == 0
    assert "2 of 4 states outside the range of the IAPWS vapour pressure over water" in r.stderr


def test_viscosity_warns_outside_its_correlations_range(tmp_path):
    # The viscosity correlations hold for 0..27 degC (ViscosityNotes): each
    # variant warns with the count of states outside, at the gas
    # temperature, in kelvin or (the practical ...KW2 variants) in degC.
    V = "kavlon viscosity: "
    warned = V + ("warning: 1 of 2 states outside the range of the viscosity correlations "
                  "(dry and humid air): 0 degC <= t <= 27 degC; computed anyway\n")
    (tmp_path / "k.csv").write_bytes(b"p,T,rh\n101325,293.15,0.5\n101325,313.15,0.5\n")
    (tmp_path / "c.csv").write_bytes(b"p[hPa],T[C],rh[%]\n1013.25,20,50\n1013.25,-5,50\n")
    (tmp_path / "h.csv").write_bytes(b"p,T,Th,rhh\n101325,293.15,293.15,0.5\n"
                                      b"101325,300.16,293.15,0.5\n")
    (tmp_path / "d.csv").write_bytes(b"T\n272.15\n293.15\n")
    for name in ("k.csv", "c.csv", "h.csv", "d.csv"):
        r = kavlon("viscosity", "--input", name, "--output", "out.csv", cwd=tmp_path)
        assert (r.returncode, r.stderr) == (0, warned), name
        os.remove(tmp_path / "out.csv")
        os.remove(tmp_path / "out.csv.meta.json")
        r = kavlon("viscosity", "--input", name, "--output", "out.csv", "--strict", cwd=tmp_path)
        assert r.returncode == 2 and "(--strict makes this an error)" in r.stderr, name
        assert not (tmp_path / "out.csv").exists()
    # Inside the range (its ends included): no warning.
    for T in ("0C", "27C", "273.15", "300.15"):
        r = kavlon("viscosity", "--T", T)
        assert (r.returncode, r.stderr) == (0, ""), T


def test_dew_and_frost_point_files_by_blocks_are_the_single_states(tmp_path):
    # A file's rows go through the humidity kernels a block at a time; one
    # state given as options through the C++ API: the same doubles, for each
    # edition, a dew point read at p or at ph, with or without a CO2
    # column, a supercooled dew point and a frost point.
    import random
    rnd = random.Random(29)
    cases = [("Td", ["--supercooled"], (-20.0, 40.0)), ("Tf", [], (-90.0, 0.0))]
    for name, extra, (lo, hi) in cases:
        for header, with_ph, with_co2 in (("p,T,{q}", False, False), ("p,T,{q},ph,co2[ppm]", True, True)):
            rows = []
            for _ in range(7):
                row = [rnd.uniform(6e4, 8e5), rnd.uniform(250.0, 330.0), rnd.uniform(lo, hi) + 273.15]
                if with_ph:
                    row += [rnd.uniform(6e4, 2e6), rnd.uniform(200.0, 800.0)]
                rows.append(row)
            (tmp_path / "in.csv").write_text(header.format(q=name) + "\n" +
                                            "".join(",".join(repr(v) for v in r) + "\n" for r in rows))
            for eq in ("cipm-81", "cipm-81/91", "cipm-2007"):
                by_file, _ = rho("--input", str(tmp_path / "in.csv"), "--equation", eq, *extra)
                for r, got in zip(rows, by_file):
                    opts = ["--p", repr(r[0]), "--T", repr(r[1]), "--" + name, repr(r[2])]
                    if with_ph:
                        opts += ["--ph", repr(r[3]), "--co2", repr(r[4]) + "ppm"]
                    (alone,), _ = rho(*opts, "--equation", eq, *extra)
                    assert repr(got) == repr(alone), (name, eq, r)
