"""Tests of the Python package: every function gives, bit for bit, what the
export gives when called from C (kavlon_ref, named by KAVLON_REF), statuses
raise with their codes, and numpy arrays broadcast."""
import math
import os
import shutil
import struct
import subprocess
import sys

import pytest

from refcalls import ref

import kavlon

np = pytest.importorskip("numpy")

REF = os.environ.get("KAVLON_REF")
if not REF:
    # Not a skip: CMake leaves this file out where there is no kavlon_ref.
    pytest.fail("KAVLON_REF (the kavlon_ref program of tools/kavlon) is not set", pytrace=False)

NAN, INF = float("nan"), float("inf")


def bits(x):
    return struct.pack("<d", x)



NORMAL = (101325.0, 273.15, 0.0)
CAL1 = (1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9)
CAL0 = (0, 1.0, 60000.0, 0.0, 0.5, 1e-4, 0.0)

# (function, export, arguments): ordinary states and the edges where the
# library computes without complaint (zero pressure, NaN humidity, negative
# temperature, infinity).
CASES = [
    (kavlon.density_air, "DensityAir", (101325.0, 293.15, 0.5)),
    (kavlon.density_air, "DensityAir", (0.0, 293.15, 0.5)),
    (kavlon.density_air, "DensityAir", (101325.0, 293.15, NAN)),
    (kavlon.density_air, "DensityAir", (2e6, 373.15, 1.0)),
    (kavlon.density_air2, "DensityAir2", (1013.25, 20.0, 50.0)),
    (kavlon.density_air2, "DensityAir2", (950, -10, 95)),
    (kavlon.density_air_h, "DensityAirH", (200000.0, 300.0, 0.4, 100000.0, 295.15)),
    (kavlon.viscosity_dry_air_kw, "ViscosityDryAirKW", (293.15,)),
    (kavlon.viscosity_dry_air_kw, "ViscosityDryAirKW", (-INF,)),
    (kavlon.viscosity_dry_air_kw2, "ViscosityDryAirKW2", (20.0,)),
    (kavlon.viscosity_hum_air_kw, "ViscosityHumAirKW", (101325.0, 293.15, 0.5)),
    (kavlon.viscosity_hum_air_kw2, "ViscosityHumAirKW2", (1013.25, 20.0, 50.0)),
    (kavlon.viscosity_hum_air_kwh, "ViscosityHumAirKWH", (101325.0, 313.15, 293.15, 0.6)),
    (kavlon.nozzle_qv_ptb, "NozzleQvPTB", (101325.0, 293.15, 0.4, 12.5, 2e-9)),
    (kavlon.nozzle_qv_ptb, "NozzleQvPTB", (101325.0, -5.0, 0.4, 12.5, 2e-9)),
    (kavlon.nozzle_qm_ptb, "NozzleQmPTB", (350000.0, 310.0, 0.1, 3.25, 2e-7)),
    (kavlon.nozzle_qn_ptb, "NozzleQnPTB", (350000.0, 310.0, 0.1, *NORMAL, 3.25, 2e-7)),
    (kavlon.nozzle_qall_ptb, "NozzleQallPTB", (101325.0, 293.15, 0.4, *NORMAL, 12.5, 2e-9)),
    (kavlon.nozzle_qall_ptb, "NozzleQallPTB", (101325, 293, 0, 0, 0, 0, 1, 0)),
    (kavlon.lfe_qall, "LFEQall", (250.0, 101325.0, 293.15, 0.45, *NORMAL, *CAL1)),
    (kavlon.lfe_qall, "LFEQall", (120.0, 99000.0, 296.0, 0.2, *NORMAL, *CAL0)),
    (kavlon.lfe_qall, "LFEQall", (0.0, 101325.0, 294.26, 0.0, *NORMAL, 1, 0.0, 2.0 ** -52, 1.0, 0.0, 0.0, 0.0)),
]


@pytest.mark.parametrize("fn,export,args", CASES, ids=[f"{c[1]}-{i}" for i, c in enumerate(CASES)])
def test_equals_export_bit_for_bit(fn, export, args):
    [(status, expected)] = ref((export, *args))
    assert status == 0
    got = fn(*args)
    got = list(got) if isinstance(got, tuple) else [got]
    assert [bits(g) for g in got] == [bits(e) for e in expected]


def test_flows_are_named():
    args = (101325.0, 293.15, 0.4, *NORMAL, 12.5, 2e-9)
    f = kavlon.nozzle_qall_ptb(*args)
    assert (f.Qv, f.Qm, f.Qn) == (kavlon.nozzle_qv_ptb(*args[:3], *args[6:]),
                                  kavlon.nozzle_qm_ptb(*args[:3], *args[6:]), kavlon.nozzle_qn_ptb(*args))
    l = kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, *CAL1)
    assert l._fields == ("Qv", "Qm", "Qn")


def test_cal_conditions_round_trip():
    [(_, initial)] = ref(("NozzleGetCalConditions",))
    assert list(kavlon.nozzle_get_cal_conditions()) == initial == [100000.0, 293.15]
    try:
        assert kavlon.nozzle_set_cal_conditions(123456.789, -1e-300) is None
        c = kavlon.nozzle_get_cal_conditions()
        assert (c.p_cal, c.T_cal) == (123456.789, -1e-300)
    finally:
        kavlon.nozzle_set_cal_conditions(*initial)


# (mode, d, error class, code): the mode is tested before the divisor.
LFE_ERRORS = [
    (2, 1.0, kavlon.LFEModeInvalidError, -400),
    (-1, 1.0, kavlon.LFEModeInvalidError, -400),
    (2, 0.0, kavlon.LFEModeInvalidError, -400),
    (0, 0.0, kavlon.LFEDivisorTooSmallError, -500),
    (1, 2.0 ** -53, kavlon.LFEDivisorTooSmallError, -500),
    (1, NAN, kavlon.LFEDivisorTooSmallError, -500),
]


@pytest.mark.parametrize("mode,d,error,code", LFE_ERRORS)
def test_lfe_status_raises_with_code(mode, d, error, code):
    args = (250.0, 101325.0, 293.15, 0.45, *NORMAL, mode, 1e-6, d, 0.0, 0.02, 0.0, 0.0)
    [(status, _)] = ref(("LFEQall", *args))
    assert status == code
    with pytest.raises(error) as e:
        kavlon.lfe_qall(*args)
    assert isinstance(e.value, kavlon.KavlonError)
    assert (e.value.code, e.value.function, e.value.index) == (code, "LFEQall", None)
    assert str(code) in str(e.value) and error.name in str(e.value)


def test_arrays_broadcast_element_by_element():
    p = np.array([[95000.0], [101325.0], [250000.0]])  # (3, 1)
    T = np.array([273.15, 293.15, 313.15, 333.15])     # (4,)
    rho = kavlon.density_air(p, T, 0.5)
    assert rho.shape == (3, 4)
    expected = ref(*[("DensityAir", p[i, 0], T[j], 0.5) for i in range(3) for j in range(4)])
    assert [bits(x) for x in rho.ravel()] == [bits(e[1][0]) for e in expected]

    flows = kavlon.nozzle_qall_ptb(p, T, [0.1, 0.2, 0.3, 0.4], *NORMAL, 12.5, 2e-9)
    assert isinstance(flows, kavlon.NozzleFlows) and flows.Qm.shape == (3, 4)
    for (i, j) in [(0, 0), (2, 3), (1, 2)]:
        one = kavlon.nozzle_qall_ptb(float(p[i, 0]), float(T[j]), [0.1, 0.2, 0.3, 0.4][j], *NORMAL, 12.5, 2e-9)
        assert [bits(a[i, j]) for a in flows] == [bits(x) for x in one]


def test_array_status_names_the_element():
    d = np.array([[1.0, 1.0], [1.0, 0.0]])
    with pytest.raises(kavlon.LFEDivisorTooSmallError) as e:
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, 1, 1e-6, d, 0.0, 0.02, 0.0, 0.0)
    assert (e.value.code, e.value.index) == (-500, (1, 1))


INFO = """
import sys, kavlon
print("before", flush=False)
text = kavlon.info()
print("after")
sys.stderr.write("returned %r" % text)
"""


def test_info_returns_its_text_and_prints_it_through_sys_stdout():
    """Through a pipe, where C stdio and Python buffer apart: the text in
    order between the interpreter's own lines, and nothing on standard
    error (where the export writes it)."""
    r = subprocess.run([sys.executable, "-c", INFO], capture_output=True)
    out, err = r.stdout.decode(), r.stderr.decode()
    assert r.returncode == 0, err
    lines = out.split("\n")
    assert lines[0] == "before" and lines[1] == "KAVLON.DLL INFO" and lines[-2:] == ["after", ""]
    assert lines[2] == os.path.realpath(kavlon.library_path) and lines[4] == "Version 1.20"
    assert err == "returned %r" % (out[len("before\n"):-len("after\n")],)


def run_import(env, cwd):
    return subprocess.run([sys.executable, "-c", "import kavlon; print(kavlon.library_path)"],
                          capture_output=True, text=True, env=env, cwd=cwd)


def test_library_found_next_to_the_package(tmp_path):
    shutil.copytree(os.path.dirname(kavlon.__file__), tmp_path / "kavlon")
    lib = tmp_path / "kavlon" / kavlon._library_names()[0]
    shutil.copy(kavlon.library_path, lib)
    env = {k: v for k, v in os.environ.items() if k not in ("KAVLON_LIBRARY", "PYTHONPATH")}
    r = run_import(env, tmp_path)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == str(lib)


def test_missing_library_is_reported(tmp_path):
    env = dict(os.environ, KAVLON_LIBRARY=str(tmp_path / "nothing.so"))
    r = run_import(env, tmp_path)
    assert r.returncode != 0 and "nothing.so" in r.stderr
