"""Kavlon: calculation routines for gas flow metering with air.

Python bindings of the Kavlon shared library (libkavlon.so, Kavlon.dll)
through ctypes: one function per export of the library, SI arguments named
as in kavlon.h, results returned.  The functions whose names end in "2" take
hPa, degrees Celsius and percent instead.

A non-zero status of the library raises KavlonError (LFEModeInvalidError,
LFEDivisorTooSmallError, InfoFailedError), which carries the code.

With numpy installed, every argument of the computing functions may be an
array: the arguments are broadcast against each other and the results come
back as arrays of the broadcast shape, element by element what the scalar
call gives.

The library is looked for, in this order: the file named by the environment
variable KAVLON_LIBRARY; next to this package (in its directory or the one
above); on the system's library path.

    >>> import kavlon
    >>> kavlon.density_air(101325.0, 293.15, 0.5)        # kg/m3
    >>> kavlon.density_air2(1013.25, 20.0, 50.0)         # hPa, C, %
    >>> kavlon.nozzle_qall_ptb(101325, 293.15, 0.4, 101325, 273.15, 0, 12.5, 2e-9)
    NozzleFlows(Qv=..., Qm=..., Qn=...)
"""
import ctypes
import os
import struct
import sys
from collections import namedtuple
from ctypes import byref, c_double, c_int32

try:
    import numpy as _np
except ImportError:  # numpy is optional
    _np = None

__all__ = [
    "density_air", "density_air2", "density_air_h",
    "viscosity_dry_air_kw", "viscosity_dry_air_kw2", "viscosity_hum_air_kw", "viscosity_hum_air_kw2",
    "viscosity_hum_air_kwh",
    "nozzle_qv_ptb", "nozzle_qm_ptb", "nozzle_qn_ptb", "nozzle_qall_ptb",
    "nozzle_set_cal_conditions", "nozzle_get_cal_conditions",
    "lfe_qall", "info",
    "NozzleFlows", "LFEFlows", "CalConditions",
    "KavlonError", "InfoFailedError", "LFEModeInvalidError", "LFEDivisorTooSmallError",
    "STATUS_OK", "STATUS_INFO_FAILED", "STATUS_LFE_MODE_INVALID", "STATUS_LFE_DIVISOR_TOO_SMALL",
    "library_path",
]

STATUS_OK = 0
STATUS_INFO_FAILED = -1
STATUS_LFE_MODE_INVALID = -400
STATUS_LFE_DIVISOR_TOO_SMALL = -500

NozzleFlows = namedtuple("NozzleFlows", "Qv Qm Qn")
NozzleFlows.__doc__ = "Flows through a critical nozzle: Qv and Qn in the unit of K, Qm in that unit times kg/m3."
LFEFlows = namedtuple("LFEFlows", "Qv Qm Qn")
LFEFlows.__doc__ = "Flows through a laminar flow element: m3/s, kg/s, m3/s for an SI calibration."
CalConditions = namedtuple("CalConditions", "p_cal T_cal")
CalConditions.__doc__ = "Stored nozzle calibration conditions: pressure (Pa), temperature (K)."


# ---- errors -----------------------------------------------------------------

class KavlonError(Exception):
    """A non-zero status of the library.  code: the status (int), function:
    the export that returned it, index: the element of a broadcast call
    (None for a scalar call)."""

    name = "status"

    def __init__(self, code, function, index=None):
        self.code = code
        self.function = function
        self.index = index
        super().__init__(self._message())

    def _message(self):
        where = "" if self.index is None else " at index %s" % (self.index,)
        return "%s returned %s (%d)%s" % (self.function, self.name, self.code, where)


class InfoFailedError(KavlonError):
    """Info: the library's path or version information could not be read (-1)."""
    name = "StatusInfoFailed"


class LFEModeInvalidError(KavlonError):
    """LFEQall: the calibration mode is neither 0 nor 1 (-400)."""
    name = "StatusLFEModeInvalid"


class LFEDivisorTooSmallError(KavlonError):
    """LFEQall: |d| < 2**-52 or d is NaN (-500)."""
    name = "StatusLFEDivisorTooSmall"


_ERRORS = {
    STATUS_INFO_FAILED: InfoFailedError,
    STATUS_LFE_MODE_INVALID: LFEModeInvalidError,
    STATUS_LFE_DIVISOR_TOO_SMALL: LFEDivisorTooSmallError,
}


def _fail(code, function):
    raise _ERRORS.get(code, KavlonError)(code, function)


# ---- loading the library ------------------------------------------------------

def _library_names():
    if os.name == "nt":
        return ["Kavlon.dll"]
    if sys.platform == "darwin":
        return ["libkavlon.dylib"]
    return ["libkavlon.so", "libkavlon.so.1"]


def _load():
    # stdcall in 32-bit Windows; the platform's C convention everywhere else.
    loader = ctypes.WinDLL if os.name == "nt" and struct.calcsize("P") == 4 else ctypes.CDLL
    env = os.environ.get("KAVLON_LIBRARY")
    if env:
        return loader(os.path.abspath(env)), os.path.abspath(env)
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        for name in _library_names():
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return loader(path), path
    errors = []
    for name in _library_names():
        try:
            return loader(name), name
        except OSError as e:
            errors.append(str(e))
    raise OSError("kavlon: the Kavlon library was not found (set KAVLON_LIBRARY to its path, or put %s next to "
                  "the package): %s" % (" or ".join(_library_names()), "; ".join(errors)))


_lib, library_path = _load()

_D = c_double
_P = ctypes.POINTER(c_double)


def _bind(name, *argtypes):
    f = getattr(_lib, name)
    f.argtypes = argtypes
    f.restype = c_int32
    return f


_DensityAir = _bind("DensityAir", _D, _D, _D, _P)
_DensityAir2 = _bind("DensityAir2", _D, _D, _D, _P)
_DensityAirH = _bind("DensityAirH", _D, _D, _D, _D, _D, _P)
_ViscosityDryAirKW = _bind("ViscosityDryAirKW", _D, _P)
_ViscosityDryAirKW2 = _bind("ViscosityDryAirKW2", _D, _P)
_ViscosityHumAirKW = _bind("ViscosityHumAirKW", _D, _D, _D, _P)
_ViscosityHumAirKW2 = _bind("ViscosityHumAirKW2", _D, _D, _D, _P)
_ViscosityHumAirKWH = _bind("ViscosityHumAirKWH", _D, _D, _D, _D, _P)
_NozzleQvPTB = _bind("NozzleQvPTB", _D, _D, _D, _D, _D, _P)
_NozzleQmPTB = _bind("NozzleQmPTB", _D, _D, _D, _D, _D, _P)
_NozzleQnPTB = _bind("NozzleQnPTB", _D, _D, _D, _D, _D, _D, _D, _D, _P)
_NozzleQallPTB = _bind("NozzleQallPTB", _D, _D, _D, _D, _D, _D, _D, _D, _P, _P, _P)
_NozzleSetCalConditions = _bind("NozzleSetCalConditions", _D, _D)
_NozzleGetCalConditions = _bind("NozzleGetCalConditions", _P, _P)
_LFEQall = _bind("LFEQall", _D, _D, _D, _D, _D, _D, _D, c_int32, _D, _D, _D, _D, _D, _D, _P, _P, _P)
_Info = _bind("Info")


# ---- scalars and arrays -------------------------------------------------------

# Argument types that go straight to the library; anything else (numpy
# arrays and scalars, lists) takes the broadcasting path.
_SCALAR = frozenset((float, int))


def _broadcast(fn, args, result=None, int_args=()):
    """fn applied element by element over the broadcast of args.  result:
    the named tuple fn returns (None: one float); int_args: positions of
    integer arguments.  All arguments scalar: what fn returns; else arrays
    of the broadcast shape (a named tuple of them)."""
    if _np is None:
        raise TypeError("kavlon: arguments must be numbers (arrays need numpy)")
    arrays = [_np.asarray(a) for a in args]
    for i in int_args:
        a = arrays[i]
        if a.dtype.kind not in "iub" and not _np.all(_np.mod(a, 1) == 0):
            raise TypeError("kavlon: argument %d must be an integer" % (i + 1))
    b = _np.broadcast(*arrays)
    convert = [int if i in int_args else float for i in range(len(args))]
    if b.shape == ():
        return fn(*[c(a) for c, a in zip(convert, arrays)])
    outs = [_np.empty(b.shape) for _ in (result._fields if result else (0,))]
    flats = [o.reshape(-1) for o in outs]
    for n, values in enumerate(b):
        try:
            r = fn(*[c(v) for c, v in zip(convert, values)])
        except KavlonError as e:
            e.index = tuple(int(i) for i in _np.unravel_index(n, b.shape))
            e.args = (e._message(),)
            raise
        if result:
            for o, v in zip(flats, r):
                o[n] = v
        else:
            flats[0][n] = r
    return result(*outs) if result else outs[0]


# ---- density ------------------------------------------------------------------

def density_air(p, T, rh):
    """Density of moist air, CIPM-81 (DensityAir).

    p: pressure (Pa), T: temperature (K), rh: relative humidity (fraction,
    1 = saturated).  Returns the density (kg/m3)."""
    if _SCALAR.issuperset((type(p), type(T), type(rh))):
        rho = _D()
        st = _DensityAir(p, T, rh, byref(rho))
        if st:
            _fail(st, "DensityAir")
        return rho.value
    return _broadcast(density_air, (p, T, rh))


def density_air2(p, t, rh):
    """Density of moist air in practical units (DensityAir2).

    p: pressure (hPa), t: temperature (degrees Celsius), rh: relative
    humidity (percent).  Returns the density (kg/m3)."""
    if _SCALAR.issuperset((type(p), type(t), type(rh))):
        rho = _D()
        st = _DensityAir2(p, t, rh, byref(rho))
        if st:
            _fail(st, "DensityAir2")
        return rho.value
    return _broadcast(density_air2, (p, t, rh))


def density_air_h(p, T, rh_h, p_h, T_h):
    """Density of moist air whose humidity was measured at another state
    (DensityAirH).

    p: pressure of the gas (Pa), T: its temperature (K), rh_h: relative
    humidity at the humidity state (fraction), p_h: pressure (Pa) and T_h:
    temperature (K) at which rh_h was measured.  Returns the density at
    (p, T) (kg/m3)."""
    if _SCALAR.issuperset((type(p), type(T), type(rh_h), type(p_h), type(T_h))):
        rho = _D()
        st = _DensityAirH(p, T, rh_h, p_h, T_h, byref(rho))
        if st:
            _fail(st, "DensityAirH")
        return rho.value
    return _broadcast(density_air_h, (p, T, rh_h, p_h, T_h))


# ---- viscosity ----------------------------------------------------------------

def viscosity_dry_air_kw(T):
    """Dynamic viscosity of dry air (ViscosityDryAirKW).

    T: temperature (K).  Returns the viscosity (Pa s)."""
    if type(T) in _SCALAR:
        eta = _D()
        st = _ViscosityDryAirKW(T, byref(eta))
        if st:
            _fail(st, "ViscosityDryAirKW")
        return eta.value
    return _broadcast(viscosity_dry_air_kw, (T,))


def viscosity_dry_air_kw2(t):
    """Dynamic viscosity of dry air (ViscosityDryAirKW2).

    t: temperature (degrees Celsius).  Returns the viscosity (Pa s)."""
    if type(t) in _SCALAR:
        eta = _D()
        st = _ViscosityDryAirKW2(t, byref(eta))
        if st:
            _fail(st, "ViscosityDryAirKW2")
        return eta.value
    return _broadcast(viscosity_dry_air_kw2, (t,))


def viscosity_hum_air_kw(p, T, rh):
    """Dynamic viscosity of humid air (ViscosityHumAirKW).

    p: pressure (Pa), T: temperature (K), rh: relative humidity (fraction).
    Returns the viscosity (Pa s)."""
    if _SCALAR.issuperset((type(p), type(T), type(rh))):
        eta = _D()
        st = _ViscosityHumAirKW(p, T, rh, byref(eta))
        if st:
            _fail(st, "ViscosityHumAirKW")
        return eta.value
    return _broadcast(viscosity_hum_air_kw, (p, T, rh))


def viscosity_hum_air_kw2(p, t, rh):
    """Dynamic viscosity of humid air in practical units (ViscosityHumAirKW2).

    p: pressure (hPa), t: temperature (degrees Celsius), rh: relative
    humidity (percent).  Returns the viscosity (Pa s)."""
    if _SCALAR.issuperset((type(p), type(t), type(rh))):
        eta = _D()
        st = _ViscosityHumAirKW2(p, t, rh, byref(eta))
        if st:
            _fail(st, "ViscosityHumAirKW2")
        return eta.value
    return _broadcast(viscosity_hum_air_kw2, (p, t, rh))


def viscosity_hum_air_kwh(p, T, Th, rh):
    """Dynamic viscosity of humid air whose humidity was measured at another
    temperature (ViscosityHumAirKWH).

    p: pressure (Pa), T: temperature of the gas (K), Th: temperature at which
    rh was measured (K), rh: relative humidity at Th (fraction).  Returns
    the viscosity at T (Pa s)."""
    if _SCALAR.issuperset((type(p), type(T), type(Th), type(rh))):
        eta = _D()
        st = _ViscosityHumAirKWH(p, T, Th, rh, byref(eta))
        if st:
            _fail(st, "ViscosityHumAirKWH")
        return eta.value
    return _broadcast(viscosity_hum_air_kwh, (p, T, Th, rh))


# ---- critical flow nozzle -----------------------------------------------------

def nozzle_qv_ptb(p, T, rh, K, k):
    """Volume flow through a critical flow nozzle (NozzleQvPTB).

    p: pressure (Pa), T: temperature (K), rh: relative humidity (fraction) of
    the flowing gas; K: nozzle constant (a volume flow, the caller's unit),
    k: pressure coefficient (1/Pa).  Returns Qv in the unit of K."""
    if _SCALAR.issuperset((type(p), type(T), type(rh), type(K), type(k))):
        qv = _D()
        st = _NozzleQvPTB(p, T, rh, K, k, byref(qv))
        if st:
            _fail(st, "NozzleQvPTB")
        return qv.value
    return _broadcast(nozzle_qv_ptb, (p, T, rh, K, k))


def nozzle_qm_ptb(p, T, rh, K, k):
    """Mass flow through a critical flow nozzle (NozzleQmPTB).

    Arguments as nozzle_qv_ptb.  Returns Qm in the unit of K times kg/m3."""
    if _SCALAR.issuperset((type(p), type(T), type(rh), type(K), type(k))):
        qm = _D()
        st = _NozzleQmPTB(p, T, rh, K, k, byref(qm))
        if st:
            _fail(st, "NozzleQmPTB")
        return qm.value
    return _broadcast(nozzle_qm_ptb, (p, T, rh, K, k))


def nozzle_qn_ptb(p, T, rh, p_n, T_n, rh_n, K, k):
    """Normal volume flow through a critical flow nozzle (NozzleQnPTB).

    p, T, rh: flowing state (Pa, K, fraction); p_n, T_n, rh_n: normal state
    (Pa, K, fraction); K: nozzle constant, k: pressure coefficient (1/Pa).
    Returns Qn in the unit of K."""
    if _SCALAR.issuperset(map(type, (p, T, rh, p_n, T_n, rh_n, K, k))):
        qn = _D()
        st = _NozzleQnPTB(p, T, rh, p_n, T_n, rh_n, K, k, byref(qn))
        if st:
            _fail(st, "NozzleQnPTB")
        return qn.value
    return _broadcast(nozzle_qn_ptb, (p, T, rh, p_n, T_n, rh_n, K, k))


def nozzle_qall_ptb(p, T, rh, p_n, T_n, rh_n, K, k):
    """The three flows through a critical flow nozzle at once (NozzleQallPTB).

    Arguments as nozzle_qn_ptb.  Returns NozzleFlows(Qv, Qm, Qn): Qv and Qn
    in the unit of K, Qm in that unit times kg/m3."""
    if _SCALAR.issuperset(map(type, (p, T, rh, p_n, T_n, rh_n, K, k))):
        qv, qm, qn = _D(), _D(), _D()
        st = _NozzleQallPTB(p, T, rh, p_n, T_n, rh_n, K, k, byref(qv), byref(qm), byref(qn))
        if st:
            _fail(st, "NozzleQallPTB")
        return NozzleFlows(qv.value, qm.value, qn.value)
    return _broadcast(nozzle_qall_ptb, (p, T, rh, p_n, T_n, rh_n, K, k), NozzleFlows)


def nozzle_set_cal_conditions(p_cal, T_cal):
    """Stores the library's nozzle calibration conditions
    (NozzleSetCalConditions): p_cal pressure (Pa), T_cal temperature (K).
    No flow function reads them.  Not synchronised: serialise calls from
    several threads yourself."""
    st = _NozzleSetCalConditions(p_cal, T_cal)
    if st:
        _fail(st, "NozzleSetCalConditions")


def nozzle_get_cal_conditions():
    """The stored nozzle calibration conditions (NozzleGetCalConditions):
    CalConditions(p_cal (Pa), T_cal (K)), initially (100000.0, 293.15)."""
    p_cal, T_cal = _D(), _D()
    st = _NozzleGetCalConditions(byref(p_cal), byref(T_cal))
    if st:
        _fail(st, "NozzleGetCalConditions")
    return CalConditions(p_cal.value, T_cal.value)


# ---- laminar flow element -----------------------------------------------------

def lfe_qall(dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3):
    """The three flows through a laminar flow element (LFEQall).

    dp: differential pressure across the element (Pa); p, T, rh: flowing
    state (Pa, K, fraction); p_n, T_n, rh_n: normal state (Pa, K, fraction);
    mode: 0 (the polynomial in dp gives the volume flow at the reference
    viscosity) or 1 (the polynomial in rho*dp/eta**2 gives Qm/eta); s:
    argument scale, d: result divisor, c0..c3: polynomial coefficients.

    Returns LFEFlows(Qv, Qm, Qn) (m3/s, kg/s, m3/s for an SI calibration).
    Raises LFEModeInvalidError (-400) for another mode, and
    LFEDivisorTooSmallError (-500) when |d| < 2**-52 or d is NaN."""
    if type(mode) is int and _SCALAR.issuperset(map(type, (dp, p, T, rh, p_n, T_n, rh_n, s, d, c0, c1, c2, c3))):
        qv, qm, qn = _D(), _D(), _D()
        st = _LFEQall(dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3, byref(qv), byref(qm), byref(qn))
        if st:
            _fail(st, "LFEQall")
        return LFEFlows(qv.value, qm.value, qn.value)
    return _broadcast(lfe_qall, (dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3), LFEFlows,
                      int_args=(7,))


# ---- module information -------------------------------------------------------

def info():
    """Shows the library's file path, description and version (Info): a
    message box on Windows, standard error elsewhere.  Raises
    InfoFailedError (-1) when the information could not be read."""
    st = _Info()
    if st:
        _fail(st, "Info")
