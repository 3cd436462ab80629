"""The export's very bits in every path of the package: the ufuncs of
kavlon.ufuncs, the package's array path, the extension's scalar functions,
the ctypes binding (what an installation without the extension runs) and
dask, for all thirteen computing functions, against the export called
through ctypes.  The full 64-bit pattern is compared, NaN sign and payload
included: the library writes one NaN, the quiet NaN 0x7FF8000000000000,
whatever NaNs of either sign meet in its arithmetic; the table puts NaN
pairs of opposite signs into every pair of argument positions, in both
orders, beside single NaNs of either sign and the edges of the double
range, and random states with NaNs of random sign sprinkled in."""
import struct

import pytest

import kavlon
from kavlon import _table

np = pytest.importorskip("numpy")
ufuncs = pytest.importorskip("kavlon.ufuncs")
da = pytest.importorskip("dask.array")

CANONICAL_NAN = 0x7FF8000000000000
NAN = struct.unpack("<d", struct.pack("<Q", CANONICAL_NAN))[0]
NEG_NAN = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000000))[0]
# Payloads as well: a quiet NaN with low bits set, of either sign.
NAN_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0x7FF8000000000123))[0]
NEG_NAN_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0xFFF80000000ABCDE))[0]
NORMAL = (101325.0, 273.15, 0.0)

BASE = {
    "density_air": [(101325.0, 293.15, 0.5)],
    "density_air2": [(1013.25, 20.0, 50.0)],
    "density_air_h": [(200000.0, 300.0, 0.4, 100000.0, 295.15)],
    "viscosity_dry_air_kw": [(293.15,)],
    "viscosity_dry_air_kw2": [(20.0,)],
    "viscosity_hum_air_kw": [(101325.0, 293.15, 0.5)],
    "viscosity_hum_air_kw2": [(1013.25, 20.0, 50.0)],
    "viscosity_hum_air_kwh": [(101325.0, 313.15, 293.15, 0.6)],
    "nozzle_qv_ptb": [(101325.0, 293.15, 0.4, 12.5, 2e-9)],
    "nozzle_qm_ptb": [(350000.0, 310.0, 0.1, 3.25, 2e-7)],
    "nozzle_qn_ptb": [(350000.0, 310.0, 0.1, *NORMAL, 3.25, 2e-7)],
    "nozzle_qall_ptb": [(101325.0, 293.15, 0.4, *NORMAL, 12.5, 2e-9)],
    # Both calibration modes.
    "lfe_qall": [(250.0, 101325.0, 293.15, 0.45, *NORMAL, 1, 1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9),
                 (120.0, 99000.0, 296.0, 0.2, *NORMAL, 0, 1.0, 60000.0, 0.0, 0.5, 1e-4, 0.0)],
}
COMPUTING = [r.name for r in _table.ROWS if r.kind == "compute"]
SINGLES = (NAN, NEG_NAN, NAN_PAYLOAD, NEG_NAN_PAYLOAD, 0.0, -0.0, float("inf"), -float("inf"), 5e-324, 1e308)


def states(name):
    """Every base state with: one value of SINGLES in each position; a NaN
    pair of opposite signs in each pair of positions, both ways round."""
    rows = []
    positions = [i for i, a in enumerate(_table.BY_NAME[name].args) if a.name != "mode"]
    for base in BASE[name]:
        rows.append(base)
        for i in positions:
            rows += [base[:i] + (v,) + base[i + 1:] for v in SINGLES]
        for n, i in enumerate(positions):
            for j in positions[n + 1:]:
                for first, second in ((NAN, NEG_NAN), (NEG_NAN, NAN), (NEG_NAN_PAYLOAD, NAN_PAYLOAD)):
                    row = list(base)
                    row[i], row[j] = first, second
                    rows.append(tuple(row))
    # Random states around the bases, a third of the values NaNs of random
    # sign (seeded: the same table in every run).
    rng = np.random.default_rng(sum(map(ord, name)))
    for _ in range(300):
        base = BASE[name][int(rng.integers(len(BASE[name])))]
        row = [v if i not in positions else v * rng.uniform(0.5, 1.5) for i, v in enumerate(base)]
        for i in positions:
            if rng.random() < 0.3:
                row[i] = NAN if rng.random() < 0.5 else NEG_NAN
        rows.append(tuple(row))
    return rows


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def hexes(values):
    return ["%016x" % bits(v) for v in values]


def columns(name, rows):
    return [np.array(c, dtype=np.int64 if a.name == "mode" else float)
            for a, c in zip(_table.BY_NAME[name].args, zip(*rows))]


@pytest.fixture(scope="module")
def expected(exports):
    """(rows, [(status, outputs)]) of the export for each function."""
    return {name: (states(name), [exports(name, *row) for row in states(name)]) for name in COMPUTING}


def per_output(got, nout):
    got = got if isinstance(got, tuple) else (got,)
    return [np.asarray(g).ravel() for g in got[:nout]]


@pytest.mark.parametrize("name", COMPUTING)
def test_every_nan_the_library_writes_is_the_canonical_one(name, expected):
    rows, results = expected[name]
    nans = [hexes([v])[0] for status, outs in results if status == 0 for v in outs if v != v]
    assert nans and set(nans) == {"%016x" % CANONICAL_NAN}


@pytest.mark.parametrize("name", COMPUTING)
def test_ufunc_and_the_package_array_path(name, expected):
    rows, results = expected[name]
    nout = len(_table.BY_NAME[name].outputs)
    with np.errstate(all="ignore"):
        raw = getattr(ufuncs, name)(*columns(name, rows))
    got = per_output(raw, nout)
    ok = [n for n, (status, _) in enumerate(results) if status == 0]
    for n, (status, outs) in enumerate(results):
        if status == 0:
            assert [hexes([g[n]])[0] for g in got] == hexes(outs), rows[n]
        else:  # the loop's NaN flows beside the status: the canonical NaN too
            assert raw[3][n] == status and [bits(g[n]) for g in got] == [CANONICAL_NAN] * nout, rows[n]
    # The package's function over the rows that succeed.
    mine = per_output(getattr(kavlon, name)(*columns(name, [rows[n] for n in ok])), nout)
    assert [hexes(m) for m in mine] == [hexes([results[n][1][k] for n in ok]) for k in range(nout)]


@pytest.mark.parametrize("name", COMPUTING)
def test_scalar_extension_and_ctypes_paths(name, expected):
    rows, results = expected[name]
    row = _table.BY_NAME[name]
    ctypes_call = kavlon._ctypes_scalar(row)  # the binding without the extension
    extension = kavlon._ext and getattr(kavlon._ext, "scalar_" + name)
    for args, (status, outs) in zip(rows, results):
        got_ctypes = ctypes_call(*args)
        if status:
            assert got_ctypes == status, args
            continue
        assert hexes(got_ctypes if isinstance(got_ctypes, tuple) else (got_ctypes,)) == hexes(outs), args
        one = getattr(kavlon, name)(*args)
        assert hexes(one if isinstance(one, tuple) else (one,)) == hexes(outs), args
        if extension:
            r = extension(*args)
            assert hexes(r if isinstance(r, tuple) else (r,)) == hexes(outs), args


@pytest.mark.parametrize("name", COMPUTING)
def test_dask_blocks(name, expected):
    rows, results = expected[name]
    nout = len(_table.BY_NAME[name].outputs)
    ok = [n for n, (status, _) in enumerate(results) if status == 0]
    lazy = [da.from_array(c, chunks=17) for c in columns(name, [rows[n] for n in ok])]
    out = getattr(kavlon, name)(*lazy)
    got = da.compute(*(out if isinstance(out, tuple) else (out,)), scheduler="threads")
    want = [hexes([results[n][1][k] for n in ok]) for k in range(nout)]
    assert [hexes(np.ravel(g)) for g in got] == want
    with np.errstate(all="ignore"):  # kavlon.ufuncs follows errstate where the blocks compute
        raw = getattr(ufuncs, name)(*lazy)
        got = da.compute(*(raw if isinstance(raw, tuple) else (raw,))[:nout], scheduler="synchronous")
    assert [hexes(np.ravel(g)) for g in got] == want


# ---- every path of the ufunc loops ------------------------------------------
#
# The loops run the vector kernels from a few elements on (in place where an
# argument is contiguous or one repeated value, through a gathered block on
# the stack where it is strided), the scalar routine below that.  Each
# layout below is held to the export's bits element by element, on every
# dispatch target this processor runs (each forced in turn), with the
# kernels from the first element on, with the loops' own threshold, and with
# the scalar loop throughout.  The elements are rows of the table above,
# drawn at random (seeded), so NaNs of both signs, infinities, subnormals and
# failing LFE states sit in every lane position and every block.

LENGTHS = (*range(68), 255, 256, 257, 513, 1000)  # every tail; around the block of 256
SHORT_LENGTHS = (0, 1, 2, 3, 7, 8, 9, 31, 67, 255, 256, 257, 700)


@pytest.fixture(scope="module")
def table(expected):
    """{name: (columns of the rows, statuses, [bits of each output])}."""
    out = {}
    for name, (rows, results) in expected.items():
        nout = len(_table.BY_NAME[name].outputs)
        status = np.array([s for s, _ in results], dtype=np.int32)
        flows = [np.array([outs[k] if s == 0 else NAN for s, outs in results]).view(np.uint64)
                 for k in range(nout)]
        out[name] = (columns(name, rows), status, flows)
    return out


@pytest.fixture(params=["kernels", "threshold", "scalar"])
def path(request):
    """The kernels from 0 elements on, the loops' own threshold, or the scalar loop."""
    old = kavlon._ext._set_kernel_min(0)
    kavlon._ext._set_kernel_min({"kernels": 0, "scalar": 2 ** 62}.get(request.param, old))
    yield request.param
    kavlon._ext._set_kernel_min(old)


def targets():
    return list(kavlon._ext._kernel_targets()[1].items()) if kavlon._ext else []


def compiled_targets():
    return kavlon._ext._choice()["compiled"].split() if kavlon._ext else []


@pytest.fixture(params=compiled_targets())
def target(request):
    runs = dict(targets())
    if request.param not in runs:
        pytest.skip(f"this processor does not run {request.param}")
    kavlon._ext._set_targets_for_test(runs[request.param])
    assert kavlon._ext._kernel_targets()[0] == request.param
    yield request.param
    kavlon._ext._set_targets_for_test(0)


def check(name, table, idx, got, label):
    """got (the ufunc's outputs for the rows idx) against the export."""
    _, status, flows = table[name]
    nout = len(flows)
    got = got if isinstance(got, tuple) else (got,)
    for k in range(nout):
        g = np.ascontiguousarray(got[k]).view(np.uint64)
        bad = np.flatnonzero(g != flows[k][idx])
        assert bad.size == 0, (label, k, [("%016x" % g[b], "%016x" % flows[k][idx][b]) for b in bad[:5]])
    if name == "lfe_qall":
        assert np.array_equal(got[3], status[idx]), label


def layouts(cols, idx):
    """(label, inputs, out) for the rows idx: contiguous; every other element
    of arrays twice as long, outputs too; reversed; the mode as double
    (lfe_qall's other loop); one input as one value for all."""
    n = len(idx)
    yield "contiguous", [c[idx] for c in cols], None
    strided = []
    for c in cols:
        a = np.empty(2 * n, dtype=c.dtype)
        a[1::2] = c[idx]
        strided.append(a[1::2])
    yield "strided", strided, "strided"
    yield "reversed", [np.ascontiguousarray(c[idx[::-1]])[::-1] for c in cols], None
    if cols[0].dtype == np.int64 or any(c.dtype == np.int64 for c in cols):
        yield "mode as double", [c[idx].astype(float) for c in cols], None


@pytest.mark.parametrize("name", COMPUTING)
def test_ufunc_paths_layouts_and_targets(name, table, target, path):
    cols, status, flows = table[name]
    nout = len(flows)
    rng = np.random.default_rng(len(name))
    uf = getattr(ufuncs, name)
    for n in LENGTHS if path != "scalar" else SHORT_LENGTHS:
        idx = rng.integers(len(cols[0]), size=n)
        for label, args, out in layouts(cols, idx):
            if n > 67 and label != "contiguous" and n not in SHORT_LENGTHS:
                continue
            kwargs = {}
            if out == "strided":
                buffers = [np.full(2 * n, 7.0) for _ in range(nout)]
                outs = tuple(b[::2] for b in buffers) + ((np.full(2 * n, -1, np.int32)[::2],)
                                                         if name == "lfe_qall" else ())
                kwargs["out"] = outs
            with np.errstate(all="ignore"):
                got = uf(*args, **kwargs)
            check(name, table, idx, got, (label, n, target, path))
            if out == "strided":  # the elements between are untouched
                assert all(np.all(b[1::2] == 7.0) for b in buffers), (label, n)


@pytest.mark.parametrize("name", COMPUTING)
def test_ufunc_one_value_for_all_and_in_place(name, table, target, path):
    """An input given as one value (step 0 in the loop): the rows that share
    that input's value; every input one value; the result written over the
    first input."""
    cols, status, flows = table[name]
    rng = np.random.default_rng(len(name) + 1)
    uf = getattr(ufuncs, name)
    for j, c in enumerate(cols):
        values, counts = np.unique(c.view(np.uint64) if c.dtype == float else c, return_counts=True)
        common = values[np.argmax(counts)]
        rows = np.flatnonzero((c.view(np.uint64) if c.dtype == float else c) == common)
        for n in SHORT_LENGTHS:
            idx = rows[rng.integers(len(rows), size=n)]
            args = [col[idx] for col in cols]
            args[j] = cols[j][rows[0]]  # a numpy scalar
            with np.errstate(all="ignore"):
                got = uf(*args)
            check(name, table, idx, got, ("one value", j, n))
    for n in SHORT_LENGTHS:
        r = int(rng.integers(len(cols[0])))
        outs = tuple(np.empty(n) for _ in flows) + ((np.empty(n, np.int32),) if name == "lfe_qall" else ())
        with np.errstate(all="ignore"):
            got = uf(*[c[r] for c in cols], out=outs)
        check(name, table, np.full(n, r), got, ("all one value", n))
        idx = rng.integers(len(cols[0]), size=n)
        args = [c[idx] for c in cols]
        if args[0].dtype == float:
            first = args[0]
            with np.errstate(all="ignore"):
                got = uf(*args, out=(first,) + tuple(None for _ in range(len(flows) - 1 + (name == "lfe_qall"))))
            assert (got if isinstance(got, tuple) else (got,))[0] is first
            check(name, table, idx, got, ("in place", n))


@pytest.mark.parametrize("name", COMPUTING)
def test_ufunc_ordinary_states_raise_no_floating_point_flag(name, target):
    """States of the kind a laboratory measures, around the bases, through
    the kernels and the scalar loop: no flag for np.errstate to report
    (hostile values, NaN, infinities, zeros, subnormals, may raise flags
    that differ between the two paths; their doubles do not)."""
    rng = np.random.default_rng(7 + len(name))
    positions = [i for i, a in enumerate(_table.BY_NAME[name].args) if a.name != "mode"]
    rows = []
    for _ in range(300):
        base = BASE[name][int(rng.integers(len(BASE[name])))]
        rows.append(tuple(v * rng.uniform(0.9, 1.1) if i in positions else v for i, v in enumerate(base)))
    cols = columns(name, rows)
    old = kavlon._ext._set_kernel_min(0)
    try:
        for kernel_min in (0, 2 ** 62):
            kavlon._ext._set_kernel_min(kernel_min)
            with np.errstate(all="raise"):
                getattr(ufuncs, name)(*cols)
                getattr(ufuncs, name)(*[c[::3] for c in cols])
    finally:
        kavlon._ext._set_kernel_min(old)


# The ufuncs that run the vector kernels, with their inputs: laboratory
# states beside NaN of both signs with payloads, infinities, zeros,
# subnormals and negative values in every position.
_HOSTILE = [float("nan"), -float("nan"), struct.unpack("<d", struct.pack("<Q", 0x7FF8000000000123))[0],
            float("inf"), -float("inf"), 0.0, -0.0, 5e-324, 1e-310, -1.0, 1.7976931348623157e308]
_KERNEL_UFUNCS = {
    "xv_from_dew_point": (282.45, 101325.0), "xv_from_frost_point": (250.15, 101325.0),
    "dew_point": (0.0115, 101325.0), "frost_point": (0.0005, 7e5),
    "density_cipm81": (101325.0, 293.15, 0.0115, 0.0004),
    "density_cipm81_91": (101325.0, 293.15, 0.0115, 0.0004),
    "density_cipm2007": (101325.0, 293.15, 0.0115, 0.00045),
}


def _kernel_columns(base):
    rng = np.random.default_rng(29)
    rows = [tuple(h if k == j else v for k, v in enumerate(base)) for j in range(len(base)) for h in _HOSTILE]
    rows += [tuple(v * rng.uniform(0.8, 1.2) for v in base) for _ in range(200)]
    return [np.array(c) for c in zip(*rows)]


def _u64(x):
    return np.ascontiguousarray(x).view(np.uint64)


@pytest.mark.parametrize("name", sorted(_KERNEL_UFUNCS))
def test_kernel_ufuncs_same_bits_on_every_target_and_layout(name, target):
    # The C++ kernels are the API's doubles on every target
    # (tests/kernels/humidity_kernels_test.cpp); here the ufunc's paths:
    # contiguous, strided (gathered into blocks), one value for all, element
    # by element, against element by element on this target, NaN bits
    # included, and against the portable target (one lane).
    ext = _humidity_ext()
    uf = getattr(ext, name)
    cols = _kernel_columns(_KERNEL_UFUNCS[name])
    kavlon._ext._set_targets_for_test(0)
    runs = dict(targets())
    kavlon._ext._set_targets_for_test(runs[target])
    ext._set_targets_for_test(runs[target])  # its own choice, made anew
    assert ext._kernel_target() == target
    with np.errstate(all="ignore"):  # hostile values may raise flags; their doubles are compared
        _kernel_ufunc_paths(ext, uf, cols, runs, target)


def _kernel_ufunc_paths(ext, uf, cols, runs, target):
    n = len(cols[0])
    each = np.array([uf(*[c[i] for c in cols]) for i in range(n)])
    assert np.array_equal(_u64(uf(*cols)), _u64(each)), "contiguous"
    strided = []
    for c in cols:
        a = np.full(2 * n, 7.0)
        a[1::2] = c
        strided.append(a[1::2])
    out = np.full(3 * n, 5.0)
    uf(*strided, out=out[::3])
    assert np.array_equal(_u64(out[::3]), _u64(each)) and np.all(out[1::3] == 5.0), "strided"
    one = uf(cols[0][:37], *[c[0] for c in cols[1:]])
    assert np.array_equal(_u64(one), _u64([uf(cols[0][i], *[c[0] for c in cols[1:]]) for i in range(37)]))
    ext._set_targets_for_test(runs["SCALAR"])
    try:
        assert ext._kernel_target() == "SCALAR"
        portable = uf(*cols)
    finally:
        ext._set_targets_for_test(0)
        kavlon._ext._set_targets_for_test(runs[target])
    assert np.array_equal(_u64(each), _u64(portable)), "against the portable target"


def _humidity_ext():
    from kavlon import _humidity
    return _humidity
