# The stubs of kavlon.humidity (kavlon/humidity.py).
from typing import Any

import numpy as np

__all__ = ["KavlonRangeWarning", "KavlonRangeError", "EQUATIONS", "formula_uncertainty",
           "xv_from_dew_point", "xv_from_frost_point", "xv_from_rh", "xv_from_rh_ice",
           "xv_from_ppmv", "xv_from_mixing_ratio", "xv_from_specific_humidity",
           "xv_from_vapour_pressure", "dew_point", "frost_point", "rh_ice", "ppmv",
           "mixing_ratio", "specific_humidity", "vapour_pressure", "density", "notes",
           "note_ranges"]

from . import KavlonRangeError as KavlonRangeError, KavlonRangeWarning as KavlonRangeWarning

EQUATIONS: dict[str, tuple[int, np.ufunc, np.ufunc, np.ufunc]]

xv_from_dew_point: np.ufunc  # Td (K), p (Pa) -> xv
xv_from_frost_point: np.ufunc  # Tf (K), p (Pa) -> xv
xv_from_rh_ice: np.ufunc  # rh, p (Pa), T (K) -> xv
xv_from_mixing_ratio: np.ufunc  # w (kg/kg) -> xv
xv_from_specific_humidity: np.ufunc  # q (kg/kg) -> xv
dew_point: np.ufunc  # xv, p (Pa) -> Td (K)
frost_point: np.ufunc  # xv, p (Pa) -> Tf (K)
rh_ice: np.ufunc  # xv, p (Pa), T (K) -> rh
mixing_ratio: np.ufunc  # xv -> w (kg/kg)
specific_humidity: np.ufunc  # xv -> q (kg/kg)

def xv_from_rh(rh: Any, p: Any, T: Any, equation: str = ...) -> Any: ...
def xv_from_ppmv(ppmv: Any) -> Any: ...
def ppmv(xv: Any) -> Any: ...
def xv_from_vapour_pressure(e: Any, p: Any) -> Any: ...
def vapour_pressure(xv: Any, p: Any) -> Any: ...
def formula_uncertainty(equation: str) -> float: ...
def note_ranges() -> list[str]: ...
def notes(p: Any, T: Any, xv: Any, equation: str = ..., co2: Any = ...) -> Any: ...
def density(p: Any, T: Any, xv: Any, equation: str = ..., co2: Any = ..., strict: bool = ...) -> Any: ...
