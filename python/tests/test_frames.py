"""pandas, xarray and dask through the package's functions: the container
comes back (index, coordinates, laziness kept), equal to the numpy result
element by element."""
import pickle

import pytest

import kavlon
from conftest import bits

np = pytest.importorskip("numpy")
pd = pytest.importorskip("pandas")
xr = pytest.importorskip("xarray")
da = pytest.importorskip("dask.array")

NORMAL = (101325.0, 273.15, 0.0)
LFE_CAL = (1e-6, 1.0, 0.001, 0.02, -1e-5, 3e-9)


def same(a, b):
    return [bits(x) for x in np.ravel(np.asarray(a))] == [bits(x) for x in np.ravel(np.asarray(b))]


@pytest.fixture(scope="module")
def run():
    """A logged run: 48 states, every 10 minutes."""
    rng = np.random.default_rng(7)
    n = 48
    return dict(time=pd.date_range("2026-03-01 08:00", periods=n, freq="10min"),
                p=rng.uniform(99000.0, 102000.0, n), T=rng.uniform(291.0, 296.0, n), rh=rng.uniform(0.3, 0.6, n))


def test_series_in_series_out(run):
    p = pd.Series(run["p"], index=run["time"], name="p")
    T = pd.Series(run["T"], index=run["time"])
    rho = kavlon.density_air(p, T, 0.45)
    assert isinstance(rho, pd.Series) and rho.index.equals(p.index)
    assert same(rho, kavlon.density_air(run["p"], run["T"], 0.45))
    flows = kavlon.nozzle_qall_ptb(p, T, 0.45, *NORMAL, 12.5, 2e-9)
    assert isinstance(flows, kavlon.NozzleFlows)
    assert all(isinstance(q, pd.Series) and q.index.equals(p.index) for q in flows)
    assert same(flows.Qn, kavlon.nozzle_qall_ptb(run["p"], run["T"], 0.45, *NORMAL, 12.5, 2e-9).Qn)
    # A failing element is named by its position in the Series.
    d = pd.Series(np.where(np.arange(48) == 30, 0.0, 1.0), index=run["time"])
    with pytest.raises(kavlon.LFEDivisorTooSmallError) as e:
        kavlon.lfe_qall(250.0, p, T, 0.45, *NORMAL, 1, LFE_CAL[0], d, *LFE_CAL[2:])
    assert (e.value.index, e.value.count) == ((30,), 1)


def test_dataarray_in_dataarray_out(run):
    p = xr.DataArray(run["p"].reshape(6, 8), dims=("day", "slot"),
                     coords={"day": np.arange(6), "slot": np.arange(8) * 10}, attrs={"units": "Pa"})
    T = xr.DataArray(run["T"][:8], dims=("slot",), coords={"slot": np.arange(8) * 10})
    eta = kavlon.viscosity_hum_air_kw(p, T, 0.45)
    assert isinstance(eta, xr.DataArray) and eta.dims == ("day", "slot")
    assert (eta.coords["slot"] == p.coords["slot"]).all()
    assert same(eta, kavlon.viscosity_hum_air_kw(run["p"].reshape(6, 8), run["T"][:8], 0.45))
    flows = kavlon.lfe_qall(250.0, p, T, 0.45, *NORMAL, 1, *LFE_CAL)
    assert all(isinstance(q, xr.DataArray) and q.dims == ("day", "slot") for q in flows)
    assert same(flows.Qm, kavlon.lfe_qall(250.0, run["p"].reshape(6, 8), run["T"][:8], 0.45, *NORMAL, 1, *LFE_CAL).Qm)


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_dask_stays_lazy_and_computes_chunk_by_chunk(run, scheduler):
    p = da.from_array(run["p"], chunks=12)
    T = da.from_array(run["T"], chunks=12)
    rho = kavlon.density_air(p, T, 0.45)
    flows = kavlon.nozzle_qall_ptb(p, T, 0.45, *NORMAL, 12.5, 2e-9)
    lfe = kavlon.lfe_qall(250.0, p, T, 0.45, *NORMAL, 1, *LFE_CAL)
    for q in (rho, *flows, *lfe):
        assert isinstance(q, da.Array) and q.numblocks == (4,)
    got = da.compute(rho, *flows, *lfe, scheduler=scheduler)
    want = (kavlon.density_air(run["p"], run["T"], 0.45),
            *kavlon.nozzle_qall_ptb(run["p"], run["T"], 0.45, *NORMAL, 12.5, 2e-9),
            *kavlon.lfe_qall(250.0, run["p"], run["T"], 0.45, *NORMAL, 1, *LFE_CAL))
    assert all(same(g, w) for g, w in zip(got, want))


def test_dask_status_raises_at_compute_with_the_index_in_the_whole_array(run):
    mode = da.from_array(np.where(np.arange(48) >= 29, 3, 1), chunks=12)
    flows = kavlon.lfe_qall(250.0, da.from_array(run["p"], chunks=12), 293.15, 0.45, *NORMAL, mode, *LFE_CAL)
    # Whichever chunk is computed first: the first failing element of the
    # whole array and the count over all chunks, as numpy gives them.
    for scheduler in ("processes", "threads", "synchronous"):
        with pytest.raises(kavlon.LFEModeInvalidError) as e:
            flows.Qv.compute(scheduler=scheduler)
        assert (e.value.index, e.value.count) == ((29,), 19), scheduler
    with pytest.raises(kavlon.LFEModeInvalidError) as e:
        flows.Qm[36:48].compute(scheduler="synchronous")
    assert (e.value.index, e.value.count) == ((29,), 19)


# ---- DataFrames and Datasets ---------------------------------------------------

def frame(run, columns=("bench A", "bench B")):
    return pd.DataFrame({c: run["p"] + 100.0 * i for i, c in enumerate(columns)}, index=run["time"])


def test_dataframe_in_dataframe_out(run):
    df = frame(run)
    rho = kavlon.density_air(df, 293.15, 0.45)
    assert isinstance(rho, pd.DataFrame) and rho.index.equals(df.index) and rho.columns.equals(df.columns)
    assert same(rho, kavlon.density_air(df.to_numpy(), 293.15, 0.45))
    # The flows: a DataFrame per output, each on the same index and columns.
    flows = kavlon.nozzle_qall_ptb(df, 293.15, 0.45, *NORMAL, 12.5, 2e-9)
    assert isinstance(flows, kavlon.NozzleFlows)
    assert all(isinstance(q, pd.DataFrame) and q.index.equals(df.index) and q.columns.equals(df.columns)
               for q in flows)
    assert same(flows.Qm, kavlon.nozzle_qall_ptb(df.to_numpy(), 293.15, 0.45, *NORMAL, 12.5, 2e-9).Qm)
    lfe = kavlon.lfe_qall(250.0, df, 293.15, 0.45, *NORMAL, 1, *LFE_CAL)
    assert all(isinstance(q, pd.DataFrame) and q.columns.equals(df.columns) for q in lfe)
    # Two DataFrames align on index and columns as df1 + df2 does; the same
    # through kavlon.ufuncs.
    other = frame(run, ("bench B", "bench C")).iloc[5:] * 0 + 291.0
    for f in (kavlon.density_air, kavlon.ufuncs.density_air):
        with np.errstate(all="ignore"):  # the NaN of missing labels; kavlon.ufuncs follows errstate
            rho = f(df, other, 0.45)
        want = (df + other)
        assert rho.index.equals(want.index) and rho.columns.equals(want.columns)
        assert np.isnan(rho["bench A"]).all() and np.isnan(rho["bench B"][:5]).all()
        assert rho["bench B"].iloc[5] == kavlon.density_air(df["bench B"].iloc[5], 291.0, 0.45)


def test_dataset_in_dataset_out_where_the_variables_align(run):
    ds = xr.Dataset({"upstream": ("time", run["p"]), "downstream": ("time", run["p"] - 500.0)},
                    coords={"time": run["time"]})
    T = xr.DataArray(run["T"], dims="time", coords={"time": run["time"]})
    rho = kavlon.density_air(ds, T, 0.45)
    assert isinstance(rho, xr.Dataset) and set(rho.data_vars) == {"upstream", "downstream"}
    assert same(rho["downstream"], kavlon.density_air(run["p"] - 500.0, run["T"], 0.45))
    flows = kavlon.lfe_qall(250.0, ds, T, 0.45, *NORMAL, 1, *LFE_CAL)
    assert all(isinstance(q, xr.Dataset) for q in flows)
    assert same(flows.Qn["upstream"], kavlon.lfe_qall(250.0, run["p"], run["T"], 0.45, *NORMAL, 1, *LFE_CAL).Qn)
    # Two Datasets: the same variables, else a TypeError naming them.
    assert isinstance(kavlon.density_air(ds, ds * 0 + 293.15, 0.45), xr.Dataset)
    with pytest.raises(TypeError, match=r"different data variables.*'upstream'.*same variables"):
        kavlon.density_air(ds, ds[["upstream"]] * 0 + 293.15, 0.45)
    with pytest.raises(TypeError, match="cannot be combined with pandas"):
        kavlon.density_air(ds, pd.Series(run["T"]), 0.45)
    with pytest.raises(TypeError, match=r"argument p must hold real numbers, not <U1 \(variable 'name'\)"):
        kavlon.density_air(ds.assign(name=("time", ["x"] * 48)), T, 0.45)


# ---- pandas labels and alignment ------------------------------------------------

def test_errors_on_pandas_objects_name_the_label_and_the_position(run):
    p = pd.Series(run["p"], index=run["time"])
    d = pd.Series(np.where(np.arange(48) == 30, 0.0, 1.0), index=run["time"])
    with pytest.raises(kavlon.LFEDivisorTooSmallError) as e:
        kavlon.lfe_qall(250.0, p, 293.15, 0.45, *NORMAL, 1, LFE_CAL[0], d, *LFE_CAL[2:])
    assert (e.value.index, e.value.count, e.value.label) == ((30,), 1, run["time"][30])
    assert "at index (30,), label Timestamp('2026-03-01 13:00:00'" in str(e.value)
    # A DataFrame: the row and the column label; a mode not integral too.
    modes = pd.DataFrame({"A": [1.0, 1.0], "B": [1.0, 0.5]}, index=["run 1", "run 2"])
    with pytest.raises(kavlon.ModeNotIntegralError) as e:
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, modes, *LFE_CAL)
    assert isinstance(e.value, ValueError) and (e.value.index, e.value.label) == ((1, 1), ("run 2", "B"))
    modes.loc["run 1", "A"] = 7
    with pytest.raises(kavlon.LFEModeInvalidError) as e:
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, modes.astype(int) * 0 + modes.round(), *LFE_CAL)
    assert (e.value.index, e.value.label, e.value.count) == ((0, 0), ("run 1", "A"), 1)
    back = pickle.loads(pickle.dumps(e.value))
    assert (type(back), back.label, str(back)) == (type(e.value), ("run 1", "A"), str(e.value))


# (left index, right index): duplicate labels, equal or not, and none shared.
INDEXES = [([0, 0, 1], [0, 1, 1]), ([0, 0], [0, 0]), (["a", "a", "b"], ["b", "c"]), ([3, 1, 2], [2, 3])]


@pytest.mark.parametrize("left,right", INDEXES, ids=[str(i) for i in INDEXES])
def test_several_series_align_as_pandas_arithmetic_does(left, right):
    p = pd.Series(np.linspace(99000.0, 102000.0, len(left)), index=left, name="p")
    T = pd.Series(np.linspace(290.0, 300.0, len(right)), index=right, name="p")
    want = p + T  # pandas' own alignment: its index, NaN where a label is missing
    # The values pandas aligns, exactly: p + 0 and 0 + T on that index.
    ref = kavlon.density_air((p + T * 0).to_numpy(), (p * 0 + T).to_numpy(), 0.45)
    for f in (kavlon.density_air, kavlon.ufuncs.density_air):
        with np.errstate(all="ignore"):  # the NaN of missing labels; kavlon.ufuncs follows errstate
            rho = f(p, T, 0.45)
        assert isinstance(rho, pd.Series) and rho.index.equals(want.index) and rho.name == "p"
        assert same(rho, ref)
    # Three Series, pairwise from the left as p + T + rh gives them.
    rh = pd.Series([0.5], index=[right[-1]])
    assert kavlon.density_air(p, T, rh).index.equals((p + T + rh).index)
    assert kavlon.density_air(p, T.rename("T"), 0.45).name is None


def test_series_and_dataframes_together_raise_the_packages_type_error(run):
    df, s = frame(run), pd.Series(run["T"], index=run["time"])
    for f in (kavlon.density_air, kavlon.ufuncs.density_air):
        with pytest.raises(TypeError, match=r"kavlon.density_air: Series and DataFrames together.*to_numpy\(\)\[:, None\]"):
            f(df, s, 0.45)
    with pytest.raises(TypeError, match="cannot be combined with dask"):
        kavlon.density_air(s, da.from_array(run["T"], chunks=12), 0.45)
    # As numpy broadcasts: a row-wise temperature.
    rho = kavlon.density_air(df, s.to_numpy()[:, None], 0.45)
    assert rho["bench B"].iloc[3] == kavlon.density_air(df["bench B"].iloc[3], s.iloc[3], 0.45)


# ---- dask: errstate, errors as numpy's ------------------------------------------

@pytest.mark.parametrize("scheduler", ["threads", "synchronous", "processes"])
def test_dask_blocks_compute_without_floating_point_warnings(run, scheduler, capfd, recwarn):
    import warnings
    warnings.simplefilter("always")
    p = da.from_array(np.where(np.arange(48) % 5 == 0, 0.0, run["p"]), chunks=12)
    T = da.from_array(np.where(np.arange(48) % 7 == 0, 0.0, run["T"]), chunks=12)
    got = da.compute(kavlon.density_air(p, T, 0.45), *kavlon.nozzle_qall_ptb(p, T, 0.45, *NORMAL, 12.5, 0.0),
                     *kavlon.lfe_qall(250.0, p, T, 0.45, *NORMAL, 1, *LFE_CAL), scheduler=scheduler)
    want = (kavlon.density_air(p.compute(), T.compute(), 0.45),
            *kavlon.nozzle_qall_ptb(p.compute(), T.compute(), 0.45, *NORMAL, 12.5, 0.0),
            *kavlon.lfe_qall(250.0, p.compute(), T.compute(), 0.45, *NORMAL, 1, *LFE_CAL))
    assert all(same(g, w) for g, w in zip(got, want))
    assert [str(w.message) for w in recwarn] == []
    assert "Warning" not in capfd.readouterr().err  # the workers of the processes scheduler


# (what fails, where in the whole array): a failure in every chunk, the
# first at 0; the first in the last chunk; a 2-D array in 3 x 2 chunks.
DASK_FAILURES = [
    (np.arange(48) % 12 == 0, (12,)),
    (np.arange(48) >= 47, (12,)),
    (np.isin(np.arange(48), [7, 9, 40]), (12,)),
    (np.isin(np.arange(48), [7, 9, 40]).reshape(6, 8), (2, 4)),
]


@pytest.mark.parametrize("bad,chunks", DASK_FAILURES, ids=["every-chunk", "last", "three", "2-D"])
def test_dask_errors_are_numpys_whatever_the_scheduler(bad, chunks):
    d = np.where(bad, 0.0, 1.0)
    with pytest.raises(kavlon.LFEDivisorTooSmallError) as want:
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, 1, LFE_CAL[0], d, *LFE_CAL[2:])
    lazy = kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, 1, LFE_CAL[0], da.from_array(d, chunks=chunks),
                           *LFE_CAL[2:])
    for scheduler in ("threads", "processes", "synchronous", "threads"):
        with pytest.raises(kavlon.LFEDivisorTooSmallError) as e:
            lazy.Qm.compute(scheduler=scheduler)
        # (dask's process scheduler adds the worker's traceback to the text)
        assert (e.value.index, e.value.count) == (want.value.index, want.value.count), scheduler
        assert str(e.value).startswith(str(want.value)), scheduler


def test_dask_modes_raise_as_on_numpy():
    # 1.5: ValueError (before any status), on numpy and dask alike.
    modes = np.array([1.0, 3.0, 1.0, 1.5, 0.0, np.nan])
    with pytest.raises(ValueError) as want:
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, modes, *LFE_CAL)
    with pytest.raises(ValueError) as e:
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, da.from_array(modes, chunks=2), *LFE_CAL).Qv.compute()
    assert type(e.value) is type(want.value) is kavlon.ModeNotIntegralError
    assert str(e.value) == str(want.value) and e.value.index == (3,)
    # An integer beyond int64, scalar or in a list, beside arrays: an invalid
    # mode, as in the scalar call.
    for mode in (10 ** 400, [10 ** 400, 1], da.from_array(np.array([2 ** 40, 1]), chunks=1)):
        with pytest.raises(kavlon.LFEModeInvalidError) as e:
            flows = kavlon.lfe_qall(250.0, np.array([101325.0, 1e5]), 293.15, 0.45, *NORMAL, mode, *LFE_CAL)
            da.compute(*flows)
        assert e.value.index == (0,)
    with pytest.raises(kavlon.LFEModeInvalidError):
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, 10 ** 400, *LFE_CAL)


def test_pandas_nullable_dtypes_and_other_pandas_objects():
    # Float64 with pd.NA: NaN for NA, the label kept; an NA mode is no mode.
    s = pd.Series([101325.0, None], dtype="Float64", index=["a", "b"])
    rho = kavlon.density_air(s, 293.15, 0.5)
    assert rho.index.tolist() == ["a", "b"] and rho["a"] == kavlon.density_air(101325.0, 293.15, 0.5)
    assert np.isnan(rho["b"])
    with pytest.raises(kavlon.ModeNotIntegralError) as e:
        kavlon.lfe_qall(250.0, 101325.0, 293.15, 0.45, *NORMAL, pd.Series([1, None], dtype="Int64"), *LFE_CAL)
    assert (e.value.index, e.value.label) == ((1,), 1)
    # An Index is an array to numpy's protocol: pandas gives an Index back.
    assert kavlon.density_air(pd.Index([101325.0]), 293.15, 0.5)[0] == kavlon.density_air(101325.0, 293.15, 0.5)


# ---- empty objects and shapes pandas refuses --------------------------------------

# (p, T): an empty object beside a non-empty one, either way round; pandas'
# p + T is a result of NaN over the union of the labels.  A filtered
# calibration point with no readings left is the first.
EMPTY = [
    (pd.Series([], dtype=float), pd.Series([293.15])),
    (pd.Series([101325.0, 99000.0], index=["a", "b"]), pd.Series([], dtype=float)),
    (pd.Series([], dtype="Float64"), pd.Series([293.15, 294.0])),
    (pd.Series([], dtype=float), pd.Series([], dtype=float)),
    (pd.DataFrame(), pd.DataFrame({"a": [293.15]})),
    (pd.DataFrame(columns=["a"], dtype=float), pd.DataFrame({"a": [293.15], "b": [294.0]})),
    (pd.DataFrame({"a": [101325.0]}), pd.DataFrame(index=[0, 1], columns=["b"], dtype=float)),
]


@pytest.mark.parametrize("p,T", EMPTY, ids=range(len(EMPTY)))
def test_an_empty_object_aligns_as_pandas_arithmetic_does(p, T):
    want = p + T
    ref = kavlon.density_air((p + T * 0).to_numpy(dtype=float, na_value=np.nan),
                             (p * 0 + T).to_numpy(dtype=float, na_value=np.nan), 0.45)
    for f in (kavlon.density_air, kavlon.ufuncs.density_air):
        rho = f(p, T, 0.45)
        assert type(rho) is type(want) and rho.shape == want.shape
        assert rho.index.equals(want.index)
        if isinstance(want, pd.DataFrame):
            assert rho.columns.equals(want.columns)
        assert same(rho, ref)


S3 = pd.Series([101325.0, 100000.0, 99000.0], index=["x", "y", "z"])
D23 = pd.DataFrame(np.full((2, 3), 101325.0), index=["r", "s"], columns=["a", "b", "c"])
# (pandas object, temperatures, what pandas' object + array says): a Series
# meeting an array of 2 dimensions, a DataFrame one of 3, raise as pandas
# arithmetic raises; what it broadcasts keeps its labels (None).
SHAPES = [
    (S3, np.full((2, 3), 293.15), r"Length of values \(2\) does not match length of index \(3\)"),
    (S3, np.full((1, 3), 293.15), r"Length of values \(1\) does not match length of index \(3\)"),
    (S3, np.full((3, 1), 293.15), "Data must be 1-dimensional"),
    (S3, np.full((3, 3), 293.15), "Data must be 1-dimensional"),
    (D23, np.full((4, 2, 3), 293.15), r"Unable to coerce to Series/DataFrame, dimension must be <= 2: \(4, 2, 3\)"),
    (D23, np.full((1, 2, 3), 293.15), r"Unable to coerce to Series/DataFrame, dimension must be <= 2: \(1, 2, 3\)"),
    (S3, np.full(3, 293.15), None),
    (S3, np.float64(293.15), None),
    (D23, np.full((2, 1), 293.15), None),
    (D23, np.full(3, 293.15), None),
]


@pytest.mark.parametrize("x,T,message", SHAPES, ids=range(len(SHAPES)))
def test_a_pandas_object_with_a_wider_array_raises_as_pandas_does(x, T, message):
    if message is None:
        want = x + T  # pandas' own: the labels kept
        for rho in (kavlon.density_air(x, T, 0.45), kavlon.ufuncs.density_air(x, x * 0 + T, 0.45)):
            assert type(rho) is type(want) and rho.index.equals(want.index)
            assert same(rho, kavlon.density_air(x.to_numpy(), np.broadcast_to(T, x.shape), 0.45))
        return
    with pytest.raises(ValueError, match=message):
        x + T
    # The package's function, and a ufunc with two pandas objects (one is
    # pandas' own protocol, which raises by itself).
    with pytest.raises(ValueError, match="kavlon.density_air: " + message):
        kavlon.density_air(x, T, 0.45)
    with pytest.raises(ValueError, match="kavlon.density_air: " + message):
        kavlon.ufuncs.density_air(x, x * 0 + 293.15, T / 293.15 * 0.45)
