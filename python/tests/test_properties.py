"""Properties over generated inputs (Debian's python3-hypothesis): for every
computing function, arrays of 0 to 3 dimensions that broadcast, zero-size
and 0-d arrays, eight dtypes, C, Fortran, reversed, strided and read-only
layouts, NaN of either sign, infinities, signed zeros and subnormals give,
element by element, the scalar function's bits (the export's), with no
floating-point warning; lfe_qall raises the error of the first failing
element in C order, with the count.  Pandas objects with generated indexes
(empty, duplicate labels) align as pandas arithmetic does.  The ufuncs'
out= and where=, an output an input itself or a reversed view of one, give
the export's element where where= holds and leave the rest.  Budgets over
arrays of valid states are the budgets of each state, and ufloats through
the functions propagate as the budgets do.

The seed is printed at the end of the run (KAVLON_HYPOTHESIS_SEED=N repeats a
run); the example budget is bounded so that the suite takes seconds."""
import os
import warnings

import pytest

import kavlon
from kavlon import _table
from conftest import HYPOTHESIS_SEED, bits

np = pytest.importorskip("numpy")
hypothesis = pytest.importorskip("hypothesis")
from hypothesis import given, settings, strategies as st  # noqa: E402
from hypothesis.extra import numpy as hnp  # noqa: E402

SEED = HYPOTHESIS_SEED
BUDGET = settings(max_examples=int(os.environ.get("KAVLON_HYPOTHESIS_EXAMPLES", "60")), deadline=None,
                  derandomize=False, database=None)

COMPUTING = [r for r in _table.ROWS if r.kind == "compute"]
# Values the library computes with: realistic states and the edges.
SPECIAL = [0.0, -0.0, float("nan"), -float("nan"), float("inf"), -float("inf"), 5e-324, -5e-324, 1e-310,
           1e300, -1.0, 0.5, 1.0, 2.0 ** -52]
REAL = st.one_of(st.sampled_from(SPECIAL), st.floats(allow_nan=True, allow_infinity=True),
                 st.floats(-1e6, 1e6), st.floats(250.0, 350.0), st.floats(9e4, 1.1e5))
DTYPES = ["float64", "float32", "float16", "int64", "int32", "uint8", "int8", "bool"]


def _layout(draw, a):
    """a in one of the layouts: C, Fortran, reversed, strided, read-only."""
    kind = draw(st.sampled_from(["C", "F", "reversed", "strided", "readonly"]))
    if kind == "F":
        return np.asfortranarray(a)
    if kind == "reversed" and a.ndim:
        return np.ascontiguousarray(a[::-1])[::-1]
    if kind == "strided" and a.ndim:
        wide = np.repeat(a, 2, axis=-1)
        return wide[..., ::2]
    if kind == "readonly":
        a = a.copy()
        a.setflags(write=False)
    return a


@st.composite
def arguments(draw, row):
    """(the arguments, as numbers and arrays of one broadcast shape)."""
    n = len(row.args)
    shapes = draw(hnp.mutually_broadcastable_shapes(num_shapes=n, min_dims=0, max_dims=3, min_side=0, max_side=3))
    args = []
    for a, shape in zip(row.args, shapes.input_shapes):
        if a.name == "mode":
            values = draw(hnp.arrays(np.int64, shape, elements=st.sampled_from([0, 1, 1, 2, -1])))
            args.append(draw(st.sampled_from([values, int(values.flat[0]) if values.size else 1])))
            continue
        dtype = np.dtype(draw(st.sampled_from(DTYPES)))
        if dtype.kind == "f":
            with np.errstate(all="ignore"):
                values = draw(hnp.arrays(np.float64, shape, elements=REAL)).astype(dtype)
        elif dtype.kind == "b":
            values = draw(hnp.arrays(dtype, shape))
        else:
            info = np.iinfo(dtype)
            values = draw(hnp.arrays(dtype, shape, elements=st.integers(int(info.min), int(info.max))))
        if draw(st.booleans()) and values.ndim == 0:
            args.append(float(values))  # a Python number beside the arrays
        else:
            args.append(_layout(draw, values))
    return args


def _elements(row, args):
    """The scalar calls of each element of the broadcast, in C order."""
    arrays = np.broadcast_arrays(*[np.asarray(x) for x in args])
    shape = arrays[0].shape if arrays else ()
    scalar = getattr(kavlon, row.name)
    out = []
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always", kavlon.KavlonRangeWarning)
        for index in np.ndindex(*shape):
            call = [int(x[index]) if a.name == "mode" else float(x[index]) for a, x in zip(row.args, arrays)]
            try:
                out.append(scalar(*call))
            except kavlon.KavlonError as e:
                out.append(e)
    _elements.warned = any(issubclass(w.category, kavlon.KavlonRangeWarning) for w in seen)
    return shape, out


@pytest.mark.parametrize("row", COMPUTING, ids=[r.name for r in COMPUTING])
def test_arrays_give_the_scalar_bits_elementwise(row):
    @hypothesis.seed(SEED)
    @BUDGET
    @given(arguments(row))
    def check(args):
        shape, want = _elements(row, args)
        failed = [i for i, w in enumerate(want) if isinstance(w, Exception)]
        warned = _elements.warned
        # No warning but KavlonRangeWarning (an input out of range), which
        # the array gives where some element's scalar call gives it.
        with warnings.catch_warnings(record=True) as seen, np.errstate(all="raise"):
            warnings.simplefilter("error")
            warnings.simplefilter("always", kavlon.KavlonRangeWarning)
            f = getattr(kavlon, row.name)
            if failed:
                with pytest.raises(kavlon.KavlonError) as e:
                    f(*args)
                first = want[failed[0]]
                assert type(e.value) is type(first)
                assert e.value.index == tuple(int(i) for i in np.unravel_index(failed[0], shape))
                assert e.value.count == len(failed)
                return
            got = f(*args)
            assert any(issubclass(w.category, kavlon.KavlonRangeWarning) for w in seen) == warned
            uf = getattr(kavlon.ufuncs, row.name)(*args)
        outs = got if isinstance(got, tuple) else (got,)
        ufs = uf if isinstance(uf, tuple) else (uf,)
        for k, o in enumerate(outs):
            expected = [bits(w[k] if isinstance(w, tuple) else w) for w in want]
            assert np.shape(o) == shape
            assert [bits(x) for x in np.ravel(o)] == expected
            assert [bits(x) for x in np.ravel(ufs[k])] == expected

    check()


INDEX = st.lists(st.sampled_from(["a", "b", "c", "d"]), min_size=0, max_size=4)


def test_series_align_as_pandas_arithmetic():
    pd = pytest.importorskip("pandas")

    @hypothesis.seed(SEED)
    @BUDGET
    @given(INDEX, INDEX, st.booleans())
    def check(left, right, frames):
        make = (lambda v, i: pd.DataFrame({"x": v}, index=i)) if frames else (lambda v, i: pd.Series(v, index=i,
                                                                                                 dtype=float))
        p = make(np.linspace(99000.0, 102000.0, len(left)), left)
        T = make(np.linspace(290.0, 300.0, len(right)), right)
        want = p + T
        ref = kavlon.density_air((p + T * 0).to_numpy(dtype=float), (p * 0 + T).to_numpy(dtype=float), 0.45)
        for f in (kavlon.density_air, kavlon.ufuncs.density_air):
            with warnings.catch_warnings():
                warnings.simplefilter("error")
                rho = f(p, T, 0.45)
            assert type(rho) is type(want) and rho.index.equals(want.index)
            assert [bits(x) for x in np.ravel(rho.to_numpy())] == [bits(x) for x in np.ravel(ref)]

    check()


# ---- out= and where= ---------------------------------------------------------------
#
# The ufuncs with out= and where=: an output may be a fresh array, an input
# itself or a reversed view of one (numpy must then read the inputs as
# they were); where= a bool, or an array that broadcasts.  Where it is
# True each element is the export's (for lfe_qall NaN flows and the status
# where the status is not 0), elsewhere the output keeps what it held.

@st.composite
def out_where(draw, row):
    """(arguments, outputs, where) of one call of the ufunc of row."""
    uf = getattr(kavlon.ufuncs, row.name).ufunc
    shape = draw(hnp.array_shapes(min_dims=1, max_dims=2, min_side=0, max_side=4))
    args = [draw(hnp.arrays(np.int64, shape, elements=st.sampled_from([0, 1, 2, -1]))) if a.name == "mode"
            else draw(hnp.arrays(np.float64, shape, elements=REAL)) for a in row.args]
    free = [i for i, a in enumerate(row.args) if a.name != "mode"]
    outs = []
    for k in range(uf.nout):
        status = row.name == "lfe_qall" and k == uf.nout - 1
        kind = "fresh" if status or not free else draw(st.sampled_from(["fresh", "input", "reversed"]))
        if kind == "fresh":
            outs.append(np.full(shape, -7 if status else 1234.5, np.int32 if status else np.float64))
            continue
        i = free.pop(draw(st.integers(0, len(free) - 1)))  # each input the output of one at most
        outs.append(args[i] if kind == "input" else args[i][::-1])
    where = draw(st.one_of(st.booleans(), hnp.arrays(np.bool_, shape), hnp.arrays(np.bool_, shape[-1:])))
    return args, outs, where


@pytest.mark.parametrize("row", COMPUTING, ids=[r.name for r in COMPUTING])
def test_out_and_where_with_overlapping_outputs(row, exports):
    nout = len(row.outputs)

    @hypothesis.seed(SEED)
    @BUDGET
    @given(out_where(row))
    def check(case):
        args, outs, where = case
        given_args = [a.copy() for a in args]
        before = [o.copy() for o in outs]
        with warnings.catch_warnings(), np.errstate(all="raise"):
            warnings.simplefilter("error")
            got = getattr(kavlon.ufuncs, row.name)(*args, out=tuple(outs), where=where)
        got = got if isinstance(got, tuple) else (got,)
        assert all(g is o for g, o in zip(got, outs))
        chosen = np.broadcast_to(where, outs[0].shape)
        for index in np.ndindex(*outs[0].shape):
            if not chosen[index]:
                want = [o[index] for o in before]
            else:
                status, values = exports(row.name, *[int(a[index]) if r.name == "mode" else float(a[index])
                                                     for r, a in zip(row.args, given_args)])
                want = [float("nan")] * nout if status else values
                want += [status] if len(outs) > nout else []
            assert [bits(float(o[index])) for o in outs[:nout]] == [bits(float(w)) for w in want[:nout]], index
            assert [int(o[index]) for o in outs[nout:]] == [int(w) for w in want[nout:]], index

    check()


# ---- budgets and ufloats ------------------------------------------------------------
#
# uncertainty.budget over arrays of valid states (around each function's
# typical state of test_uncertainty.STATES, rh within 0..1, standard
# uncertainties from 0 to 1 % of the value): every u finite and not
# negative, and equal, state by state, to the budget of that state alone
# (which the C++ engine computes in one call); the package's functions over
# uncertainties' ufloats give the budget's value bit for bit and its u.
# Tolerance: 1e-12 relative, the budgets' requirement where two evaluations
# of one first-order propagation meet (test_uncertainty.py).

REL = 1e-12


@st.composite
def valid_states(draw):
    """(function name, [(values, standard uncertainties) or a number per argument])."""
    from test_uncertainty import STATES
    from kavlon import uncertainty as unc
    name = draw(st.sampled_from(unc.FUNCTIONS))
    n = draw(st.integers(1, 4))
    inputs = []
    for a, x in zip(_table.BY_NAME[name].args, STATES[name]):
        if a.name == "mode" or a.name in ("s", "d"):  # the calibration's scale and divisor as given
            inputs.append(x)
            continue
        if a.name.startswith("rh"):
            values = draw(hnp.arrays(np.float64, n, elements=st.floats(0.0, 1.0)))
        else:
            values = x * (1.0 + draw(hnp.arrays(np.float64, n, elements=st.floats(-0.05, 0.05))))
        u = np.abs(values) * draw(hnp.arrays(np.float64, n, elements=st.floats(0.0, 0.01)))
        inputs.append((values, u))
    return name, inputs


def _budgets(b):
    return list(b) if hasattr(b, "Qv") else [b]


def _close(a, b):
    return abs(a - b) <= REL * max(abs(a), abs(b))


def test_array_budgets_are_the_budgets_of_each_state_and_ufloats_propagate_the_same():
    from kavlon import uncertainty as unc
    from uncertainties import ufloat

    @hypothesis.seed(SEED)
    @BUDGET
    @given(valid_states())
    def check(case):
        name, inputs = case
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            whole = _budgets(unc.budget(name, *inputs))
            for b in whole:
                assert np.all(np.isfinite(b.u)) and np.all(np.asarray(b.u) >= 0.0)
            n = len(np.atleast_1d(whole[0].u))
            for i in range(n):
                state = [x if not isinstance(x, tuple) else (float(x[0][i]), float(x[1][i])) for x in inputs]
                one = _budgets(unc.budget(name, *state))
                values = [x[0] if isinstance(x, tuple) else x for x in state]
                through = getattr(kavlon, name)(*[ufloat(*x) if isinstance(x, tuple) else x for x in state])
                through = through if isinstance(through, tuple) else (through,)
                for b_all, b, q in zip(whole, one, through):
                    assert _close(float(np.atleast_1d(b_all.u)[i]), b.u), (i, b_all.u, b.u)
                    assert bits(q.nominal_value) == bits(b.value)
                    assert _close(q.std_dev, b.u), (q.std_dev, b.u)
                plain = getattr(kavlon, name)(*values)
                plain = plain if isinstance(plain, tuple) else (plain,)
                assert [bits(b.value) for b in one] == [bits(v) for v in plain]

    check()
