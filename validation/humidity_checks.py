"""HU-VAPOUR, HU-DEWPOINT, HU-EDITIONS, HU-RANGES: the humidity quantities
and the editions of the density equation of the C++ API (kavlon/moist_air.hpp),
which no export of the C interface gives.

The build-tree program kavlon_validate_humidity (validation/engine), linked
with the library's core as a lab's program links it, computes the points
sent here; the references are the sources' printed check values and their
equations evaluated at 50 digits (mpmath) from the coefficients printed in
them, written out below independently of the library.  Only in the Linux
record (scripts/validate --build DIR); a DLL record gets a table per
requirement that says it does not apply (the DLL exports none of it)."""
import math
import subprocess

from mpmath import mp, mpf, exp, log, findroot

import references as ref

PROGRAM = "kavlon_validate_humidity"
REQUIREMENTS = ("HU-VAPOUR", "HU-DEWPOINT", "HU-EDITIONS", "HU-RANGES")

mp.dps = 50
T0 = mpf("273.15")

# Wagner & Pruss 2002, eq. (2.5): ln(p/pc) = (Tc/T)(a1 tau + a2 tau^1.5 +
# a3 tau^3 + a4 tau^3.5 + a5 tau^4 + a6 tau^7.5), tau = 1 - T/Tc.
TC, PC = mpf("647.096"), mpf("22.064e6")
WATER = [mpf(s) for s in ("-7.85951783", "1.84408259", "-11.7866497", "22.6807411", "-15.9618719",
                          "1.80122502")]
WATER_POWERS = [mpf(s) for s in ("1", "1.5", "3", "3.5", "4", "7.5")]


def e_water(T):
    tau = 1 - T / TC
    return PC * exp(TC / T * sum(a * tau ** n for a, n in zip(WATER, WATER_POWERS)))


# IAPWS R14-08(2011), eq. (6): ln(p/pt) = (1/theta) sum a_i theta^b_i.
TT, PT = mpf("273.16"), mpf("611.657")
ICE_A = [mpf(s) for s in ("-0.212144006e2", "0.273203819e2", "-0.610598130e1")]
ICE_B = [mpf(s) for s in ("0.333333333e-2", "0.120666667e1", "0.170333333e1")]


def e_ice(T):
    th = T / TT
    return PT * exp(sum(a * th ** b for a, b in zip(ICE_A, ICE_B)) / th)


# Hardy 1998: ln f = alpha (1 - e_s/p) + beta (p/e_s - 1), alpha = sum A_i t^i,
# ln beta = sum B_i t^i, t in degC; water above and below 0 degC, ice.
HARDY = {
    "water+": ("3.53624e-4", "2.9328363e-5", "2.6168979e-7", "8.5813609e-9",
               "-1.07588e1", "6.3268134e-2", "-2.5368934e-4", "6.3405286e-7"),
    "water-": ("3.62183e-4", "2.6061244e-5", "3.8667770e-7", "3.8268958e-9",
               "-1.07604e1", "6.3987441e-2", "-2.6351566e-4", "1.6725084e-6"),
    "ice": ("3.64449e-4", "2.9367585e-5", "4.8874766e-7", "4.3669918e-9",
            "-1.07271e1", "7.6215115e-2", "-1.7490155e-4", "2.4668279e-6"),
}


def x_saturation(p, T, ice, water_set=None):
    """f(p, T) e_s(T)/p over the phase; water_set forces Hardy's set.  The
    set over water is chosen by t = T - 273.15 formed as a double, as the
    library documents it (src/air/humidity.h): the double 273.15 lies 2.3e-14
    below the decimal, and its t is 0, the set above."""
    t = T - T0
    below = float(T) - 273.15 < 0.0
    c = [mpf(v) for v in HARDY["ice" if ice else (water_set or ("water-" if below else "water+"))]]
    alpha = sum(c[i] * t ** i for i in range(4))
    beta = exp(sum(c[4 + i] * t ** i for i in range(4)))
    es = e_ice(T) if ice else e_water(T)
    return exp(alpha * (1 - es / p) + beta * (p / es - 1)) * es / p


# The CIPM equation, CIPM-81/91 (Davis 1992) and CIPM-2007 (Picard et al.
# 2008): the saturation line, the enhancement factor and Z of 1991.
PSV91 = [mpf(s) for s in ("1.2378847e-5", "-1.9121316e-2", "33.93711047", "-6.3431645e3")]
Z91 = [mpf(s) for s in ("1.58123e-6", "-2.9331e-8", "1.1043e-10", "5.707e-6", "-2.051e-8", "1.9898e-4",
                        "-2.376e-6", "1.83e-11", "-0.765e-8")]
EDITIONS = {1: ("CIPM-81/91", mpf("8.314510"), mpf("28.9635"), 1e-4),
            2: ("CIPM-2007", mpf("8.314472"), mpf("28.96546"), 22e-6)}


def cipm_density(eq, p, T, rh, co2):
    """(xv, rho) of the edition eq from rh over water at (p, T)."""
    _, R, ma0, _ = EDITIONS[eq]
    A, B, C, D = PSV91
    t = T - T0
    psv = exp(A * T * T + B * T + C + D / T)
    f = mpf("1.00062") + mpf("3.14e-8") * p + mpf("5.6e-7") * t * t
    xv = min(f * rh * psv / p, mpf(1))
    a0, a1, a2, b0, b1, c0, c1, d, e = Z91
    Z = (1 - p / T * (a0 + a1 * t + a2 * t * t + (b0 + b1 * t) * xv + (c0 + c1 * t) * xv * xv)
         + (p / T) ** 2 * (d + e * xv * xv))
    ma = (ma0 + mpf("12.011") * (co2 - mpf("0.0004"))) * mpf("1e-3")
    mv = mpf("18.01528e-3")
    return xv, p * ma / (Z * R * T) * (1 - xv * (1 - mv / ma))


def _run(program, lines):
    r = subprocess.run([program], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"exit {r.returncode}: {r.stderr.strip()[-200:]}")
    return [line.split() for line in r.stdout.splitlines()]


def _h(x):
    return float(x).hex()


def _row(state, reference, kavlon, tolerance, kind, note=""):
    reference = float(reference) if reference is not None else None
    if kavlon is None or reference is None:
        deviation = float("inf")
    elif kind == "relative":
        deviation = (kavlon - reference) / reference
    else:
        deviation = kavlon - reference
    ok = math.isfinite(deviation) and abs(deviation) <= tolerance
    return {"state": state, "reference": reference, "kavlon": kavlon, "kind": kind, "deviation": deviation,
            "tolerance": tolerance, "pass": ok, "note": note}


def _check(state, ok, note):
    return {"state": state, "reference": None, "kavlon": None, "kind": "check", "deviation": None,
            "tolerance": 0.0, "pass": bool(ok), "note": note}


def _table(req, reqs, title, quantity, kind, rows):
    judged = [abs(r["deviation"]) for r in rows
              if r["kind"] == kind and isinstance(r["deviation"], float) and math.isfinite(r["deviation"])]
    return {"id": req.lower(), "req": req, "title": f"{req}: {title}", "source": reqs[req]["source"],
            "quantity": quantity, "deviation_kind": kind, "rows": rows, "tolerance_reason": reqs[req]["criterion"],
            "max_abs_deviation": max(judged) if judged else float("nan"),
            "passed": bool(rows) and all(r["pass"] for r in rows), "exports": []}


def _worst(rows, label):
    """One row for a group of many: the first that fails, else the largest
    |deviation|/tolerance."""
    bad = [r for r in rows if not r["pass"]]
    pick = bad[0] if bad else max(rows, key=lambda r: abs(r["deviation"]) / r["tolerance"] if r["tolerance"] else 0)
    r = dict(pick)
    r["state"] = f"{label}: {len(rows)} points, {len(bad)} outside; " + ("first: " if bad else "largest: ") + r["state"]
    r["pass"] = not bad
    return r


def vapour_table(program, reqs):
    checks = [("water", 273.16, "611.657", 0.0005, "Wagner & Pruss 2002: the triple point"),
              ("water", 373.1243, "101325", 0.5, "Wagner & Pruss 2002: the normal boiling point on ITS-90 "
                                                 "(0.101325 MPa)"),
              ("ice", 230.0, "8.94735", 0.000005, "IAPWS R14-08(2011), Table 3"),
              ("ice", 273.16, "611.657", 0.0005, "IAPWS R14-08(2011): the triple point")]
    water_T = [273.16 + 0.5 * i for i in range(0, 201)]   # 273.16-373.16 K
    ice_T = [173.15 + 0.5 * i for i in range(0, 201)]     # 173.15-273.15 K, and 273.16
    ice_T.append(273.16)
    lines = [f"{'ei' if ph == 'ice' else 'ew'} {_h(T)}" for ph, T, _, _, _ in checks]
    lines += [f"ew {_h(T)}" for T in water_T] + [f"ei {_h(T)}" for T in ice_T]
    out = _run(program, lines)
    got = [float.fromhex(w[2]) for w in out]
    rows = [_row(f"{ph}, {T:g} K (printed check value)", float(v), g, tol, "absolute", note)
            for (ph, T, v, tol, note), g in zip(checks, got)]
    n = len(checks)
    rows.append(_worst([_row(f"{T:.2f} K", e_water(mpf(T)), g, 1e-13, "relative")
                        for T, g in zip(water_T, got[n:n + len(water_T)])],
                       "water against the 50-digit eq. (2.5), 273.16-373.16 K"))
    rows.append(_worst([_row(f"{T:.2f} K", e_ice(mpf(T)), g, 1e-13, "relative")
                        for T, g in zip(ice_T, got[n + len(water_T):])],
                       "ice against the 50-digit R14-08 eq. (6), 173.15-273.16 K"))
    for r in rows[n:]:
        r["kind"] = "relative"
    t = _table("HU-VAPOUR", reqs, "the saturation vapour pressure over water and over ice (C++ API)",
               "e_s in Pa; check values absolute, the equations relative", "absolute", rows)
    return t


def dewpoint_table(program, reqs):
    states = []
    for p in (101325.0, 700000.0):
        states += [("dew", p, 273.15 + t) for t in range(-100, 101)]
        states += [("frost", p, 273.15 + t) for t in range(-100, 1)]
    out = _run(program, [f"{k} {_h(p)} {_h(T)}" for k, p, T in states])
    rows = []
    for kind, label in (("dew", "dew point over water (below 0 degC supercooled), -100..+100 degC"),
                        ("frost", "frost point over ice, -100..0 degC")):
        for p in (101325.0, 700000.0):
            trip, xvs, roots = [], [], []
            for (k, pp, T), w in zip(states, out):
                if k != kind or pp != p:
                    continue
                xv, back = float.fromhex(w[3]), float.fromhex(w[4])
                st = f"{T - 273.15:+.0f} degC at {p:g} Pa"
                trip.append(_row(st, T, back, 1e-5, "absolute"))
                ice = kind == "frost"
                xvs.append(_row(st, x_saturation(mpf(p), mpf(T), ice), xv, 1e-13, "relative"))
                # The 50-digit root at the API's own double xv, on the side
                # of 0 degC the dew point lies (Hardy's set of that side).
                side = None if ice else ("water-" if T < 273.15 else "water+")
                root = findroot(lambda x: log(x_saturation(mpf(p), x, ice, side)) - log(mpf(xv)), mpf(T))
                roots.append(_row(st, root, back, 1e-9, "absolute"))
            rows.append(_worst(trip, f"{label}, {p:g} Pa: round trip Td -> xv -> Td"))
            rows.append(_worst(xvs, f"{label}, {p:g} Pa: xv = f e_s/p against 50 digits") | {"kind": "relative"})
            rows.append(_worst(roots, f"{label}, {p:g} Pa: the inverse against the 50-digit root"))
    return _table("HU-DEWPOINT", reqs, "dew and frost point to mole fraction and back (C++ API)",
                  "T in K (round trip, inverse); xv relative", "absolute", rows)


def editions_table(program, reqs):
    grid = [(p * 100.0, 273.15 + t, rh, co2) for p in (600.0, 800.0, 1013.25, 1100.0) for t in (15.0, 20.0, 27.0)
            for rh in (0.0, 0.5, 1.0) for co2 in (0.0004, 0.00045)]
    worked = [r for r in ref.read_csv("moist-air-density.csv") if r["source"].startswith("CIPM2007")]
    points = [(eq, *g) for eq in (1, 2) for g in grid]
    points += [(2, float(r["p_Pa"]), float(r["t_C"]) + 273.15, float(r["rh"]), 0.0004) for r in worked]
    out = _run(program, [f"rho {eq} {_h(p)} {_h(T)} {_h(rh)} {_h(c)}" for eq, p, T, rh, c in points])
    rows = []
    for eq in (1, 2):
        name, _, _, ur = EDITIONS[eq]
        dens, meta = [], []
        for (e, p, T, rh, c), w in zip(points[:2 * len(grid)], out):
            if e != eq:
                continue
            rho, u_r, notes, label = float.fromhex(w[7]), float.fromhex(w[8]), int(w[9]), w[10]
            _, want = cipm_density(eq, mpf(p), mpf(T), mpf(rh), mpf(c))
            st = f"{p / 100:g} hPa, {T - 273.15:g} degC, rh {rh:g}, xCO2 {c * 1e6:g} umol/mol"
            dens.append(_row(st, want, rho, 1e-13, "relative"))
            meta.append(_check(st, u_r == ur and label == name and notes == 0,
                               f"{label}, u_r {u_r!r}, notes {notes}"))
        rows.append(_worst(dens, f"{name} against the equation computed at 50 digits from the paper's coefficients "
                                 "(computed, not printed)"))
        bad = [m for m in meta if not m["pass"]]
        rows.append(_check(f"{name}: edition named and u_r = {ur:g} in all {len(meta)} results, no note inside the "
                           "range", not bad, bad[0]["note"] if bad else meta[0]["note"]))
    for r, w in zip(worked, out[2 * len(grid):]):
        value = float(r["rho_kg_m3"])
        rows.append(_row(f"{float(r['p_Pa']):g} Pa, {float(r['t_C']):g} degC, rh {float(r['rh']):g} (printed worked "
                         "value)", value, float.fromhex(w[7]),
                         1e-13 + ref.half_unit_last_digit(r["rho_kg_m3"]) / value, "relative",
                         f"printed: {r['source']}"))
    return _table("HU-EDITIONS", reqs, "the density after CIPM-81/91 and CIPM-2007 with xCO2 (C++ API)",
                  "rho in kg/m3", "relative", rows)


# Note bits (kavlon/moist_air.hpp).
P_, T_, RH_, WATER_, ICE_, ENH_ = 1, 2, 4, 8, 16, 32


def ranges_table(program, reqs):
    d = 0.01  # K beyond a temperature bound
    density = [  # (p, T, rh, the notes expected)
        (60000.0, 293.15, 0.5, 0), (60000.0 - 1.0, 293.15, 0.5, P_),
        (110000.0, 293.15, 0.5, 0), (110000.0 + 1.0, 293.15, 0.5, P_),
        (101325.0, 288.15, 0.5, 0), (101325.0, 288.15 - d, 0.5, T_),
        (101325.0, 300.15, 0.5, 0), (101325.0, 300.15 + d, 0.5, T_),
        (101325.0, 293.15, 1.0, 0), (101325.0, 293.15, 1.001, RH_),
        (59000.0, 330.15, 1.001, P_ | T_ | RH_)]
    saturation = [  # (phase, p, T, the notes expected)
        (0, 101325.0, 273.16, 0), (0, 101325.0, 273.16 - d, WATER_),
        (0, 101325.0, 373.15, 0), (0, 101325.0, 373.15 + d, ENH_),
        (0, 101325.0, 223.15, WATER_), (0, 101325.0, 223.15 - d, WATER_ | ENH_),
        (0, 2e6, 293.15, 0), (0, 2e6 + 1.0, 293.15, ENH_),
        (1, 101325.0, 273.15, 0), (1, 101325.0, 273.16 + d, ICE_ | ENH_),
        (1, 101325.0, 173.15, 0), (1, 101325.0, 173.15 - d, ENH_),
        (1, 101325.0, 50.0, ENH_), (1, 101325.0, 50.0 - d, ICE_ | ENH_)]
    texts = {0: ("600 hPa", "1100 hPa"), 1: ("15 degC", "27 degC"), 2: ("0 <= rh <= 1",),
             3: ("273.16 K", "647.096 K"), 4: ("50 K", "273.16 K"), 5: ("-50..100 degC", "-100..0 degC", "2 MPa")}
    lines = [f"rho 2 {_h(p)} {_h(T)} {_h(rh)} {_h(0.0004)}" for p, T, rh, _ in density]
    lines += [f"sat {ph} {_h(p)} {_h(T)}" for ph, p, T, _ in saturation]
    lines += [f"range {i}" for i in texts]
    out = _run(program, lines)
    rows = []
    for (p, T, rh, want), w in zip(density, out):
        got = int(w[9])
        rows.append(_check(f"CIPM-2007 at {p:g} Pa, {T - 273.15:.2f} degC, rh {rh:g}", got == want,
                           f"notes {got}, expected {want}"))
    for (ph, p, T, want), w in zip(saturation, out[len(density):]):
        got = int(w[4])
        rows.append(_check(f"{'frost' if ph else 'dew'} point {T:.2f} K at {p:g} Pa", got == want,
                           f"notes {got}, expected {want}"))
    for (i, words), w in zip(texts.items(), out[len(density) + len(saturation):]):
        text = " ".join(w[2:])
        rows.append(_check(f"the text of note {1 << i}: {text}", all(x in text for x in words),
                           "states " + ", ".join(words)))
    return _table("HU-RANGES", reqs, "the ranges of the equations, and a note for each state outside (C++ API)",
                  "the note bits of kavlon/moist_air.hpp", "check", rows)


def tables(program, reqs):
    out = []
    for make in (vapour_table, dewpoint_table, editions_table, ranges_table):
        try:
            out.append(make(program, reqs))
        except (RuntimeError, OSError, ValueError, IndexError, subprocess.TimeoutExpired) as e:
            req = {vapour_table: "HU-VAPOUR", dewpoint_table: "HU-DEWPOINT", editions_table: "HU-EDITIONS",
                   ranges_table: "HU-RANGES"}[make]
            out.append(_table(req, reqs, f"{PROGRAM} did not answer", "-", "check",
                              [_check(f"{PROGRAM} did not answer", False, str(e))]))
    return out


def not_applicable(reqs, why):
    """A DLL record (or one without the build's program): a table per
    requirement that says why it does not apply; informative, no verdict of
    a check."""
    out = []
    for req in REQUIREMENTS:
        row = _check(why, True, "the requirement is not applied in this record")
        row["informative"] = True
        t = _table(req, reqs, "not applicable to this record", "-", "check", [row])
        t["not_applicable"] = why
        out.append(t)
    return out
