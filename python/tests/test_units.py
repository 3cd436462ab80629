"""Arguments with units: pint quantities and xarray variables with
attrs["units"] are converted to the function's units (the same doubles as
the plain call in those units), a unit of another dimension raises
kavlon.UnitError; plain numbers are taken in the function's units."""
import pytest

import kavlon
from conftest import bits

np = pytest.importorskip("numpy")
pint = pytest.importorskip("pint")
xr = pytest.importorskip("xarray")

U = pint.get_application_registry()
Q = U.Quantity

# (the call with quantities, the plain call it must equal bit for bit)
SAME = [
    (lambda: kavlon.density_air(Q(101325.0, "Pa"), Q(293.15, "K"), Q(0.5, "")),
     lambda: kavlon.density_air(101325.0, 293.15, 0.5)),
    (lambda: kavlon.density_air(Q(1013.25, "hPa"), Q(20.0, "degC"), 0.5),
     lambda: kavlon.density_air(101325.0, 293.15, 0.5)),
    (lambda: kavlon.density_air2(Q(101325.0, "Pa"), Q(293.15, "K"), 50.0),
     lambda: kavlon.density_air2(1013.25, 20.0, 50.0)),
    (lambda: kavlon.density_air(101325.0, Q(np.array([20.0, 25.0]), "degC"), 0.5),
     lambda: kavlon.density_air(101325.0, np.array([20.0, 25.0]) + 273.15, 0.5)),
    # A quantity beside a numpy array (the array call's fast path takes
    # plain arrays and numbers only).
    (lambda: kavlon.density_air(np.array([101325.0]), Q(np.array([20.0]), "degC"), 0.5),
     lambda: kavlon.density_air(np.array([101325.0]), np.array([293.15]), 0.5)),
    (lambda: kavlon.nozzle_qv_ptb(np.array([101325.0]), 293.15, 0.4, 12.5,
                                  xr.DataArray([2e-7], dims="i", attrs={"units": "1/hPa"})).values,
     lambda: kavlon.nozzle_qv_ptb(np.array([101325.0]), 293.15, 0.4, 12.5, Q(2e-7, "1/hPa"))),
    (lambda: kavlon.density_air(np.array([101325.0]), xr.DataArray([20.0], dims="i", attrs={"units": "degC"}),
                                0.5).values,
     lambda: kavlon.density_air(np.array([101325.0]), np.array([293.15]), 0.5)),
    (lambda: kavlon.viscosity_dry_air_kw(Q(20.0, "degC")), lambda: kavlon.viscosity_dry_air_kw(293.15)),
    (lambda: kavlon.nozzle_qv_ptb(Q(1.01325, "bar"), 293.15, 0.4, 12.5, Q(2e-9, "1/Pa")),
     lambda: kavlon.nozzle_qv_ptb(101325.0, 293.15, 0.4, 12.5, 2e-9)),
    (lambda: kavlon.density_air(101325.0, xr.DataArray([20.0, 25.0], dims="i", attrs={"units": "degC"}), 0.5).values,
     lambda: kavlon.density_air(101325.0, np.array([20.0, 25.0]) + 273.15, 0.5)),
    (lambda: kavlon.density_air(xr.DataArray([1013.25], dims="i", attrs={"units": "hPa"}), 293.15, 0.5).values,
     lambda: kavlon.density_air(np.array([101325.0]), 293.15, 0.5)),
]


@pytest.mark.parametrize("call,plain", SAME, ids=range(len(SAME)))
def test_quantities_are_converted_to_the_functions_units(call, plain):
    got, want = call(), plain()
    assert [bits(x) for x in np.ravel(got)] == [bits(x) for x in np.ravel(want)]


# (what a user typed, the call, the message): a unit of another dimension.
REFUSED = [
    ("density_air(101325, Q(20, 'm'), 0.5)", lambda: kavlon.density_air(101325.0, Q(20, "m"), 0.5),
     "kavlon.density_air: T: 20 m given where K is expected: use density_air2 or pass a quantity"),
    ("density_air(Q(20, 'degC'), 293.15, 0.5)", lambda: kavlon.density_air(Q(20, "degC"), 293.15, 0.5),
     "kavlon.density_air: p: 20 °C given where Pa is expected: use density_air2 or pass a quantity"),
    ("density_air2(1013.25, Q(1, 'Pa'), 50)", lambda: kavlon.density_air2(1013.25, Q(1, "Pa"), 50.0),
     "kavlon.density_air2: t: 1 Pa given where °C is expected: use density_air or pass a quantity"),
    ("DataArray of metres as T", lambda: kavlon.density_air(101325.0, xr.DataArray([1.0], dims="i",
                                                                                   attrs={"units": "m"}), 0.5),
     "kavlon.density_air: T: a DataArray in m given where K is expected"),
]


@pytest.mark.parametrize("typed,call,message", REFUSED, ids=[r[0] for r in REFUSED])
def test_a_unit_of_another_dimension_is_refused(typed, call, message):
    with pytest.raises(kavlon.UnitError) as e:
        call()
    assert str(e.value).startswith(message)
    assert isinstance(e.value, ValueError) and isinstance(e.value, kavlon.KavlonError)


def test_the_setter_converts_and_plain_numbers_stay_as_they_are():
    before = kavlon.nozzle_get_cal_conditions()
    try:
        kavlon.nozzle_set_cal_conditions(Q(1.0, "bar"), Q(20.0, "degC"))
        assert kavlon.nozzle_get_cal_conditions() == (100000.0, 293.15)
    finally:
        kavlon.nozzle_set_cal_conditions(*before)
    # Plain numbers: the function's units, whatever they look like (20 is 20 K).
    assert bits(kavlon.density_air(101325, 20.0, 0.5)) == bits(kavlon.density_air(101325.0, Q(20.0, "K"), 0.5))
