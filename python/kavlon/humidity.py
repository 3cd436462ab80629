"""Humidity as hygrometers give it, and the editions of the density equation.

The functions of the C++ API kavlon/moist_air.hpp (docs/humidity.md), as
numpy ufuncs of the compiled extension kavlon._humidity: each element is the
double that API gives.  SI units: K, Pa, mol/mol, kg/kg.  Scalars give a
float, arrays an array (broadcast as for any ufunc).

The phase is the caller's: xv_from_dew_point and dew_point are over water
(below 0 degC a supercooled dew point), xv_from_frost_point and frost_point
over ice.  A dew or frost point holds at the pressure p of its reading.

    >>> from kavlon import humidity
    >>> xv = humidity.xv_from_dew_point(9.27 + 273.15, 101325.0)
    >>> humidity.density(101325.0, 293.15, xv, equation="cipm-2007", co2=450e-6)
    1.1993406334231256

density warns with KavlonRangeWarning (a category of its own) where a state
leaves a formula's range (the CIPM equation: 600-1100 hPa, 15-27 degC,
0 <= rh <= 1), with the count and the range; strict=True raises
KavlonRangeError instead.  The formulas compute what they are given.
"""
import warnings

import numpy as np

from . import _humidity

__all__ = ["KavlonRangeWarning", "KavlonRangeError", "EQUATIONS", "formula_uncertainty",
           "xv_from_dew_point", "xv_from_frost_point", "xv_from_rh", "xv_from_rh_ice",
           "xv_from_ppmv", "xv_from_mixing_ratio", "xv_from_specific_humidity",
           "xv_from_vapour_pressure", "dew_point", "frost_point", "rh_ice", "ppmv",
           "mixing_ratio", "specific_humidity", "vapour_pressure", "density", "notes",
           "note_ranges"]


from ._errors import KavlonRangeError, KavlonRangeWarning  # noqa: E402  (the package's one pair)


# The editions: name -> (index of kavlon::air::Equation, density ufunc,
# notes ufunc, rh ufunc).
EQUATIONS = {
    "cipm-81": (0, _humidity.density_cipm81, _humidity.notes_cipm81, _humidity.xv_from_rh_cipm81),
    "cipm-81/91": (1, _humidity.density_cipm81_91, _humidity.notes_cipm81_91,
                   _humidity.xv_from_rh_cipm81_91),
    "cipm-2007": (2, _humidity.density_cipm2007, _humidity.notes_cipm2007,
                  _humidity.xv_from_rh_cipm2007),
}

xv_from_dew_point = _humidity.xv_from_dew_point
xv_from_frost_point = _humidity.xv_from_frost_point
xv_from_rh_ice = _humidity.xv_from_rh_ice
xv_from_mixing_ratio = _humidity.xv_from_mixing_ratio
xv_from_specific_humidity = _humidity.xv_from_specific_humidity
dew_point = _humidity.dew_point
frost_point = _humidity.frost_point
rh_ice = _humidity.rh_ice
mixing_ratio = _humidity.mixing_ratio
specific_humidity = _humidity.specific_humidity


def _edition(equation):
    try:
        return EQUATIONS[equation]
    except KeyError:
        raise ValueError("equation %r: one of %s" % (equation, ", ".join(EQUATIONS))) from None


def _out(x):
    return x.item() if isinstance(x, np.ndarray) and x.ndim == 0 else x


def xv_from_rh(rh, p, T, equation="cipm-81"):
    """xv of air of relative humidity rh (fraction, over water) at (p Pa, T K),
    through the saturation vapour pressure and enhancement factor of the
    edition named (CIPM-81: the exports' xv)."""
    return _edition(equation)[3](rh, p, T)


def xv_from_ppmv(ppmv):
    """xv from parts per million by volume: ppmv*1e-6."""
    return _out(np.multiply(ppmv, 1e-6))


def ppmv(xv):
    """xv*1e6."""
    return _out(np.multiply(xv, 1e6))


def xv_from_vapour_pressure(e, p):
    """xv = e/p: the vapour's partial pressure e (Pa) at the total pressure p."""
    return _out(np.divide(e, p))


def vapour_pressure(xv, p):
    """e = xv*p (Pa)."""
    return _out(np.multiply(xv, p))


def formula_uncertainty(equation):
    """The relative standard uncertainty of the formula itself: 22e-6 for
    CIPM-2007, 1e-4 for CIPM-81 and CIPM-81/91."""
    return _humidity.formula_uncertainty(_edition(equation)[0])


def note_ranges():
    """The range that each note bit names, bit 0 first."""
    return _humidity.note_ranges()


def notes(p, T, xv, equation="cipm-2007", co2=0.0004):
    """The note bits of each state (0 inside every range of the density
    equation)."""
    return _out(_edition(equation)[2](p, T, xv, co2))


def density(p, T, xv, equation="cipm-81", co2=0.0004, strict=False):
    """The density (kg/m3) of moist air of mole fraction xv at (p Pa, T K)
    after the edition named, with the CO2 mole fraction co2 (mol/mol).
    States outside the equation's range: KavlonRangeWarning with their count
    and the range (strict=True: KavlonRangeError)."""
    _, f, n, _ = _edition(equation)
    rho = f(p, T, xv, co2)
    bits = np.asarray(n(p, T, xv, co2))
    if bits.any():
        ranges = _humidity.note_ranges()
        total = bits.size
        for b, text in enumerate(ranges):
            count = int(np.count_nonzero(bits & (1 << b)))
            if count:
                msg = "%d of %d %s outside the range of the %s" % (
                    count, total, "state" if total == 1 else "states", text)
                if strict:
                    raise KavlonRangeError(msg, "humidity.density")
                warnings.warn(msg, KavlonRangeWarning, stacklevel=2)
    return _out(rho)
