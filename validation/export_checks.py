"""Every export, numerically: each against its own documented formula in
60-digit arithmetic (formulas.py), the unit and humidity-state variants and
the composite nozzle flows against their base exports bit for bit, the
calibration-condition pair and the statuses of LFEQall.

Each table names the requirement (requirements.toml) it decides.
"""
import itertools
import os
import math

import formulas
from kavlon_c import bits

T0 = 273.15

# ---------------------------------------------------------------------------
# Test states
# ---------------------------------------------------------------------------
P_PA = (60000.0, 80000.0, 101325.0, 110000.0)
T_K = (273.15, 283.15, 293.15, 303.15, 313.15)
RH = (0.0, 0.35, 0.8, 1.0)
# Irregular states: not on any round grid, and the ends of the range.
EXTRA = ((97325.34, 296.4817, 0.437), (101325.0, 233.15, 0.5), (101325.0, 373.15, 0.2),
         (200000.0, 350.0, 0.9), (65432.1, 288.888, 0.0123))
STATES = list(itertools.product(P_PA, T_K, RH)) + list(EXTRA)
# Practical units: hPa, degC, percent.
STATES_2 = list(itertools.product((600.0, 800.0, 1013.25, 1100.0), (0.0, 10.0, 20.0, 30.0, 40.0),
                                  (0.0, 35.0, 80.0, 100.0))) + [(973.2534, 23.3317, 43.7)]
FEW = list(itertools.product((60000.0, 101325.0, 110000.0), T_K, (0.0, 0.5, 1.0))) + list(EXTRA)
NOZZLE_CONSTANTS = ((12.5, 3.6e-9), (0.0421, -2e-8))          # K (m^3/h or m^3/s), k (1/Pa)
NORMAL_STATES = ((101325.0, 273.15, 0.0), (100000.0, 293.15, 0.5))
LFE_RECORDS = (  # mode, s, d, c0..c3
    (0, 1e-2, 1.0, 0.0312, 119.84, -2.137, 0.352),
    (0, 1.0, 6e4, 0.0, 1.0, 0.0, 0.0),
    (1, 1e-12, 1.0, 0.0312, 119.84, -2.137, 0.352),
)
LFE_DP = (25.0, 250.0, 2000.0)
# States where f h psv/p > 1: the mole fraction is capped at 1.
CAPPED = ((60000.0, 373.15, 1.0), (60000.0, 373.15, 0.8), (50000.0, 363.15, 1.0), (50000.0, 363.15, 0.8),
          (55000.0, 368.15, 0.9))


def formula_cases():
    """(export, args) of every formula case, grouped by requirement."""
    cases = {"FR-DENSITY": [], "FR-VISCOSITY": [], "FR-NOZZLE": [], "FR-LFE": [], "FN-VAPOUR-CAP": []}
    for p, T, rh in CAPPED:
        cases["FN-VAPOUR-CAP"] += [("DensityAir", (p, T, rh)), ("ViscosityHumAirKW", (p, T, rh)),
                                   ("NozzleQvPTB", (p, T, rh, 12.5, 3.6e-9)), ("NozzleQmPTB", (p, T, rh, 12.5, 3.6e-9))]
    for p, T, rh in STATES:
        cases["FR-DENSITY"].append(("DensityAir", (p, T, rh)))
        cases["FR-DENSITY"].append(("DensityAirH", (p, T, rh, p * 0.93 + 1234.5, T - 4.75)))
        cases["FR-VISCOSITY"].append(("ViscosityHumAirKW", (p, T, rh)))
        cases["FR-VISCOSITY"].append(("ViscosityHumAirKWH", (p, T, T - 6.5, rh)))
    for T in sorted({s[1] for s in STATES}):
        cases["FR-VISCOSITY"].append(("ViscosityDryAirKW", (T,)))
    for p, t, rh in STATES_2:
        cases["FR-DENSITY"].append(("DensityAir2", (p, t, rh)))
        cases["FR-VISCOSITY"].append(("ViscosityHumAirKW2", (p, t, rh)))
    for t in (-20.0, 0.0, 10.0, 20.0, 23.3317, 30.0, 40.0, 100.0):
        cases["FR-VISCOSITY"].append(("ViscosityDryAirKW2", (t,)))
    for (p, T, rh), (K, k) in itertools.product(FEW, NOZZLE_CONSTANTS):
        cases["FR-NOZZLE"].append(("NozzleQvPTB", (p, T, rh, K, k)))
        cases["FR-NOZZLE"].append(("NozzleQmPTB", (p, T, rh, K, k)))
        for pn, Tn, rhn in NORMAL_STATES:
            cases["FR-NOZZLE"].append(("NozzleQnPTB", (p, T, rh, pn, Tn, rhn, K, k)))
            cases["FR-NOZZLE"].append(("NozzleQallPTB", (p, T, rh, pn, Tn, rhn, K, k)))
    for (p, T, rh), rec, dp in itertools.product(FEW, LFE_RECORDS, LFE_DP):
        mode, s, d, *c = rec
        pn, Tn, rhn = NORMAL_STATES[0]
        cases["FR-LFE"].append(("LFEQall", (dp, p, T, rh, pn, Tn, rhn, mode, s, d, *c)))
    return cases


RESULT_NAMES = {"NozzleQallPTB": ("Qv", "Qm", "Qn"), "LFEQall": ("Qv", "Qm", "Qn")}


def _fmt_args(args):
    return ", ".join(f"{a:g}" if isinstance(a, float) else str(a) for a in args)


def exact_values(cache=None):
    """{(export, args): [(exact, bound)]} of every formula case, from the
    60-digit evaluation; with `cache` (a file), read from it when it was
    written by the same formulas and cases, else computed and written there.
    The exact values depend on the cases alone, not on the library: the fault
    test, which validates some fifty libraries on the same cases, computes
    them once."""
    import hashlib
    import json
    import mpmath as mp
    key = hashlib.sha256()
    for f in (formulas.__file__, __file__):
        with open(f, "rb") as fh:
            key.update(fh.read())
    key = key.hexdigest()
    if cache and os.path.isfile(cache):
        try:
            with open(cache) as f:
                data = json.load(f)
            if data.get("key") == key:
                return {(n, tuple(a)): [(mp.mpf(v), mp.mpf(b)) for v, b in r] for n, a, r in data["values"]}
        except (OSError, ValueError, KeyError):
            pass
    values = {}
    for cases in formula_cases().values():
        for name, args in cases:
            values[(name, tuple(args))] = formulas.evaluate(name, [float(a) for a in args])
    if cache:
        tmp = f"{cache}.{os.getpid()}"
        with open(tmp, "w") as f:
            json.dump({"key": key, "values": [(n, list(a), [(mp.nstr(v, 70), mp.nstr(b, 70)) for v, b in r])
                                              for (n, a), r in values.items()]}, f)
        os.replace(tmp, cache)
    return values


def formula_tables(lib, requirements, cache=None):
    """One table per formula requirement: per export, every case against the
    exact documented formula; a row per export with its worst case."""
    tables = []
    exact_of = exact_values(cache)
    for req, cases in formula_cases().items():
        per_export = {}
        for name, args in cases:
            status, outs = lib.call(name, *args)
            exact = exact_of[(name, tuple(args))]
            for i, (got, (v, bound)) in enumerate(zip(outs, exact)):
                dev = got - v
                ok = status == 0 and math.isfinite(got) and abs(dev) <= bound
                u = formulas.ulp(v)
                rec = per_export.setdefault(name, {"cases": 0, "failed": 0, "worst": None,
                                                   "max_bound_ulp": 0.0, "max_dev_ulp": 0.0})
                rec["cases"] += 1
                ratio = float(abs(dev) / bound) if bound > 0 else (0.0 if dev == 0 else math.inf)
                if not ok:
                    rec["failed"] += 1
                    ratio = max(ratio, math.inf if not math.isfinite(got) or status else ratio)
                rec["max_bound_ulp"] = max(rec["max_bound_ulp"], float(bound) / u)
                rec["max_dev_ulp"] = max(rec["max_dev_ulp"], float(abs(dev)) / u if math.isfinite(got) else math.inf)
                if rec["worst"] is None or ratio > rec["worst"][0]:
                    label = RESULT_NAMES.get(name, ("",) * 3)[i]
                    rec["worst"] = (ratio, f"{name}({_fmt_args(args)}){' ' + label if label else ''}",
                                    float(v), got, float(dev) / u, float(bound) / u, status)
        rows = []
        for name, rec in per_export.items():
            ratio, state, v, got, dev_ulp, bound_ulp, status = rec["worst"]
            rows.append({"state": f"{name}: {rec['cases']} results; largest |dev|/B at {state}",
                         "reference": v, "kavlon": got, "kind": "ulp", "deviation": dev_ulp,
                         "tolerance": bound_ulp, "pass": rec["failed"] == 0,
                         "note": f"{rec['failed']} of {rec['cases']} outside B; largest |dev| "
                                 f"{rec['max_dev_ulp']:.2f} ulp, largest B {rec['max_bound_ulp']:.1f} ulp"
                                 + (f"; status {status}" if status else "")})
        r = requirements[req]
        tables.append({
            "id": req.lower(), "req": req, "title": f"{req}: {', '.join(r['exports'])} against their documented formula",
            "source": r["source"], "quantity": "result of each export, deviation and bound in ulp of the exact value",
            "deviation_kind": "ulp", "rows": rows, "tolerance_reason": r["criterion"],
            # The largest deviation of any result (the rows show each export's
            # case of the largest deviation relative to its bound, not the same).
            "max_abs_deviation": max((rec["max_dev_ulp"] for rec in per_export.values()), default=float("nan")),
            "passed": all(x["pass"] for x in rows), "exports": list(per_export),
            "cases": sum(rec["cases"] for rec in per_export.values())})
    return tables


def _same(a, b):
    return bits(a) == bits(b)


def _table(req, requirements, title, rows, quantity):
    r = requirements[req]
    return {"id": req.lower(), "req": req, "title": f"{req}: {title}", "source": r["source"],
            "quantity": quantity, "deviation_kind": "exact", "rows": rows,
            "tolerance_reason": r["criterion"],
            "max_abs_deviation": max((abs(x["deviation"]) for x in rows
                                      if isinstance(x["deviation"], (int, float)) and math.isfinite(x["deviation"])),
                                     default=0.0),
            "passed": all(x["pass"] for x in rows)}


def _ulps(a, b):
    if not (math.isfinite(a) and math.isfinite(b)):
        return 0.0 if _same(a, b) else math.inf
    def o(x):
        i = bits(x)
        return i if i < 1 << 63 else (1 << 63) - i
    return float(abs(o(a) - o(b)))


def _identity_row(label, got, want, note=""):
    ok = all(_same(g, w) for g, w in zip(got, want)) and len(got) == len(want)
    dev = max((_ulps(g, w) for g, w in zip(got, want)), default=0.0)
    return {"state": label, "reference": want[0] if want else None, "kavlon": got[0] if got else None,
            "kind": "ulp", "deviation": dev, "tolerance": 0.0, "pass": ok, "note": note}


def variant_table(lib, requirements):
    """The '2' exports against their SI exports at the converted units, the
    'H' exports at the gas state against their base exports."""
    groups = {}
    for p, t, rh in STATES_2:
        P, T, RHf = p * 100.0, t + 273.15, rh * 0.01       # the documented conversions, as doubles
        groups.setdefault("DensityAir2(p, t, rh) = DensityAir(p*100, t + 273.15, rh*0.01)", []).append(
            (lib.call("DensityAir2", p, t, rh), lib.call("DensityAir", P, T, RHf), (p, t, rh)))
        groups.setdefault("ViscosityHumAirKW2(p, t, rh) = ViscosityHumAirKW(p*100, t + 273.15, rh*0.01)", []).append(
            (lib.call("ViscosityHumAirKW2", p, t, rh), lib.call("ViscosityHumAirKW", P, T, RHf), (p, t, rh)))
        groups.setdefault("ViscosityDryAirKW2(t) = ViscosityDryAirKW(t + 273.15)", []).append(
            (lib.call("ViscosityDryAirKW2", t), lib.call("ViscosityDryAirKW", T), (t,)))
    for p, T, rh in STATES:
        groups.setdefault("DensityAirH(p, T, rh, p, T) = DensityAir(p, T, rh)", []).append(
            (lib.call("DensityAirH", p, T, rh, p, T), lib.call("DensityAir", p, T, rh), (p, T, rh)))
        groups.setdefault("ViscosityHumAirKWH(p, T, T, rh) = ViscosityHumAirKW(p, T, rh)", []).append(
            (lib.call("ViscosityHumAirKWH", p, T, T, rh), lib.call("ViscosityHumAirKW", p, T, rh), (p, T, rh)))
    rows = []
    for label, results in groups.items():
        bad = [(a, b, s) for (a, b, s) in results if a[0] != 0 or b[0] != 0 or not _same(a[1][0], b[1][0])]
        worst = max(results, key=lambda x: _ulps(x[0][1][0], x[1][1][0]))
        rows.append({"state": f"{label}: {len(results)} states", "reference": worst[1][1][0],
                     "kavlon": worst[0][1][0], "kind": "ulp",
                     "deviation": _ulps(worst[0][1][0], worst[1][1][0]), "tolerance": 0.0,
                     "pass": not bad,
                     "note": (f"{len(bad)} differ, first at {_fmt_args(bad[0][2])}" if bad else "bit for bit")})
    return _table("FN-VARIANTS", requirements, "the '2' and 'H' exports against their base exports", rows,
                  "result bits; deviation in ulp")


def nozzle_identity_table(lib, requirements):
    groups = {"NozzleQallPTB = (NozzleQvPTB, NozzleQmPTB, NozzleQnPTB)": [],
              "NozzleQmPTB = NozzleQvPTB · DensityAir": [],
              "NozzleQnPTB = (NozzleQvPTB · DensityAir(p, T, rh)) / DensityAir(p_n, T_n, rh_n)": []}
    for (p, T, rh), (K, k), (pn, Tn, rhn) in itertools.product(FEW, NOZZLE_CONSTANTS, NORMAL_STATES):
        sv, (qv,) = lib.call("NozzleQvPTB", p, T, rh, K, k)
        sm, (qm,) = lib.call("NozzleQmPTB", p, T, rh, K, k)
        sn, (qn,) = lib.call("NozzleQnPTB", p, T, rh, pn, Tn, rhn, K, k)
        sa, qall = lib.call("NozzleQallPTB", p, T, rh, pn, Tn, rhn, K, k)
        rho, rho_n = lib.density(p, T, rh), lib.density(pn, Tn, rhn)
        ok = sv == sm == sn == sa == 0
        groups["NozzleQallPTB = (NozzleQvPTB, NozzleQmPTB, NozzleQnPTB)"].append((qall, [qv, qm, qn], ok))
        groups["NozzleQmPTB = NozzleQvPTB · DensityAir"].append(([qm], [qv * rho], ok))
        groups["NozzleQnPTB = (NozzleQvPTB · DensityAir(p, T, rh)) / DensityAir(p_n, T_n, rh_n)"].append(
            ([qn], [(qv * rho) / rho_n], ok))
    rows = []
    for label, results in groups.items():
        bad = [r for r in results if not r[2] or not all(_same(a, b) for a, b in zip(r[0], r[1]))]
        worst = max(results, key=lambda r: max(_ulps(a, b) for a, b in zip(r[0], r[1])))
        rows.append(_identity_row(f"{label}: {len(results)} calls", worst[0], worst[1],
                                  f"{len(bad)} differ" if bad else "bit for bit"))
        rows[-1]["pass"] = not bad
    return _table("FN-NOZZLE", requirements, "the composite nozzle flows against the single exports", rows,
                  "result bits; deviation in ulp")


def calibration_table(lib, requirements):
    """Must run before anything else sets the pair: the initial values."""
    rows = []
    st, (p0, T0_) = lib.call("NozzleGetCalConditions")
    rows.append(_identity_row("NozzleGetCalConditions after loading: (100000.0 Pa, 293.15 K)",
                              [p0, T0_], [100000.0, 293.15], f"status {st}"))
    rows[-1]["pass"] &= st == 0
    args = (97325.34, 296.4817, 0.437, 101325.0, 273.15, 0.0, 12.5, 3.6e-9)
    before = lib.call("NozzleQallPTB", *args)
    for pair in ((101325.0, 294.26), (-1.5e300, 5e-324), (float("inf"), -0.0)):
        ss = lib.call("NozzleSetCalConditions", *pair)[0]
        sg, got = lib.call("NozzleGetCalConditions")
        rows.append(_identity_row(f"NozzleSetCalConditions({pair[0]!r}, {pair[1]!r}) then Get", got, list(pair),
                                  f"status {ss} / {sg}"))
        rows[-1]["pass"] &= ss == 0 and sg == 0
    after = lib.call("NozzleQallPTB", *args)
    rows.append(_identity_row("NozzleQallPTB before and after the pair was set", after[1], before[1],
                              f"status {before[0]} / {after[0]}"))
    rows[-1]["pass"] &= before[0] == after[0] == 0
    lib.call("NozzleSetCalConditions", 100000.0, 293.15)
    return _table("FN-CALCOND", requirements, "NozzleSetCalConditions and NozzleGetCalConditions", rows,
                  "the stored pair and the flows, bits")


SENTINELS = [0x4059000000000000, 0xC0C3880000000000, 0x7FF4000000000123]   # 100.0, -10000.0, a signalling NaN


def lfe_status_table(lib, requirements):
    rows = []
    flow = (250.0, 97325.34, 296.4817, 0.437, 101325.0, 273.15, 0.0)
    rec = (0.0312, 119.84, -2.137, 0.352)
    for mode, d, want, label in ((2, 1.0, -400, "mode 2"), (-1, 1.0, -400, "mode -1"),
                                 (2, 0.0, -400, "mode 2 and d = 0 (mode tested first)"),
                                 (0, 0.0, -500, "mode 0, d = 0"), (1, 0.0, -500, "mode 1, d = 0"),
                                 (1, float("nan"), -500, "mode 1, d NaN"),
                                 (0, 2.2204460492503e-16, -500, "mode 0, |d| just below 2^-52"),
                                 (0, 2.0 ** -52, 0, "mode 0, d = 2^-52 accepted"),
                                 (1, -(2.0 ** -52), 0, "mode 1, d = -2^-52 accepted")):
        st, outs = lib.call("LFEQall", *flow, mode, 1e-2, d, *rec, init=SENTINELS)
        untouched = [bits(o) for o in outs] == SENTINELS
        ok = st == want and (untouched if want else (not untouched and all(math.isfinite(o) for o in outs)))
        rows.append({"state": f"LFEQall {label}", "reference": want, "kavlon": st, "kind": "status",
                     "deviation": 0 if st == want else st - want, "tolerance": 0.0, "pass": ok,
                     "note": "results untouched" if untouched else "results written"})
    # The reference viscosity of mode 0, through mode 0 with Y = 1:
    # Qv = (1*eta_ref)/eta(p, 294.26 K, 0) is 1.0 only when eta equals eta_ref.
    for p in (60000.0, 101325.0, 110000.0):
        st, qv, _, _ = lib.lfe(100.0, p, 294.26, 0.0, 101325.0, 273.15, 0.0, 0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0)
        rows.append({"state": f"ReferenceViscosity = ViscosityHumAirKW({p:g} Pa, 294.26 K, 0): LFEQall mode 0, Y = 1",
                     "reference": 1.0, "kavlon": qv, "kind": "absolute", "deviation": qv - 1.0,
                     "tolerance": 0.0, "pass": st == 0 and qv == 1.0, "note": f"status {st}"})
    return _table("FN-LFESTATUS", requirements, "the statuses of LFEQall and its reference viscosity", rows,
                  "status; results untouched on error")
