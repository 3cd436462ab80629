"""Kavlon: calculation routines for gas flow metering with air.

Python bindings of the Kavlon library: one function per export, SI arguments
named as in kavlon.h, results returned.  The functions whose names end in
"2" take hPa, degrees Celsius and percent instead.

Scalars (Python floats and ints) give a float, or a named tuple for the
flows.  Any argument of a computing function may instead be a numpy array, a
masked array, a pandas Series, an xarray DataArray or a dask array: the call
goes to the numpy ufunc of the same name in kavlon.ufuncs, the arguments
broadcast, and the result is of the same kind (index, coordinates, mask and
laziness kept), element by element the double the export gives.

A non-zero status of the library raises KavlonError (LFEModeInvalidError,
LFEDivisorTooSmallError, InfoFailedError), which carries the code and, for
arrays, the first failing index and the number of failing elements.

The ufuncs and the scalar fast path come from the compiled extension
kavlon._ufuncs.  Without it (a Windows installation that has only
Kavlon.dll) every function still works through ctypes, and arrays are
computed element by element in Python (numpy arrays only).

The library is looked for, in this order: the file named by the environment
variable KAVLON_LIBRARY; next to this package (in its directory or the one
above); on the system's library path.

    >>> import kavlon
    >>> kavlon.density_air(101325.0, 293.15, 0.5)        # kg/m3
    1.1992636962428962
    >>> kavlon.nozzle_qall_ptb(101325, 293.15, 0.4, 101325, 273.15, 0, 12.5, 2e-9)
    NozzleFlows(Qv=12.519614212262464, Qm=15.027427235385654, Qn=11.622216660196425)
"""
import ctypes
import os
import struct
import sys
import tempfile
import threading
import types
from collections import namedtuple

from . import _table

try:
    from ._version import version as __version__
except ImportError:  # the source tree: the version of the project's CMakeLists.txt
    def _source_version():
        import re
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
        try:
            with open(path, encoding="utf-8") as f:
                m = re.search(r"project\(\s*Kavlon\s+VERSION\s+([0-9.]+)", f.read())
        except OSError:
            m = None
        return m.group(1) if m else "0+unknown"
    __version__ = _source_version()
    del _source_version

__all__ = [r.name for r in _table.ROWS] + [
    "NozzleFlows", "LFEFlows", "CalConditions",
    "KavlonError", "InfoFailedError", "LFEModeInvalidError", "LFEDivisorTooSmallError", "ModeNotIntegralError",
    "ArgumentTypeError", "ArgumentOverflowError", "UnitError", "KavlonRangeError",
    "KavlonRangeWarning", "strict",
    "STATUS_OK", "STATUS_INFO_FAILED", "STATUS_LFE_MODE_INVALID", "STATUS_LFE_DIVISOR_TOO_SMALL",
    "library_path", "ufuncs",
]

from ._errors import (STATUS_OK, STATUS_INFO_FAILED, STATUS_LFE_MODE_INVALID, STATUS_LFE_DIVISOR_TOO_SMALL,
                      KavlonError, InfoFailedError, LFEModeInvalidError, LFEDivisorTooSmallError,
                      ModeNotIntegralError, ArgumentTypeError, ArgumentOverflowError, UnitError,
                      KavlonRangeError, KavlonRangeWarning)
from ._errors import fail as _fail
from ._errors import argument_overflow_error as _overflow_error

NozzleFlows = namedtuple("NozzleFlows", "Qv Qm Qn")
NozzleFlows.__doc__ = "Flows through a critical nozzle: Qv and Qn in the unit of K, Qm in that unit times kg/m3."
LFEFlows = namedtuple("LFEFlows", "Qv Qm Qn")
LFEFlows.__doc__ = "Flows through a laminar flow element: m3/s, kg/s, m3/s for an SI calibration."
CalConditions = namedtuple("CalConditions", "p_cal T_cal")
CalConditions.__doc__ = "Stored nozzle calibration conditions: pressure (Pa), temperature (K)."
# Generic in their fields' type for annotations (NozzleFlows[float],
# LFEFlows[pd.Series]), as the stubs declare them.
NozzleFlows.__class_getitem__ = LFEFlows.__class_getitem__ = classmethod(types.GenericAlias)


# ---- loading the library ------------------------------------------------------

def _library_names():
    if os.name == "nt":
        return ["Kavlon.dll"]
    if sys.platform == "darwin":
        return ["libkavlon.dylib"]
    return ["libkavlon.so", "libkavlon.so.1"]


def _load():
    """(library, path, where it came from); OSError naming the source."""
    # stdcall in 32-bit Windows; the platform's C convention everywhere else.
    loader = ctypes.WinDLL if os.name == "nt" and struct.calcsize("P") == 4 else ctypes.CDLL
    env = os.environ.get("KAVLON_LIBRARY")
    if env:
        path = os.path.abspath(env)
        try:
            return loader(path), path, "KAVLON_LIBRARY=%s" % env
        except OSError as e:
            raise OSError("kavlon: KAVLON_LIBRARY=%s cannot be loaded: %s" % (env, e)) from None
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        for name in _library_names():
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return loader(path), path, path
    errors = []
    for name in _library_names():
        try:
            return loader(name), name, name
        except OSError as e:
            errors.append(str(e))
    raise OSError("kavlon: the Kavlon library was not found (set KAVLON_LIBRARY to its path, or put %s next to "
                  "the package): %s" % (" or ".join(_library_names()), "; ".join(errors)))


_lib, library_path, _source = _load()

_D = ctypes.c_double
_P = ctypes.POINTER(ctypes.c_double)


def _bind(row):
    try:
        f = getattr(_lib, row.export)
    except AttributeError:
        raise OSError("kavlon: %s is not the Kavlon library: it has no export %s" % (_source, row.export)) from None
    f.argtypes = [ctypes.c_int32 if a.name == "mode" else _D for a in row.args] + [_P] * len(row.outputs)
    f.restype = ctypes.c_int32
    return f


_exports = {r.name: _bind(r) for r in _table.ROWS}

# ---- the compiled extension ---------------------------------------------------

if os.environ.get("KAVLON_NO_EXTENSION"):  # the ctypes path alone, as without the extension
    _ext = None
else:
    try:
        from . import _ufuncs as _ext
    except ImportError:
        _ext = None

try:
    import numpy as _np
except ImportError:  # numpy is optional for scalars without the extension
    _np = None
    _arrays = _ranges = None
else:
    from . import _arrays
    from . import _ranges
    from . import _units
    from ._ranges import strict

_INT32 = (-2 ** 31, 2 ** 31 - 1)


def _argument_error(row, args, e):
    """The error for arguments ctypes or float() refused: which one, and why."""
    for a, x in zip(row.args, args):
        if a.name == "mode":
            continue
        if isinstance(x, (str, bytes)):
            return ArgumentTypeError("kavlon.%s: argument %s must be a real number, not %s" % (
                row.name, a.name, type(x).__name__), row.name, a.name)
        try:
            float(x)
        except OverflowError:
            return _overflow_error(row.name, a.name, x)
        except (TypeError, ValueError):
            return ArgumentTypeError("kavlon.%s: argument %s must be a real number, not %s" % (
                row.name, a.name, type(x).__name__), row.name, a.name)
    return ArgumentTypeError("kavlon.%s: %s" % (row.name, e), row.name)


_CTYPES_TEMPLATE = '''
def {name}({params}):
{mode}    {outs} = {make}
    try:
        st = _f({params}, {refs})
    except _ArgumentError as e:
        raise _argument_error(_row, ({params},), e) from None
    if st:
        return st
    return {ret}
'''

# An integer outside int32 is an invalid mode, not wrapped into range.
_MODE_CHECK = "if not %d <= mode <= %d:\n    mode = -1\n" % _INT32


def _indent(text, n):
    return "".join(" " * n + line + "\n" for line in text.splitlines())


def _ctypes_scalar(row):
    """The scalar form of row through ctypes: a float or a tuple of floats,
    or the status as an int when it is not 0 (as the extension's)."""
    names = [a.name for a in row.args]
    outs = ["o%d" % i for i in range(len(row.outputs))]
    src = _CTYPES_TEMPLATE.format(
        name=row.name, params=", ".join(names), mode=_indent(_MODE_CHECK, 4) if "mode" in names else "",
        outs=", ".join(outs) + ",", make=", ".join("_D()" for _ in outs) + ",",
        refs=", ".join("_byref(%s)" % o for o in outs),
        ret=outs[0] + ".value" if len(outs) == 1 else "(%s)" % ", ".join(o + ".value" for o in outs))
    env = {"_f": _exports[row.name], "_D": _D, "_byref": ctypes.byref, "_ArgumentError": ctypes.ArgumentError,
           "_argument_error": _argument_error, "_row": row}
    exec(compile(src, "<kavlon ctypes %s>" % row.name, "exec"), env)
    return env[row.name]


_scalars = {}
for _row in _table.ROWS:
    if _row.kind == "compute":
        _scalars[_row.name] = getattr(_ext, "scalar_" + _row.name) if _ext else _ctypes_scalar(_row)
del _row

_RESULTS = {"NozzleFlows": NozzleFlows, "LFEFlows": LFEFlows}
_UFUNCS = {r.name: getattr(_ext, r.name) for r in _table.ROWS if r.kind == "compute"} if _ext else {}
if _np is not None:
    _ndarray, _PLAIN_TYPES, _RULES, _FLAT = _np.ndarray, _arrays.PLAIN_TYPES, _ranges.RULES, _ranges.FLAT
    _outside = _ext._outside if _ext is not None else None
_ArgumentTypeError = ArgumentTypeError


# ---- arrays -------------------------------------------------------------------

def _is_scalar(x):
    return isinstance(x, (float, int)) or (_np is not None and isinstance(x, _np.generic))


def _has_ufloat(x):
    """A number of uncertainties (a ufloat), or a numpy object array holding
    one (unumpy.uarray)."""
    if type(x).__module__.startswith("uncertainties"):
        return True
    return (type(x) is _np.ndarray and x.dtype == object
            and any(type(v).__module__.startswith("uncertainties") for v in x.flat))


def _array(row, args):
    """The call of row on arrays, containers, or numbers the fast path does
    not take (np.longdouble, ...)."""
    if _np is None:
        raise TypeError("kavlon.%s: arguments must be numbers (arrays need numpy)" % row.name)
    types = set(map(type, args))
    if _ndarray in types and types <= _PLAIN_TYPES and _ext is not None:  # numpy arrays and Python numbers
        if _outside(_FLAT[row.name], args):  # one C call: the range test, or what to look at closer
            _ranges.check(row, args)
        try:
            outs = _arrays.plain_kernel(row, _UFUNCS[row.name], args)
        except _ArgumentTypeError:
            raise
        except TypeError:  # a dtype the ufunc has no loop for: the long way names it, or converts it
            pass
        else:
            result = _RESULTS.get(row.result)
            return result(*outs) if result else outs[0]
    if _units.has_units(args):  # pint quantities, xarray variables with attrs["units"]
        args = _units.convert(row, args)
    try:
        checked = tuple(_arrays.check_kind(row, a, x) for a, x in zip(row.args, args))
    except TypeError:
        # uncertainties' ufloats, refused as real numbers: the value with
        # the formulas' exact derivatives as its linear part
        # (kavlon.uncertainty).  Looked for only here, so that arrays of
        # numbers pay nothing for it.
        if not any(map(_has_ufloat, args)):
            raise
        from . import uncertainty
        return uncertainty._ufloat_call(row, args)
    args = checked
    if _RULES[row.name]:
        _ranges.check(row, [_arrays.numbers_of(x) for x in args])
    if _ext is None:
        mode_at = _arrays.mode_index(row)
        if mode_at is not None:
            _arrays.check_mode(row, args[mode_at])
        return _broadcast(row, args)
    uf = getattr(_ext, row.name)
    families = {_arrays.family(x) for x in args}
    if "xarray" in families:
        outs = _arrays.xarray_kernel(row, uf, args)
    elif "pandas" in families:
        outs = _arrays.pandas_kernel(row, uf, args)
    else:
        outs = _arrays.kernel(row, uf, args)
        if all(_is_scalar(x) for x in args):  # numpy scalars give Python floats, as Python numbers do
            outs = tuple(float(o) for o in outs)
    result = _RESULTS.get(row.result)
    return result(*outs) if result else outs[0]


def _broadcast(row, args):
    """Without the extension: the scalar form element by element over the
    broadcast of args (numpy arrays only)."""
    arrays = [_np.asarray(a) for a in args]
    b = _np.broadcast(*arrays)
    convert = [int if a.name == "mode" else float for a in row.args]
    scalar = _scalars[row.name]
    nout = len(row.outputs)
    outs = [_np.empty(b.shape) for _ in range(nout)]
    flats = [o.reshape(-1) for o in outs]
    failed = []
    for n, values in enumerate(b):
        r = scalar(*[c(v) for c, v in zip(convert, values)])
        if type(r) is int:
            failed.append((n, r))
            r = (float("nan"),) * nout
        elif nout == 1:
            r = (r,)
        for o, v in zip(flats, r):
            o[n] = v
    if failed:
        n, code = failed[0]
        _fail(code, row.export, tuple(int(i) for i in _np.unravel_index(n, b.shape)), len(failed))
    if b.shape == ():
        outs = [float(o) for o in outs]
    result = _RESULTS.get(row.result)
    return result(*outs) if result else outs[0]


# ---- the functions, generated from the table ----------------------------------

_TEMPLATE = '''
def {name}({params}):
    if {test}:
{body}
{plain}    return _array(_row, ({params},))
'''

# Numpy arrays beside Python numbers, the common array call, with the
# extension: the ufunc straight away when no argument may be out of range
# (one C call, kavlon._ufuncs._outside), as _array() does it, without its
# function call, set of types and lookups by name.  Whatever the ufunc
# refuses (TypeError: an object or longdouble array, ...) and any argument
# that may be out of range go the long way, _array(), which names the
# argument or warns.  The types are tested by identity, in order, before
# any isinstance: a subclass of ndarray (a masked array, a matrix) is no
# plain array.  Not for lfe_qall, whose mode and status _array() tests.
_PLAIN_BODY = '''    _t = ({types},)
    if _nd in _t and _P.issuperset(_t) and not _outside(_flat, ({params},)):
        try:
            return {call}
        except TypeError:
            pass
'''

# The scalar branch with the extension: its C function, then the status.
_EXT_BODY = '''        r = _scalar({params})
        if type(r) is int:
            _fail(r, {export!r})
{ranges}        return {ret}'''

# Without it: the ctypes call itself, written out as by hand (one Python
# call per scalar call, as fast as binding the export directly allows).
_CTYPES_BODY = '''{mode}        {outs} = {make}
        try:
            st = _f({params}, {refs})
        except _ArgumentError as e:
            raise _argument_error(_row, ({params},), e) from None
        if st:
            _fail(st, {export!r})
{ranges}        return {ret}'''


# The types the extension's scalar functions take directly: Python's and
# numpy's real scalars (np.float64 from df.apply(axis=1) or itertuples(),
# np.float32, np.int64, ...), each converted exactly to a double (as numpy
# casts them; np.longdouble rounded to nearest).  The mode: integers and
# floats of integral value (the extension tests it), no bool.
if _np is not None:
    _NP_INTS = (_np.int8, _np.int16, _np.int32, _np.int64, _np.uint8, _np.uint16, _np.uint32, _np.uint64,
                _np.intc, _np.uintc, _np.longlong, _np.ulonglong)
    _NP_FLOATS = (_np.float16, _np.float32, _np.float64)
else:
    _NP_INTS = _NP_FLOATS = ()
_FAST = frozenset((float, int, bool) + _NP_INTS + _NP_FLOATS + ((_np.longdouble, _np.bool_) if _np is not None else ()))
_FAST_MODE = frozenset((int, float) + _NP_INTS + _NP_FLOATS)
# What ctypes converts to a double itself (np.float64 is a float).
_FAST_CTYPES = frozenset((float, int) + ((_np.float64,) if _np is not None else ()))


def _make(row):
    names = [a.name for a in row.args]
    params = ", ".join(names)
    others = [n for n in names if n != "mode"]
    if len(others) <= 5:
        test = " and ".join("type(%s) in _S" % n for n in others)
    else:
        test = "_S.issuperset(map(type, (%s)))" % ", ".join(others)
    if "mode" in names:
        test = ("type(mode) in _M and " if _ext is not None else "type(mode) is int and ") + test
    # Inputs out of range (a negative p, T below 0 K, rh above 1): one
    # comparison each, after the call (whose errors come first: an integer
    # too large for a double); the message only for those (kavlon._ranges).
    ranges = _ranges.scalar_test(row) if _ranges is not None else None
    ranges = "        if %s:\n            _check_numbers(_row, (%s,))\n" % (ranges, params) if ranges else ""
    if _ext is not None:
        ret = "r" if row.result == "float" else "_result._make(r)"
        body = _EXT_BODY.format(params=params, export=row.export, ret=ret, ranges=ranges)
    else:
        outs = ["o%d" % i for i in range(len(row.outputs))]
        mode = _indent(_MODE_CHECK, 8) if "mode" in names else ""
        ret = outs[0] + ".value" if len(outs) == 1 else "_result(%s)" % ", ".join(o + ".value" for o in outs)
        body = _CTYPES_BODY.format(mode=mode, outs=", ".join(outs) + ",", make=", ".join("_D()" for _ in outs) + ",",
                                   params=params, refs=", ".join("_byref(%s)" % o for o in outs),
                                   export=row.export, ret=ret, ranges=ranges)
    plain = ""
    if _ext is not None and "mode" not in names:
        call = "_uf(%s)" % params if row.result == "float" else "_result._make(_uf(%s))" % params
        plain = _PLAIN_BODY.format(types=", ".join("type(%s)" % n for n in names), params=params, call=call)
    src = _TEMPLATE.format(name=row.name, params=params, test=test, body=body, plain=plain)
    env = {"_nd": _ndarray if _np is not None else None, "_P": _PLAIN_TYPES if _np is not None else None,
           "_uf": _UFUNCS.get(row.name), "_outside": _outside if _ext is not None else None,
           "_flat": _FLAT[row.name] if _ranges is not None else None,
           "_S": _FAST if _ext is not None else _FAST_CTYPES, "_M": _FAST_MODE, "_scalar": _scalars[row.name], "_fail": _fail, "_array": _array,
           "_row": row, "_result": _RESULTS.get(row.result), "_f": _exports[row.name], "_D": _D,
           "_byref": ctypes.byref, "_ArgumentError": ctypes.ArgumentError, "_argument_error": _argument_error,
           "_check_numbers": _ranges.check_numbers if _ranges is not None else None}
    exec(compile(src, "<kavlon %s>" % row.name, "exec"), env)
    f = env[row.name]
    f.__doc__ = _table.docstring(row)
    f.__module__ = __name__
    return f


def nozzle_set_cal_conditions(p_cal, T_cal):
    # The arguments as every function takes a number (a string is no
    # number); NaN is stored, and the nozzle flows give NaN, as any function
    # computes with NaN.
    row = _table.BY_NAME["nozzle_set_cal_conditions"]
    if _arrays is not None and _units.has_units((p_cal, T_cal)):
        p_cal, T_cal = _units.convert(row, (p_cal, T_cal))
    values = []
    for a, x in zip(row.args, (p_cal, T_cal)):
        if _arrays is not None:
            x = _arrays.check_kind(row, a, x)
            if _np.ndim(x) != 0 or _arrays.family(x):
                raise ArgumentTypeError("kavlon.nozzle_set_cal_conditions: argument %s must be one number, not "
                                        "an array (the library stores one calibration state)" % a.name,
                                        row.name, a.name)
        elif isinstance(x, (str, bytes)) or type(x) not in (int, float):
            raise _argument_error(row, (p_cal, T_cal), "")
        try:
            values.append(float(x))
        except OverflowError:
            raise _overflow_error(row.name, a.name, x) from None
    if _ranges is not None:
        _ranges.check(row, values, 4)
    st = _exports["nozzle_set_cal_conditions"](*values)
    if st:
        _fail(st, "NozzleSetCalConditions")


def nozzle_get_cal_conditions():
    p_cal, T_cal = _D(), _D()
    st = _exports["nozzle_get_cal_conditions"](ctypes.byref(p_cal), ctypes.byref(T_cal))
    if st:
        _fail(st, "NozzleGetCalConditions")
    return CalConditions(p_cal.value, T_cal.value)


_info_lock = threading.Lock()


def _choice_text():
    """What the library chose on this processor, one line each: the routine
    of the exports (fused or baseline), the kernels' target with the targets
    the processor runs, and what the processor offers (the extension's
    kavlon::batch::Choice)."""
    if _ext is None:
        return "kernels: none (the compiled extension is not loaded)\n"
    c = _ext._choice()
    return (f"routines: {c['routines']}\nkernels: {c['kernels']} (this processor runs {c['runs']})\n"
            f"processor: {c['processor']}\n")


def info():
    if os.name == "nt":  # the library's own message box
        st = _exports["info"]()
        if st:
            _fail(st, "Info")
        text = _choice_text()
        if sys.stdout is not None:
            sys.stdout.write(text)
        return text
    # The library writes the message to the standard error stream (file
    # descriptor 2) through C stdio; caught there, it goes to Python's
    # sys.stdout, in order with the interpreter's own output (a notebook, a
    # pipe).  What other threads write to descriptor 2 meanwhile is caught
    # with it.
    with _info_lock, tempfile.TemporaryFile() as caught:
        for stream in (sys.stdout, sys.stderr):
            if stream is not None:
                stream.flush()
        saved = os.dup(2)
        try:
            os.dup2(caught.fileno(), 2)
            st = _exports["info"]()
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        caught.seek(0)
        text = caught.read().decode("utf-8", "replace")
    if st:
        if sys.stderr is not None:
            sys.stderr.write(text)
        _fail(st, "Info")
    text += _choice_text()
    if sys.stdout is not None:
        sys.stdout.write(text)
    return text


for _row in _table.ROWS:
    if _row.kind == "compute":
        globals()[_row.name] = _make(_row)
    else:
        globals()[_row.name].__doc__ = _table.docstring(_row)
del _row

if _ext is not None:
    from . import ufuncs


def __getattr__(name):
    # kavlon.ufuncs on first use: it raises ImportError without the extension.
    if name == "ufuncs":
        import importlib
        return importlib.import_module(__name__ + ".ufuncs")
    raise AttributeError("module 'kavlon' has no attribute %r" % name)
