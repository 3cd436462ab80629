# Generated from kavlon/_table.py by python/gen_stubs.py; do not edit.
from typing import Any

import numpy as np

class Ufunc:
    ufunc: np.ufunc
    def __init__(self, ufunc: np.ufunc) -> None: ...
    def __call__(self, *args: Any, **kwargs: Any) -> Any: ...
    def __getattr__(self, name: str) -> Any: ...

density_air: Ufunc  # p, T, rh -> rho
density_air2: Ufunc  # p, t, rh -> rho
viscosity_dry_air_kw: Ufunc  # T -> eta
viscosity_dry_air_kw2: Ufunc  # t -> eta
viscosity_hum_air_kw: Ufunc  # p, T, rh -> eta
viscosity_hum_air_kw2: Ufunc  # p, t, rh -> eta
nozzle_qv_ptb: Ufunc  # p, T, rh, K, k -> Qv
nozzle_qm_ptb: Ufunc  # p, T, rh, K, k -> Qm
nozzle_qn_ptb: Ufunc  # p, T, rh, p_n, T_n, rh_n, K, k -> Qn
nozzle_qall_ptb: Ufunc  # p, T, rh, p_n, T_n, rh_n, K, k -> Qv, Qm, Qn
density_air_h: Ufunc  # p, T, rh_h, p_h, T_h -> rho
viscosity_hum_air_kwh: Ufunc  # p, T, Th, rh -> eta
lfe_qall: Ufunc  # dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3 -> Qv, Qm, Qn, status
