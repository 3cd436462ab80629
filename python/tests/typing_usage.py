"""Calls of the package as its users write them, checked by mypy --strict
against the stubs (test_package.py): each line marked "# reveal: T" must
reveal T, each line marked "# error" must be flagged, and nothing else."""
import dask.array.core as dac
import numpy as np
import pandas as pd
import xarray as xr
from numpy.typing import NDArray

import kavlon
from kavlon import ufuncs
from kavlon import uncertainty as unc

NORMAL = (101325.0, 273.15, 0.0)
p: NDArray[np.float64] = np.array([101325.0, 100000.0])
s = pd.Series([101325.0, 100000.0])
df = pd.DataFrame({"a": [101325.0], "b": [100000.0]})
T = xr.DataArray([293.15, 294.15], dims="t")
ds = xr.Dataset({"p": T * 345.0})
lazy: dac.Array = dac.from_array(p, chunks=1)  # type: ignore[no-untyped-call]

reveal_type(kavlon.density_air(101325.0, 293.15, 0.5))  # reveal: builtins.float
reveal_type(kavlon.density_air(np.float64(101325.0), np.float32(293.15), 1))  # reveal: builtins.float
reveal_type(kavlon.density_air(p, 293.15, 0.5))  # reveal: numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]
reveal_type(kavlon.density_air([101325.0, 100000.0], 293.15, 0.5))  # reveal: numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]
reveal_type(kavlon.density_air(s, 293.15, 0.5))  # reveal: Any (Debian's pandas has no type information)
reveal_type(kavlon.density_air(T, 101325.0, 0.5))  # reveal: xarray.core.dataarray.DataArray
reveal_type(kavlon.density_air(ds, T, 0.5))  # reveal: xarray.core.dataset.Dataset
reveal_type(kavlon.density_air(lazy, 293.15, 0.5))  # reveal: dask.array.core.Array
reveal_type(kavlon.nozzle_qall_ptb(101325.0, 293.15, 0.4, *NORMAL, 12.5, 2e-9))  # reveal: Tuple[builtins.float, builtins.float, builtins.float, fallback=kavlon.NozzleFlows[builtins.float]]
reveal_type(kavlon.nozzle_qall_ptb(p, 293.15, 0.4, *NORMAL, 12.5, 2e-9).Qm)  # reveal: numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]
reveal_type(kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9).Qm)  # reveal: builtins.float
reveal_type(kavlon.lfe_qall(250.0, p, 293.15, 0.45, *NORMAL, np.array([0, 1], dtype=np.int64), 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9).Qv)  # reveal: numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]
reveal_type(kavlon.nozzle_get_cal_conditions().T_cal)  # reveal: builtins.float
reveal_type(kavlon.info())  # reveal: builtins.str
reveal_type(ufuncs.density_air.ufunc)  # reveal: numpy.ufunc

try:
    kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, 2, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9)
except kavlon.KavlonError as e:
    reveal_type(e.index)  # reveal: Union[builtins.tuple[builtins.int, ...], None]
    reveal_type(e.label)  # reveal: typing.Hashable

kavlon.density_air("101325", 293.15, 0.5)  # error
kavlon.density_air(101325.0, 293.15, 0.5j)  # error
kavlon.density_air(["101325"], 293.15, 0.5)  # error
kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, 1.0, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9)  # error
flows = kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, True, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9)
flows.Qm  # error
qv, qm, qn = kavlon.lfe_qall(250.0, p, 293.15, 0.45, *NORMAL, mode=True, s=1e-6, d=1.0, c0=0.001, c1=0.02, c2=-1e-5, c3=3e-9)  # error

rho = unc.budget("density_air", p=(101325.0, 5.0), T=unc.standard(293.15, 0.02, 12), rh=unc.half_width(0.5, 0.02))
reveal_type(rho)  # reveal: kavlon.uncertainty.Budget
reveal_type(rho.u)  # reveal: Union[builtins.float, numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]], Any] (Debian's pandas)
reveal_type(rho.mc(seed=1).shortest)  # reveal: Tuple[builtins.float, builtins.float]
reveal_type(unc.budget("nozzle_qall_ptb", (101325.0, 10.0), 293.15, 0.4, *NORMAL, 12.5, 2e-9).Qm)  # reveal: kavlon.uncertainty.Budget
reveal_type(unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=293.15, rh=0.5))  # reveal: Any (a function object)
unc.half_width(0.5, 0.02, "normal")  # error
rho.mc(interval="central")  # error
unc.budget("density_air", p=(101325.0, 5.0), T=293.15, rh=0.5, coverage="95 %")  # error
