"""The array path of the package, over the ufuncs of the extension
kavlon._ufuncs: numpy and masked arrays, dask arrays, pandas Series and
DataFrames, xarray DataArrays and Datasets.

Whatever the container, the numbers go through one kernel (kernel()): the
ufunc over numpy arrays, or block by block over dask arrays, always without
floating-point warnings (the scalar path gives none either: p = 0, NaN, ...
are inputs the library computes with; the ufuncs' loops clear the
exception flags they raise, so no np.errstate is needed), and for lfe_qall the integrality of
the mode and the status of every element tested, so that the same inputs
raise the same error on every path: the first failing element in the C
order of the whole result, and the number of failing elements."""
import functools
import sys

import numpy as np

from . import _table
from ._errors import (ArgumentTypeError, KavlonError, ModeNotIntegralError, argument_overflow_error,
                      argument_type_error, bool_mode_error, fail, relabel)

INT32 = (-2 ** 31, 2 ** 31 - 1)
_REAL = "biuf"


def family(x):
    """The library an argument comes from: "pandas" (a Series or DataFrame),
    "xarray" (a DataArray or Dataset), "dask" (a dask array) or "" (numbers,
    numpy arrays, anything else: an Index, a dask DataFrame, ...).  Each
    is looked for only once it is imported."""
    if isinstance(x, (float, int, np.ndarray, np.generic)):
        return ""
    modules = sys.modules
    if "pandas" in modules and isinstance(x, (modules["pandas"].Series, modules["pandas"].DataFrame)):
        return "pandas"
    if "xarray" in modules and isinstance(x, (modules["xarray"].DataArray, modules["xarray"].Dataset)):
        return "xarray"
    if "dask.array" in modules and isinstance(x, modules["dask.array"].Array):
        return "dask"
    return ""


# ---- argument kinds ------------------------------------------------------------
#
# The one policy for the arguments of every function, ufunc and setter of the
# package (the scalar fast path of the extension applies the same in C):
#   - real numbers: Python's and numpy's ints, floats and bools, numpy arrays
#     of those dtypes (kinds b, i, u, f), masked arrays, containers of them;
#     np.longdouble, scalar or array, rounded to the nearest double;
#   - lists and object arrays of real numbers (Python's or numpy's scalars
#     alike) as arrays of doubles;
#   - refused with ArgumentTypeError naming the argument: strings (never
#     parsed: '1e5' is no number), bytes, None, complex numbers, datetimes,
#     other objects; a bool, or an array of bools, as the mode;
#   - ArgumentOverflowError for an integer beyond a double.

_BOOLS: "tuple[type, ...]" = (bool, np.bool_)
# The scalar types an object array may hold (np.float64 as well as float).
_REAL_SCALARS: "tuple[type, ...]" = (int, float, np.integer, np.floating) + _BOOLS


def _refuse(row, a, what):
    return argument_type_error(row.name, a.name, what)


def _dtype_ok(row, a, dtype, where=""):
    if dtype.kind not in _REAL or (a.name == "mode" and dtype.kind == "b"):
        if a.name == "mode" and dtype.kind == "b":
            raise bool_mode_error(row.name)
        raise _refuse(row, a, "%s%s" % (dtype, where))


def _object_array(row, a, x):
    """An object array (or a list) of real numbers as an array of doubles
    (integers for the mode, outside int32 -1, an invalid mode as in the
    scalar call)."""
    mode = a.name == "mode"
    values = list(x.flat)
    for v in values:
        if not isinstance(v, _REAL_SCALARS) or isinstance(v, np.complexfloating):
            raise _refuse(row, a, "an object array holding %s" % type(v).__name__)
        if mode and isinstance(v, _BOOLS):
            raise bool_mode_error(row.name)
    if mode and all(isinstance(v, (int, np.integer)) for v in values):
        return np.array([v if INT32[0] <= v <= INT32[1] else -1 for v in values],
                        dtype=np.int64).reshape(x.shape)
    try:
        return np.array([float(v) for v in values], dtype=np.float64).reshape(x.shape)
    except OverflowError:
        raise argument_overflow_error(row.name, a.name) from None


def check_kind(row, a, x):
    """x as the policy above takes it (x itself, or a numpy array of doubles
    for a list, an object array or np.longdouble), or the error."""
    mode = a.name == "mode"
    if isinstance(x, (float, int)):
        if mode and isinstance(x, bool):
            raise bool_mode_error(row.name)
        if isinstance(x, int):
            if mode:
                return x if INT32[0] <= x <= INT32[1] else -1
            try:
                float(x)
            except OverflowError:
                raise argument_overflow_error(row.name, a.name, x) from None
        return x
    fam = family(x)
    if fam == "pandas" and x.ndim == 2:  # a DataFrame: every column
        for column, dtype in x.dtypes.items():
            _dtype_ok(row, a, dtype, " (column %r)" % (column,))
        return x
    if fam == "xarray" and not hasattr(x, "dtype"):  # a Dataset: every data variable
        for name, v in x.data_vars.items():
            _dtype_ok(row, a, v.dtype, " (variable %r)" % (name,))
        return x
    dtype = getattr(x, "dtype", None)
    if dtype is None:
        if isinstance(x, (str, bytes, complex)) or x is None:
            raise ArgumentTypeError("kavlon.%s: argument %s must be a real number or an array of them, not %s"
                                    % (row.name, a.name, type(x).__name__), row.name, a.name)
        try:
            x = np.asarray(x)
        except (TypeError, ValueError) as e:  # ragged lists, ...
            raise _refuse(row, a, "%s (%s)" % (type(x).__name__, e)) from None
        dtype = x.dtype
    kind = getattr(dtype, "kind", None)
    if kind is None:  # a dtype attribute that is none (a class, ...)
        raise _refuse(row, a, type(x).__name__)
    if kind == "O" and type(x) is np.ndarray:
        return _object_array(row, a, x)
    if kind in ("U", "S") and type(x) is np.ndarray:
        raise _refuse(row, a, "strings (%s)" % dtype)
    _dtype_ok(row, a, dtype)
    if kind == "f" and dtype.itemsize > 8:  # np.longdouble: rounded to nearest, as a scalar one is
        x = x.astype(np.float64)
    return x


def check_bool_mode(name, m):
    """The ufunc's test of its mode: no bool (a scalar, an array, a list)."""
    if isinstance(m, _BOOLS) or getattr(getattr(m, "dtype", None), "kind", "") == "b":
        raise bool_mode_error(name)
    if isinstance(m, (list, tuple)) and np.asarray(m).dtype.kind == "b":
        raise bool_mode_error(name)


def check_ufunc_args(uf, args):
    """After numpy refused the inputs of uf: ArgumentTypeError naming the
    first argument no loop of uf takes, if numpy's refusal was about one."""
    row = _table.BY_NAME[uf.__name__]
    loops = [t.split("->")[0] for t in uf.types]
    for i, (a, x) in enumerate(zip(row.args, args)):
        try:
            dtype = np.asarray(x).dtype if not hasattr(x, "dtype") else np.dtype(x.dtype)
        except TypeError:
            continue
        if not any(np.can_cast(dtype, np.dtype(loop[i]), "safe") for loop in loops):
            hint = " (round it with .astype(float))" if dtype.kind == "f" else ""
            raise ArgumentTypeError("kavlon.ufuncs.%s: argument %s of dtype %s has no loop: the ufunc takes "
                                    "real numbers that cast safely to float64%s" % (uf.__name__, a.name, dtype, hint),
                                    row.name, a.name)


# ---- the kernel: numpy and dask arrays ----------------------------------------------

def mode_index(row):
    """The position of the calibration mode among row's arguments, or None."""
    return next((i for i, a in enumerate(row.args) if a.name == "mode"), None)


MODE_AT = {r.name: mode_index(r) for r in _table.ROWS}
# The argument types of the common call (numpy arrays beside Python
# numbers), for which the ufunc is called straight away: whatever of them
# the policy refuses or converts (an object, complex, longdouble or string
# array, an integer beyond int64) the ufunc refuses with TypeError, and the
# call goes the long way (check_kind), which names the argument.
PLAIN_TYPES = frozenset((np.ndarray, float, int))


def plain_kernel(row, uf, args):
    """kernel() for numpy arrays and Python numbers; TypeError (to be
    retried the long way) for what the ufunc has no loop for."""
    mode_at = MODE_AT[row.name]
    if mode_at is not None:
        m = args[mode_at]
        if type(m) is np.ndarray and m.dtype.kind == "b":
            raise bool_mode_error(row.name)
        check_mode(row, m)
    outs = uf(*args)
    if type(outs) is not tuple:
        return (outs,)
    if uf.nout > len(row.outputs):
        *outs, status = outs
        if status.any():
            raise_status(row, status)
    return tuple(outs)


def _has_status(row, uf):
    return uf.nout > len(row.outputs)


def _first(bad):
    """(index of the first True element in C order, number of them), or None."""
    flat = np.flatnonzero(bad)
    if not flat.size:
        return None
    return tuple(int(i) for i in np.unravel_index(int(flat[0]), bad.shape)), int(flat.size)


def _not_integral(values):
    with np.errstate(invalid="ignore"):
        return ~(np.isfinite(values) & (np.floor(values) == values))


def check_mode(row, m):
    """ModeNotIntegralError (a ValueError) for the first mode that is not
    integral, its index that in the mode argument itself; masked elements
    are not looked at."""
    if isinstance(m, (int, np.integer)):
        return
    if isinstance(m, (float, np.floating)):
        if not float(m).is_integer():
            raise ModeNotIntegralError(row.name, float(m))
        return
    a = m if isinstance(m, np.ma.MaskedArray) else np.asarray(m)
    if a.dtype.kind != "f":
        return
    values = np.ma.getdata(a)
    found = _first(_not_integral(values) & ~np.ma.getmaskarray(a))
    if found:
        raise ModeNotIntegralError(row.name, float(values[found[0]]), found[0])


def raise_status(row, status):
    """KavlonError for the first failing element of a status array."""
    st = np.ma.getdata(status) if isinstance(status, np.ma.MaskedArray) else np.asarray(status)
    found = _first((st != 0) & ~np.ma.getmaskarray(status))
    if found:
        fail(int(st[found[0]]), row.export, found[0], found[1])


def kernel(row, uf, args):
    """The outputs of uf over args (numbers, numpy, masked or dask arrays),
    as a tuple: the flows only for lfe_qall, whose status raises."""
    mode_at = mode_index(row)
    if any(family(x) == "dask" for x in args):
        return _dask_kernel(row, uf, args, mode_at)
    if mode_at is not None:
        check_mode(row, args[mode_at])
    outs = uf(*args)  # silent by itself: its loops clear the flags they raise
    outs = outs if isinstance(outs, tuple) else (outs,)
    if _has_status(row, uf):
        *outs, status = outs
        raise_status(row, status)
    return tuple(outs)


def _quiet_call(name, strict_on, lazy, *arrays):
    """One block, in whichever thread or process the scheduler runs it:
    the range test of the arguments that were dask arrays (lazy; strict_on
    as kavlon.strict() was when the call was made), then the ufunc."""
    from . import _ranges, _ufuncs
    if lazy:
        _ranges.check_block(name, strict_on, lazy, arrays)
    return getattr(_ufuncs, name)(*arrays)


def _offsets(chunks):
    starts = [np.concatenate(([0], np.cumsum(c)[:-1])).astype(int) for c in chunks]
    return {ix: tuple(int(s[i]) for s, i in zip(starts, ix)) for ix in np.ndindex(*[len(c) for c in chunks])}


def _block_status(st, offset):
    found = _first(np.asarray(st) != 0)
    if not found:
        return None
    local, count = found
    return tuple(i + o for i, o in zip(local, offset)), int(st[local]), count


def _block_mode(m, offset):
    values = np.asarray(m)
    found = _first(_not_integral(values))
    if not found:
        return None
    return tuple(i + o for i, o in zip(found[0], offset)), float(values[found[0]])


def _earliest(parts):
    """The part of the earliest index (C order), the counts of all summed."""
    parts = [p for p in parts if p is not None]
    if not parts:
        return None
    first = min(parts, key=lambda p: p[0])
    if len(first) == 3:
        return first[0], first[1], sum(p[2] for p in parts)
    return first


def _summary(array, block_fn):
    """A delayed summary of the blocks of a dask array."""
    import dask
    blocks = array.to_delayed(optimize_graph=False)
    offsets = _offsets(array.chunks)
    parts = [dask.delayed(block_fn, pure=True)(blocks[ix], offsets[ix]) for ix in offsets]
    return dask.delayed(_earliest, pure=True)(parts)


def _checked_block(q, name, mode, status):
    """A block of a flow of lfe_qall, after every block's status was seen:
    the same error as the numpy path for the whole array."""
    if mode is not None:
        raise ModeNotIntegralError(name, mode[1], mode[0])
    if status is not None:
        fail(status[1], _table.BY_NAME[name].export, status[0], status[2])
    return q


def _same_chunks(args):
    """The arrays among args broadcast to one shape in the same chunks (numpy
    arrays and dask arrays of other chunks beside each other), as
    apply_gufunc needs them; numbers stay numbers."""
    import dask.array as da
    at = [i for i, x in enumerate(args) if not np.isscalar(x) and np.ndim(x) > 0]
    args = list(args)
    for i, x in zip(at, da.broadcast_arrays(*[da.asarray(args[i]) for i in at])):
        args[i] = x
    return args


def _signature(uf):
    return ",".join(["()"] * uf.nin) + "->" + ",".join(["()"] * uf.nout)


def _plain_call(name, *arrays):
    from . import _ufuncs
    return getattr(_ufuncs, name)(*arrays)


def dask_ufunc(uf, args):
    """A ufunc of kavlon.ufuncs with several outputs on dask arrays, which
    dask's own ufunc protocol refuses: block by block through
    apply_gufunc."""
    import dask.array as da
    dtypes = [np.dtype(c) for c in uf.types[0].split("->")[1]]
    return tuple(da.apply_gufunc(functools.partial(_plain_call, uf.__name__), _signature(uf), *_same_chunks(args),
                                 output_dtypes=dtypes))


def _dask_kernel(row, uf, args, mode_at):
    import dask.array as da
    nout = uf.nout
    sig = _signature(uf)
    dtypes = float if nout == 1 else [float] * len(row.outputs) + ([np.int32] if _has_status(row, uf) else [])
    from . import _ranges
    ruled = {i for i, *_ in _ranges.RULES[row.name]}
    lazy = frozenset(i for i, x in enumerate(args) if i in ruled and family(x) == "dask")
    outs = da.apply_gufunc(functools.partial(_quiet_call, row.name, _ranges.strict_now(), lazy), sig,
                           *_same_chunks(args), output_dtypes=dtypes)
    outs = tuple(outs) if isinstance(outs, (tuple, list)) else (outs,)
    if not _has_status(row, uf):
        return outs
    *flows, status = outs
    m = args[mode_at]
    if family(m) == "dask":
        mode = _summary(m, _block_mode) if m.dtype.kind == "f" else None
    else:
        check_mode(row, m)
        mode = None
    status = _summary(status, _block_status)
    return tuple(q.map_blocks(_checked_block, row.name, mode, status, dtype=float) for q in flows)


# ---- pandas --------------------------------------------------------------------

def _compose(take, left):
    if left is None:
        return take
    if take is None:
        return left
    return np.where(left < 0, -1, take[left])


def _join(axes):
    """The axis that pandas arithmetic builds from axes, left to right (the
    outer join, duplicate labels as pandas joins them), and for each the
    positions of its elements on it (None: all, in order; -1: missing)."""
    axis, takes = axes[0], [None]
    for other in axes[1:]:
        if axis.equals(other):
            takes.append(None)
            continue
        axis, left, right = axis.join(other, how="outer", return_indexers=True)
        takes = [_compose(t, left) for t in takes] + [right]
    return axis, takes


def _take(values, takes):
    """values on the joined axes, NaN where an object has no element (all of
    them for an empty object, as pandas' arithmetic gives)."""
    for dim, take in enumerate(takes):
        if take is not None and values.shape[dim] == 0:
            shape = list(values.shape)
            shape[dim] = len(take)
            values = np.full(shape, np.nan)
        elif take is not None:
            missing = take < 0
            values = np.take(values, np.where(missing, 0, take), axis=dim)
            if missing.any():
                values = values.astype(np.result_type(values.dtype, np.float64), copy=False)
                index = [slice(None)] * values.ndim
                index[dim] = missing
                values[tuple(index)] = np.nan
    return values


def _values(x):
    """The numbers of a Series or DataFrame; those of pandas' own dtypes
    (Float64, Int64, with pd.NA) as doubles, NaN for pd.NA."""
    if x.size == 0:  # no numbers: no dtype to keep (a DataFrame without columns is of object dtype)
        return np.empty(x.shape)
    dtypes = [x.dtype] if x.ndim == 1 else list(x.dtypes)
    if all(isinstance(d, np.dtype) for d in dtypes):
        return x.to_numpy()
    return x.to_numpy(dtype=np.float64, na_value=np.nan)


def numbers_of(x):
    """The numbers of an argument for the range test (kavlon._ranges): a
    number or numpy array as it is, a masked array's unmasked elements (NaN
    for the masked), a pandas or xarray object's values; None for a dask
    array (testing it would compute it) and a Dataset."""
    if isinstance(x, (float, int, np.ndarray, np.generic)):
        return x.filled(np.nan) if isinstance(x, np.ma.MaskedArray) and x.dtype.kind == "f" else x
    kind = family(x)
    if kind == "pandas":
        return _values(x)
    if kind == "xarray" and hasattr(x, "dims") and not hasattr(x, "data_vars"):
        return None if family(x.data) == "dask" else np.asarray(x.values)
    return None


def align(name, args):
    """The pandas objects among args aligned as pandas arithmetic aligns
    them (outer join of the indexes, and of the columns of DataFrames,
    duplicate labels as pandas joins them; NaN where an object has no
    element): (args with those objects as numpy arrays, the axes, the
    result's Series name).  Series and DataFrames together raise TypeError,
    since pandas would align the Series with the columns."""
    import pandas as pd
    at = [i for i, x in enumerate(args) if isinstance(x, (pd.Series, pd.DataFrame))]
    frames = [args[i] for i in at]
    if len({isinstance(x, pd.DataFrame) for x in frames}) > 1:
        raise TypeError("kavlon.%s: Series and DataFrames together: pandas would align the Series' index with "
                        "the DataFrame's columns; pass DataFrames alone, Series alone, or a Series as "
                        "series.to_numpy()[:, None] to broadcast it along the rows" % name)
    others = sorted({family(x) for x in args} - {"pandas", ""})
    if others:
        raise TypeError("kavlon.%s: pandas objects cannot be combined with %s arrays; pass numbers, numpy "
                        "arrays or pandas objects" % (name, " or ".join(others)))
    ndim = frames[0].ndim
    axes, takes = [], []
    for dim in range(ndim):
        axis, take = _join([x.axes[dim] for x in frames])
        axes.append(axis)
        takes.append(take)
    out = list(args)
    for n, (i, x) in enumerate(zip(at, frames)):
        out[i] = _take(_values(x), [t[n] for t in takes])
    names = {x.name for x in frames} if ndim == 1 else set()
    series_name = names.pop() if len(names) == 1 else None
    return out, axes, series_name


def _label(axes, index):
    if index is None or len(index) != len(axes):
        return None
    labels = tuple(axis[i] for axis, i in zip(axes, index))
    return labels[0] if len(labels) == 1 else labels


def _labelled(e, axes):
    """e with the label of its index on axes (when it has one there)."""
    label = _label(axes, e.index)
    if label is None:
        return e
    if isinstance(e, ModeNotIntegralError):
        return ModeNotIntegralError(e.function, e.value, e.index, label)
    return relabel(e, label)


def check_shape(name, shape, axes):
    """ValueError, worded as pandas words it, when the broadcast of the
    arguments is not the shape of the aligned pandas objects: pandas
    arithmetic refuses a Series beside an array of 2 dimensions, or a
    DataFrame beside one of 3, rather than give numbers without labels."""
    lengths = tuple(len(a) for a in axes)
    if shape == lengths:
        return
    if len(axes) == 2 or len(shape) > 2:
        why = "Unable to coerce to Series/DataFrame, dimension must be <= 2: %s" % (shape,)
    elif shape[0] != lengths[0]:
        why = "Length of values (%d) does not match length of index (%d)" % (shape[0], lengths[0])
    else:
        why = "Data must be 1-dimensional"
    raise ValueError("kavlon.%s: %s (the %s meets arguments of shape %s, which pandas arithmetic refuses "
                     "too; pass .to_numpy() for an unlabelled result)"
                     % (name, why, "Series" if len(axes) == 1 else "DataFrame", shape))


def _broadcast_shape(args):
    return np.broadcast_shapes(*[np.shape(x) for x in args])


def _rebuild(out, axes, name):
    import pandas as pd
    if len(axes) == 1:
        return pd.Series(out, index=axes[0], name=name, copy=False)
    return pd.DataFrame(out, index=axes[0], columns=axes[1], copy=False)


def pandas_kernel(row, uf, args):
    """kernel() over aligned pandas objects: the outputs as pandas objects
    on the aligned axes; the error names the label beside the index."""
    values, axes, name = align(row.name, args)
    check_shape(row.name, _broadcast_shape(values), axes)
    try:
        outs = kernel(row, uf, values)
    except KavlonError as e:
        raise _labelled(e, axes) from None
    return tuple(_rebuild(o, axes, name) for o in outs)


def pandas_ufunc(uf, args, kwargs):
    """A ufunc of kavlon.ufuncs called with several pandas objects: aligned
    as pandas arithmetic aligns them (pandas' own protocol refuses several
    Series beside a number, and DataFrames it does not align)."""
    values, axes, name = align(uf.__name__, args)
    check_shape(uf.__name__, _broadcast_shape(values), axes)
    outs = uf(*values, **kwargs)
    if isinstance(outs, tuple):
        return tuple(_rebuild(o, axes, name) for o in outs)
    return _rebuild(outs, axes, name)


# ---- xarray --------------------------------------------------------------------

def _xarray_kernel(name, *arrays):
    from . import _ufuncs
    row = _table.BY_NAME[name]
    outs = kernel(row, getattr(_ufuncs, name), arrays)
    return outs if len(outs) > 1 else outs[0]


def xarray_kernel(row, uf, args):
    """kernel() through xarray.apply_ufunc: DataArrays and Datasets align
    and broadcast by their dimensions and coordinates (xarray's arithmetic
    join), the kernel gets their numpy or dask arrays.  Datasets must hold
    the same data variables; attributes (units) are not carried over, the
    result being another quantity."""
    import xarray as xr
    if any(family(x) == "pandas" for x in args):
        raise TypeError("kavlon.%s: xarray objects cannot be combined with pandas objects; convert them "
                        "with xarray.DataArray(...) or .to_numpy()" % row.name)
    variables = {tuple(sorted(x.data_vars)) for x in args if isinstance(x, xr.Dataset)}
    if len(variables) > 1:
        raise TypeError("kavlon.%s: the Datasets hold different data variables (%s); Datasets must hold the "
                        "same variables, else pass DataArrays" % (
                            row.name, " and ".join(repr(list(v)) for v in sorted(variables))))
    nout = len(row.outputs)
    outs = xr.apply_ufunc(functools.partial(_xarray_kernel, row.name), *args,
                          output_core_dims=[()] * nout, join=xr.get_options()["arithmetic_join"],
                          dataset_join="exact", dask="allowed", keep_attrs=False)
    return outs if nout > 1 else (outs,)
