"""Inputs out of range: a negative pressure, a temperature below absolute
zero, a relative humidity above 1 (in hPa, degrees Celsius and percent for
the practical-unit functions).  The library computes what it is given (a
density of -1.21 kg/m3 at p = -101325 Pa); such an input is a slip (degrees
Celsius given as K are in range, rh = 50 for 50 % is not), so the package
warns with KavlonRangeWarning, and under kavlon.strict() raises
KavlonRangeError.  NaN is in no range and out of none (NaN in, NaN out,
silently).

The rules come from the units of the table's arguments; the tests cost a
comparison for a number and one pass over a float64 array (in the
generated scalar path, and kavlon._ufuncs._outside for the arrays), and
check() looks closer, and builds a message, only where that found
something.  A dask array is tested block by block where its blocks compute
(check_block), so that the call stays lazy."""
import contextlib
import contextvars
import math
import warnings

import numpy as np

from . import _table
from ._errors import KavlonRangeError, KavlonRangeWarning

# unit -> (low, high, what the bound is): a pressure is not negative, a
# temperature not below 0 K (-273.15 degC: ITS-90 and the definition of
# the kelvin), a relative humidity not above saturation.
_PRESSURE = {"Pa": (0.0, math.inf, "below 0 Pa"), "hPa": (0.0, math.inf, "below 0 hPa")}
_TEMPERATURE = {"K": (0.0, math.inf, "below 0 K"), "degC": (-273.15, math.inf, "below -273.15 degC")}
_HUMIDITY = {"1": (-math.inf, 1.0, "above 1 (rh is a fraction: 50 % is 0.5)"),
             "%": (-math.inf, 100.0, "above 100 %")}


def _rule(a):
    if a.name.startswith("p") and a.unit in _PRESSURE:
        return _PRESSURE[a.unit]
    if a.name[:1] in "Tt" and a.unit in _TEMPERATURE:
        return _TEMPERATURE[a.unit]
    if a.name.startswith("rh") and a.unit in _HUMIDITY:
        return _HUMIDITY[a.unit]
    return None


# name -> ((position, argument, low, high, what), ...)
RULES = {r.name: tuple((i, a.name) + _rule(a) for i, a in enumerate(r.args) if _rule(a))
         for r in _table.ROWS}

_strict = contextvars.ContextVar("kavlon_strict", default=False)


@contextlib.contextmanager
def strict(on=True):
    """Within the block, an input out of range raises KavlonRangeError
    instead of warning (for this thread or task: a context variable).
    strict(False) turns it off within a strict block."""
    token = _strict.set(bool(on))
    try:
        yield
    finally:
        _strict.reset(token)


def scalar_test(row):
    """The generated scalar path's test, a comparison per argument with a
    rule ("p < 0.0 or T < 0.0 or rh > 1.0"), or None."""
    terms = []
    for _, name, low, high, _ in RULES[row.name]:
        terms.append("%s < %r" % (name, low) if low != -math.inf else "%s > %r" % (name, high))
    return " or ".join(terms) or None


# name -> (position, low, high, ...) as floats, for kavlon._ufuncs._outside.
FLAT = {name: tuple(float(v) for i, _, low, high, _ in rules for v in (i, low, high))
        for name, rules in RULES.items()}


def _outside(x, low, high):
    """Whether the numpy array x holds an element below low or above high,
    NaN ignored (numpy's fmin and fmax)."""
    if x.size == 0 or x.dtype.kind not in "biuf":
        return False
    return bool(np.fmin.reduce(x, axis=None) < low or np.fmax.reduce(x, axis=None) > high)


def check(row, args, level=5, where=""):
    """Warns (or, strict, raises) for the arguments of row out of range;
    args: numbers and numpy arrays (a pandas or xarray object's numbers;
    dask arrays are tested block by block as they compute, check_block);
    where: said after the elements counted."""
    for i, name, low, high, what in RULES[row.name]:
        x = args[i]
        if type(x) is np.ndarray:
            bad = _outside(x, low, high)
        elif isinstance(x, (float, int, np.generic)) and not isinstance(x, (bool, np.bool_)):
            bad = x < low or x > high
        else:
            continue
        # Beside an empty array nothing is computed with it.
        if bad and not any(np.size(y) == 0 for y in args if y is not None):
            out_of_range(row, name, x, low, high, what, level, where)


def strict_now():
    """Whether kavlon.strict() is on here (for the blocks of a dask
    computation built now)."""
    return _strict.get()


def check_block(name, strict_on, lazy, block):
    """check() of one block of a dask computation, where the block computes
    (a worker thread, or a worker process, whose warnings go to its own
    stderr): the arguments at the positions lazy (those that were dask
    arrays; numbers and numpy arrays beside them were tested when the call
    was made), strict_on as kavlon.strict() was then.  Testing the inputs
    before would compute them; a block tests its own only."""
    row = _table.BY_NAME[name]
    token = _strict.set(strict_on)
    try:
        check(row, [x if i in lazy else None for i, x in enumerate(block)], 2, " in a block of a dask array")
    finally:
        _strict.reset(token)


def check_numbers(row, args):
    """check() of the generated scalar path, which found some argument out
    of range."""
    for i, name, low, high, what in RULES[row.name]:
        x = args[i]
        if x < low or x > high:
            out_of_range(row, name, x, low, high, what, 4)


def out_of_range(row, name, x, low, high, what, stacklevel, where=""):
    if np.ndim(x):
        v = np.asarray(x, dtype=float)
        bad = (v < low) | (v > high)
        first = float(v[np.unravel_index(int(np.argmax(bad)), v.shape)])
        text = "kavlon.%s: %s holds %d of %d elements %s (the first: %r)%s" % (
            row.name, name, int(np.count_nonzero(bad)), v.size, what, first, where)
    else:
        unit = _table.BY_NAME[row.name].args[[a.name for a in row.args].index(name)].unit
        text = "kavlon.%s: %s = %r%s is %s" % (row.name, name, float(x), "" if unit == "1" else " " + unit, what)
    done = "stored" if row.kind == "set" else "computed"
    if _strict.get():
        raise KavlonRangeError("%s; %s as given outside kavlon.strict()" % (text, done), row.name, name)
    warnings.warn("%s; %s as given" % (text, done), KavlonRangeWarning, stacklevel=stacklevel)
