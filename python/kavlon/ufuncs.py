"""The numpy ufuncs of Kavlon: one per computing export, named as the
functions of the package (density_air, ..., nozzle_qall_ptb, lfe_qall).

Each is a thin callable over a real numpy.ufunc of the extension (its
attribute ufunc), compiled loops over the library's own routines:
broadcasting, out=, where=, dtype= and casting=, the array protocols of
xarray and dask, and masked arrays work as for any numpy ufunc (nin, nout,
types, ... are the ufunc's), and each element is the double the export
gives.  Several pandas objects in one call are aligned as pandas arithmetic
aligns them (outer join of the indexes, duplicate labels as pandas joins
them), which pandas' own ufunc protocol does not do for more than two
inputs; Series and DataFrames together raise TypeError.  On dask arrays
the ufuncs with several outputs compute block by block (dask's own ufunc
protocol takes one output only).

The functions with several results have several outputs (Qv, Qm, Qn);
lfe_qall has a fourth, the int32 status of each element (0, -400 or -500,
NaN flows where it is not 0), and raises nothing.  Its mode input may be
integer or floating: 0 and 1 select the calibration, every other value gives
status -400.  They raise no floating-point warnings of their own, for any
number of elements (a NaN input gives a NaN result silently, as the scalar
functions do: the loops clear the exception flags they raise); numpy's own
casts of the inputs warn, and follow np.errstate, as for any ufunc.

Needs the compiled extension kavlon._ufuncs (built with the package on
Linux); an installation that has only the library through ctypes has none.
"""
from . import _ext

if _ext is None:
    raise ImportError("kavlon.ufuncs needs the compiled extension kavlon._ufuncs, which this installation of "
                      "kavlon lacks (or KAVLON_NO_EXTENSION is set); the functions of kavlon itself work "
                      "without it")

import inspect  # noqa: E402

from . import _arrays, _table  # noqa: E402


class Ufunc:
    """A ufunc of the extension (the attribute ufunc), with several pandas
    objects aligned as pandas arithmetic aligns them."""

    def __init__(self, ufunc):
        self.ufunc = ufunc
        self.__name__ = self.__qualname__ = ufunc.__name__
        self.__doc__ = ufunc.__doc__
        # The ufunc's signature, its inputs named as in the table (what
        # help() and numpydoc show, instead of *args, **kwargs).
        P = inspect.Parameter
        self.__signature__ = inspect.Signature(
            [P(n, P.POSITIONAL_ONLY) for n in _table.UFUNC_ROWS[ufunc.__name__].arg_names]
            + [P("out", P.KEYWORD_ONLY, default=None), P("where", P.KEYWORD_ONLY, default=True),
               P("kwargs", P.VAR_KEYWORD)])

    def __call__(self, *args, **kwargs):
        families = [_arrays.family(x) for x in args]
        try:
            if families.count("pandas") > 1:
                return _arrays.pandas_ufunc(self.ufunc, args, kwargs)
            if "dask" in families and self.ufunc.nout > 1 and not kwargs:
                return _arrays.dask_ufunc(self.ufunc, args)
            return self.ufunc(*args, **kwargs)
        except TypeError as e:
            # numpy's "ufunc ... not supported for the input types": the
            # argument named, as the package's functions name it.
            if isinstance(e, _arrays.ArgumentTypeError):
                raise
            _arrays.check_ufunc_args(self.ufunc, args)
            raise

    def __getattr__(self, name):
        if name == "ufunc":
            raise AttributeError(name)
        return getattr(self.ufunc, name)

    def __repr__(self):
        return "<kavlon ufunc %r>" % self.__name__

    def __reduce__(self):
        return self.__name__  # pickled by its name in this module


class _LFEUfunc(Ufunc):
    """lfe_qall: a bool mode refused, as by kavlon.lfe_qall (numpy would
    cast True to the integer 1)."""

    def __call__(self, *args, **kwargs):
        if len(args) > _MODE:
            _arrays.check_bool_mode(self.ufunc.__name__, args[_MODE])
        return Ufunc.__call__(self, *args, **kwargs)


__all__ = ["density_air", "density_air2", "density_air_h", "viscosity_dry_air_kw", "viscosity_dry_air_kw2",
           "viscosity_hum_air_kw", "viscosity_hum_air_kw2", "viscosity_hum_air_kwh", "nozzle_qv_ptb",
           "nozzle_qm_ptb", "nozzle_qn_ptb", "nozzle_qall_ptb", "lfe_qall"]

density_air = Ufunc(_ext.density_air)
density_air2 = Ufunc(_ext.density_air2)
density_air_h = Ufunc(_ext.density_air_h)
viscosity_dry_air_kw = Ufunc(_ext.viscosity_dry_air_kw)
viscosity_dry_air_kw2 = Ufunc(_ext.viscosity_dry_air_kw2)
viscosity_hum_air_kw = Ufunc(_ext.viscosity_hum_air_kw)
viscosity_hum_air_kw2 = Ufunc(_ext.viscosity_hum_air_kw2)
viscosity_hum_air_kwh = Ufunc(_ext.viscosity_hum_air_kwh)
nozzle_qv_ptb = Ufunc(_ext.nozzle_qv_ptb)
nozzle_qm_ptb = Ufunc(_ext.nozzle_qm_ptb)
nozzle_qn_ptb = Ufunc(_ext.nozzle_qn_ptb)
nozzle_qall_ptb = Ufunc(_ext.nozzle_qall_ptb)
_MODE = _arrays.mode_index(_arrays._table.BY_NAME["lfe_qall"])
lfe_qall = _LFEUfunc(_ext.lfe_qall)
del _ext
