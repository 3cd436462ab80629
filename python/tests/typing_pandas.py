"""The pandas calls people write, checked by mypy --strict against the
stubs with a typed pandas (pandas_stand_in/: the shapes of pandas-stubs'
Series and DataFrame, which Debian does not ship): a Series gives a Series,
a DataFrame a DataFrame, a column taken from a DataFrame (a Series or a
DataFrame to a checker) either; the budget's model names are a Literal and
its results over pandas objects labelled.  Marked as in typing_usage.py."""
import pandas as pd

import kavlon
from kavlon import uncertainty as unc

NORMAL = (101325.0, 273.15, 0.0)
s: "pd.Series[float]" = pd.Series([101325.0, 100000.0])
df = pd.DataFrame({"p": [101325.0], "T": [293.15]})
frame = pd.DataFrame({"a": [101325.0], "b": [100000.0]})

reveal_type(kavlon.density_air(s, 293.15, 0.5))  # reveal: pandas.Series[builtins.float]
reveal_type(kavlon.density_air(frame, 293.15, 0.5))  # reveal: pandas.DataFrame
reveal_type(kavlon.density_air(df["p"], df["T"], 0.5))  # reveal: Union[pandas.Series[builtins.float], pandas.DataFrame]
reveal_type(kavlon.nozzle_qall_ptb(s, 293.15, 0.4, *NORMAL, 12.5, 2e-9).Qm)  # reveal: pandas.Series[builtins.float]
reveal_type(kavlon.lfe_qall(250.0, s, 293.15, 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9).Qv)  # reveal: pandas.Series[builtins.float]
kavlon.lfe_qall(250.0, s, 293.15, 0.45, *NORMAL, True, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9).Qv  # error

b = unc.budget("density_air", p=(s, 5.0), T=293.15, rh=0.5)
reveal_type(b.u)  # reveal: Union[builtins.float, numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]], pandas.Series[builtins.float], pandas.DataFrame]
reveal_type(unc.budget("lfe_qall", 250.0, (s, 5.0), 293.15, 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9).Qm.U)  # reveal: Union[builtins.float, numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]], pandas.Series[builtins.float], pandas.DataFrame]
unc.budget("density_ai", p=(101325.0, 5.0), T=293.15, rh=0.5)  # error
unc.budget("density_air2", p=(1013.25, 0.05), t=20.0, rh=50.0)  # error
