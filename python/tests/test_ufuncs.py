"""The numpy ufuncs of kavlon.ufuncs and the array path of the package:
every element equals, bit for bit, what the export gives through ctypes;
the ufunc machinery (broadcasting, out=, where=, casting) works as for any
ufunc; statuses, mode integrality, bad argument kinds, masked arrays."""
import concurrent.futures
import pickle

import pytest

import kavlon
from kavlon import _table
from conftest import bits

np = pytest.importorskip("numpy")
ufuncs = pytest.importorskip("kavlon.ufuncs")

NAN, INF = float("nan"), float("inf")
NORMAL = (101325.0, 273.15, 0.0)

# A realistic state for each computing function.
BASE = {
    "density_air": (101325.0, 293.15, 0.5),
    "density_air2": (1013.25, 20.0, 50.0),
    "density_air_h": (200000.0, 300.0, 0.4, 100000.0, 295.15),
    "viscosity_dry_air_kw": (293.15,),
    "viscosity_dry_air_kw2": (20.0,),
    "viscosity_hum_air_kw": (101325.0, 293.15, 0.5),
    "viscosity_hum_air_kw2": (1013.25, 20.0, 50.0),
    "viscosity_hum_air_kwh": (101325.0, 313.15, 293.15, 0.6),
    "nozzle_qv_ptb": (101325.0, 293.15, 0.4, 12.5, 2e-9),
    "nozzle_qm_ptb": (350000.0, 310.0, 0.1, 3.25, 2e-7),
    "nozzle_qn_ptb": (350000.0, 310.0, 0.1, *NORMAL, 3.25, 2e-7),
    "nozzle_qall_ptb": (101325.0, 293.15, 0.4, *NORMAL, 12.5, 2e-9),
    "lfe_qall": (250.0, 101325.0, 293.15, 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9),
}
# Values the library computes with and without complaint, put into every
# argument in turn: zero, signs, the ends of the double range, NaN.
EDGES = (0.0, -0.0, -1.0, 1e-300, 5e-324, 1e300, INF, -INF, NAN, 0.999, 1.5)
# For the mode of LFEQall: the valid modes, invalid ones, and the divisor
# values around its limit of 2**-52.
MODES = (0, 1, 2, -1, 2 ** 31 - 1, -2 ** 31)
DIVISORS = (1.0, 0.0, -0.0, 2.0 ** -52, -(2.0 ** -52), 2.0 ** -53, NAN, INF)


def states(name):
    base = BASE[name]
    rows = [base]
    for i, a in enumerate(_table.BY_NAME[name].args):
        values = MODES if a.name == "mode" else EDGES + (DIVISORS if a.name == "d" else ())
        rows += [base[:i] + (v,) + base[i + 1:] for v in values]
    if name == "lfe_qall":  # the mode is tested before the divisor, in both modes
        rows += [base[:7] + (m,) + base[8:9] + (d,) + base[10:] for m in MODES for d in DIVISORS]
    return rows


COMPUTING = [r.name for r in _table.ROWS if r.kind == "compute"]


@pytest.mark.parametrize("name", COMPUTING)
def test_ufunc_and_scalar_equal_the_export_bit_for_bit(name, exports):
    rows = states(name)
    columns = [np.array(c, dtype=np.int64 if a.name == "mode" else float)
               for a, c in zip(_table.BY_NAME[name].args, zip(*rows))]
    with np.errstate(all="ignore"):
        got = getattr(ufuncs, name)(*columns)
    got = got if isinstance(got, tuple) else (got,)
    for n, args in enumerate(rows):
        status, expected = exports(name, *args)
        if name == "lfe_qall":
            assert got[3][n] == status, args
            expected = [NAN] * 3 if status else expected
        else:
            assert status == 0
        assert [bits(g[n]) for g in got[:len(expected)]] == [bits(e) for e in expected], args
        # The scalar path (Python floats) and the array path of the package.
        if status == 0:
            one = getattr(kavlon, name)(*args)
            one = tuple(one) if isinstance(one, tuple) else (one,)
            assert [bits(x) for x in one] == [bits(e) for e in expected], args


def test_ufunc_machinery():
    f = ufuncs.density_air
    # A thin callable over the extension's numpy ufunc, whose attributes it shows.
    assert isinstance(f.ufunc, np.ufunc) and (f.nin, f.nout) == (3, 1)
    assert f.types == f.ufunc.types == ["ddd->d"] and f.__name__ == "density_air"
    assert pickle.loads(pickle.dumps(f)) is f
    assert (ufuncs.nozzle_qall_ptb.nout, ufuncs.lfe_qall.nout) == (3, 4)
    p = np.array([[95000.0], [101325.0]])
    T = np.array([273.15, 293.15, 313.15])
    full = f(p, T, 0.5)
    assert full.shape == (2, 3)
    one = [kavlon.density_air(float(p[i, 0]), float(T[j]), 0.5) for i in range(2) for j in range(3)]
    assert [bits(x) for x in full.ravel()] == [bits(x) for x in one]
    # out= and where=: the elements not selected keep the caller's values.
    out = np.full((2, 3), -7.0)
    where = np.array([[True, False, True], [False, True, False]])
    assert f(p, T, 0.5, out=out, where=where) is out
    assert [bits(x) for x in out[where]] == [bits(x) for x in full[where]]
    assert (out[~where] == -7.0).all()
    # Casting: float32 and integer inputs are widened exactly, a float32
    # output is a same_kind cast of the double.
    p32 = np.float32([101325.0, 95000.5])
    assert [bits(x) for x in f(p32, 293, 0.5)] == [bits(kavlon.density_air(float(x), 293.0, 0.5)) for x in p32]
    assert f(np.int64([101325]), np.int32([293]), 0.5)[0] == kavlon.density_air(101325.0, 293.0, 0.5)
    out32 = np.empty((2, 3), np.float32)
    f(p, T, 0.5, out=out32)
    assert (out32 == full.astype(np.float32)).all()
    # Non-contiguous and reversed views go through the same loop.
    big = np.linspace(90000.0, 110000.0, 11)
    assert [bits(x) for x in f(big[::-3], 300.0, 0.2)] == [bits(x) for x in f(big, 300.0, 0.2)[::-3]]
    # In place, and from unaligned memory (numpy buffers it for the loop).
    q = big.copy()
    f(q, 300.0, 0.2, out=q)
    assert [bits(x) for x in q] == [bits(x) for x in f(big, 300.0, 0.2)]
    raw = bytearray(1) + bytearray(big.tobytes())
    unaligned = np.frombuffer(raw, np.float64, 11, 1)
    out_unaligned = np.frombuffer(bytearray(89), np.float64, 11, 1)
    assert not unaligned.flags.aligned and not out_unaligned.flags.aligned
    f(unaligned, 300.0, 0.2, out=out_unaligned)
    assert [bits(x) for x in out_unaligned] == [bits(x) for x in f(big, 300.0, 0.2)]
    # Reductions make no sense for a many-input ufunc.
    with pytest.raises(ValueError):
        f.reduce(p)


@pytest.mark.parametrize("bad", ["101325", None, 1 + 2j, np.complex128(1), b"1", object()])
def test_arguments_that_are_no_real_numbers_raise_type_error(bad):
    for call in (lambda x: kavlon.density_air(x, 293.15, 0.5),
                 lambda x: kavlon.density_air(np.array([x, x]), 293.15, 0.5),
                 lambda x: kavlon.density_air([x], 293.15, 0.5),
                 lambda x: kavlon.nozzle_qall_ptb(101325.0, x, 0.4, *NORMAL, 12.5, 2e-9)):
        with pytest.raises(TypeError):
            call(bad)
    with pytest.raises(TypeError):
        ufuncs.density_air(np.array([bad]), 293.15, 0.5)


def test_complex_arrays_raise_instead_of_dropping_the_imaginary_part():
    z = np.array([101325.0 + 5j, 95000.0])
    with pytest.raises(TypeError, match="complex"):
        kavlon.density_air(z, 293.15, 0.5)
    with pytest.raises(TypeError):
        ufuncs.density_air(z, 293.15, 0.5)


@pytest.mark.parametrize("big", [10 ** 400, -(10 ** 400)])
def test_integers_beyond_a_double_raise_overflow_error_naming_the_argument(big):
    with pytest.raises(OverflowError, match="argument T"):
        kavlon.density_air(101325.0, big, 0.5)
    with pytest.raises(OverflowError, match="argument T"):
        kavlon.density_air(np.array([101325.0]), [big], 0.5)
    with pytest.raises(OverflowError, match="argument c3"):
        kavlon.lfe_qall(*BASE["lfe_qall"][:13], big)


LFE = BASE["lfe_qall"]


def lfe_with_mode(mode, d=1.0):
    return LFE[:7] + (mode,) + LFE[8:9] + (d,) + LFE[10:]


# (mode, what the package does): integral values of any type pass, 1.5 and
# bools raise, integers outside int32 are invalid modes (not wrapped into
# range modulo 2**32 as ctypes would: 2**32 is not mode 0).
MODE_CASES = [
    (1.0, 1), (np.float32(0.0), 0), (np.int8(1), 1), (np.uint64(1), 1),
    (1.5, ValueError), (float("nan"), ValueError), (INF, ValueError),
    (True, TypeError), (np.bool_(False), TypeError), ("1", TypeError), (1 + 0j, TypeError),
    (2 ** 32, kavlon.LFEModeInvalidError), (2 ** 32 + 1, kavlon.LFEModeInvalidError),
    (-(2 ** 32), kavlon.LFEModeInvalidError), (2 ** 64 + 1, kavlon.LFEModeInvalidError),
    (2 ** 31, kavlon.LFEModeInvalidError), (np.int64(2 ** 32), kavlon.LFEModeInvalidError),
    (np.uint64(2 ** 64 - 1), kavlon.LFEModeInvalidError),
]


@pytest.mark.parametrize("mode,outcome", MODE_CASES, ids=[repr(c[0]) for c in MODE_CASES])
def test_lfe_mode_must_be_integral_and_is_never_wrapped(mode, outcome):
    for wrap in (lambda m: m, lambda m: np.array([m, m])):
        args = lfe_with_mode(wrap(mode))
        if isinstance(outcome, int):
            got = kavlon.lfe_qall(*args)
            want = kavlon.lfe_qall(*lfe_with_mode(outcome))
            assert [bits(np.ravel(g)[0]) for g in got] == [bits(w) for w in want]
        else:
            with pytest.raises(outcome) as e:
                kavlon.lfe_qall(*args)
            if outcome is kavlon.LFEModeInvalidError:
                assert e.value.code == -400
            else:
                assert "mode" in str(e.value)


def test_ufunc_lfe_returns_every_status_and_nan_flows():
    modes = np.array([0, 1, 2, 2 ** 32, 1, -1])
    d = np.array([1.0, 1.0, 0.0, 1.0, 0.0, 1.0])
    qv, qm, qn, st = ufuncs.lfe_qall(*LFE[:7], modes, LFE[8], d, *LFE[10:])
    assert st.dtype == np.int32 and st.tolist() == [0, 0, -400, -400, -500, -400]
    for q in (qv, qm, qn):
        assert np.isnan(q[2:]).all() and np.isfinite(q[:2]).all()
    # A float mode: integral values select the calibration, others are invalid.
    st = ufuncs.lfe_qall(*LFE[:7], np.array([0.0, 1.0, 0.5, -0.0]), *LFE[8:])[3]
    assert st.tolist() == [0, 0, -400, 0]


def test_array_error_names_the_first_failing_index_and_the_count():
    d = np.array([[1.0, 1.0, 0.0], [NAN, 1.0, 2.0 ** -60]])
    with pytest.raises(kavlon.LFEDivisorTooSmallError) as e:
        kavlon.lfe_qall(*LFE[:9], d, *LFE[10:])
    assert (e.value.code, e.value.function, e.value.index, e.value.count) == (-500, "LFEQall", (0, 2), 3)
    assert "(0, 2)" in str(e.value) and "3 elements" in str(e.value)
    # The first failing element gives the class; the count takes every status.
    with pytest.raises(kavlon.LFEModeInvalidError) as e:
        kavlon.lfe_qall(*LFE[:7], np.array([1, 7, 1]), LFE[8], np.array([1.0, 1.0, 0.0]), *LFE[10:])
    assert (e.value.code, e.value.index, e.value.count) == (-400, (1,), 2)


def test_masked_arrays_keep_their_mask():
    p = np.ma.array([101325.0, 0.0, 95000.0], mask=[False, True, False])
    rho = kavlon.density_air(p, 293.15, 0.5)
    assert isinstance(rho, np.ma.MaskedArray) and rho.mask.tolist() == [False, True, False]
    assert rho[0] == kavlon.density_air(101325.0, 293.15, 0.5)
    flows = kavlon.nozzle_qall_ptb(p, 293.15, 0.4, *NORMAL, 12.5, 2e-9)
    assert all(np.ma.getmaskarray(q).tolist() == [False, True, False] for q in flows)
    # A masked element whose status would fail raises nothing; its mask stays.
    d = np.ma.array([1.0, 0.0], mask=[False, True])
    f = kavlon.lfe_qall(*LFE[:9], d, *LFE[10:])
    assert f.Qm.mask.tolist() == [False, True] and f.Qm[0] == kavlon.lfe_qall(*LFE).Qm
    with pytest.raises(kavlon.LFEDivisorTooSmallError):
        kavlon.lfe_qall(*LFE[:9], np.ma.array([1.0, 0.0], mask=[True, False]), *LFE[10:])
    # Nor does a masked mode that is not integral.
    f = kavlon.lfe_qall(*LFE[:7], np.ma.array([1.0, 0.5], mask=[False, True]), *LFE[8:])
    assert f.Qv.mask.tolist() == [False, True]


ERRORS = [kavlon.KavlonError(-7, "X"), kavlon.LFEModeInvalidError(-400, "LFEQall"),
          kavlon.LFEDivisorTooSmallError(-500, "LFEQall", (3, 1), 12), kavlon.InfoFailedError(-1, "Info"),
          kavlon.ModeNotIntegralError("lfe_qall", 1.5, (2,)),
          kavlon.ArgumentTypeError("kavlon.density_air: argument p ...", "density_air", "p"),
          kavlon.ArgumentOverflowError("kavlon.density_air: argument T ...", "density_air", "T")]


@pytest.mark.parametrize("error", ERRORS, ids=[type(e).__name__ for e in ERRORS])
def test_errors_pickle(error):
    back = pickle.loads(pickle.dumps(error))
    assert type(back) is type(error) and str(back) == str(error)
    assert (back.code, back.function, back.index, back.count) == (error.code, error.function, error.index,
                                                                  error.count)


def _lfe_in_worker(mode):
    return kavlon.lfe_qall(*lfe_with_mode(mode))


def test_errors_cross_a_process_pool():
    import multiprocessing
    with multiprocessing.Pool(2) as pool:
        with pytest.raises(kavlon.LFEModeInvalidError):
            # An error that cannot be unpickled would leave map() waiting forever.
            pool.map_async(_lfe_in_worker, [1, 2, 1], chunksize=1).get(timeout=60)
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        ok = pool.submit(_lfe_in_worker, 1)
        bad = pool.submit(_lfe_in_worker, 2)
        assert tuple(ok.result(timeout=60)) == tuple(kavlon.lfe_qall(*LFE))
        with pytest.raises(kavlon.LFEModeInvalidError) as e:
            bad.result(timeout=60)
    assert e.value.code == -400


def test_scalar_results_are_plain_floats_and_named_tuples():
    assert type(kavlon.density_air(101325, 293, 0)) is float
    assert kavlon.density_air(rh=0.5, T=293.15, p=101325.0) == kavlon.density_air(101325.0, 293.15, 0.5)
    f = kavlon.nozzle_qall_ptb(*BASE["nozzle_qall_ptb"])
    assert type(f) is kavlon.NozzleFlows and all(type(x) is float for x in f)
    assert type(kavlon.lfe_qall(*LFE)) is kavlon.LFEFlows
    # A 0-d array gives a numpy float (as numpy's functions), of the same value.
    assert bits(kavlon.density_air(np.float64(101325.0), np.array(293.15), 0.5)) == \
        bits(kavlon.density_air(101325.0, 293.15, 0.5))
    assert kavlon.viscosity_dry_air_kw(np.empty((0, 2))).shape == (0, 2)


FE_ROUNDING = {"x86_64": {"upward": 0x800, "downward": 0x400, "towardzero": 0xC00}}


@pytest.mark.parametrize("mode", ["upward", "downward", "towardzero"])
def test_loops_run_round_to_nearest_and_give_the_callers_mode_back(mode):
    import ctypes
    import platform
    modes = FE_ROUNDING.get(platform.machine())
    if not modes:
        pytest.skip("rounding-mode constants known for x86_64 only")
    libc = ctypes.CDLL(None)
    args = [np.linspace(90000.0, 110000.0, 64), np.linspace(250.0, 330.0, 64), 0.7, *NORMAL, 12.5, 2e-9]
    want = ufuncs.nozzle_qall_ptb(*args)
    want_scalar = kavlon.lfe_qall(*LFE)
    nearest = libc.fegetround()
    assert libc.fesetround(modes[mode]) == 0
    try:
        got = ufuncs.nozzle_qall_ptb(*args)
        got_scalar = kavlon.lfe_qall(*LFE)
        after = libc.fegetround()
    finally:
        libc.fesetround(nearest)
    assert after == modes[mode]
    assert all(np.array_equal(g.view(np.int64), w.view(np.int64)) for g, w in zip(got, want))
    assert [bits(x) for x in got_scalar] == [bits(x) for x in want_scalar]


# ---- numpy scalars on the scalar path -------------------------------------------

@pytest.fixture
def no_array_path(monkeypatch):
    """The array path made to fail: what still works took the scalar path."""
    def refuse(*args):
        raise AssertionError("the array path was taken")
    monkeypatch.setattr(kavlon._arrays, "kernel", refuse)


# What df.apply(axis=1), itertuples() and numpy indexing hand over.
NUMPY_SCALARS = [np.float64, np.float32, np.float16, np.longdouble, np.int64, np.int32, np.int8, np.uint64,
                 np.uint8, np.bool_, bool]


@pytest.mark.parametrize("kind", NUMPY_SCALARS, ids=[k.__name__ for k in NUMPY_SCALARS])
def test_numpy_scalars_take_the_scalar_path_and_give_floats(kind, no_array_path):
    x = kind(1)
    args = (101325.0, 293.15, 0.5)
    for i in range(3):
        one = args[:i] + (x,) + args[i + 1:]
        got = kavlon.density_air(*one)
        assert type(got) is float and bits(got) == bits(kavlon.density_air(*[float(v) for v in one]))
    f = kavlon.nozzle_qall_ptb(kind(100), *BASE["nozzle_qall_ptb"][1:])  # 100 fits every kind
    assert type(f) is kavlon.NozzleFlows and all(type(q) is float for q in f)
    f = kavlon.lfe_qall(*LFE[:13], kind(0))
    assert type(f) is kavlon.LFEFlows and all(type(q) is float for q in f)


# (mode, outcome) on the scalar path: integral floats and numpy integers
# select the calibration; 1.5, NaN and bools raise as on the array path.
SCALAR_MODES = [(1.0, 1), (np.float64(0.0), 0), (np.float32(1.0), 1), (-0.0, 0), (np.int32(1), 1),
                (np.uint64(2 ** 64 - 1), kavlon.LFEModeInvalidError), (2.0, kavlon.LFEModeInvalidError),
                (1e300, kavlon.LFEModeInvalidError), (1.5, kavlon.ModeNotIntegralError),
                (np.float64(NAN), kavlon.ModeNotIntegralError), (-INF, kavlon.ModeNotIntegralError)]


@pytest.mark.parametrize("mode,outcome", SCALAR_MODES, ids=[repr(m) for m, _ in SCALAR_MODES])
def test_scalar_modes_of_any_numeric_type_take_the_scalar_path(mode, outcome, no_array_path):
    if isinstance(outcome, int):
        got = kavlon.lfe_qall(*lfe_with_mode(mode))
        assert all(type(q) is float for q in got)
        assert [bits(q) for q in got] == [bits(q) for q in kavlon.lfe_qall(*lfe_with_mode(outcome))]
    else:
        with pytest.raises(outcome) as e:
            kavlon.lfe_qall(*lfe_with_mode(mode))
        if outcome is kavlon.ModeNotIntegralError:
            assert isinstance(e.value, ValueError)
            assert str(e.value) == "kavlon.lfe_qall: mode must be integral (0 or 1), not %r" % (mode,)
    for bad in (True, np.bool_(True)):
        with pytest.raises(TypeError, match="not bool"):
            kavlon.lfe_qall(*lfe_with_mode(bad))


def test_a_longdouble_is_rounded_to_a_double_and_a_0d_array_stays_an_array(no_array_path):
    x = np.longdouble(101325.25) + np.longdouble(2.0) ** -60  # not a double
    got = kavlon.density_air(x, np.float64(293.15), 0.5)
    assert type(got) is float and got == kavlon.density_air(float(x), 293.15, 0.5)


# ---- NaN in, NaN out, silently ----------------------------------------------------

@pytest.mark.parametrize("name", COMPUTING)
def test_a_quiet_nan_gives_no_warning_for_any_size(name):
    """A NaN of either sign in each argument in turn, in arrays of 1 to 17
    elements (the element loop below 8, the vector kernels from 8): no
    warning and no FloatingPointError even under np.errstate(all="raise"),
    from the ufunc and from the package's function, as from the scalar one.
    (The element loop compares the NaN, which raises "invalid" on x86; the
    kernels compare quietly.)  The ufunc of lfe_qall gives a NaN divisor its
    status -500 and NaN flows, silently too."""
    import warnings
    row = _table.BY_NAME[name]
    uf, f = getattr(ufuncs, name), getattr(kavlon, name)
    with warnings.catch_warnings(), np.errstate(all="raise"):
        warnings.simplefilter("error")
        for n in (1, 2, 7, 8, 17):
            for i, a in enumerate(row.args):
                if a.name == "mode":
                    continue
                for nan in (NAN, -NAN):
                    args = [np.full(n, v) for v in BASE[name]]
                    args[i] = np.full(n, nan)
                    try:
                        want, paths = f(*[x[0] for x in args]), (uf(*args), f(*args))
                    except kavlon.LFEDivisorTooSmallError:  # d = NaN: a status, NaN flows from the ufunc
                        want, paths = (NAN,), (uf(*args),)
                    for got in paths:
                        first = got[0] if isinstance(got, tuple) else got
                        expected = want[0] if isinstance(want, tuple) else want
                        assert [bits(x) for x in first] == [bits(expected)] * n, (a.name, n)


# ---- one argument policy, one hierarchy of errors ---------------------------------

# Every error of the package: a KavlonError and the builtin it resembles.
HIERARCHY = [(kavlon.InfoFailedError, OSError), (kavlon.LFEModeInvalidError, ValueError),
             (kavlon.LFEDivisorTooSmallError, ValueError), (kavlon.ModeNotIntegralError, ValueError),
             (kavlon.ArgumentTypeError, TypeError), (kavlon.ArgumentOverflowError, OverflowError)]


@pytest.mark.parametrize("error,builtin", HIERARCHY, ids=[e.__name__ for e, _ in HIERARCHY])
def test_every_error_is_a_kavlon_error_and_its_builtin(error, builtin):
    assert issubclass(error, kavlon.KavlonError) and issubclass(error, builtin)
    assert error.__module__ == "kavlon"


LFE_T = LFE[:7] + (np.array([True]),) + LFE[8:]
# (what an outsider typed, the call, the error, its argument): the same
# refusal from the function, the ufunc, the scalar path and the setter.
REFUSED = [
    ("ufuncs.lfe_qall(mode=np.array([True]))", lambda: ufuncs.lfe_qall(*LFE_T), kavlon.ArgumentTypeError, "mode"),
    ("lfe_qall(mode=np.array([True]))", lambda: kavlon.lfe_qall(*LFE_T), kavlon.ArgumentTypeError, "mode"),
    ("lfe_qall(mode=[True, False])", lambda: kavlon.lfe_qall(*lfe_with_mode([True, False])),
     kavlon.ArgumentTypeError, "mode"),
    ("ufuncs.lfe_qall(mode=True)", lambda: ufuncs.lfe_qall(*lfe_with_mode(True)), kavlon.ArgumentTypeError, "mode"),
    ("lfe_qall(mode=np.array([True], dtype=object))",
     lambda: kavlon.lfe_qall(*lfe_with_mode(np.array([True], dtype=object))), kavlon.ArgumentTypeError, "mode"),
    ("nozzle_set_cal_conditions('1e5', nan)", lambda: kavlon.nozzle_set_cal_conditions("1e5", NAN),
     kavlon.ArgumentTypeError, "p_cal"),
    ("nozzle_set_cal_conditions(1e5, [293.15])", lambda: kavlon.nozzle_set_cal_conditions(1e5, [293.15]),
     kavlon.ArgumentTypeError, "T_cal"),
    ("nozzle_set_cal_conditions(10**400, 293.15)", lambda: kavlon.nozzle_set_cal_conditions(10 ** 400, 293.15),
     kavlon.ArgumentOverflowError, "p_cal"),
    ("ufuncs.density_air(np.longdouble array)",
     lambda: ufuncs.density_air(np.array([101325.0], dtype=np.longdouble), 293.15, 0.5),
     kavlon.ArgumentTypeError, "p"),
    ("density_air(np.array(['101325']))", lambda: kavlon.density_air(np.array(["101325"]), 293.15, 0.5),
     kavlon.ArgumentTypeError, "p"),
    ("density_air(np.array([np.float64(1), '1'], dtype=object))",
     lambda: kavlon.density_air(101325.0, np.array([np.float64(293.15), "293.15"], dtype=object), 0.5),
     kavlon.ArgumentTypeError, "T"),
    ("density_air(10**400, ...)", lambda: kavlon.density_air(10 ** 400, 293.15, 0.5),
     kavlon.ArgumentOverflowError, "p"),
    ("density_air('101325', ...)", lambda: kavlon.density_air("101325", 293.15, 0.5), kavlon.ArgumentTypeError, "p"),
]


@pytest.mark.parametrize("typed,call,error,argument", REFUSED, ids=[r[0] for r in REFUSED])
def test_one_argument_policy_refuses_alike_naming_the_argument(typed, call, error, argument):
    before = kavlon.nozzle_get_cal_conditions()
    with pytest.raises(error) as e:
        call()
    assert e.value.argument == argument and ("%s " % argument in str(e.value) or "mode" in str(e.value))
    assert kavlon.nozzle_get_cal_conditions() == before  # nothing stored by a refused setter


def test_object_arrays_and_longdoubles_are_taken_alike():
    """Python floats and np.float64 in an object array give the same
    doubles; a np.longdouble array is rounded to the nearest double, as a
    np.longdouble scalar is; the setter takes NaN as every function takes it."""
    want = kavlon.density_air(np.array([101325.0, 99000.0]), 293.15, 0.5)
    for p in (np.array([101325.0, 99000.0], dtype=object), np.array([np.float64(101325.0), 99000], dtype=object),
              np.array([np.float32(101325.0), np.int64(99000)], dtype=object), [np.float64(101325.0), 99000.0],
              np.array([101325.0, 99000.0], dtype=np.longdouble)):
        assert [bits(x) for x in kavlon.density_air(p, 293.15, 0.5)] == [bits(x) for x in want], repr(p)
    x = np.longdouble(101325.25) + np.longdouble(2.0) ** -60
    assert bits(kavlon.density_air(np.array([x]), 293.15, 0.5)[0]) == bits(kavlon.density_air(x, 293.15, 0.5))
    modes = np.array([np.int64(1), 0], dtype=object)
    assert [bits(q) for q in kavlon.lfe_qall(*lfe_with_mode(modes)).Qv] == \
        [bits(q) for q in kavlon.lfe_qall(*lfe_with_mode(np.array([1, 0]))).Qv]
    before = kavlon.nozzle_get_cal_conditions()
    try:
        kavlon.nozzle_set_cal_conditions(np.float32(1e5), NAN)
        got = kavlon.nozzle_get_cal_conditions()
        assert got.p_cal == 1e5 and got.T_cal != got.T_cal
    finally:
        kavlon.nozzle_set_cal_conditions(*before)
