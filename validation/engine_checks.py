"""The uncertainty engine (kavlon_unc) in the record: the worked examples of
the GUM (JCGM 100:2008, H.1, H.2) and of its Supplement 1 (JCGM 101:2008,
9.2, 9.3) against the numbers they print, the sensitivity coefficients of
typical budgets of a density, a critical nozzle and an LFE against 60-digit
derivatives of the documented formulas (formulas.py, mpmath), and the
validation of the GUM uncertainty framework by Monte Carlo for those
budgets (JCGM 101 8).

The engine is C++ only (no part of the C interface): it runs here through
the build-tree program kavlon_validate_engine (validation/engine), which
reads the cases below and writes every number with 17 significant digits.
The inputs of the examples are those the documents print; the typical
budgets' uncertainties are stated assumptions of the example (TYPICAL).
"""
import math
import os
import shutil
import subprocess

import mpmath as mp

import formulas as F

PROGRAM = "kavlon_validate_engine"
SQRT3 = math.sqrt(3.0)


def find_program(build_dirs):
    """The engine program in the first of these build folders that has it
    (a .exe of a Windows build runs under Wine)."""
    for d in build_dirs:
        if not d:
            continue
        for name in (PROGRAM, PROGRAM + ".exe"):
            for sub in ("validation/engine", "bin", "."):
                p = os.path.join(d, sub, name)
                if os.path.isfile(p):
                    return p
    return None


# ---------------------------------------------------------------------------
# The cases
# ---------------------------------------------------------------------------
def _x(dist, value, u, dof=math.inf):
    return f"x {dist} {value!r} {u!r} {'inf' if dof == math.inf else repr(dof)}"


# JCGM 100 Table H.2: five sets of simultaneous observations of V (V), I
# (mA) and phi (rad).
H2_OBSERVATIONS = ((5.007, 19.663, 1.0456), (4.994, 19.639, 1.0438), (5.005, 19.640, 1.0468),
                   (4.990, 19.685, 1.0428), (4.999, 19.678, 1.0433))

# The typical budgets: the estimates and the standard uncertainties are
# assumptions of the example, typical of a calibration lab (barometer,
# thermometer, hygrometer, a nozzle's and an LFE's calibration), not
# properties of the library.  Inputs in the order of the export's
# arguments; normal distributions; the normal state exact (defined).
TYPICAL = {
    "density": {
        "title": "Density of moist air, 1013.25 hPa, 20 °C, 50 %rh",
        "units": ["kg/m³"], "outputs": ["ρ"],
        "inputs": [("p", "Pa", 101325.0, 5.0, "barometer, u = 5 Pa"),
                   ("T", "K", 293.15, 0.02, "thermometer, u = 0.02 K"),
                   ("rh", "1", 0.50, 0.01, "hygrometer, u = 0.01 (1 %rh)")],
        "mc_flows": "0",
    },
    "nozzle": {
        "title": "Critical nozzle, K = 25 m³/h, at 1013.25 hPa, 20 °C, 50 %rh; normal state 1013.25 hPa, 0 °C, dry",
        "units": ["m³/h", "kg/h", "m³/h (normal)"], "outputs": ["Qv", "Qm", "Qn"],
        "inputs": [("p", "Pa", 101325.0, 5.0, "barometer, u = 5 Pa"),
                   ("T", "K", 293.15, 0.02, "thermometer, u = 0.02 K"),
                   ("rh", "1", 0.50, 0.01, "hygrometer, u = 0.01"),
                   ("p_n", "Pa", 101325.0, 0.0, "normal state, defined"),
                   ("T_n", "K", 273.15, 0.0, "normal state, defined"),
                   ("rh_n", "1", 0.0, 0.0, "normal state, defined"),
                   ("K", "m³/h", 25.0, 0.0125, "nozzle's calibration, U = 0.1 % (k = 2)"),
                   ("k", "1/Pa", 1.2e-7, 0.0, "pressure coefficient, taken as exact")],
        "mc_flows": "1",
    },
    "lfe0": {
        "title": "LFE, mode 0, Δp = 100 Pa, at 1013.25 hPa, 20 °C, 50 %rh; normal state 1013.25 hPa, 0 °C, dry",
        "units": ["the record's unit of flow", "that unit × kg/m³", "the record's unit (normal)"],
        "outputs": ["Qv", "Qm", "Qn"],
        "inputs": [("Δp", "Pa", 100.0, 0.1, "differential pressure, u = 0.1 % of reading"),
                   ("p", "Pa", 101325.0, 5.0, "barometer, u = 5 Pa"),
                   ("T", "K", 293.15, 0.02, "thermometer, u = 0.02 K"),
                   ("rh", "1", 0.50, 0.01, "hygrometer, u = 0.01"),
                   ("p_n", "Pa", 101325.0, 0.0, "normal state, defined"),
                   ("T_n", "K", 273.15, 0.0, "normal state, defined"),
                   ("rh_n", "1", 0.0, 0.0, "normal state, defined"),
                   ("s", "1/Pa", 1e-2, 0.0, "scale of the record, exact"),
                   ("d", "1", 1.0, 0.0015, "LFE's calibration, U = 0.3 % (k = 2), carried by the divisor"),
                   ("c0", "", 0.0312, 0.0, "record"), ("c1", "", 119.84, 0.0, "record"),
                   ("c2", "", -2.137, 0.0, "record"), ("c3", "", 0.352, 0.0, "record")],
        "mc_flows": "0",
    },
}
# Monte Carlo of the typical budgets: the adaptive procedure (JCGM 101 7.9)
# at three significant digits of u(y), one more than the validation's two,
# so that the Monte Carlo's own numerical tolerance is a tenth of the delta
# it is judged with; the probabilistically symmetric interval, which the
# framework's y +- U is by construction.
TYPICAL_MC = "mc 3 2 1 symmetric"


def cases():
    out = []
    # JCGM 100 H.1 from its primary statements (H.1.3: l_s U = 0.075 um with
    # k = 3; alpha_s, delta_alpha, delta_theta rectangular of half-widths
    # 2e-6 /degC, 1e-6 /degC, 0.05 degC; u(theta) from 0.2 degC and the
    # U-shaped 0.5 degC), which Table H.1's contributions come from ...
    out += ["case H1 gauge", "coverage p 0.99",
            _x("normal", 50.000623, 0.075e-3 / 3.0, 18.0), _x("normal", 215e-6, 9.7e-6, 25.6),
            _x("rectangular", 11.5e-6, 2e-6 / SQRT3), _x("normal", -0.1, math.sqrt(0.2 * 0.2 + 0.125)),
            _x("rectangular", 0.0, 1e-6 / SQRT3, 50.0), _x("rectangular", 0.0, 0.05 / SQRT3, 2.0), "end"]
    # ... and from Table H.1 as printed (u in mm, /degC, degC), which the
    # nu_eff of H.1.6 comes from.
    out += ["case H1-table gauge", "coverage p 0.99",
            _x("normal", 50.000623, 25e-6, 18.0), _x("normal", 215e-6, 9.7e-6, 25.6),
            _x("normal", 11.5e-6, 1.2e-6), _x("normal", -0.1, 0.41),
            _x("normal", 0.0, 0.58e-6, 50.0), _x("normal", 0.0, 0.029, 2.0), "end"]
    out += ["case H2 h2", "coverage p 0.95",
            "obs 3 " + " ".join(repr(v) for row in H2_OBSERVATIONS for v in row), "end"]
    # JCGM 101 9.2.2 to 9.2.4 (adaptive at three digits, as the clause's
    # results are printed), 9.3 (two digits of the Monte Carlo u, the
    # validation at one, 9.3.2.4).
    out += ["case S1-9.2.2 sum4", "mc 3 2 20081 symmetric"] + [_x("normal", 0.0, 1.0)] * 4 + ["end"]
    out += ["case S1-9.2.3 sum4", "mc 3 2 20081 symmetric"] + [_x("rectangular", 0.0, 1.0)] * 4 + ["end"]
    out += (["case S1-9.2.4 sum4", "mc 3 2 20081 symmetric"] + [_x("rectangular", 0.0, 1.0)] * 3
            + [_x("rectangular", 0.0, 10.0), "end"])
    out += ["case S1-9.3 mass", "mc 2 1 20081 shortest",
            _x("normal", 100000.0, 0.050), _x("normal", 1.234, 0.020),
            _x("rectangular", 1.20, 0.10 / SQRT3), _x("rectangular", 8000.0, 1000.0 / SQRT3),
            _x("rectangular", 8000.0, 50.0 / SQRT3), "end"]
    for name, t in TYPICAL.items():
        out += [f"case {name} {name} {t['mc_flows']}", "coverage p 0.95", TYPICAL_MC]
        out += [_x("normal", v, u) for _, _, v, u, _ in t["inputs"]] + ["end"]
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------
# Running the program
# ---------------------------------------------------------------------------
def run(program):
    cmd = [program]
    if program.endswith(".exe"):
        cmd = [shutil.which("wine") or "wine", program]
    env = dict(os.environ, WINEDEBUG="-all")
    r = subprocess.run(cmd, input=cases(), capture_output=True, text=True, env=env, timeout=600)
    if r.returncode != 0:
        raise RuntimeError(f"{os.path.basename(program)} exited {r.returncode}: {r.stderr.strip()[-400:]}")
    return parse(r.stdout)


def parse(text):
    res, cur = {}, None
    for line in text.replace("\r", "").splitlines():
        f = line.split()
        if not f:
            continue
        k, a = f[0], f[1:]
        if k == "case":
            cur = res[a[0]] = {"outputs": {}, "rows": {}, "cov": {}, "corr": {}, "mc": {}, "validation": {},
                               "typea": {}, "typea_r": {}}
        elif k == "output":
            v = [float(x) for x in a[1:]]
            cur["outputs"][int(a[0])] = dict(zip(("value", "u", "dof", "k", "U", "p"), v))
        elif k == "row":
            v = [float(x) for x in a[2:]]
            cur["rows"].setdefault(int(a[0]), []).append(
                dict(zip(("value", "u", "sensitivity", "contribution", "share", "dof"), v)))
        elif k in ("cov", "corr"):
            cur[k][(int(a[0]), int(a[1]))] = float(a[2])
        elif k == "mc":
            v = [float(x) for x in a[1:]]
            cur["mc"][int(a[0])] = dict(zip(("value", "u", "sym_low", "sym_high", "short_low", "short_high",
                                             "draws", "runs", "tolerance", "converged"), v))
        elif k == "validation":
            cur["validation"][int(a[0])] = {"d_low": float(a[1]), "d_high": float(a[2]), "delta": float(a[3]),
                                            "validated": a[4] == "1"}
        elif k == "typea":
            cur["typea"][int(a[0])] = {"mean": float(a[1]), "u": float(a[2]), "dof": float(a[3])}
        elif k == "typea-r":
            cur["typea_r"][(int(a[0]), int(a[1]))] = float(a[2])
        elif k == "status":
            cur["status"] = int(a[0])
    return res


# ---------------------------------------------------------------------------
# The tables
# ---------------------------------------------------------------------------
def _half(printed):
    """Half a unit of the last digit of a printed decimal."""
    s = printed.lstrip("+-")
    decimals = len(s.split(".")[1]) if "." in s else 0
    return 0.5 * 10.0 ** -decimals


def _printed(state, printed, kavlon, scale=1.0, note="", half=None, extra=0.0):
    """A row against a printed figure: |kavlon*scale - printed| <= half a
    unit of its last digit (+ extra, the Monte Carlo's delta)."""
    ref = float(printed)
    h = (_half(printed) if half is None else half) + extra
    k = kavlon * scale
    d = k - ref
    return {"state": state, "reference": ref, "kavlon": k, "kind": "absolute", "deviation": d,
            "tolerance": h, "pass": bool(math.isfinite(d) and abs(d) <= h), "note": note}


def _table(tid, req, title, source, quantity, rows, reason, kind="absolute"):
    devs = [abs(r["deviation"]) for r in rows if r["deviation"] is not None and math.isfinite(r["deviation"])
            and r.get("kind", kind) == kind]
    return {"id": tid, "req": req, "title": title, "source": source, "quantity": quantity,
            "deviation_kind": kind, "rows": rows, "tolerance_reason": reason,
            "max_abs_deviation": max(devs) if devs else float("nan"),
            "passed": all(r["pass"] for r in rows), "exports": []}


def _h2_reactance():
    """u(X) of H.2 from the observations of Table H.2, evaluated here: the
    direct evaluation (Table H.3: X_k = V_k/I_k sin φ_k, s of their mean)
    and the law of propagation at the means with the covariances of the
    means (H.2.3, Table H.4)."""
    import numpy as np
    obs = np.array(H2_OBSERVATIONS, dtype=float)
    V, I, phi = obs[:, 0], obs[:, 1] * 1e-3, obs[:, 2]
    X = V / I * np.sin(phi)
    n = len(X)
    direct = float(np.std(X, ddof=1) / math.sqrt(n))
    m = np.array([V.mean(), I.mean(), phi.mean()])
    dev = np.stack([V - m[0], I - m[1], phi - m[2]])
    cov = dev @ dev.T / (n * (n - 1))
    c = np.array([math.sin(m[2]) / m[1], -m[0] * math.sin(m[2]) / m[1] ** 2, m[0] * math.cos(m[2]) / m[1]])
    return direct, float(math.sqrt(c @ cov @ c))


def gum_table(res, req):
    h1 = res["H1"]
    o, rows_in = h1["outputs"][0], h1["rows"][0]
    nm = 1e6
    rows = [_printed("H.1.4: l / mm", "50.000838", o["value"]),
            _printed("H.1.5: u_c(l) / nm", "32", o["u"], nm),
            _printed("H.1.6: ν_eff, from Table H.1 as printed", "16.7", res["H1-table"]["outputs"][0]["dof"]),
            _printed("H.1.6: t_99(ν_eff) = k", "2.92", o["k"])]
    for i, (name, printed) in enumerate((("l_s", "25"), ("d", "9.7"), ("α_s", "0"), ("θ", "0"),
                                         ("δα", "2.9"), ("δθ", "16.6"))):
        rows.append(_printed(f"Table H.1: |u_i(l)| / nm, {name}", printed, abs(rows_in[i]["contribution"]), nm))
    rows.append(_printed("Table H.1: c_i of δθ / (nm/°C)", "-575", rows_in[5]["sensitivity"], nm))
    # H.1.6 forms U_99 = t_99(ν_eff)·u_c (6.2.1) from its own rounded u_c =
    # 32 nm: the engine's k times that u_c against the printed 93 nm, and the
    # engine's own U against its k·u_c.
    rows.append(_printed("H.1.6: U_99 / nm = k × u_c, the engine's k and the clause's u_c = 32 nm (GUM 6.2.1)",
                         "93", o["k"] * 32e-6, nm,
                         note=f"the engine's own U = {o['U'] * nm:.2f} nm from its unrounded u_c"))
    ku = o["k"] * o["u"]
    rows.append({"state": "H.1.6: the engine's U_99 = its k × its u_c (relative)", "reference": ku, "kavlon": o["U"],
                 "kind": "relative", "deviation": (o["U"] - ku) / ku, "tolerance": 4 * 2.0 ** -52,
                 "pass": abs(o["U"] - ku) <= 4 * 2.0 ** -52 * abs(ku), "note": "one product, rounded once"})
    h2 = res["H2"]
    ta = h2["typea"]
    for i, (q, mean, s) in enumerate((("V / V", "4.9990", "0.0032"), ("I / mA", "19.6610", "0.0095"),
                                      ("φ / rad", "1.04446", "0.00075"))):
        rows.append(_printed(f"Table H.2: mean of {q}", mean, ta[i]["mean"]))
        rows.append(_printed(f"Table H.2: s(mean) of {q}", s, ta[i]["u"]))
    for (i, j), printed in (((0, 1), "-0.36"), ((0, 2), "0.86"), ((1, 2), "-0.65")):
        rows.append(_printed(f"Table H.2: r(x_{i + 1}, x_{j + 1})", printed, h2["typea_r"][(i, j)]))
    names = ("R / Ω", "X / Ω", "Z / Ω")
    direct, propagated = _h2_reactance()
    for a, (val, u) in enumerate((("127.732", "0.071"), ("219.847", "0.295"), ("254.260", "0.236"))):
        rows.append(_printed(f"Table H.4: {names[a]}", val, h2["outputs"][a]["value"]))
        if a == 1:
            # Table H.4 prints for u(X) the 0.295 of the direct evaluation
            # (Table H.3, X_k from each set of observations): that figure
            # checks the observations; the engine's u(X) by the law of
            # propagation with the correlations is judged against the same
            # law evaluated here from the observations of Table H.2.
            rows.append(_printed("Table H.3: u(X) / Ω, direct evaluation of this report from Table H.2's "
                                 "observations (checks the data)", u, direct))
            uX = math.sqrt(h2["cov"][(a, a)])
            rows.append({"state": "u(X) / Ω: the engine against the law of propagation evaluated here "
                                  "(means, covariances of the means of Table H.2)",
                         "reference": propagated, "kavlon": uX, "kind": "relative",
                         "deviation": (uX - propagated) / propagated, "tolerance": 1e-12,
                         "pass": abs(uX - propagated) <= 1e-12 * propagated,
                         "note": f"printed 0.295 is Table H.3's; this evaluation gives {propagated:.5f}"})
            continue
        rows.append(_printed(f"Table H.4: u({names[a].split()[0]}) / Ω", u, math.sqrt(h2["cov"][(a, a)])))
    for (a, b), printed in (((0, 1), "-0.588"), ((0, 2), "-0.485"), ((1, 2), "0.993")):
        rows.append(_printed(f"Table H.4: r({names[a][0]}, {names[b][0]})", printed, h2["corr"][(a, b)]))
    return _table("engine-gum", "UN-GUM", "UN-GUM: the GUM's worked examples H.1 and H.2",
                  req["source"], "the engine's results against the printed figures", rows, req["criterion"])


def supplement_table(res, req):
    rows = []
    for cid, clause, gum_hi, mc_u, mc_lo, mc_hi, verdict in (
            ("S1-9.2.2", "9.2.2", "3.92", "2.00", "-3.92", "3.92", True),
            ("S1-9.2.3", "9.2.3", "3.92", "2.00", "-3.88", "3.88", True),
            ("S1-9.2.4", "9.2.4", "19.9", None, "-17.0", "17.0", False)):
        c = res[cid]
        o, m, v = c["outputs"][0], c["mc"][0], c["validation"][0]
        d = m["tolerance"]
        rows.append(_printed(f"{clause}: GUF y + U", gum_hi, o["value"] + o["U"]))
        if mc_u:
            rows.append(_printed(f"{clause}: MCM u(y)", mc_u, m["u"], extra=d, note=f"+ δ = {d:g}"))
        rows.append(_printed(f"{clause}: MCM symmetric 95 % interval, low end", mc_lo, m["sym_low"], extra=d,
                             note=f"+ δ = {d:g}"))
        rows.append(_printed(f"{clause}: MCM symmetric 95 % interval, high end", mc_hi, m["sym_high"], extra=d,
                             note=f"+ δ = {d:g}"))
        rows.append({"state": f"{clause}: GUF validated (d_low {v['d_low']:.3g}, d_high {v['d_high']:.3g}, "
                              f"δ {v['delta']:g})", "reference": "yes" if verdict else "no",
                     "kavlon": "yes" if v["validated"] else "no", "kind": "verdict", "deviation": None,
                     "tolerance": 0.0, "pass": v["validated"] == verdict, "note": "JCGM 101 8.2"})
    c = res["S1-9.3"]
    o, m, v = c["outputs"][0], c["mc"][0], c["validation"][0]
    d = m["tolerance"]
    rows += [_printed("9.3 Table 7: GUF δm / mg", "1.2340", o["value"]),
             _printed("9.3 Table 7: GUF u(δm) / mg", "0.0539", o["u"]),
             _printed("9.3 Table 7: GUF 95 % interval, low end / mg", "1.1285", o["value"] - o["U"]),
             _printed("9.3 Table 7: GUF 95 % interval, high end / mg", "1.3395", o["value"] + o["U"]),
             _printed("9.3 Table 7: MCM δm / mg", "1.2341", m["value"], extra=d, note=f"+ δ = {d:g}"),
             _printed("9.3 Table 7: MCM u(δm) / mg", "0.0754", m["u"], extra=d, note=f"+ δ = {d:g}"),
             _printed("9.3 Table 7: MCM shortest 95 % interval, width / mg", f"{1.3825 - 1.0834:.4f}",
                      m["short_high"] - m["short_low"], half=1e-4, extra=2 * d,
                      note="[1.0834, 1.3825]: the width, each end half a unit, + 2δ"),
             {"state": f"9.3 Table 7: GUF validated (d_low {v['d_low']:.4f}, d_high {v['d_high']:.4f} mg, "
                       f"δ {v['delta']:g} mg)", "reference": "no", "kavlon": "yes" if v["validated"] else "no",
              "kind": "verdict", "deviation": None, "tolerance": 0.0, "pass": not v["validated"],
              "note": "JCGM 101 8.2, 9.3.2.4: d_low = 0.0451, d_high = 0.0430 mg"}]
    return _table("engine-supplement", "UN-MC", "UN-MC: the Monte Carlo examples of GUM Supplement 1 (9.2, 9.3)",
                  req["source"], "the engine's results against the printed figures", rows, req["criterion"])


def _exact_partials(name, x):
    """60-digit partial derivatives of each output of the documented formula
    (formulas.py) at the estimates x (doubles), by mpmath.diff."""
    def V(*a):
        return [F.V(mp.mpf(v), mp.mpf(0)) for v in a]

    if name == "density":
        fns = [lambda *a: F.density(*V(*a)).v]
    elif name == "nozzle":
        fns = [(lambda i: lambda *a: F.nozzle_flows(*V(*a))[i].v)(i) for i in range(3)]
    else:
        def lfe(i):
            def f(*a):
                v = V(*a)
                return F.lfe(*v[:7], 0, v[7], v[8], v[9:13])[i].v
            return f
        fns = [lfe(i) for i in range(3)]
    xs = [mp.mpf(float(v)) for v in x]
    out = []
    for f in fns:
        row = []
        for i in range(len(xs)):
            order = [0] * len(xs)
            order[i] = 1
            row.append(mp.diff(f, xs, tuple(order)))
        out.append(row)
    return out


def sensitivity_table(res, req):
    bound = req["tolerance_relative"]
    rows = []
    for name, t in TYPICAL.items():
        x = [v for _, _, v, _, _ in t["inputs"]]
        exact = _exact_partials(name, x)
        for a, label in enumerate(t["outputs"]):
            for i, inp in enumerate(t["inputs"]):
                c = res[name]["rows"][a][i]["sensitivity"]
                e = exact[a][i]
                if e == 0:
                    dev, ok, tolv = c, c == 0.0, 0.0
                else:
                    dev = float((mp.mpf(c) - e) / e)
                    ok, tolv = abs(dev) <= bound, bound
                rows.append({"state": f"{name}: ∂{label}/∂{inp[0]}", "reference": float(e), "kavlon": c,
                             "kind": "relative", "deviation": dev, "tolerance": tolv, "pass": bool(ok),
                             "note": "exactly 0" if e == 0 else ""})
    return _table("engine-sensitivities", "UN-SENSITIVITY",
                  "UN-SENSITIVITY: the budgets' sensitivity coefficients against 60-digit derivatives",
                  req["source"], "c_i = ∂y/∂x_i from the engine's jets", rows, req["criterion"], kind="relative")


def validation_table(res, req):
    rows = []
    for name, t in TYPICAL.items():
        c = res[name]
        for a, v in sorted(c["validation"].items()):
            m = c["mc"][a]
            worst = max(v["d_low"], v["d_high"])
            rows.append({"state": f"{name}: {t['outputs'][a]}, M = {m['draws']:.0f} ({m['runs']:.0f} runs), "
                                  f"d_low {v['d_low']:.2g}, d_high {v['d_high']:.2g}",
                         "reference": None, "kavlon": worst, "kind": "absolute", "deviation": worst,
                         "tolerance": v["delta"], "pass": bool(v["validated"] and m["converged"] == 1.0),
                         "note": "validated" if v["validated"] else "not validated"})
    return _table("engine-validation", "UN-VALIDATION",
                  "UN-VALIDATION: the GUM framework of the typical budgets validated by Monte Carlo",
                  req["source"], "max(d_low, d_high) against δ (JCGM 101 8.2)", rows, req["criterion"])


def tables(program, reqs):
    res = run(program)
    bad = [k for k, c in res.items() if c.get("status") != 0]
    out = [gum_table(res, reqs["UN-GUM"]), supplement_table(res, reqs["UN-MC"]),
           sensitivity_table(res, reqs["UN-SENSITIVITY"]), validation_table(res, reqs["UN-VALIDATION"])]
    if bad:
        out[0]["rows"].append({"state": f"engine status of {', '.join(bad)}", "reference": 0, "kavlon": 1,
                               "kind": "check", "deviation": None, "tolerance": 0.0, "pass": False, "note": ""})
        out[0]["passed"] = False
    budgets = {name: {"setup": t, "result": {"outputs": res[name]["outputs"], "rows": res[name]["rows"],
                                            "corr": {f"{a},{b}": v for (a, b), v in res[name]["corr"].items()},
                                            "mc": res[name]["mc"], "validation": res[name]["validation"]}}
               for name, t in TYPICAL.items()}
    return out, budgets
