"""kavlon.humidity: the ufuncs of kavlon/moist_air.hpp.  CIPM-81 through
them is the export DensityAir bit for bit; the C++ API's doubles; the dew
and frost point round trip; the range warning of its own category."""
import struct
import warnings

import numpy as np
import pytest
from hypothesis import example, given, settings, strategies as st

import kavlon
from kavlon import humidity as h


def bits(x):
    return struct.pack("<d", float(x))


STATES = [(101325.0, 293.15, 0.5), (60000.0, 253.15, 0.0), (110000.0, 313.15, 1.0),
          (5e5, 303.15, 0.3), (101325.0, 373.15, 1.0), (float("nan"), 293.15, 0.5)]


def test_cipm81_is_the_export_bit_for_bit():
    for p, T, rh in STATES:
        xv = h.xv_from_rh(rh, p, T)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", h.KavlonRangeWarning)
            rho = h.density(p, T, xv)
        assert bits(rho) == bits(kavlon.density_air(p, T, rh)), (p, T, rh)


def test_the_cpp_api_double():
    # docs/humidity.md: the dew point 9.27 C at 101325 Pa, 20 C, CIPM-2007,
    # 450 ppm CO2 (the same double as `kavlon density` prints).
    xv = h.xv_from_dew_point(9.27 + 273.15, 101325.0)
    assert bits(xv) == bits(0.011584797152959927)
    assert bits(h.density(101325.0, 293.15, xv, equation="cipm-2007", co2=450e-6)) == bits(1.1993406334231256)
    assert h.formula_uncertainty("cipm-2007") == 22e-6


def test_arrays_are_the_scalars():
    Td = np.linspace(200.0, 370.0, 41)
    xv = h.xv_from_dew_point(Td, 2e5)
    assert [bits(x) for x in xv] == [bits(h.xv_from_dew_point(t, 2e5)) for t in Td]


@settings(max_examples=200, deadline=None)
@given(st.floats(-100.0, 100.0), st.sampled_from([5e4, 101325.0, 1e6, 2e6]))
@example(-3.05e-5, 5e4)  # found by this test: came back 7.9e-5 K high before
@example(-1e-9, 101325.0)  # Hardy's water sets were joined at 0 degC
@example(-0.5, 2e6)
def test_dew_point_round_trip(t, p):
    # Over the whole range, the join of Hardy's two water sets at 0 degC
    # included (docs/humidity.md).
    Td = t + 273.15
    assert abs(h.dew_point(h.xv_from_dew_point(Td, p), p) - Td) <= 1e-5
    if Td <= 273.16:
        assert abs(h.frost_point(h.xv_from_frost_point(Td, p), p) - Td) <= 1e-5


def test_range_warning_has_its_own_category_and_strict_raises():
    with pytest.warns(h.KavlonRangeWarning, match="1 of 2 states outside the range of the CIPM density "
                                                  "equation: 600 hPa <= p <= 1100 hPa"):
        h.density(np.array([101325.0, 5e5]), 293.15, 0.001, equation="cipm-2007")
    with pytest.raises(h.KavlonRangeError):
        h.density(5e5, 293.15, 0.001, equation="cipm-2007", strict=True)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        h.density(101325.0, 293.15, 0.01, equation="cipm-2007")  # inside: no warning
    with pytest.raises(ValueError):
        h.density(101325.0, 293.15, 0.01, equation="cipm-1999")


def test_dry_air_has_no_dew_point_and_nan_is_the_library_one():
    assert bits(h.dew_point(0.0, 101325.0)) == bits(float.fromhex("nan")) or np.isnan(h.dew_point(0.0, 101325.0))
    assert struct.pack("<d", h.frost_point(0.0, 101325.0)) == struct.pack("<Q", 0x7FF8000000000000)

