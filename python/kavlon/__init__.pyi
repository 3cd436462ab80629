# Generated from kavlon/_table.py by python/gen_stubs.py; do not edit.
from typing import Any, ContextManager, Generic, Hashable, NamedTuple, Protocol, Sequence, TypeVar, Union, overload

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

class NozzleFlows(NamedTuple, Generic[_T]):
    Qv: _T  # unit of K
    Qm: _T  # unit of K times kg/m3
    Qn: _T  # unit of K

class LFEFlows(NamedTuple, Generic[_T]):
    Qv: _T  # m3/s
    Qm: _T  # kg/s
    Qn: _T  # m3/s

class CalConditions(NamedTuple):
    p_cal: float  # Pa
    T_cal: float  # K

class KavlonError(Exception):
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
class UnitError(_ArgumentError, ValueError): ...
class KavlonRangeError(_ArgumentError, ValueError): ...
class KavlonRangeWarning(UserWarning): ...

def strict(on: bool = ...) -> ContextManager[None]: ...

@overload
def density_air(p: _Real, T: _Real, rh: _Real) -> float: ...  # type: ignore[misc]
@overload
def density_air(p: _Real | _RealArray, T: _Real | _RealArray, rh: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def density_air(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def density_air(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def density_air(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def density_air(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def density_air(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def density_air(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def density_air2(p: _Real, t: _Real, rh: _Real) -> float: ...  # type: ignore[misc]
@overload
def density_air2(p: _Real | _RealArray, t: _Real | _RealArray, rh: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def density_air2(p: _Real | _RealArray | xr.DataArray, t: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def density_air2(p: _Real | _RealArray | xr.DataArray | xr.Dataset, t: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def density_air2(p: _Real | _RealArray | da.Array, t: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def density_air2(p: _Real | _RealArray | _DataFrame, t: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def density_air2(p: _Real | _RealArray | _Series, t: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def density_air2(p: _Real | _RealArray | _Series | _DataFrame, t: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def viscosity_dry_air_kw(T: _Real) -> float: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw(T: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw(T: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw(T: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw(T: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw(T: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw(T: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw(T: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def viscosity_dry_air_kw2(t: _Real) -> float: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw2(t: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw2(t: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw2(t: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw2(t: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw2(t: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw2(t: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def viscosity_dry_air_kw2(t: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def viscosity_hum_air_kw(p: _Real, T: _Real, rh: _Real) -> float: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw(p: _Real | _RealArray, T: _Real | _RealArray, rh: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def viscosity_hum_air_kw2(p: _Real, t: _Real, rh: _Real) -> float: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw2(p: _Real | _RealArray, t: _Real | _RealArray, rh: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw2(p: _Real | _RealArray | xr.DataArray, t: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw2(p: _Real | _RealArray | xr.DataArray | xr.Dataset, t: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw2(p: _Real | _RealArray | da.Array, t: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw2(p: _Real | _RealArray | _DataFrame, t: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw2(p: _Real | _RealArray | _Series, t: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kw2(p: _Real | _RealArray | _Series | _DataFrame, t: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def nozzle_qv_ptb(p: _Real, T: _Real, rh: _Real, K: _Real, k: _Real) -> float: ...  # type: ignore[misc]
@overload
def nozzle_qv_ptb(p: _Real | _RealArray, T: _Real | _RealArray, rh: _Real | _RealArray, K: _Real | _RealArray, k: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def nozzle_qv_ptb(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray, K: _Real | _RealArray | xr.DataArray, k: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def nozzle_qv_ptb(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset, K: _Real | _RealArray | xr.DataArray | xr.Dataset, k: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def nozzle_qv_ptb(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array, K: _Real | _RealArray | da.Array, k: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def nozzle_qv_ptb(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame, K: _Real | _RealArray | _DataFrame, k: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def nozzle_qv_ptb(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series, K: _Real | _RealArray | _Series, k: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def nozzle_qv_ptb(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame, K: _Real | _RealArray | _Series | _DataFrame, k: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def nozzle_qm_ptb(p: _Real, T: _Real, rh: _Real, K: _Real, k: _Real) -> float: ...  # type: ignore[misc]
@overload
def nozzle_qm_ptb(p: _Real | _RealArray, T: _Real | _RealArray, rh: _Real | _RealArray, K: _Real | _RealArray, k: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def nozzle_qm_ptb(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray, K: _Real | _RealArray | xr.DataArray, k: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def nozzle_qm_ptb(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset, K: _Real | _RealArray | xr.DataArray | xr.Dataset, k: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def nozzle_qm_ptb(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array, K: _Real | _RealArray | da.Array, k: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def nozzle_qm_ptb(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame, K: _Real | _RealArray | _DataFrame, k: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def nozzle_qm_ptb(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series, K: _Real | _RealArray | _Series, k: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def nozzle_qm_ptb(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame, K: _Real | _RealArray | _Series | _DataFrame, k: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def nozzle_qn_ptb(p: _Real, T: _Real, rh: _Real, p_n: _Real, T_n: _Real, rh_n: _Real, K: _Real, k: _Real) -> float: ...  # type: ignore[misc]
@overload
def nozzle_qn_ptb(p: _Real | _RealArray, T: _Real | _RealArray, rh: _Real | _RealArray, p_n: _Real | _RealArray, T_n: _Real | _RealArray, rh_n: _Real | _RealArray, K: _Real | _RealArray, k: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def nozzle_qn_ptb(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray, p_n: _Real | _RealArray | xr.DataArray, T_n: _Real | _RealArray | xr.DataArray, rh_n: _Real | _RealArray | xr.DataArray, K: _Real | _RealArray | xr.DataArray, k: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def nozzle_qn_ptb(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset, p_n: _Real | _RealArray | xr.DataArray | xr.Dataset, T_n: _Real | _RealArray | xr.DataArray | xr.Dataset, rh_n: _Real | _RealArray | xr.DataArray | xr.Dataset, K: _Real | _RealArray | xr.DataArray | xr.Dataset, k: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def nozzle_qn_ptb(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array, p_n: _Real | _RealArray | da.Array, T_n: _Real | _RealArray | da.Array, rh_n: _Real | _RealArray | da.Array, K: _Real | _RealArray | da.Array, k: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def nozzle_qn_ptb(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame, p_n: _Real | _RealArray | _DataFrame, T_n: _Real | _RealArray | _DataFrame, rh_n: _Real | _RealArray | _DataFrame, K: _Real | _RealArray | _DataFrame, k: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def nozzle_qn_ptb(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series, p_n: _Real | _RealArray | _Series, T_n: _Real | _RealArray | _Series, rh_n: _Real | _RealArray | _Series, K: _Real | _RealArray | _Series, k: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def nozzle_qn_ptb(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame, p_n: _Real | _RealArray | _Series | _DataFrame, T_n: _Real | _RealArray | _Series | _DataFrame, rh_n: _Real | _RealArray | _Series | _DataFrame, K: _Real | _RealArray | _Series | _DataFrame, k: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def nozzle_qall_ptb(p: _Real, T: _Real, rh: _Real, p_n: _Real, T_n: _Real, rh_n: _Real, K: _Real, k: _Real) -> NozzleFlows[float]: ...  # type: ignore[misc]
@overload
def nozzle_qall_ptb(p: _Real | _RealArray, T: _Real | _RealArray, rh: _Real | _RealArray, p_n: _Real | _RealArray, T_n: _Real | _RealArray, rh_n: _Real | _RealArray, K: _Real | _RealArray, k: _Real | _RealArray) -> NozzleFlows[NDArray[np.float64]]: ...  # type: ignore[misc]
@overload
def nozzle_qall_ptb(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray, p_n: _Real | _RealArray | xr.DataArray, T_n: _Real | _RealArray | xr.DataArray, rh_n: _Real | _RealArray | xr.DataArray, K: _Real | _RealArray | xr.DataArray, k: _Real | _RealArray | xr.DataArray) -> NozzleFlows[xr.DataArray]: ...  # type: ignore[misc]
@overload
def nozzle_qall_ptb(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset, p_n: _Real | _RealArray | xr.DataArray | xr.Dataset, T_n: _Real | _RealArray | xr.DataArray | xr.Dataset, rh_n: _Real | _RealArray | xr.DataArray | xr.Dataset, K: _Real | _RealArray | xr.DataArray | xr.Dataset, k: _Real | _RealArray | xr.DataArray | xr.Dataset) -> NozzleFlows[xr.Dataset]: ...  # type: ignore[misc]
@overload
def nozzle_qall_ptb(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array, p_n: _Real | _RealArray | da.Array, T_n: _Real | _RealArray | da.Array, rh_n: _Real | _RealArray | da.Array, K: _Real | _RealArray | da.Array, k: _Real | _RealArray | da.Array) -> NozzleFlows[da.Array]: ...  # type: ignore[misc]
@overload
def nozzle_qall_ptb(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame, p_n: _Real | _RealArray | _DataFrame, T_n: _Real | _RealArray | _DataFrame, rh_n: _Real | _RealArray | _DataFrame, K: _Real | _RealArray | _DataFrame, k: _Real | _RealArray | _DataFrame) -> NozzleFlows[pd.DataFrame]: ...  # type: ignore[misc]
@overload
def nozzle_qall_ptb(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series, p_n: _Real | _RealArray | _Series, T_n: _Real | _RealArray | _Series, rh_n: _Real | _RealArray | _Series, K: _Real | _RealArray | _Series, k: _Real | _RealArray | _Series) -> NozzleFlows[pd.Series[float]]: ...  # type: ignore[misc]
@overload
def nozzle_qall_ptb(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame, p_n: _Real | _RealArray | _Series | _DataFrame, T_n: _Real | _RealArray | _Series | _DataFrame, rh_n: _Real | _RealArray | _Series | _DataFrame, K: _Real | _RealArray | _Series | _DataFrame, k: _Real | _RealArray | _Series | _DataFrame) -> NozzleFlows[pd.Series[float] | pd.DataFrame]: ...
def nozzle_set_cal_conditions(p_cal: float, T_cal: float) -> None: ...
def nozzle_get_cal_conditions() -> CalConditions: ...
def info() -> str: ...
@overload
def density_air_h(p: _Real, T: _Real, rh_h: _Real, p_h: _Real, T_h: _Real) -> float: ...  # type: ignore[misc]
@overload
def density_air_h(p: _Real | _RealArray, T: _Real | _RealArray, rh_h: _Real | _RealArray, p_h: _Real | _RealArray, T_h: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def density_air_h(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh_h: _Real | _RealArray | xr.DataArray, p_h: _Real | _RealArray | xr.DataArray, T_h: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def density_air_h(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh_h: _Real | _RealArray | xr.DataArray | xr.Dataset, p_h: _Real | _RealArray | xr.DataArray | xr.Dataset, T_h: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def density_air_h(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh_h: _Real | _RealArray | da.Array, p_h: _Real | _RealArray | da.Array, T_h: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def density_air_h(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh_h: _Real | _RealArray | _DataFrame, p_h: _Real | _RealArray | _DataFrame, T_h: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def density_air_h(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh_h: _Real | _RealArray | _Series, p_h: _Real | _RealArray | _Series, T_h: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def density_air_h(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh_h: _Real | _RealArray | _Series | _DataFrame, p_h: _Real | _RealArray | _Series | _DataFrame, T_h: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def viscosity_hum_air_kwh(p: _Real, T: _Real, Th: _Real, rh: _Real) -> float: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kwh(p: _Real | _RealArray, T: _Real | _RealArray, Th: _Real | _RealArray, rh: _Real | _RealArray) -> NDArray[np.float64]: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kwh(p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, Th: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray) -> xr.DataArray: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kwh(p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, Th: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset) -> xr.Dataset: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kwh(p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, Th: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array) -> da.Array: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kwh(p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, Th: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame) -> pd.DataFrame: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kwh(p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, Th: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series) -> pd.Series[float]: ...  # type: ignore[misc]
@overload
def viscosity_hum_air_kwh(p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, Th: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame) -> pd.Series[float] | pd.DataFrame: ...
@overload
def lfe_qall(dp: Any, p: Any, T: Any, rh: Any, p_n: Any, T_n: Any, rh_n: Any, mode: bool, s: Any, d: Any, c0: Any, c1: Any, c2: Any, c3: Any) -> _ModeIsBool: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real, p: _Real, T: _Real, rh: _Real, p_n: _Real, T_n: _Real, rh_n: _Real, mode: _Int, s: _Real, d: _Real, c0: _Real, c1: _Real, c2: _Real, c3: _Real) -> LFEFlows[float]: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real | _RealArray, p: _Real | _RealArray, T: _Real | _RealArray, rh: _Real | _RealArray, p_n: _Real | _RealArray, T_n: _Real | _RealArray, rh_n: _Real | _RealArray, mode: _Int | _IntArray, s: _Real | _RealArray, d: _Real | _RealArray, c0: _Real | _RealArray, c1: _Real | _RealArray, c2: _Real | _RealArray, c3: _Real | _RealArray) -> LFEFlows[NDArray[np.float64]]: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real | _RealArray | xr.DataArray, p: _Real | _RealArray | xr.DataArray, T: _Real | _RealArray | xr.DataArray, rh: _Real | _RealArray | xr.DataArray, p_n: _Real | _RealArray | xr.DataArray, T_n: _Real | _RealArray | xr.DataArray, rh_n: _Real | _RealArray | xr.DataArray, mode: _Int | _IntArray | xr.DataArray, s: _Real | _RealArray | xr.DataArray, d: _Real | _RealArray | xr.DataArray, c0: _Real | _RealArray | xr.DataArray, c1: _Real | _RealArray | xr.DataArray, c2: _Real | _RealArray | xr.DataArray, c3: _Real | _RealArray | xr.DataArray) -> LFEFlows[xr.DataArray]: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real | _RealArray | xr.DataArray | xr.Dataset, p: _Real | _RealArray | xr.DataArray | xr.Dataset, T: _Real | _RealArray | xr.DataArray | xr.Dataset, rh: _Real | _RealArray | xr.DataArray | xr.Dataset, p_n: _Real | _RealArray | xr.DataArray | xr.Dataset, T_n: _Real | _RealArray | xr.DataArray | xr.Dataset, rh_n: _Real | _RealArray | xr.DataArray | xr.Dataset, mode: _Int | _IntArray | xr.DataArray | xr.Dataset, s: _Real | _RealArray | xr.DataArray | xr.Dataset, d: _Real | _RealArray | xr.DataArray | xr.Dataset, c0: _Real | _RealArray | xr.DataArray | xr.Dataset, c1: _Real | _RealArray | xr.DataArray | xr.Dataset, c2: _Real | _RealArray | xr.DataArray | xr.Dataset, c3: _Real | _RealArray | xr.DataArray | xr.Dataset) -> LFEFlows[xr.Dataset]: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real | _RealArray | da.Array, p: _Real | _RealArray | da.Array, T: _Real | _RealArray | da.Array, rh: _Real | _RealArray | da.Array, p_n: _Real | _RealArray | da.Array, T_n: _Real | _RealArray | da.Array, rh_n: _Real | _RealArray | da.Array, mode: _Int | _IntArray | da.Array, s: _Real | _RealArray | da.Array, d: _Real | _RealArray | da.Array, c0: _Real | _RealArray | da.Array, c1: _Real | _RealArray | da.Array, c2: _Real | _RealArray | da.Array, c3: _Real | _RealArray | da.Array) -> LFEFlows[da.Array]: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real | _RealArray | _DataFrame, p: _Real | _RealArray | _DataFrame, T: _Real | _RealArray | _DataFrame, rh: _Real | _RealArray | _DataFrame, p_n: _Real | _RealArray | _DataFrame, T_n: _Real | _RealArray | _DataFrame, rh_n: _Real | _RealArray | _DataFrame, mode: _Int | _IntArray | _DataFrame, s: _Real | _RealArray | _DataFrame, d: _Real | _RealArray | _DataFrame, c0: _Real | _RealArray | _DataFrame, c1: _Real | _RealArray | _DataFrame, c2: _Real | _RealArray | _DataFrame, c3: _Real | _RealArray | _DataFrame) -> LFEFlows[pd.DataFrame]: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real | _RealArray | _Series, p: _Real | _RealArray | _Series, T: _Real | _RealArray | _Series, rh: _Real | _RealArray | _Series, p_n: _Real | _RealArray | _Series, T_n: _Real | _RealArray | _Series, rh_n: _Real | _RealArray | _Series, mode: _Int | _IntArray | _Series, s: _Real | _RealArray | _Series, d: _Real | _RealArray | _Series, c0: _Real | _RealArray | _Series, c1: _Real | _RealArray | _Series, c2: _Real | _RealArray | _Series, c3: _Real | _RealArray | _Series) -> LFEFlows[pd.Series[float]]: ...  # type: ignore[misc]
@overload
def lfe_qall(dp: _Real | _RealArray | _Series | _DataFrame, p: _Real | _RealArray | _Series | _DataFrame, T: _Real | _RealArray | _Series | _DataFrame, rh: _Real | _RealArray | _Series | _DataFrame, p_n: _Real | _RealArray | _Series | _DataFrame, T_n: _Real | _RealArray | _Series | _DataFrame, rh_n: _Real | _RealArray | _Series | _DataFrame, mode: _Int | _IntArray | _Series | _DataFrame, s: _Real | _RealArray | _Series | _DataFrame, d: _Real | _RealArray | _Series | _DataFrame, c0: _Real | _RealArray | _Series | _DataFrame, c1: _Real | _RealArray | _Series | _DataFrame, c2: _Real | _RealArray | _Series | _DataFrame, c3: _Real | _RealArray | _Series | _DataFrame) -> LFEFlows[pd.Series[float] | pd.DataFrame]: ...
