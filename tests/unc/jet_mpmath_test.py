#!/usr/bin/python3
"""The partial derivatives that the jet type gives for the library's formula
templates (src/air, src/flow, printed by jet_dump), against mpmath: the
same formulas with the same decimal constants at 50 digits, differentiated
by mpmath.diff at the very double inputs.  Requirement: relative agreement 1e-12 (no shape is cancelling at
these points); the value (bit for bit the double result, jet_test.cpp)
within 1e-13 relative: a few roundings, amplified by the exponential's
argument of up to some 30.

The editions' density models (unc/quantities.h, EditionDensityOf) against
the independent 50-digit evaluation of tests/air/humidity_mpmath.py (IAPWS,
Hardy's enhancement factor, CIPM-81, -81/91, -2007 from the publications'
coefficients), differentiated the same way, to the same 1e-12: no formula
of them cancels at these points (dew and frost points away from 0 degC,
where the enhancement factor changes its set).

usage: jet_mpmath_test.py <jet_dump executable>"""
import os
import subprocess
import sys

import mpmath as mp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "air"))
import humidity_mpmath as hm  # noqa: E402  (the humidity and editions at 50 digits)

mp.mp.dps = 50
D = mp.mpf  # exact decimal constants from strings, exact inputs from floats


# The library's formulas as documented (src/air, src/flow), with their
# constants as decimal strings.
def psv(T):
    return mp.exp(D("1.2811805e-05") * T * T + D("-0.019509874") * T + D("34.04926034")
                  + D("-6353.6311") / T)


def xv(p, T, rh):
    t = T - D("273.15")
    f = D("1.00062") + D("3.14e-08") * p + D("5.6e-07") * t * t
    x = f * rh * psv(T) / p
    return mp.mpf(1) if x > 1 else x


def Z(p, T, x):
    t = T - D("273.15")
    bracket = (D("1.62419e-06") + D("-2.8969e-08") * t + D("1.088e-10") * t * t
               + (D("5.757e-06") + D("-2.589e-08") * t) * x + (D("0.00019297") + D("-2.285e-06") * t) * x * x)
    return 1 - p / T * bracket + (p / T) ** 2 * (D("1.73e-11") + D("-1.034e-08") * x * x)


def rho_x(p, T, x):
    return p / (Z(p, T, x) * T * D("287.0651322")) * (1 - D("0.378") * x)


def density(p, T, rh):
    return rho_x(p, T, xv(p, T, rh))


def density_h(p, T, rh_h, p_h, T_h):
    return rho_x(p, T, xv(p_h, T_h, rh_h))


def eta_dry(T):
    return (D("-1.951657") + D("0.09635324") * T + D("-0.0001197338") * T * T
            + D("8.790226e-08") * T ** 3) * D("1e-06")


def factor_x(T, x):
    c0 = D("1.0341") + T * (D("-0.0002082736") + T * D("3.170069e-07"))
    c1 = D("-4.706597") + T * (D("0.0273204") + T * D("-4.051786e-05"))
    c2 = D("186.1139") + T * (D("-1.116837") + T * D("0.001669042"))
    return c0 + x * (c1 + x * c2)


def viscosity(p, T, Th, rh):
    return eta_dry(T) * factor_x(T, xv(p, Th, rh))


def nozzle(which):
    def f(p, T, rh, pn, Tn, rhn, K, k):
        qv = mp.sqrt(T / D("293.15")) * (1 + D("0.169") * xv(p, T, rh)) * (1 + k * (p - D("100000.0"))) * K
        qm = qv * density(p, T, rh)
        return {"Qv": qv, "Qm": qm, "Qn": qm / density(pn, Tn, rhn)}[which]
    return f


def nozzle_qv(p, T, xv_, p_ref, T_ref, K, k):
    return mp.sqrt(T / T_ref) * (1 + D("0.169") * xv_) * (1 + k * (p - p_ref)) * K


def polynomial(x, s, d, c0, c1, c2, c3):
    z = s * x
    return (((c3 * z + c2) * z + c1) * z + c0) / d


ETA_REF = viscosity(D("101325.0"), D("294.26"), D("294.26"), 0)


def lfe(mode, which):
    def f(dp, p, T, rh, pn, Tn, rhn, s, d, c0, c1, c2, c3):
        eta = viscosity(p, T, T, rh)
        rho = density(p, T, rh)
        if mode == 0:
            qv = polynomial(dp, s, d, c0, c1, c2, c3) * ETA_REF / eta
            qm = rho * qv
        else:
            qm = eta * polynomial(rho * dp / (eta * eta), s, d, c0, c1, c2, c3)
            qv = qm / rho
        return {"Qv": qv, "Qm": qm, "Qn": qm / density(pn, Tn, rhn)}[which]
    return f


SHAPES = {"NozzleQvFromMoleFraction": nozzle_qv, "LFEPolynomial": polynomial,
          "PressureVapourSat": psv, "MoleFractionVapour": xv, "CompressibilityAir": Z,
          "DensityAir": density, "DensityAirH": density_h, "ViscosityDryAir": eta_dry,
          "ViscosityHumAir": viscosity, "NozzleQv": nozzle("Qv"), "NozzleQm": nozzle("Qm"),
          "NozzleQn": nozzle("Qn")}
for _mode in (0, 1):
    for _which in ("Qv", "Qm", "Qn"):
        SHAPES[f"LFE{_mode}{_which}"] = lfe(_mode, _which)


def edition(eq, humidity, co2):
    """The density of edition eq (0 CIPM-81, 1 CIPM-81/91, 2 CIPM-2007) from
    the reading of kind humidity (EditionHumidity's order), xCO2 an input
    where co2: inputs p, T, the reading's, [xCO2]."""
    def f(p, T, *rest):
        x_co2 = rest[-1] if co2 else D("0.0004")
        h = rest[:len(rest) - 1] if co2 else rest
        xv = {0: lambda: hm.xrh(eq, p, T, h[0]),
              1: lambda: hm.xrh(eq, h[1], h[2], h[0]),
              2: lambda: hm.xsat(p, h[0], False),
              3: lambda: hm.xsat(h[1], h[0], False),
              4: lambda: hm.xsat(p, h[0], True),
              5: lambda: hm.xsat(h[1], h[0], True),
              6: lambda: h[0],
              7: lambda: h[0] / (h[0] + hm.EPS)}[humidity]()
        return hm.rho(eq, p, T, xv, x_co2)
    return f


for _eq in (0, 1, 2):
    for _h in range(8):
        for _c in (0, 1):
            SHAPES[f"Edition_{_eq}_{_h}_{_c}"] = edition(_eq, _h, _c)


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    failures = 0
    cases = 0
    worst = {}  # the largest relative error of a partial, by model
    for line in out.splitlines():
        head, tail = line.split("|")
        name, *xs = head.split()
        x = [mp.mpf(float(v)) for v in xs]
        value, *partials = (float(v) for v in tail.split())
        f = SHAPES[name]
        ref = f(*x)
        cases += 1
        if abs(value - ref) > D("1e-13") * abs(ref):
            print(f"FAIL {name} {xs}: value {value!r} against {mp.nstr(ref, 20)}")
            failures += 1
        for i, d in enumerate(partials):
            order = [0] * len(x)
            order[i] = 1
            capped_now = name == "MoleFractionVapour" and ref == 1
            ref_d = mp.mpf(0) if capped_now else mp.diff(f, x, tuple(order))
            tol = D("1e-12") * abs(ref_d)
            kind = "Edition" if name.startswith("Edition") else name
            if ref_d != 0:
                worst[kind] = max(worst.get(kind, 0), abs(d - ref_d) / abs(ref_d))
            if abs(d - ref_d) > tol:
                print(f"FAIL {name} {xs}: d/dx{i} {d!r} against {mp.nstr(ref_d, 20)}")
                failures += 1
    for kind, err in sorted(worst.items()):
        print(f"{kind}: worst relative error of a partial {mp.nstr(err, 3)}")
    print(f"{cases} cases, {failures} failures")
    if cases == 0:
        print("FAIL: the dump gave no case")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
