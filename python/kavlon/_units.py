"""Arguments that carry their unit: pint Quantities, and xarray DataArrays
whose attrs["units"] names one (the convention of pint-xarray and CF).
Each is converted to the unit of the argument as the table of the exports
gives it (Pa, hPa, K, degC, 1, %, 1/Pa), so that 20 degC passed as T of
density_air is 293.15 K; a unit of another dimension (20 degC given as a
pressure, metres as a temperature) raises UnitError.  Plain numbers and
arrays are taken in the function's units, as always.

Looked for only when pint or xarray is imported, and only on the array
path: numbers and plain numpy arrays never come here."""
import sys

import numpy as np

from ._errors import UnitError

# The table's units as pint spells them; "%" has no pint unit of its own:
# a dimensionless quantity times 100.
_PINT = {"Pa": "Pa", "hPa": "hPa", "K": "K", "degC": "degC", "1": "dimensionless", "%": "dimensionless",
         "1/Pa": "1/Pa"}
_SPELT = {"degC": "°C", "1": "a number of dimension one"}


def _quantity_type():
    pint = sys.modules.get("pint")
    return pint.Quantity if pint is not None else None


def has_units(args):
    """Whether any of args is a pint Quantity, or a DataArray with a unit."""
    q = _quantity_type()
    xr = sys.modules.get("xarray")
    for x in args:
        if q is not None and isinstance(x, q):
            return True
        if xr is not None and isinstance(x, xr.DataArray) and "units" in x.attrs:
            return True
    return False


def _convert(row, a, q, text):
    """The magnitude of the pint Quantity q in the unit of argument a."""
    import pint
    target = _PINT.get(a.unit)
    if target is None:
        raise UnitError("kavlon.%s: %s: %s given where a plain number is expected (%s: its unit follows "
                        "from the calibration)" % (row.name, a.name, text, a.unit), row.name, a.name)
    try:
        m = q.to(target).magnitude
    except pint.DimensionalityError:
        # Functions ending in 2 take hPa, degC and percent: the hint names
        # the other form where there is one.
        other = row.name[:-1] if row.name.endswith("2") else row.name + "2"
        hint = "use %s or pass a quantity" % other if hasattr(sys.modules["kavlon"], other) else \
            "pass a quantity"
        raise UnitError("kavlon.%s: %s: %s given where %s is expected: %s" % (
            row.name, a.name, text, _SPELT.get(a.unit, a.unit), hint), row.name, a.name) from None
    return m * 100.0 if a.unit == "%" else m


def convert(row, args):
    """args with every Quantity and DataArray with a unit in the units of
    row's arguments (a DataArray stays a DataArray, its coordinates kept,
    its unit dropped); the rest as given."""
    qtype = _quantity_type()
    xr = sys.modules.get("xarray")
    out = list(args)
    for i, (a, x) in enumerate(zip(row.args, args)):
        if qtype is not None and isinstance(x, qtype):
            text = format(x, "~P") if np.ndim(x.magnitude) == 0 else "a quantity in %s" % format(x.units, "~P")
            out[i] = _convert(row, a, x, text)
        elif xr is not None and isinstance(x, xr.DataArray) and "units" in x.attrs:
            try:
                import pint
            except ImportError:  # without pint the unit is not read, as before
                continue
            units = x.attrs["units"]
            if units == a.unit:
                continue
            reg = pint.get_application_registry()
            try:
                q = reg.Quantity(x.data, units)
            except (pint.UndefinedUnitError, AttributeError, TypeError, ValueError):
                raise UnitError("kavlon.%s: %s: attrs['units'] = %r is no unit pint knows" % (row.name, a.name, units),
                                row.name, a.name) from None
            data = _convert(row, a, q, "a DataArray in %s" % units)
            attrs = {k: v for k, v in x.attrs.items() if k != "units"}
            out[i] = x.copy(data=data)
            out[i].attrs = attrs
    return tuple(out)
