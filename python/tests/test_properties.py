"""Properties over generated inputs (Debian's python3-hypothesis): for every
computing function, arrays of 0 to 3 dimensions that broadcast, zero-size
and 0-d arrays, eight dtypes, C, Fortran, reversed, strided and read-only
layouts, NaN of either sign, infinities, signed zeros and subnormals give,
element by element, the scalar function's bits (the export's), with no
floating-point warning; lfe_qall raises the error of the first failing
element in C order, with the count.  Pandas objects with generated indexes
(empty, duplicate labels) align as pandas arithmetic does.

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
