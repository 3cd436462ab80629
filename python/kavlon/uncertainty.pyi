# The types of kavlon.uncertainty (written by hand: the module is not made from the table).
from typing import Any, Callable, Iterator, Literal, Mapping, Sequence, Union, overload

import numpy as np
import pandas as pd
from numpy.typing import NDArray

from . import KavlonError

INF: float
FUNCTIONS: tuple[str, ...]
EDITION_MODELS: dict[str, tuple[int, tuple[str, ...], tuple[str, ...]]]
MODELS: tuple[str, ...]

_Real = Union[float, int, np.floating[Any], np.integer[Any]]
_Values = Union[_Real, NDArray[np.floating[Any]], Sequence[float]]
_Distribution = Literal["normal", "rectangular", "triangular", "U-shaped", "t"]
# A float for one state, an array for arrays of states, a Series or a
# DataFrame on the labels of pandas inputs.
_Result = Union[float, NDArray[np.float64], pd.Series[float], pd.DataFrame]
# The functions budget() and derivatives() take by name (FUNCTIONS; a test
# holds the two together): those with one result, and the two with three.
_Single = Literal["density_air", "density_air_h", "viscosity_dry_air_kw", "viscosity_hum_air_kw",
                  "viscosity_hum_air_kwh", "nozzle_qv_ptb", "nozzle_qm_ptb", "nozzle_qn_ptb"]
_Flows = Literal["nozzle_qall_ptb", "lfe_qall"]
# The editions' densities that budget() takes by name (EDITION_MODELS; a
# test holds the two together), with equation= and co2.
_Edition = Literal["density_edition_rh", "density_edition_rh_h", "density_edition_dew_point",
                   "density_edition_dew_point_h", "density_edition_frost_point",
                   "density_edition_frost_point_h", "density_edition_xv", "density_edition_mixing_ratio"]
_Equation = Literal["cipm-81", "cipm-81/91", "cipm-2007"]

class UncertaintyError(KavlonError, ValueError): ...
class UncertaintyWarning(UserWarning): ...

class Input:
    value: Any
    u: Any
    distribution: str
    dof: float
    def __init__(self, value: _Values, u: _Values = ..., distribution: _Distribution = ...,
                 dof: float = ...) -> None: ...
    @property
    def half_width(self) -> NDArray[np.float64]: ...

def standard(value: _Values, u: _Values, dof: float = ...) -> Input: ...
def expanded(value: _Values, U: _Values, k: float, dof: float = ...) -> Input: ...
def half_width(value: _Values, a: _Values, distribution: Literal["rectangular", "triangular", "U-shaped"] = ...,
               dof: float = ...) -> Input: ...
def type_a(mean: _Values, s_mean: _Values, dof: float) -> Input: ...

# An input of budget(): a number or an array (exact), (x, u), an uncertainties ufloat, an Input.
_InputLike = Union[_Values, tuple[_Values, _Values], Input, Any]
_Function = Union[Callable[..., Any], _Single, _Flows]

def derivatives(function: _Function, *args: Any) -> tuple[Any, NDArray[np.float64]]: ...

class MonteCarlo:
    value: float
    u: float
    shortest: tuple[float, float]
    symmetric: tuple[float, float]
    p: float
    draws: int
    runs: int
    tolerance: float
    adaptive: bool
    converged: bool
    interval: str
    digits: int
    d_low: float
    d_high: float
    delta: float
    validated: bool
    unit: str
    def __init__(self, result: Mapping[str, Any], unit: str) -> None: ...

class Budget:
    function: str
    which: int
    names: tuple[str, ...]
    units: tuple[str, ...]
    unit: str
    inputs: tuple[Input, ...]
    correlations: tuple[tuple[int, int, float], ...]
    mode: int | None
    values: NDArray[np.float64]
    standard_uncertainties: NDArray[np.float64]
    sensitivities: NDArray[np.float64]
    contributions: NDArray[np.float64]
    shares: NDArray[np.float64]
    correlation_share: _Result
    value: _Result
    u: _Result
    dof: _Result
    k: _Result
    U: _Result
    p: float
    def __init__(self, function: str, which: int, names: Sequence[str], units: Sequence[str], unit: str,
                 inputs: Sequence[Input], correlations: Sequence[tuple[int, int, float]], value: Any,
                 sensitivities: Any, p: float, k: float | None, mode: int | None = ...) -> None: ...
    @property
    def table(self) -> pd.DataFrame: ...
    def mc(self, draws: int = ..., seed: int = ..., p: float | None = ..., digits: int = ...,
           max_draws: int = ..., interval: Literal["shortest", "symmetric"] = ...) -> MonteCarlo: ...

class FlowBudgets:
    Qv: Budget
    Qm: Budget
    Qn: Budget
    values: NDArray[np.float64]
    covariance: NDArray[np.float64]
    correlation: NDArray[np.float64]
    def __init__(self, budgets: Sequence[Budget], covariance: NDArray[np.float64]) -> None: ...
    def __iter__(self) -> Iterator[Budget]: ...

_Correlations = Union[Mapping[tuple[str, str], float], Sequence[tuple[str, str, float]], None]

# A Budget, or FlowBudgets for the three flows; by name the stubs tell them
# apart (a function object is typed Any).
@overload
def budget(function: _Flows, *args: _InputLike, coverage: float = ...,
           coverage_factor: float | None = ..., correlations: _Correlations = ...,
           formula: float | tuple[float, float] | None = ..., **kwargs: _InputLike) -> FlowBudgets: ...
@overload
def budget(function: _Single, *args: _InputLike, coverage: float = ..., coverage_factor: float | None = ...,
           correlations: _Correlations = ..., formula: float | tuple[float, float] | None = ...,
           **kwargs: _InputLike) -> Budget: ...
@overload
def budget(function: _Edition, *args: _InputLike, coverage: float = ..., coverage_factor: float | None = ...,
           correlations: _Correlations = ..., formula: float | tuple[float, float] | None = ...,
           equation: _Equation = ..., **kwargs: _InputLike) -> Budget: ...
@overload
def budget(function: Callable[..., Any], *args: _InputLike, coverage: float = ...,
           coverage_factor: float | None = ..., correlations: _Correlations = ...,
           formula: float | tuple[float, float] | None = ..., **kwargs: _InputLike) -> Any: ...
def models() -> tuple[str, ...]: ...
