"""The comparisons of the report: the library under test against published
data and formulas (tables with deviation, tolerance and pass/fail), and its
sensitivity coefficients.

Every Kavlon number here comes from a call of the library through its C
interface at this run; every reference number from references.py or from a
data file with its source.
"""
import math

import numpy as np

import references as ref

T0 = 273.15
P_ATM = 101325.0      # Pa
ULP1 = 2.0 ** -52     # relative spacing of doubles at 1


def _row(state, reference, kavlon, tolerance, kind="relative", note=""):
    if kind == "relative":
        deviation = (kavlon - reference) / reference
    else:
        deviation = kavlon - reference
    ok = bool(abs(deviation) <= tolerance) and math.isfinite(deviation)
    return {"state": state, "reference": reference, "kavlon": kavlon, "kind": kind,
            "deviation": deviation, "tolerance": tolerance, "pass": ok, "note": note}


def _table(tid, title, source, quantity, kind, rows, tolerance_reason, **extra):
    for r in rows:
        r.setdefault("kind", kind)
    # The largest deviation of the judged rows (a row shown outside the
    # requirement's range is informative and does not count).
    devs = [abs(r["deviation"]) for r in rows
            if r["kind"] == kind and not r.get("informative") and math.isfinite(r["deviation"])]
    t = {"id": tid, "title": title, "source": source, "quantity": quantity,
         "deviation_kind": kind, "rows": rows, "tolerance_reason": tolerance_reason,
         "max_abs_deviation": max(devs) if devs else float("nan"),
         "passed": all(r["pass"] for r in rows)}
    t.update(extra)
    return t


def _grid_rows(p_list, t_grid, rh_grid, dev, tolerance, reference_name):
    """One summary row per pressure: the largest |deviation| over t and rh."""
    rows = []
    for i, p in enumerate(p_list):
        d = dev[i]
        j, k = np.unravel_index(np.nanargmax(np.abs(d)), d.shape)
        worst = float(d[j, k])
        rows.append({"state": f"{p / 100:g} hPa, {t_grid[0]:g}–{t_grid[-1]:g} °C, "
                              f"{rh_grid[0] * 100:g}–{rh_grid[-1] * 100:g} %rh ({d.size} states): "
                              f"largest at {t_grid[j]:g} °C, {rh_grid[k] * 100:g} %rh",
                     "reference": reference_name, "kavlon": None, "deviation": worst,
                     "tolerance": tolerance, "pass": bool(np.all(np.abs(d) <= tolerance)),
                     "note": f"mean {float(np.mean(d)):.3g}"})
    return rows


# ---------------------------------------------------------------------------
# Density of moist air
# ---------------------------------------------------------------------------
GRID_P_HPA = np.arange(600.0, 1100.0 + 1e-9, 50.0)
GRID_T_C = np.arange(0.0, 40.0 + 1e-9, 1.0)
GRID_RH = np.arange(0.0, 1.0 + 1e-9, 0.05)


def density_grid(lib):
    shape = (len(GRID_P_HPA), len(GRID_T_C), len(GRID_RH))
    rho = np.empty(shape)
    for i, p in enumerate(GRID_P_HPA * 100.0):
        for j, t in enumerate(GRID_T_C):
            for k, rh in enumerate(GRID_RH):
                rho[i, j, k] = lib.density(p, t + T0, rh)
    P, T, RH = np.meshgrid(GRID_P_HPA * 100.0, GRID_T_C + T0, GRID_RH, indexing="ij")
    return rho, P, T, RH


def _cipm81_published(p, T, rh):
    """The CIPM-81 equation as published (Giacomo's R, Ma, Mv), in 60 digits."""
    import mpmath as mp
    with mp.workdps(60):
        return _cipm81_published_60(mp, mp.mpf(p), mp.mpf(T), mp.mpf(rh))


def _cipm81_published_60(mp, p, T, rh):
    t = T - mp.mpf("273.15")
    f = mp.mpf("1.00062") + mp.mpf("3.14e-8") * p + mp.mpf("5.6e-7") * t * t
    psv = mp.exp(mp.mpf("1.2811805e-5") * T * T + mp.mpf("-1.9509874e-2") * T + mp.mpf("34.04926034")
                 + mp.mpf("-6.3536311e3") / T)
    xv = f * rh * psv / p
    Z = (1 - p / T * (mp.mpf("1.62419e-6") + mp.mpf("-2.8969e-8") * t + mp.mpf("1.0880e-10") * t * t
                      + (mp.mpf("5.757e-6") + mp.mpf("-2.589e-8") * t) * xv
                      + (mp.mpf("1.9297e-4") + mp.mpf("-2.285e-6") * t) * xv * xv)
         + (p / T) ** 2 * (mp.mpf("1.73e-11") + mp.mpf("-1.034e-8") * xv * xv))
    R, Ma, Mv = mp.mpf("8.31441"), mp.mpf("28.9635e-3"), mp.mpf("18.015e-3")
    rho = p * Ma / (Z * R * T) * (1 - xv * (1 - Mv / Ma))
    # The two known deviations of the library's constants, as predicted
    # relative deviation of its density from this one.
    R_a = mp.mpf("287.0651322")
    predicted = (R / Ma) / R_a * (1 - mp.mpf("0.378") * xv) / (1 - (1 - Mv / Ma) * xv) - 1
    return rho, xv, predicted


def density_cipm81(lib, grid, req):
    """PA-DENSITY-81: Kavlon against the 1981 equation as published, the
    known deviations DV-RA and DV-VAPOUR predicted from the two constants."""
    tol = req["tolerance_model"]
    rows = []
    # The data file's values check this report's implementation of the paper.
    for r in ref.read_csv("moist-air-density.csv"):
        if not r["source"].startswith("CIPM81"):
            continue
        p, t, rh = float(r["p_Pa"]), float(r["t_C"]), float(r["rh"])
        rho, xv, predicted = _cipm81_published(p, t + T0, rh)
        rows.append(_row(f"{p:g} Pa, {t:g} °C, rh {rh:g}: this report's CIPM-81 against the data file",
                         float(r["rho_kg_m3"]), float(rho), ref.half_unit_last_digit(r["rho_kg_m3"]),
                         kind="absolute", note=f"{r['kind']}: {r['source']}; half a unit of its last digit"))
        kav = lib.density(p, t + T0, rh)
        dev = (kav - float(rho)) / float(rho)
        rows.append(_row(f"{p:g} Pa, {t:g} °C, rh {rh:g}: Kavlon against CIPM-81 ({float(rho):.10f} kg/m³)",
                         float(predicted), dev, tol, kind="absolute",
                         note=f"column Reference: the deviation DV-RA + DV-VAPOUR predict; column Kavlon: "
                              f"the deviation found; Kavlon {kav:.10f}"))
    # The grid, in double precision (1e-15 against the 1e-12 criterion).
    rho_k, P, T, RH = grid
    c = ref.CIPM81
    reference = ref.moist_air_density(c, P, T, RH)
    xv = ref.mole_fraction_vapour(c, P, T, RH)
    predicted = (c.R / c.Ma_0004) / 287.0651322 * (1 - 0.378 * xv) / (1 - (1 - c.Mv / c.Ma_0004) * xv) - 1
    dev = (rho_k - reference) / reference
    resid = dev - predicted
    rows += _grid_rows(GRID_P_HPA * 100.0, GRID_T_C, GRID_RH, resid, tol,
                       "deviation minus DV-RA + DV-VAPOUR")
    return _table(
        "density-cipm81", "PA-DENSITY-81: moist-air density against the CIPM-81 equation as published",
        "P. Giacomo, Metrologia 18 (1982) 33-40 (R = 8.31441 J/(mol K), Ma = 28.9635 g/mol, "
        "Mv = 18.015 g/mol), evaluated in this report; the data file's values (data/moist-air-density.csv) "
        "check that evaluation",
        "relative deviation of ρ, less the deviation the two known constants predict", "absolute", rows,
        req["criterion"], grid_deviation=dev, grid_predicted=predicted, req="PA-DENSITY-81")


def density_cipm2007(lib, grid, req):
    rho, P, T, RH = grid
    reference = ref.moist_air_density(ref.CIPM2007, P, T, RH)
    dev = (rho - reference) / reference
    tol = req["tolerance"]
    rows = _grid_rows(GRID_P_HPA * 100.0, GRID_T_C, GRID_RH, dev, tol, "CIPM-2007 equation")
    for r in ref.read_csv("moist-air-density.csv"):
        if r["source"].startswith("CIPM2007"):
            p, t, rh = float(r["p_Pa"]), float(r["t_C"]), float(r["rh"])
            value = float(r["rho_kg_m3"])
            rows.append(_row(f"{p:g} Pa, {t:g} °C, rh {rh:g} (worked value)", value,
                             lib.density(p, t + T0, rh), tol + ref.half_unit_last_digit(r["rho_kg_m3"]) / value,
                             note=f"{r['kind']}: {r['source']}"))
    return _table(
        "density-cipm2007",
        "PA-DENSITY-2007: moist-air density against the CIPM-2007 revision over 600–1100 hPa, 0–40 °C, 0–100 %rh",
        "A. Picard, R. S. Davis, M. Gläser, K. Fujii, Metrologia 45 (2008) 149-155, equation "
        "evaluated in this report (xCO2 = 0.0004); worked value from S. V. Gupta, Mass Metrology (Springer "
        "Series in Materials Science 155, Springer, 2012), chapter 'Air Density and Buoyancy Correction', pp. 171-197",
        "ρ in kg/m³", "relative", rows, req["criterion"],
        grid_deviation=dev, u_2007=ref.CIPM2007_FORMULA_U_REL, req="PA-DENSITY-2007")


def viscosity_reference_checks(req):
    """The LJ2004 implementation of this report against the paper's own check
    values and the correlation values of the data file."""
    rows = []
    for r in ref.read_csv("air-viscosity-dry.csv"):
        T, value = float(r["T_K"]), float(r["eta_uPa_s"])
        if r["rho_mol_dm3"]:
            # At a given molar density: the dilute gas plus the residual term.
            rho = float(r["rho_mol_dm3"])
            mine = float(ref.lj_dilute_viscosity(T) + ref.lj_residual_viscosity(T, rho))
            rows.append(_row(f"{T:g} K, {rho:g} mol/dm³", value, mine, ref.half_unit_last_digit(r["eta_uPa_s"]),
                             kind="absolute", note=f"{r['kind']}: {r['source']}; {r['note']}"))
            continue
        p = float(r["p_Pa"])
        mine = float(ref.lj_dilute_viscosity(T)) if p == 0 else float(ref.lj_viscosity(T, p))
        if r["kind"] == "published":
            tol = ref.half_unit_last_digit(r["eta_uPa_s"])
        else:
            tol = 2 * ref.half_unit_last_digit(r["eta_uPa_s"])
        rows.append(_row(f"{T:g} K, {p:g} Pa", value, mine, tol, kind="absolute",
                         note=f"{r['kind']}: {r['source']}"))
    return _table(
        "viscosity-reference-implementation",
        "PA-VISCOSITY-DRY (reference): Lemmon–Jacobsen 2004 as implemented in this report, against its check values",
        "E. W. Lemmon, R. T. Jacobsen, Int. J. Thermophys. 25 (2004) 21-69, Table V "
        "(published: two of the dilute gas, four at finite density, which test the residual term) and "
        "correlation values at 101325 Pa (data/air-viscosity-dry.csv)",
        "η in µPa s (the column Kavlon holds this report's implementation)", "absolute", rows,
        "half a unit in the last printed digit for the published check values, one unit for "
        "the computed ones (their density of state may differ in the fifth digit)", req="PA-VISCOSITY-DRY")


VISC_T_C = np.arange(-20.0, 100.0 + 1e-9, 1.0)


def viscosity_dry(lib, req):
    T = VISC_T_C + T0
    kavlon = np.array([lib.viscosity_dry(x) for x in T]) * 1e6
    lj = ref.lj_viscosity(T, P_ATM)
    dev = (kavlon - lj) / lj
    tol = req["tolerance"]
    rows = []
    for t in (-20, -10, 0, 10, 15, 20, 25, 30, 40, 50, 60, 80, 100):
        rows.append(_row(f"{t:g} °C, 101325 Pa", float(ref.lj_viscosity(t + T0, P_ATM)),
                         lib.viscosity_dry(t + T0) * 1e6, tol))
    # The check values of the data file at atmospheric pressure (those of the
    # dilute gas, at zero density, check this report's implementation in the
    # table before).
    for r in ref.read_csv("air-viscosity-dry.csv"):
        if not r["p_Pa"]:
            continue
        Tc, pc = float(r["T_K"]), float(r["p_Pa"])
        if pc != P_ATM:
            continue
        note = f"{r['kind']}: {r['source']}"
        rows.append(_row(f"{Tc:g} K, {pc:g} Pa (check value)", float(r["eta_uPa_s"]),
                         lib.viscosity_dry(Tc) * 1e6, tol, note=note))
    rows.append({"state": f"−20..100 °C every 1 K ({len(T)} temperatures); largest at "
                          f"{VISC_T_C[int(np.argmax(np.abs(dev)))]:g} °C",
                 "reference": "LJ2004", "kavlon": None,
                 "deviation": float(dev[int(np.argmax(np.abs(dev)))]), "tolerance": tol,
                 "pass": bool(np.all(np.abs(dev) <= tol)), "note": ""})
    return _table(
        "viscosity-dry", "PA-VISCOSITY-DRY: dry-air viscosity against Lemmon–Jacobsen 2004, −20…100 °C",
        "LJ2004 correlation (dilute gas and residual term) at 101325 Pa, evaluated in this report",
        "η in µPa s", "relative", rows, req["criterion"], req="PA-VISCOSITY-DRY",
        curve={"t_C": VISC_T_C, "deviation": dev, "kavlon": kavlon, "reference": lj})


def viscosity_humid_ratio(lib, req):
    rows = []
    points = []
    for r in ref.read_csv("air-viscosity-humid-ratio.csv"):
        t, rh = float(r["t_C"]), float(r["rh_percent"]) / 100.0
        T = t + T0
        ratio = lib.viscosity_humid(P_ATM, T, rh) / lib.viscosity_dry(T)
        # One criterion, inside the range the requirement relies on; above
        # it the drift is the stated limitation DV-HUMID-VISCOSITY, shown.
        tol = req["tolerance"]
        row = _row(f"{t:g} °C, {rh * 100:g} %rh, 101325 Pa (xv {r['xv']})",
                   float(r["eta_humid_over_eta_dry"]), ratio, tol, kind="absolute",
                   note=f"{r['kind']}: {r['source']}")
        if t > req["max_t_C"]:
            row["informative"] = True
            row["note"] += f"; outside the validated range (DV-HUMID-VISCOSITY): {'within' if row['pass'] else 'beyond'} U"
            row["pass"] = True
        rows.append(row)
        points.append((t, float(r["xv"]), float(r["eta_humid_over_eta_dry"]), ratio))
    curves = {}
    for t in (20.0, 30.0, 40.0, 50.0):
        rh = np.linspace(0.0, 1.0, 41)
        T = t + T0
        ratio = np.array([lib.viscosity_humid(P_ATM, T, x) / lib.viscosity_dry(T) for x in rh])
        xv = ref.mole_fraction_vapour(ref.CIPM2007, P_ATM, T, rh)
        curves[t] = (xv, ratio)
    return _table(
        "viscosity-humid-ratio",
        "PA-VISCOSITY-HUMID: humid/dry viscosity ratio against the measurements collected by Tsilingiris 2008",
        "P. T. Tsilingiris, Energy Conversion and Management 49 (2008) 1098-1110, Table 2 "
        "(measurements of Hochrainer and Munczak); data/air-viscosity-humid-ratio.csv",
        "η(humid)/η(dry) at the same T: ViscosityHumAirKW / ViscosityDryAirKW", "absolute", rows,
        req["criterion"], req="PA-VISCOSITY-HUMID", u_measurement=tol / 2, max_t_C=req["max_t_C"],
        points=points, curves=curves)


# ---------------------------------------------------------------------------
# Critical flow nozzle
# ---------------------------------------------------------------------------
NOZZLE_P_HPA = (600.0, 1013.25, 1100.0)


def nozzle_humidity(lib, req):
    tol = req["tolerance"]
    rows = []
    # Self-check of this report's ideal-gas theory against the data file.
    data = {r["quantity"]: r for r in ref.read_csv("nozzle-humidity.csv")}
    slope_v = ref.derivative_at_zero(ref.nozzle_humidity_factor)
    slope_m = ref.derivative_at_zero(ref.nozzle_mass_humidity_factor)
    checks = []
    # The data file holds the theory's values to 7 digits: 1e-6 for each.
    for key, mine, ctol in (("dQv/dxv at xv=0 (volume flow humidity coefficient)", slope_v, 1e-6),
                            ("Qv_humid/Qv_dry at xv=0.05", float(ref.nozzle_humidity_factor(0.05)), 1e-6),
                            ("dQm/dxv at xv=0 (mass flow humidity coefficient)", slope_m, 1e-6)):
        r = data[key]
        checks.append(_row(key, float(r["value"]), mine, ctol, kind="absolute",
                           note=f"{r['kind']}: {r['source']} (column Kavlon: this report's theory)"))
    # Kavlon at xv = 0.05 exactly as the data file states it, at 100000 Pa, 20 degC.
    p, T = 100000.0, 293.15
    xv1 = float(ref.mole_fraction_vapour(ref.CIPM81, p, T, 1.0))
    rh = 0.05 / xv1
    kav = lib.nozzle_qv(p, T, rh, 1.0, 0.0) / lib.nozzle_qv(p, T, 0.0, 1.0, 0.0)
    rows.append(_row("xv = 0.05 (100000 Pa, 20 °C)", float(data["Qv_humid/Qv_dry at xv=0.05"]["value"]),
                     kav, tol, note="IDEAL value of the data file"))
    rows += [dict(c, state="theory: " + c["state"]) for c in checks]
    # The library's linear coefficient, as its results show it (informative).
    rh_small = 0.01
    xs = float(ref.mole_fraction_vapour(ref.CIPM81, p, T, rh_small))
    kav_slope = (lib.nozzle_qv(p, T, rh_small, 1.0, 0.0) - 1.0) / xs
    # Grid over the bench range.
    t_grid, rh_grid = GRID_T_C, GRID_RH
    dev = np.empty((len(NOZZLE_P_HPA), len(t_grid), len(rh_grid)))
    xv_grid = np.empty_like(dev)
    for i, ph in enumerate(NOZZLE_P_HPA):
        p = ph * 100.0
        for j, t in enumerate(t_grid):
            T = t + T0
            dry = lib.nozzle_qv(p, T, 0.0, 1.0, 0.0)
            for k, rh in enumerate(rh_grid):
                kavlon = lib.nozzle_qv(p, T, rh, 1.0, 0.0) / dry
                xv = float(ref.mole_fraction_vapour(ref.CIPM81, p, T, rh))
                ideal = float(ref.nozzle_humidity_factor(xv))
                dev[i, j, k] = (kavlon - ideal) / ideal
                xv_grid[i, j, k] = xv
    inside = np.where(xv_grid <= req["max_xv"], dev, 0.0)
    rows += _grid_rows(np.array(NOZZLE_P_HPA) * 100.0, t_grid, rh_grid, inside, tol,
                       f"ideal-gas theory, xv <= {req['max_xv']:g}")
    for r in rows[-len(NOZZLE_P_HPA):]:
        r["state"] += f" (states with xv <= {req['max_xv']:g})"
    outside = _grid_rows(np.array(NOZZLE_P_HPA) * 100.0, t_grid, rh_grid,
                         np.where(xv_grid > req["max_xv"], dev, 0.0), tol, "ideal-gas theory, xv above the range")
    for r in outside:
        r["state"] += f" (states with xv > {req['max_xv']:g}: DV-NOZZLE-COEFFICIENT)"
        r["informative"] = True
        r["note"] = "outside the validated range: shown, not relied on"
        r["pass"] = True
    rows += outside
    return _table(
        "nozzle-humidity",
        "PA-NOZZLE-HUMIDITY: critical nozzle humidity factor against ideal-gas theory, 0–40 °C, 0–100 %rh",
        "ideal mixture of dry air (γ = 1.4) and water vapour (cp = 4.04 R) at equal stagnation "
        "state, evaluated in this report with the CIPM-81 mole fraction; data/nozzle-humidity.csv",
        "Qv(humid)/Qv(dry) at the same p and T: NozzleQvPTB(rh)/NozzleQvPTB(0)", "relative", rows,
        req["criterion"], req="PA-NOZZLE-HUMIDITY",
        grid_deviation=dev, grid_xv=xv_grid, max_xv=req["max_xv"], theory_checks=checks,
        coefficients={"kavlon_at_1_percent_rh": kav_slope, "ideal_at_0": slope_v,
                      "ideal_mean_0_to_0.05": (float(ref.nozzle_humidity_factor(0.05)) - 1.0) / 0.05})


# ---------------------------------------------------------------------------
# Laminar flow element
# ---------------------------------------------------------------------------
LFE_RECORD = (1e-12, 1.0, 0.0312, 119.84, -2.137, 0.352)   # s, d, c0..c3 (examples/)
LFE_DP = (0.0, 10.0, 25.0, 50.0, 100.0, 250.0, 500.0, 1000.0, 2000.0)


def lfe_modes(lib, req):
    """A mode-0 record made from a mode-1 record.  Mode 1: Qm = eta*P(s1*rho*dp/eta^2)/d1.
    At the reference state (rho_ref, eta_ref) the same flows follow in mode 0 from
    s0 = s1*rho_ref/eta_ref^2, d0 = d1*rho_ref/eta_ref; for a linear record (c0 = c2 =
    c3 = 0) the two agree at every state."""
    p_ref, T_ref = P_ATM, 294.26
    rho_ref = lib.density(p_ref, T_ref, 0.0)
    eta_ref = lib.viscosity_humid(p_ref, T_ref, 0.0)
    pn, Tn, rhn = P_ATM, T0, 0.0
    tol = req["tolerance"]
    rows = []
    scatter = []

    def compare(label, dp, p, T, rh, record):
        s1, d1, c0, c1, c2, c3 = record
        s0 = s1 * rho_ref / (eta_ref * eta_ref)
        d0 = d1 * rho_ref / eta_ref
        st1, Qv1, Qm1, Qn1 = lib.lfe(dp, p, T, rh, pn, Tn, rhn, 1, s1, d1, c0, c1, c2, c3)
        st0, Qv0, Qm0, Qn0 = lib.lfe(dp, p, T, rh, pn, Tn, rhn, 0, s0, d0, c0, c1, c2, c3)
        out = []
        for q, a, b in (("Qv", Qv1, Qv0), ("Qm", Qm1, Qm0), ("Qn", Qn1, Qn0)):
            if a == 0.0 and b == 0.0:
                d = 0.0
            else:
                d = (b - a) / a
            out.append((q, a, b, d))
        worst = max(out, key=lambda x: abs(x[3]))
        ok = st0 == 0 and st1 == 0 and all(abs(x[3]) <= tol for x in out)
        scatter.append((label, dp, p, T, rh, [x[3] for x in out]))
        return {"state": f"{label}: dp {dp:g} Pa, {p:g} Pa, {T - T0:.2f} °C, {rh * 100:g} %rh "
                         f"({worst[0]} worst)",
                "reference": worst[1], "kavlon": worst[2], "deviation": worst[3],
                "tolerance": tol, "pass": ok, "note": f"status {st1} / {st0}"}

    for dp in LFE_DP:
        rows.append(compare("cubic record at the reference state", dp, p_ref, T_ref, 0.0, LFE_RECORD))
    linear = (LFE_RECORD[0], LFE_RECORD[1], 0.0, LFE_RECORD[3], 0.0, 0.0)
    lin_rows = []
    for p in (60000.0, P_ATM, 110000.0):
        for t in (0.0, 20.0, 40.0):
            for rh in (0.0, 0.5, 1.0):
                for dp in (25.0, 250.0, 2000.0):
                    lin_rows.append(compare("linear record", dp, p, t + T0, rh, linear))
    worst = max(lin_rows, key=lambda r: abs(r["deviation"]))
    rows.append(dict(worst, state=f"linear record over 600–1100 hPa, 0–40 °C, 0–100 %rh, "
                                  f"dp 25–2000 Pa ({len(lin_rows)} states); largest: {worst['state']}",
                     **{"pass": all(r["pass"] for r in lin_rows)}))
    return _table(
        "lfe-modes",
        "PA-LFE-MODES: a mode-0 record made from a mode-1 record gives the same flows",
        "the two calibration modes of LFEQall (mode 1: Qm = η·Y(ρ·dp/η²); mode 0: "
        "Qv = Y(dp)·η_ref/η) with s0 = s1·ρ_ref/η_ref², d0 = d1·ρ_ref/η_ref at 101325 Pa, 294.26 K, rh 0",
        "Qv, Qm, Qn (m³/s, kg/s): mode 1 in the column Reference, mode 0 in the column Kavlon",
        "relative", rows,
        req["criterion"], req="PA-LFE-MODES",
        scatter=scatter, rho_ref=rho_ref, eta_ref=eta_ref)


# ---------------------------------------------------------------------------
# Sensitivities
# ---------------------------------------------------------------------------
SENS_STATES = (  # p (Pa), t (degC), rh (fraction)
    (101325.0, 20.0, 0.50),
    (95000.0, 23.0, 0.40),
    (102000.0, 18.0, 0.65),
    (98000.0, 26.0, 0.30),
)
NOZZLE_K, NOZZLE_k = 12.5, 3.6e-9   # m^3/h, 1/Pa (examples/)


def _central(f, x, h):
    return (f(x + h) - f(x - h)) / (2.0 * h)


def sensitivities(lib):
    out = []
    for p, t, rh in SENS_STATES:
        T = t + T0
        rho = lib.density(p, T, rh)
        dr = {
            "p": _central(lambda x: lib.density(x, T, rh), p, 10.0),
            "T": _central(lambda x: lib.density(p, x, rh), T, 0.01),
            "rh": _central(lambda x: lib.density(p, T, x), rh, 1e-3),
        }
        Qv = lib.nozzle_qv(p, T, rh, NOZZLE_K, NOZZLE_k)
        Qm = lib.nozzle_qm(p, T, rh, NOZZLE_K, NOZZLE_k)
        dq = {}
        for name, fn, q in (("Qv", lib.nozzle_qv, Qv), ("Qm", lib.nozzle_qm, Qm)):
            dq[name] = {
                "p": _central(lambda x: fn(x, T, rh, NOZZLE_K, NOZZLE_k), p, 10.0),
                "T": _central(lambda x: fn(p, x, rh, NOZZLE_K, NOZZLE_k), T, 0.01),
                "rh": _central(lambda x: fn(p, T, x, NOZZLE_K, NOZZLE_k), rh, 1e-3),
                "K": _central(lambda x: fn(p, T, rh, x, NOZZLE_k), NOZZLE_K, 1e-3),
                "k": _central(lambda x: fn(p, T, rh, NOZZLE_K, x), NOZZLE_k, 1e-10),
            }
        out.append({"p": p, "t": t, "rh": rh, "rho": rho, "drho": dr,
                    "Qv": Qv, "Qm": Qm, "dQ": dq})
    return {"states": out, "steps": {"p": 10.0, "T": 0.01, "rh": 1e-3, "K": 1e-3, "k": 1e-10},
            "K": NOZZLE_K, "k": NOZZLE_k,
            "u_formula_cipm2007": ref.CIPM2007_FORMULA_U_REL}
