"""The one table of Kavlon's sixteen exports.

Each row names the export, its Python function, its arguments with their
units and its outputs.  From it come the ctypes bindings, the Python
wrappers and their docstrings (kavlon/__init__.py), the ufuncs' names and
docstrings (the extension kavlon._ufuncs checks its loops against it at
import) and the type stubs (stubs(), written by python/gen_stubs.py)."""
import textwrap
from collections import namedtuple

Arg = namedtuple("Arg", "name unit text")
Row = namedtuple("Row", "export name kind args outputs result summary notes")

# Argument groups that recur.
_FLOW_STATE = (
    Arg("p", "Pa", "pressure of the flowing gas"),
    Arg("T", "K", "temperature of the flowing gas"),
    Arg("rh", "1", "relative humidity of the flowing gas (fraction, 1 = saturated)"),
)
_NORMAL_STATE = (
    Arg("p_n", "Pa", "pressure of the normal state"),
    Arg("T_n", "K", "temperature of the normal state"),
    Arg("rh_n", "1", "relative humidity of the normal state (fraction)"),
)
_NOZZLE_CAL = (
    Arg("K", "unit of Qv", "nozzle constant: volume flow of dry gas at 100000 Pa and 293.15 K"),
    Arg("k", "1/Pa", "pressure coefficient"),
)

ROWS = (
    Row("DensityAir", "density_air", "compute",
        (Arg("p", "Pa", "pressure"), Arg("T", "K", "temperature"),
         Arg("rh", "1", "relative humidity (fraction, 1 = saturated)")),
        (("rho", "kg/m3"),), "float",
        "Density of moist air after CIPM-81.", ""),
    Row("DensityAir2", "density_air2", "compute",
        (Arg("p", "hPa", "pressure"), Arg("t", "degC", "temperature"),
         Arg("rh", "%", "relative humidity (percent)")),
        (("rho", "kg/m3"),), "float",
        "Density of moist air after CIPM-81, in practical units.", ""),
    Row("DensityAirH", "density_air_h", "compute",
        (Arg("p", "Pa", "pressure of the gas"), Arg("T", "K", "temperature of the gas"),
         Arg("rh_h", "1", "relative humidity at the humidity state (fraction)"),
         Arg("p_h", "Pa", "pressure at which rh_h was measured"),
         Arg("T_h", "K", "temperature at which rh_h was measured")),
        (("rho", "kg/m3"),), "float",
        "Density of moist air whose humidity was measured at another state.",
        "The mole fraction of water vapour found at (p_h, T_h, rh_h) is carried over to the gas."),
    Row("ViscosityDryAirKW", "viscosity_dry_air_kw", "compute",
        (Arg("T", "K", "temperature"),),
        (("eta", "Pa s"),), "float",
        "Dynamic viscosity of dry air.", ""),
    Row("ViscosityDryAirKW2", "viscosity_dry_air_kw2", "compute",
        (Arg("t", "degC", "temperature"),),
        (("eta", "Pa s"),), "float",
        "Dynamic viscosity of dry air, temperature in degrees Celsius.", ""),
    Row("ViscosityHumAirKW", "viscosity_hum_air_kw", "compute",
        (Arg("p", "Pa", "pressure"), Arg("T", "K", "temperature"),
         Arg("rh", "1", "relative humidity (fraction)")),
        (("eta", "Pa s"),), "float",
        "Dynamic viscosity of humid air.", ""),
    Row("ViscosityHumAirKW2", "viscosity_hum_air_kw2", "compute",
        (Arg("p", "hPa", "pressure"), Arg("t", "degC", "temperature"),
         Arg("rh", "%", "relative humidity (percent)")),
        (("eta", "Pa s"),), "float",
        "Dynamic viscosity of humid air, in practical units.", ""),
    Row("ViscosityHumAirKWH", "viscosity_hum_air_kwh", "compute",
        (Arg("p", "Pa", "pressure"), Arg("T", "K", "temperature of the gas"),
         Arg("Th", "K", "temperature at which rh was measured"),
         Arg("rh", "1", "relative humidity at Th (fraction)")),
        (("eta", "Pa s"),), "float",
        "Dynamic viscosity of humid air whose humidity was measured at another temperature.", ""),
    Row("NozzleQvPTB", "nozzle_qv_ptb", "compute",
        _FLOW_STATE + _NOZZLE_CAL,
        (("Qv", "unit of K"),), "float",
        "Volume flow through a critical flow nozzle.", ""),
    Row("NozzleQmPTB", "nozzle_qm_ptb", "compute",
        _FLOW_STATE + _NOZZLE_CAL,
        (("Qm", "unit of K times kg/m3"),), "float",
        "Mass flow through a critical flow nozzle.", ""),
    Row("NozzleQnPTB", "nozzle_qn_ptb", "compute",
        _FLOW_STATE + _NORMAL_STATE + _NOZZLE_CAL,
        (("Qn", "unit of K"),), "float",
        "Normal volume flow through a critical flow nozzle.", ""),
    Row("NozzleQallPTB", "nozzle_qall_ptb", "compute",
        _FLOW_STATE + _NORMAL_STATE + _NOZZLE_CAL,
        (("Qv", "unit of K"), ("Qm", "unit of K times kg/m3"), ("Qn", "unit of K")), "NozzleFlows",
        "The three flows through a critical flow nozzle at once.", ""),
    Row("NozzleSetCalConditions", "nozzle_set_cal_conditions", "set",
        (Arg("p_cal", "Pa", "calibration pressure"), Arg("T_cal", "K", "calibration temperature")),
        (), "None",
        "Stores the library's nozzle calibration conditions.",
        "No flow function reads them.  Not synchronised: serialise calls from several threads "
        "yourself."),
    Row("NozzleGetCalConditions", "nozzle_get_cal_conditions", "get",
        (),
        (("p_cal", "Pa"), ("T_cal", "K")), "CalConditions",
        "The stored nozzle calibration conditions, initially (100000.0, 293.15).", ""),
    Row("Info", "info", "info",
        (), (), "None",
        "Shows the library's file path, description and version: a message box on Windows; "
        "elsewhere the text, printed through sys.stdout and returned.",
        "Returns the text (an empty string on Windows).  Raises InfoFailedError (-1) when the "
        "information could not be read."),
    Row("LFEQall", "lfe_qall", "compute",
        (Arg("dp", "Pa", "differential pressure across the element"),)
        + _FLOW_STATE + _NORMAL_STATE
        + (Arg("mode", "int", "calibration mode: 0 the polynomial in dp gives the volume flow at the "
                              "reference viscosity, 1 the polynomial in rho*dp/eta**2 gives Qm/eta"),
           Arg("s", "1", "argument scale"), Arg("d", "1", "result divisor"),
           Arg("c0", "1", "polynomial coefficient"), Arg("c1", "1", "polynomial coefficient"),
           Arg("c2", "1", "polynomial coefficient"), Arg("c3", "1", "polynomial coefficient")),
        (("Qv", "m3/s"), ("Qm", "kg/s"), ("Qn", "m3/s")), "LFEFlows",
        "The three flows through a laminar flow element.",
        "Units for an SI calibration.  mode must be integral: 1.0 is accepted, 1.5 raises "
        "ModeNotIntegralError (a ValueError), a bool raises ArgumentTypeError (a TypeError); any other integer raises "
        "LFEModeInvalidError (-400). "
        "LFEDivisorTooSmallError (-500) when |d| < 2**-52 or d is NaN.  For arrays the error "
        "names the first failing index and the number of failing elements (for pandas objects "
        "the label too)."),
)

BY_NAME = {r.name: r for r in ROWS}


def _args_text(row):
    lines = []
    for a in row.args:
        unit = "" if a.unit in ("1", "int") else " (%s)" % a.unit
        lines.append(textwrap.fill("%s: %s%s" % (a.name, a.text, unit), 76, initial_indent="    ",
                                   subsequent_indent="        "))
    return "\n".join(lines)


def _outputs_text(row):
    return ", ".join("%s (%s)" % o for o in row.outputs)


def docstring(row):
    """The docstring of the Python function of row."""
    parts = ["%s (%s)." % (row.summary.rstrip("."), row.export)]
    if row.args:
        parts.append("Arguments:\n" + _args_text(row))
    if row.outputs:
        if row.result in ("NozzleFlows", "LFEFlows", "CalConditions"):
            parts.append("Returns %s(%s)." % (row.result, _outputs_text(row)))
        else:
            parts.append("Returns %s." % _outputs_text(row))
    if row.kind == "compute":
        parts.append("Any argument may be an array, a pandas Series or DataFrame, an xarray "
                     "DataArray or Dataset or a dask array: the arguments broadcast (pandas "
                     "objects align as in pandas arithmetic) and the result takes their kind.")
    if row.notes:
        parts.append(row.notes)
    return "\n\n".join(p if p.startswith("Arguments") else textwrap.fill(p, 76) for p in parts)


class _UfuncRow:
    """What kavlon._ufuncs reads of a computing export's row."""

    def __init__(self, row):
        self.arg_names = tuple(a.name for a in row.args)
        self.ufunc_nout = len(row.outputs) + (1 if row.name == "lfe_qall" else 0)
        outs = _outputs_text(row) + (", status (int32: 0, -400 or -500; NaN flows where "
                                     "it is not 0)" if row.name == "lfe_qall" else "")
        self.ufunc_doc = ("%s (%s), as a numpy ufunc: element by element the double the export "
                          "gives.\n\nInputs, in order:\n%s\n\nOutputs: %s."
                          % (row.summary.rstrip("."), row.export, _args_text(row), outs))
        self.doc = "%s(%s): the scalar form, Python's and numpy's real scalars only." % (
            row.name, ", ".join(self.arg_names))


UFUNC_ROWS = {r.name: _UfuncRow(r) for r in ROWS if r.kind == "compute"}


_STUB_HEAD = '''# Generated from kavlon/_table.py by python/gen_stubs.py; do not edit.
from typing import Any, Generic, Hashable, NamedTuple, Protocol, Sequence, TypeVar, Union, overload

import dask.array.core as da
import numpy as np
import pandas as pd
import xarray as xr
from numpy.typing import NDArray

from . import ufuncs as ufuncs

__version__: str
library_path: str
STATUS_OK: int
STATUS_INFO_FAILED: int
STATUS_LFE_MODE_INVALID: int
STATUS_LFE_DIVISOR_TOO_SMALL: int

_T = TypeVar("_T")

# A real number, Python's or numpy's; an integer (the mode).
_Real = Union[float, int, np.floating[Any], np.integer[Any]]
_Int = Union[int, np.integer[Any]]
# Arrays of them: numpy arrays and lists.
_RealArray = Union[NDArray[np.floating[Any]], NDArray[np.integer[Any]], NDArray[np.bool_], Sequence[float],
                   Sequence[Sequence[float]]]
_IntArray = Union[NDArray[np.integer[Any]], Sequence[int], Sequence[Sequence[int]]]

# pandas' containers, known by their attributes, pandas having no type
# information here: so that a str or a bool mode is refused all the same.
# (xarray and dask have theirs; without them installed, mypy cannot tell
# their arrays from a str.)
class _Series(Protocol):
    @property
    def index(self) -> Any: ...
    @property
    def name(self) -> Any: ...

class _DataFrame(Protocol):
    @property
    def index(self) -> Any: ...
    @property
    def columns(self) -> Any: ...

# What lfe_qall gives for a bool mode (a TypeError at run time): a type
# without attributes, so that using the result is flagged.
class _ModeIsBool: ...

'''

_STUB_ERRORS = '''class KavlonError(Exception):
    code: int | None
    function: str | None
    index: tuple[int, ...] | None
    count: int | None
    name: str
    @property
    def label(self) -> Hashable | None: ...
    def __init__(self, code: int, function: str, index: tuple[int, ...] | None = ..., count: int | None = ...,
                 label: Hashable = ...) -> None: ...

class InfoFailedError(KavlonError, OSError): ...
class LFEModeInvalidError(KavlonError, ValueError): ...
class LFEDivisorTooSmallError(KavlonError, ValueError): ...

class ModeNotIntegralError(KavlonError, ValueError):
    value: float
    def __init__(self, function: str, value: float, index: tuple[int, ...] | None = ...,  # type: ignore[override]
                 label: Hashable = ...) -> None: ...

class _ArgumentError(KavlonError):
    argument: str | None
    def __init__(self, message: str, function: str | None = ..., argument: str | None = ...) -> None: ...  # type: ignore[override]

class ArgumentTypeError(_ArgumentError, TypeError): ...
class ArgumentOverflowError(_ArgumentError, OverflowError): ...

'''

# (argument type, mode type, result type) of each overload of a computing
# function, in the order mypy tries them; {0} is the result's element type.
_OVERLOADS = (
    ("_Real", "_Int", "float"),
    ("_Real | _RealArray", "_Int | _IntArray", "NDArray[np.float64]"),
    ("_Real | _RealArray | xr.DataArray", "_Int | _IntArray | xr.DataArray", "xr.DataArray"),
    ("_Real | _RealArray | xr.DataArray | xr.Dataset", "_Int | _IntArray | xr.DataArray | xr.Dataset", "xr.Dataset"),
    ("_Real | _RealArray | da.Array", "_Int | _IntArray | da.Array", "da.Array"),
    ("_Real | _RealArray | _DataFrame", "_Int | _IntArray | _DataFrame", "pd.DataFrame"),
    ("_Real | _RealArray | _Series", "_Int | _IntArray | _Series", "pd.Series[float]"),
)



def stubs():
    """The text of kavlon/__init__.pyi and kavlon/ufuncs.pyi, from the table."""
    init = [_STUB_HEAD]
    for tname in ("NozzleFlows", "LFEFlows"):
        row = next(r for r in ROWS if r.result == tname)
        init.append("class %s(NamedTuple, Generic[_T]):\n" % tname)
        for o in row.outputs:
            init.append("    %s: _T  # %s\n" % o)
        init.append("\n")
    row = BY_NAME["nozzle_get_cal_conditions"]
    init.append("class CalConditions(NamedTuple):\n")
    for o in row.outputs:
        init.append("    %s: float  # %s\n" % o)
    init.append("\n")
    init.append(_STUB_ERRORS)
    for row in ROWS:
        names = [a.name for a in row.args]
        if row.kind != "compute":
            params = ", ".join("%s: float" % n for n in names)
            result = {"info": "str", "get": "CalConditions"}.get(row.kind, "None")
            init.append("def %s(%s) -> %s: ...\n" % (row.name, params, result))
            continue
        if "mode" in names:
            params = ", ".join("mode: bool" if n == "mode" else "%s: Any" % n for n in names)
            init.append("@overload\ndef %s(%s) -> _ModeIsBool: ...  # type: ignore[misc]\n" % (row.name, params))
        for arg, mode, result in _OVERLOADS:
            params = ", ".join("mode: %s" % mode if n == "mode" else "%s: %s" % (n, arg) for n in names)
            # A narrower overload first, with another result: what mypy calls
            # an unsafe overlap, here the point.
            ignore = "  # type: ignore[misc]" if result != _OVERLOADS[-1][2] else ""
            if row.result != "float":
                result = "%s[%s]" % (row.result, result)
            init.append("@overload\ndef %s(%s) -> %s: ...%s\n" % (row.name, params, result, ignore))
    ufn = ["# Generated from kavlon/_table.py by python/gen_stubs.py; do not edit.\n",
           "from typing import Any\n\nimport numpy as np\n\n",
           "class Ufunc:\n"
           "    ufunc: np.ufunc\n"
           "    def __init__(self, ufunc: np.ufunc) -> None: ...\n"
           "    def __call__(self, *args: Any, **kwargs: Any) -> Any: ...\n"
           "    def __getattr__(self, name: str) -> Any: ...\n\n"]
    for row in ROWS:
        if row.kind == "compute":
            ufn.append("%s: Ufunc  # %s -> %s\n" % (
                row.name, ", ".join(a.name for a in row.args),
                ", ".join(o[0] for o in row.outputs) + (", status" if row.name == "lfe_qall" else "")))
    return "".join(init), "".join(ufn)
