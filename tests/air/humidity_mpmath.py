"""The humidity formulas, the density editions and the logarithm against an
independent 50-digit evaluation (mpmath) from the publications' own
coefficients, written out here as decimal strings.

Usage: humidity_mpmath.py PATH_TO_humidity_dump

Tolerances, fixed from the arithmetic before any result was seen:
  log                  2 ulp (the routine's own bound, src/air/log.h);
  pressures, f, xv,    1e-13 relative: some 40 roundings of 2^-53 each,
  densities            amplified at most 20-fold by the cancellation in the
                       saturation line's sum;
  dew and frost point  1e-9 K absolute: the stated bound of the Newton
                       iteration (src/air/humidity.h), far above rounding.
"""
import sys
import subprocess
from mpmath import mp, mpf, exp, log, sqrt, findroot

mp.dps = 50

# Wagner & Pruss 2002, eq. (2.5) (IAPWS 1992).
TC, PC = mpf("647.096"), mpf("22.064e6")
A = [mpf(s) for s in ("-7.85951783", "1.84408259", "-11.7866497", "22.6807411",
                      "-15.9618719", "1.80122502")]


def ew(T):
    tau = 1 - T / TC
    s = (A[0] * tau + A[1] * tau ** mpf("1.5") + A[2] * tau ** 3 + A[3] * tau ** mpf("3.5")
         + A[4] * tau ** 4 + A[5] * tau ** mpf("7.5"))
    return PC * exp(TC / T * s)


# IAPWS R14-08(2011), eq. (6).
TT, PT = mpf("273.16"), mpf("611.657")
AI = [mpf(s) for s in ("-0.212144006e2", "0.273203819e2", "-0.610598130e1")]
BI = [mpf(s) for s in ("0.333333333e-2", "0.120666667e1", "0.170333333e1")]


def ei(T):
    th = T / TT
    return PT * exp(sum(a * th ** b for a, b in zip(AI, BI)) / th)


# Hardy 1998, Greenspan's form: f = exp(alpha (1 - es/p) + beta (p/es - 1)).
HW_HI = ("3.53624e-4", "2.9328363e-5", "2.6168979e-7", "8.5813609e-9",
         "-1.07588e1", "6.3268134e-2", "-2.5368934e-4", "6.3405286e-7")
HW_LO = ("3.62183e-4", "2.6061244e-5", "3.8667770e-7", "3.8268958e-9",
         "-1.07604e1", "6.3987441e-2", "-2.6351566e-4", "1.6725084e-6")
HI = ("3.64449e-4", "2.9367585e-5", "4.8874766e-7", "4.3669918e-9",
      "-1.07271e1", "7.6215115e-2", "-1.7490155e-4", "2.4668279e-6")

# The same sets as Hardy 1998 prints them for T in kelvin (ITS-90):
# alpha = sum A_i T^i, ln beta = sum B_i T^i; with the range of each set.
HARDY_K = {
    "water 0 to 100 degC": (HW_HI, (0, 100), (
        "-1.6302041e-1", "1.8071570e-3", "-6.7703064e-6", "8.5813609e-9",
        "-5.9890467e1", "3.4378043e-1", "-7.7326396e-4", "6.3405286e-7")),
    "water -50 to 0 degC": (HW_LO, (-50, 0), (
        "-5.5898101e-2", "6.7140389e-4", "-2.7492721e-6", "3.8268958e-9",
        "-8.1985393e1", "5.8230823e-1", "-1.6340527e-3", "1.6725084e-6")),
    "ice -100 to 0 degC": (HI, (-100, 0), (
        "-6.0190570e-2", "7.3984060e-4", "-3.0897838e-6", "4.3669918e-9",
        "-9.4868712e1", "7.2392075e-1", "-2.1963437e-3", "2.4668279e-6")),
}


def half_unit(text):
    """Half a unit of the last printed digit of a coefficient."""
    mantissa, _, exponent = text.lower().partition("e")
    decimals = len(mantissa.split(".")[1]) if "." in mantissa else 0
    return mpf(5) * mpf(10) ** (int(exponent or 0) - decimals - 1)


def hardy_forms_agree():
    """Each set in degC against the kelvin set: alpha and ln beta over the
    set's range, within the sum of the printed coefficients' rounding
    (half a unit of the last digit times |x|^i, in both forms)."""
    failures = 0
    for name, (celsius, (lo, hi), kelvin) in HARDY_K.items():
        for part in (0, 4):
            worst = 0
            for t in range(lo, hi + 1):
                t = mpf(t)
                T = t + mpf("273.15")
                vc = sum(mpf(celsius[part + i]) * t ** i for i in range(4))
                vk = sum(mpf(kelvin[part + i]) * T ** i for i in range(4))
                bound = sum(half_unit(celsius[part + i]) * abs(t) ** i + half_unit(kelvin[part + i]) * T ** i
                            for i in range(4))
                worst = max(worst, abs(vc - vk) / bound)
            what = "alpha" if part == 0 else "ln beta"
            print(f"Hardy {name}: {what} in degC and in K, worst {mp.nstr(worst, 3)} of the rounding bound")
            if worst > 1:
                failures += 1
                print(f"FAIL Hardy {name}: the {what} coefficients in degC are not those printed in K")
    return failures


def lnf(c, p, t, es):
    c = [mpf(s) for s in c]
    alpha = sum(c[i] * t ** i for i in range(4))
    beta = exp(sum(c[4 + i] * t ** i for i in range(4)))
    return alpha * (1 - es / p) + beta * (p / es - 1)


def f(p, T, ice):
    t = T - mpf("273.15")
    es = ei(T) if ice else ew(T)
    if ice:
        return exp(lnf(HI, p, t, es))
    if t >= 0:
        return exp(lnf(HW_HI, p, t, es))
    # The set below 0 degC joined to the one above: raised by their
    # difference at 0 degC, fading linearly to nothing at -1 degC
    # (src/air/humidity.h, JoinStep).
    e0 = ew(mpf("273.15"))
    step = lnf(HW_HI, p, 0, e0) - lnf(HW_LO, p, 0, e0)
    return exp(lnf(HW_LO, p, t, es) + step * (1 - min(-t, 1)))


def xsat(p, T, ice):
    return f(p, T, ice) * (ei(T) if ice else ew(T)) / p


def dew(p, xv, ice):
    return findroot(lambda T: log(xsat(p, T, ice) * p) - log(xv * p), mpf(250))


EPS = mpf("18.01528") / mpf("28.96546")

# CIPM-81 (Giacomo 1982) as the library holds it, CIPM-81/91 (Davis 1992),
# CIPM-2007 (Picard et al. 2008).
Z81 = ("1.62419e-06", "-2.8969e-08", "1.088e-10", "5.757e-06", "-2.589e-08", "0.00019297",
       "-2.285e-06", "1.73e-11", "-1.034e-08")
Z91 = ("1.58123e-6", "-2.9331e-8", "1.1043e-10", "5.707e-6", "-2.051e-8", "1.9898e-4",
       "-2.376e-6", "1.83e-11", "-0.765e-8")
PSV81 = ("1.2811805e-05", "-0.019509874", "34.04926034", "-6353.6311")
PSV91 = ("1.2378847e-5", "-1.9121316e-2", "33.93711047", "-6.3431645e3")


def Z(p, T, x, c):
    a0, a1, a2, b0, b1, c0, c1, d, e = [mpf(s) for s in c]
    t = T - mpf("273.15")
    return (1 - p / T * (a0 + a1 * t + a2 * t * t + (b0 + b1 * t) * x + (c0 + c1 * t) * x * x)
            + (p / T) ** 2 * (d + e * x * x))


def rho(eq, p, T, x, co2):
    if eq == 0:
        r = p / (Z(p, T, x, Z81) * T * mpf("287.0651322")) * (1 - mpf("0.378") * x)
        return r * (mpf("28.9635") + mpf("12.011") * (co2 - mpf("0.0004"))) / mpf("28.9635")
    R = mpf("8.314510") if eq == 1 else mpf("8.314472")
    ma0 = mpf("28.9635") if eq == 1 else mpf("28.96546")
    ma = (ma0 + mpf("12.011") * (co2 - mpf("0.0004"))) * mpf("1e-3")
    mv = mpf("18.01528e-3")
    return p * ma / (Z(p, T, x, Z91) * R * T) * (1 - x * (1 - mv / ma))


def xrh(eq, p, T, h):
    a, b, c, d = [mpf(s) for s in (PSV81 if eq == 0 else PSV91)]
    psv = exp(a * T * T + b * T + c + d / T)
    t = T - mpf("273.15")
    fe = mpf("1.00062") + mpf("3.14e-8") * p + mpf("5.6e-7") * t * t
    return min(fe * h * psv / p, mpf(1))


def ulp(x):
    import math
    return math.ulp(float(x))


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    worst = {}
    failures = hardy_forms_agree()
    count = 0
    for line in out.splitlines():
        lhs, res = line.split(" = ")
        name, *args = lhs.split()
        a = [mpf(float(s)) for s in args]
        got = mpf(float(res))
        if name == "log":
            ref = log(a[0])
            err = abs(got - ref) / mpf(ulp(ref)) if a[0] != 1 else abs(got)
            tol, unit = 2, "ulp"
        elif name in ("dew", "frost"):
            ref = dew(a[0], a[1], name == "frost")
            err, tol, unit = abs(got - ref), mpf("1e-9"), "K"
        else:
            ref = {"ew": lambda: ew(a[0]), "ei": lambda: ei(a[0]),
                   "fw": lambda: f(a[0], a[1], False), "fi": lambda: f(a[0], a[1], True),
                   "xdew": lambda: xsat(a[0], a[1], False),
                   "xfrost": lambda: xsat(a[0], a[1], True),
                   "xw": lambda: a[0] / (a[0] + EPS),
                   "xq": lambda: a[0] / (a[0] + EPS * (1 - a[0])),
                   "rho": lambda: rho(int(a[0]), a[1], a[2], a[3], a[4]),
                   "xrh": lambda: xrh(int(a[0]), a[1], a[2], a[3])}[name]()
            err = abs(got - ref) / abs(ref) if ref != 0 else abs(got)
            tol, unit = mpf("1e-13"), "relative"
        count += 1
        worst[name] = max(worst.get(name, 0), err)
        if not err <= tol:
            failures += 1
            print(f"FAIL {line}: 50-digit {mp.nstr(ref, 20)}, error {mp.nstr(err, 3)} {unit}")
    for name, err in sorted(worst.items()):
        print(f"{name}: worst {mp.nstr(err, 3)}")
    print(f"{count} cases, {failures} outside the tolerance")
    return 1 if failures or count < 500 else 0


if __name__ == "__main__":
    sys.exit(main())
