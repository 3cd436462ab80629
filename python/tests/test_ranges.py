"""Inputs out of range (a negative pressure, a temperature below 0 K, rh
above 1; hPa, degC and percent for the practical-unit functions): computed
as given with a KavlonRangeWarning, KavlonRangeError under kavlon.strict();
valid inputs, NaN among them, give no warning and the same bits."""
import pickle
import struct
import warnings

import numpy as np
import pytest

import kavlon

pd = pytest.importorskip("pandas")

NORMAL = (101325.0, 273.15, 0.0)
A = np.array


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


# (the slip, the call, the message of the warning, exactly)
SLIPS = [
    ("p negative", lambda: kavlon.density_air(-101325.0, 293.15, 0.5),
     "kavlon.density_air: p = -101325.0 Pa is below 0 Pa; computed as given"),
    ("T in degC below 0 given as K", lambda: kavlon.density_air(101325.0, -5.0, 0.5),
     "kavlon.density_air: T = -5.0 K is below 0 K; computed as given"),
    ("rh in percent", lambda: kavlon.density_air(101325.0, 293.15, 50),
     "kavlon.density_air: rh = 50.0 is above 1 (rh is a fraction: 50 % is 0.5); computed as given"),
    ("np.float32 p", lambda: kavlon.viscosity_hum_air_kw(np.float32(-1.0), 293.15, 0.5),
     "kavlon.viscosity_hum_air_kw: p = -1.0 Pa is below 0 Pa; computed as given"),
    ("hPa negative", lambda: kavlon.density_air2(-1013.25, 20.0, 50.0),
     "kavlon.density_air2: p = -1013.25 hPa is below 0 hPa; computed as given"),
    ("degC below absolute zero", lambda: kavlon.viscosity_dry_air_kw2(-300.0),
     "kavlon.viscosity_dry_air_kw2: t = -300.0 degC is below -273.15 degC; computed as given"),
    ("percent above 100", lambda: kavlon.viscosity_hum_air_kw2(1013.25, 20.0, 150.0),
     "kavlon.viscosity_hum_air_kw2: rh = 150.0 % is above 100 %; computed as given"),
    ("the normal state's T_n", lambda: kavlon.nozzle_qn_ptb(101325.0, 293.15, 0.4, 101325.0, -273.15, 0.0, 12.5, 2e-9),
     "kavlon.nozzle_qn_ptb: T_n = -273.15 K is below 0 K; computed as given"),
    ("LFE rh_n", lambda: kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, 101325.0, 273.15, 1.5, 1, 1e-6, 1.0, 0.001,
                                         0.02, -1e-5, 3e-9),
     "kavlon.lfe_qall: rh_n = 1.5 is above 1 (rh is a fraction: 50 % is 0.5); computed as given"),
    ("the hygrometer's p_h", lambda: kavlon.density_air_h(101325.0, 293.15, 0.5, -1.0, 293.15),
     "kavlon.density_air_h: p_h = -1.0 Pa is below 0 Pa; computed as given"),
    ("the setter's T_cal", lambda: kavlon.nozzle_set_cal_conditions(101325.0, -1.0),
     "kavlon.nozzle_set_cal_conditions: T_cal = -1.0 K is below 0 K; stored as given"),
    ("an array, NaN before the slip", lambda: kavlon.density_air(A([np.nan, 1e5, -5.0, -6.0]), 293.15, 0.5),
     "kavlon.density_air: p holds 2 of 4 elements below 0 Pa (the first: -5.0); computed as given"),
    ("an int array", lambda: kavlon.density_air(101325.0, A([[293, -1]]), 0.5),
     "kavlon.density_air: T holds 1 of 2 elements below 0 K (the first: -1.0); computed as given"),
    ("a reversed float32 array", lambda: kavlon.density_air(101325.0, 293.15, A([0.5, 2.0, 0.1], np.float32)[::-1]),
     "kavlon.density_air: rh holds 1 of 3 elements above 1 (rh is a fraction: 50 % is 0.5) (the first: 2.0); "
     "computed as given"),
    ("a Series", lambda: kavlon.density_air(pd.Series([1e5, -3.0]), 293.15, 0.5),
     "kavlon.density_air: p holds 1 of 2 elements below 0 Pa (the first: -3.0); computed as given"),
    ("a list", lambda: kavlon.density_air([1e5, -3.0], 293.15, 0.5),
     "kavlon.density_air: p holds 1 of 2 elements below 0 Pa (the first: -3.0); computed as given"),
    ("a masked array, the slip unmasked", lambda: kavlon.density_air(np.ma.array([-1.0, -2.0], mask=[True, False]),
                                                                      293.15, 0.5),
     "kavlon.density_air: p holds 1 of 2 elements below 0 Pa (the first: -2.0); computed as given"),
]


@pytest.mark.parametrize("call,message", [c[1:] for c in SLIPS], ids=[c[0] for c in SLIPS])
def test_slips_warn_and_strict_raises(call, message):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    assert [str(w.message) for w in seen] == [message]
    assert seen[0].category is kavlon.KavlonRangeWarning and seen[0].filename == __file__
    with kavlon.strict():
        with pytest.raises(kavlon.KavlonRangeError) as e:
            call()
        with kavlon.strict(False), warnings.catch_warnings():
            warnings.simplefilter("ignore")
            assert np.array_equal(call(), result, equal_nan=True) if result is not None else call() is None
    assert str(e.value) == message.replace("as given", "as given outside kavlon.strict()")
    assert isinstance(e.value, kavlon.KavlonError) and isinstance(e.value, ValueError)
    assert str(pickle.loads(pickle.dumps(e.value))) == str(e.value)
    kavlon.nozzle_set_cal_conditions(101325.0, 293.15)


# Valid inputs, and what is in no range: no warning, even under -W error.
QUIET = [
    ("NaN of either sign", lambda: kavlon.density_air(np.nan, -np.nan, np.nan)),
    ("-0.0 and rh 1", lambda: kavlon.density_air(-0.0, 293.15, 1.0)),
    ("T = 0 K", lambda: kavlon.viscosity_dry_air_kw(0.0)),
    ("rh 100 %", lambda: kavlon.density_air2(1013.25, -273.15, 100.0)),
    ("NaN arrays", lambda: kavlon.density_air(A([np.nan, 1e5]), A([293.15, np.nan]), 0.5)),
    ("a slip beside an empty array", lambda: kavlon.density_air(-1.0, A([]), 0.5)),
    ("a negative dp (flow the other way)",
     lambda: kavlon.lfe_qall(-250.0, 101325.0, 293.15, 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9)),
    ("a negative K of the nozzle", lambda: kavlon.nozzle_qv_ptb(101325.0, 293.15, 0.4, -12.5, 2e-9)),
]


@pytest.mark.parametrize("call", [c[1] for c in QUIET], ids=[c[0] for c in QUIET])
def test_valid_inputs_are_quiet(call):
    with warnings.catch_warnings(), kavlon.strict():
        warnings.simplefilter("error")
        call()


# A dask array (alone or in a DataArray): tested block by block as it
# computes, so the call stays lazy; strict() as it was at the call, in
# whichever scheduler computes it.  (the case, the call, the message)
DASK = [
    ("a block of a dask array", lambda da: kavlon.density_air(da.from_array(A([1e5, 2e5, -4.0]), chunks=2), 293.15,
                                                              0.5),
     "kavlon.density_air: p holds 1 of 1 elements below 0 Pa (the first: -4.0) in a block of a dask array; "
     "computed as given"),
    ("a DataArray over dask, the flows of lfe_qall",
     lambda da: kavlon.lfe_qall(250.0, 101325.0, pytest.importorskip("xarray").DataArray(
         da.from_array(A([293.15, -1.0]), chunks=1), dims="i"), 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5,
         3e-9).Qm,
     "kavlon.lfe_qall: T holds 1 of 1 elements below 0 K (the first: -1.0) in a block of a dask array; "
     "computed as given"),
]


@pytest.mark.parametrize("scheduler", ["synchronous", "threads", "processes"])
@pytest.mark.parametrize("call,message", [c[1:] for c in DASK], ids=[c[0] for c in DASK])
def test_dask_arrays_warn_as_they_compute(call, message, scheduler):
    da = pytest.importorskip("dask.array")
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        lazy = call(da)
        assert seen == []  # nothing computed yet
        if scheduler != "processes":  # a worker process warns on its own stderr
            lazy.compute(scheduler=scheduler)
            assert [str(w.message) for w in seen] == [message]
            assert seen[0].category is kavlon.KavlonRangeWarning
    with kavlon.strict():
        lazy = call(da)
    with pytest.raises(kavlon.KavlonRangeError) as e:
        lazy.compute(scheduler=scheduler)
    assert str(e.value).startswith(message.replace("as given", "as given outside kavlon.strict()"))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kavlon.density_air(da.from_array(A([1e5, np.nan]), chunks=1), 293.15, 0.5).compute(scheduler=scheduler)


def test_the_same_bits_as_before():
    # Values of the docstrings and of the release before the range tests.
    assert bits(kavlon.density_air(101325.0, 293.15, 0.5)) == bits(1.1992636962428962)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kavlon.KavlonRangeWarning)
        slip = kavlon.density_air(-101325.0, 293.15, 0.5)
    with kavlon.strict(False):
        assert bits(slip) == bits(float(kavlon.ufuncs.density_air(-101325.0, 293.15, 0.5)))


def test_one_warning_class_for_the_package_and_humidity():
    from kavlon import humidity
    assert humidity.KavlonRangeWarning is kavlon.KavlonRangeWarning
    assert humidity.KavlonRangeError is kavlon.KavlonRangeError
    assert issubclass(kavlon.KavlonRangeWarning, UserWarning)


def test_warnings_as_errors_is_the_global_switch():
    with warnings.catch_warnings():
        warnings.simplefilter("error", kavlon.KavlonRangeWarning)
        with pytest.raises(kavlon.KavlonRangeWarning):
            kavlon.density_air(101325.0, 293.15, 50)
