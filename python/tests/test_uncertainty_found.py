"""kavlon.uncertainty at its edges: every fault found from outside (issue
"Uncertainty, round 2") as a row of one table, with the exception and its
message; then properties over random states (Debian's python3-hypothesis):
budgets agree with the C++ engine and with Monte Carlo within their
tolerances, and every random invalid input is refused with
UncertaintyError, never a NaN with success.

The property tests run a bounded number of examples (seconds); the seed is
printed and taken from KAVLON_HYPOTHESIS_SEED to repeat a run."""
import math
import os
import random
import warnings

import numpy as np
import pytest

import kavlon
from kavlon import uncertainty as unc
from kavlon import _unc

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, settings, strategies as st  # noqa: E402

SEED = int(os.environ.get("KAVLON_HYPOTHESIS_SEED", random.SystemRandom().randrange(2 ** 32)))
print("kavlon.uncertainty properties: KAVLON_HYPOTHESIS_SEED=%d" % SEED)

E = unc.UncertaintyError
rho = kavlon.density_air
P, T, RH = (101325.0, 5.0), (293.15, 0.02), 0.5


def density(**kw):
    args = dict(p=P, T=T, rh=RH)
    args.update({k: v for k, v in kw.items() if k in ("p", "T", "rh")})
    return unc.budget(rho, **args, **{k: v for k, v in kw.items() if k not in ("p", "T", "rh")})


# (what was found, the call, the message matched, from the start)
FOUND = [
    ("dof 0", lambda: density(T=unc.standard(293.15, 0.02, 0)),
     "kavlon.uncertainty: T: degrees of freedom are below 1 or NaN (a number of 1 or more, or infinite), not 0.0"),
    ("dof -2", lambda: density(T=unc.standard(293.15, 0.02, -2)),
     "kavlon.uncertainty: T: degrees of freedom are below 1 or NaN (a number of 1 or more, or infinite), not -2.0"),
    ("dof NaN", lambda: density(T=unc.standard(293.15, 0.02, math.nan)),
     "kavlon.uncertainty: T: degrees of freedom are below 1 or NaN (a number of 1 or more, or infinite), not nan"),
    ("dof 0.5", lambda: density(T=unc.type_a(293.15, 0.02, 0.5)),
     "kavlon.uncertainty: T: degrees of freedom are below 1 or NaN"),
    ("pair twice, either order", lambda: density(rh=(0.5, 0.01), correlations=[("T", "rh", 0.5), ("rh", "T", 0.5)]),
     "kavlon.uncertainty: the pair (rh, T) is correlated twice (as (T, rh) too); give each pair once"),
    ("not positive semi-definite",
     lambda: density(rh=(0.5, 0.01), correlations={("p", "T"): 0.9, ("T", "rh"): 0.9, ("p", "rh"): -0.9}),
     "kavlon.uncertainty: the correlation matrix is not positive semi-definite (the coefficients contradict each "
     "other)"),
    ("r outside [-1, 1]", lambda: density(correlations={("p", "T"): 1.6}),
     "kavlon.uncertainty: the correlation r(p, T) = 1.6 must be in [-1, 1] between two inputs"),
    ("coverage_factor -2", lambda: density(coverage_factor=-2),
     "kavlon.uncertainty: the coverage probability is outside (0, 1), or the coverage factor is not a finite number "
     "above 0: coverage=0.95, coverage_factor=-2"),
    ("coverage_factor NaN", lambda: density(coverage_factor=math.nan),
     "kavlon.uncertainty: the coverage probability is outside (0, 1), or the coverage factor"),
    ("coverage 1", lambda: density(coverage=1.0), "kavlon.uncertainty: the coverage probability is outside (0, 1)"),
    ("u infinite", lambda: density(T=(293.15, math.inf)),
     "kavlon.uncertainty: the uncertainty of T is negative, NaN or infinite (it is a finite number, 0 or more)"),
    ("u negative", lambda: density(T=(293.15, -0.02)), "kavlon.uncertainty: the uncertainty of T is negative"),
    ("U with k = 0", lambda: unc.expanded(101325.0, 10.0, 0),
     "kavlon.uncertainty.expanded: the coverage factor k is a finite number above 0, not 0"),
    ("estimate NaN", lambda: density(T=(math.nan, 0.02)), "kavlon.uncertainty: the estimate of T is NaN or infinite"),
    ("result NaN at the estimates", lambda: density(T=(-5.0, 0.02), rh=0.0),
     "kavlon.uncertainty: density_air: the result or its uncertainty is not finite at these inputs"),
    ("draws -5", lambda: density().mc(draws=-5), "kavlon.uncertainty: draws is 0 or more, not -5"),
    ("draws 1", lambda: density().mc(draws=1),
     "kavlon.uncertainty: too few Monte Carlo draws: at least 100/(1 - p) (2000 at 95 %)"),
    ("draws 50", lambda: density().mc(draws=50), "kavlon.uncertainty: too few Monte Carlo draws"),
    ("draws 10^11", lambda: density().mc(draws=10 ** 11),
     "kavlon.uncertainty: too many Monte Carlo draws: at most 100000000"),
    ("draws 2^64 - 1", lambda: density().mc(draws=2 ** 64 - 1), "kavlon.uncertainty: too many Monte Carlo draws"),
    ("max_draws below 10 runs", lambda: density().mc(max_draws=90000),
     "kavlon.uncertainty: the limit of draws leaves no room for the adaptive procedure's least number of runs"),
    ("digits 0", lambda: density().mc(digits=0),
     "kavlon.uncertainty: the significant digits of the Monte Carlo tolerance are 1 to 6"),
    ("draws 1.5", lambda: density().mc(draws=1.5), "kavlon.uncertainty: draws is a whole number, not 1.5"),
    ("Type A nu = 2 in Monte Carlo", lambda: density(T=unc.type_a(293.15, 0.02, 2)).mc(),
     "kavlon.uncertainty: Monte Carlo: a Type A input (t distribution) with 2 degrees of freedom or fewer has no "
     "variance"),
    ("u infinite in Monte Carlo", lambda: density(p=unc.Input(101325.0, math.inf)).mc(),
     "kavlon.uncertainty: the uncertainty of p is negative, NaN or infinite"),
]


@pytest.mark.parametrize("call,message", [c[1:] for c in FOUND], ids=[c[0] for c in FOUND])
def test_found_refused(call, message):
    with pytest.raises(E) as e:
        call()
    assert str(e.value).startswith(message), str(e.value)
    assert isinstance(e.value, ValueError)


def test_found_dof_exact():
    # One input of nu = 22: nu_eff = 22, k = t_95(22) = 2.0738730679040236
    # (mpmath); 92 of 3000 random states gave one degree too few before.
    b = unc.budget(rho, p=unc.standard(101325.0, 0.829, 22), T=293.15, rh=0.5)
    assert (b.dof, b.k) == (22.0, pytest.approx(2.0738730679040236, rel=1e-13))
    # GUM H.2-like: correlated inputs of 2 dof each, nearly cancelling:
    # one group, nu_eff = 2 (was 0.0004 and U = NaN).
    b = unc.budget(rho, p=101325.0, T=unc.standard(293.15, 0.02, 2), rh=unc.standard(0.5, 0.008455, 2),
                   correlations={("T", "rh"): -0.99})
    assert b.dof == 2.0 and math.isfinite(b.U)
    # The Python rule is the engine's: the same nu_eff, bit for bit.
    e = _unc.engine_budget("density_air", 0, [101325.0, 293.15, 0.5], [0.0, 0.02, 0.008455], [0, 0, 0],
                           [math.inf, 2.0, 2.0], [(1, 2, -0.99)], 0.95, math.nan)["budgets"][0]
    assert e["dof"] == b.dof and e["k"] == b.k


def test_monte_carlo_says_whether_it_converged():
    b = density()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        m = b.mc(seed=2)
    assert m.adaptive and m.converged and m.interval == "symmetric" and "converged to delta" in repr(m)
    with pytest.warns(unc.UncertaintyWarning, match="not converged"):
        n = b.mc(seed=2, digits=6, max_draws=100000)
    assert not n.converged and n.draws == 100000 and "NOT converged" in repr(n)
    with pytest.warns(unc.UncertaintyWarning, match=r"fewer than 10\^4/\(1 - p\) = 200000"):
        f = b.mc(draws=2000, seed=2)
    assert not f.adaptive and not f.converged and f.tolerance > 0


# ---- properties ------------------------------------------------------------

dofs = st.one_of(st.just(math.inf), st.integers(1, 60).map(float), st.floats(1.0, 200.0))
dists = st.sampled_from(["normal", "rectangular", "triangular"])


@st.composite
def states(draw):
    p = draw(st.floats(80000.0, 110000.0))
    t = draw(st.floats(273.15, 313.15))
    h = draw(st.floats(0.05, 0.95))
    u = [draw(st.floats(0.1, 20.0)), draw(st.floats(0.001, 0.2)), draw(st.floats(0.001, 0.03))]
    dist = [draw(dists) for _ in range(3)]
    nu = [draw(dofs) for _ in range(3)]
    r = draw(st.one_of(st.none(), st.floats(-0.95, 0.95)))
    return (p, t, h), u, dist, nu, r


def inputs_of(x, u, dist, nu):
    return [unc.Input(x[i], u[i], dist[i], nu[i]) if dist[i] == "normal" else
            unc.half_width(x[i], u[i], dist[i], nu[i]) for i in range(3)]


@settings(max_examples=60, deadline=None, database=None, suppress_health_check=list(HealthCheck))
@hypothesis.seed(SEED)
@given(states())
def test_budgets_are_the_engines(state):
    x, u, dist, nu, r = state
    ins = inputs_of(x, u, dist, nu)
    corr = {("p", "T"): r} if r is not None else None
    b = unc.budget(rho, p=ins[0], T=ins[1], rh=ins[2], correlations=corr)
    e = _unc.engine_budget("density_air", 0, list(x), [i.u for i in ins],
                           [unc._DISTRIBUTIONS[i.distribution] for i in ins], [i.dof for i in ins],
                           [(0, 1, r)] if r is not None else [], 0.95, math.nan)["budgets"][0]
    # The same first-order propagation twice: 1e-12 relative (the budgets'
    # requirement); nu_eff by the same rule, k from it.
    assert math.isfinite(b.U) and b.dof >= 1.0, SEED
    assert b.u == pytest.approx(e["u"], rel=1e-12) and b.dof == pytest.approx(e["dof"], rel=1e-12), SEED
    assert b.k == pytest.approx(e["k"], rel=1e-12), SEED
    # The arrays' propagation (numpy, the same rule written again) on this
    # state as an array of one.
    arr = unc.budget(rho, p=unc.Input(np.array([x[0]]), ins[0].u, ins[0].distribution, ins[0].dof),
                     T=ins[1], rh=ins[2], correlations=corr)
    assert arr.u[0] == pytest.approx(b.u, rel=1e-12) and arr.dof[0] == pytest.approx(b.dof, rel=1e-12), SEED
    assert arr.k[0] == pytest.approx(b.k, rel=1e-12), SEED
    # Exactness: a single uncertain input gives its own nu.
    one = unc.budget(rho, p=unc.standard(x[0], u[0], nu[0]), T=x[1], rh=x[2])
    assert one.dof == nu[0], SEED


@settings(max_examples=12, deadline=None, database=None, suppress_health_check=list(HealthCheck))
@hypothesis.seed(SEED)
@given(states(), st.integers(1, 2 ** 32))
def test_budget_and_monte_carlo_agree(state, mc_seed):
    # Normal inputs of these sizes: the density is linear over them to some
    # (u/x)^2 < 1e-6 of u_c, so the Monte Carlo u(y) of a converged adaptive
    # run is u_c within its numerical tolerance: the run stops when twice
    # the standard deviation of its average is below delta, so 3 delta is
    # six of those deviations.
    x, u, _, nu, r = state
    ins = [unc.standard(x[i], u[i]) for i in range(3)]
    corr = {("p", "T"): r} if r is not None else None
    b = unc.budget(rho, p=ins[0], T=ins[1], rh=ins[2], correlations=corr)
    m = b.mc(seed=mc_seed)
    assert m.converged, (SEED, mc_seed)
    assert abs(m.u - b.u) <= 3 * m.tolerance, (SEED, mc_seed, m.u, b.u, m.tolerance)
    assert abs(m.value - b.value) <= 3 * m.tolerance, (SEED, mc_seed)


bad_u = st.sampled_from([-1e-3, -0.0001, math.nan, math.inf, -math.inf])
bad_dof = st.one_of(st.sampled_from([math.nan, -math.inf, 0.0, -2.0]), st.floats(-1e6, 0.999))
bad_r = st.one_of(st.sampled_from([math.nan, math.inf]), st.floats(1.0000001, 1e6), st.floats(-1e6, -1.0000001))
bad_k = st.one_of(st.sampled_from([math.nan, math.inf, 0.0]), st.floats(-1e6, 0.0))
bad_p = st.one_of(st.sampled_from([math.nan, 0.0, 1.0]), st.floats(1.0, 1e6), st.floats(-1e6, 0.0))


@st.composite
def invalid(draw):
    x, u, dist, nu, _ = draw(states())
    which = draw(st.sampled_from(["u", "dof", "r", "pair", "psd", "k", "p", "draws"]))
    i = draw(st.integers(0, 2))
    kw = {}
    if which == "u":
        u[i] = draw(bad_u)
    elif which == "dof":
        nu[i] = draw(bad_dof)
    elif which == "r":
        kw["correlations"] = {("p", "rh"): draw(bad_r)}
    elif which == "pair":
        r = draw(st.floats(-0.5, 0.5))
        kw["correlations"] = [("T", "rh", r), ("rh", "T", draw(st.floats(-0.5, 0.5)))]
    elif which == "psd":
        r = draw(st.floats(0.75, 1.0))
        kw["correlations"] = {("p", "T"): r, ("T", "rh"): r, ("p", "rh"): -r}
    elif which == "k":
        kw["coverage_factor"] = draw(bad_k)
    elif which == "p":
        kw["coverage"] = draw(bad_p)
    draws = draw(st.one_of(st.integers(-2 ** 40, -1), st.integers(1, 1999), st.integers(10 ** 8 + 1, 2 ** 63)))
    return x, u, dist, nu, which, kw, draws


@settings(max_examples=150, deadline=None, database=None, suppress_health_check=list(HealthCheck))
@hypothesis.seed(SEED)
@given(invalid())
def test_every_invalid_input_is_refused(case):
    x, u, dist, nu, which, kw, draws = case
    with pytest.raises(E):
        ins = inputs_of(x, u, dist, nu)
        b = unc.budget(rho, p=ins[0], T=ins[1], rh=ins[2], **kw)
        if which != "draws":
            pytest.fail("a budget with %s refused in none of its inputs: U = %r (seed %d)" % (which, b.U, SEED))
        b.mc(draws=draws)


# ---- budgets over pandas objects (issue "Python, round 3", found 3) ---------------

pd = pytest.importorskip("pandas")
_IX = pd.Index(["a", "b", "c"], name="point")
_PS = pd.Series([101325.0, 100000.0, 99000.0], index=_IX, name="p")
_TS = pd.Series([293.15, 294.0, 295.5], index=_IX, name="T")
_PD = pd.DataFrame({"x": [101325.0, 100000.0], "y": [99000.0, 98000.0]}, index=["r", "s"])

# (case, the call, the same budget over numpy arrays, the axes of the result)
LABELLED = [
    ("two Series (raised: mixed DataFrame and Series inputs)",
     lambda: unc.budget(rho, p=(_PS, 5.0), T=(_TS, 0.02), rh=(0.5, 0.01)),
     lambda: unc.budget(rho, p=(_PS.to_numpy(), 5.0), T=(_TS.to_numpy(), 0.02), rh=(0.5, 0.01)), [_IX]),
    ("one Series (an unlabelled ndarray)", lambda: unc.budget(rho, p=(_PS, 5.0), T=T, rh=(0.5, 0.01)),
     lambda: unc.budget(rho, p=(_PS.to_numpy(), 5.0), T=T, rh=(0.5, 0.01)), [_IX]),
    ("a Series as the uncertainty", lambda: unc.budget(rho, p=(101325.0, _PS * 5e-5), T=T, rh=0.5),
     lambda: unc.budget(rho, p=(101325.0, _PS.to_numpy() * 5e-5), T=T, rh=0.5), [_IX]),
    ("Series of different labels: the union", lambda: unc.budget(rho, p=(_PS.iloc[:2], 5.0), T=(_TS.iloc[1:], 0.02),
                                                                 rh=0.5),
     lambda: unc.budget(rho, p=(np.array([101325.0, 100000.0, np.nan]), 5.0),
                        T=(np.array([np.nan, 294.0, 295.5]), 0.02), rh=0.5), [_IX]),
    ("a DataFrame (an (n, 1) ndarray)", lambda: unc.budget(rho, p=(_PD, 5.0), T=T, rh=(0.5, 0.01)),
     lambda: unc.budget(rho, p=(_PD.to_numpy(), 5.0), T=T, rh=(0.5, 0.01)), [_PD.index, _PD.columns]),
    ("flows over a Series", lambda: unc.budget("nozzle_qall_ptb", (_PS, 10.0), 293.15, 0.4, 101325.0, 273.15, 0.0, 12.5,
                                               2e-9).Qm,
     lambda: unc.budget("nozzle_qall_ptb", (_PS.to_numpy(), 10.0), 293.15, 0.4, 101325.0, 273.15, 0.0, 12.5,
                        2e-9).Qm, [_IX]),
]


@pytest.mark.parametrize("call,plain,axes", [c[1:] for c in LABELLED], ids=[c[0] for c in LABELLED])
def test_budgets_over_pandas_are_labelled(call, plain, axes):
    b, a = call(), plain()
    for field in ("value", "u", "dof", "k", "U"):
        got = getattr(b, field)
        assert isinstance(got, pd.Series if len(axes) == 1 else pd.DataFrame), (field, type(got))
        assert list(got.axes[0]) == list(axes[0]) and got.axes[0].name == axes[0].name, field
        if len(axes) == 2:
            assert list(got.columns) == list(axes[1]), field
        # The same doubles as over numpy arrays, NaN bits included.
        assert got.to_numpy().tobytes() == np.asarray(getattr(a, field), dtype=float).tobytes(), field
    states = list(b.table.index.get_level_values("state").unique())
    assert states == (list(axes[0]) if len(axes) == 1 else [(r, c) for r in axes[0] for c in axes[1]])


def test_budgets_over_pandas_refuse_what_pandas_refuses():
    with pytest.raises(ValueError) as e:
        unc.budget(rho, p=(_PS, 5.0), T=(np.full((2, 3), 293.15), 0.02), rh=0.5)
    assert str(e.value).startswith("kavlon.uncertainty.budget: Length of values (2) does not match length of "
                                   "index (3)"), str(e.value)
    with pytest.raises(TypeError) as e:
        unc.budget(rho, p=(_PS, 5.0), T=(_PD, 0.02), rh=0.5)
    assert str(e.value).startswith("kavlon.uncertainty.budget: Series and DataFrames together"), str(e.value)


# ---- one hierarchy of errors -----------------------------------------------------

def test_uncertainty_errors_are_kavlon_errors():
    assert _unc.UncertaintyError is unc.UncertaintyError
    assert issubclass(unc.UncertaintyError, kavlon.KavlonError) and issubclass(unc.UncertaintyError, ValueError)
    import pickle
    for call in (lambda: density(T=(293.15, -0.02)),                      # named by kavlon.uncertainty
                 lambda: _unc.check([0.0], [0.0], [0], [0.5], [], 0.95, math.nan),  # raised by the engine
                 lambda: unc.half_width(1.0, 0.1, "normal"),
                 lambda: unc.Input(1.0, 0.1, "gaussian"),
                 lambda: unc.derivatives("lfe_qall", *([1.0] * 7), 1.5, *([1.0] * 6))):
        with pytest.raises(kavlon.KavlonError) as e:
            call()
        assert isinstance(e.value, ValueError)
        again = pickle.loads(pickle.dumps(e.value))
        assert type(again) is type(e.value) and str(again) == str(e.value)
    for call in (lambda: unc.budget("density_ai", p=P, T=T, rh=RH),
                 lambda: unc.budget(rho, p=P, T=T),
                 lambda: unc.derivatives("lfe_qall", *([1.0] * 7), True, *([1.0] * 6))):
        with pytest.raises(kavlon.ArgumentTypeError) as e:
            call()
        assert isinstance(e.value, TypeError)


# ---- impossible correlations (found 4): refused, never u = nan or a finite u -------

_ALL_MINUS_ONE = {("p", "T"): -1.0, ("p", "rh"): -1.0, ("T", "rh"): -1.0}  # eigenvalues -1, 2, 2
_PSD = "kavlon.uncertainty: the correlation matrix is not positive semi-definite (the coefficients contradict each other)"
IMPOSSIBLE = [
    ("eigenvalues -1, 2, 2, one state", lambda: density(rh=(0.5, 0.01), correlations=_ALL_MINUS_ONE)),
    ("eigenvalues -1, 2, 2, array of states",
     lambda: density(p=(np.array([101325.0, 100000.0]), 5.0), rh=(0.5, 0.01), correlations=_ALL_MINUS_ONE)),
    ("eigenvalues -1, 2, 2, Series", lambda: density(p=(_PS, 5.0), rh=(0.5, 0.01), correlations=_ALL_MINUS_ONE)),
    ("eigenvalues -1, 2, 2, flows",
     lambda: unc.budget("nozzle_qall_ptb", (101325.0, 10.0), (293.15, 0.02), (0.4, 0.01), 101325.0, 273.15, 0.0, 12.5,
                        2e-9, correlations=_ALL_MINUS_ONE)),
]


@pytest.mark.parametrize("call", [c[1] for c in IMPOSSIBLE], ids=[c[0] for c in IMPOSSIBLE])
def test_impossible_correlations_refused(call):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # numpy's sqrt warning would fail here
        with pytest.raises(E) as e:
            call()
    assert str(e.value) == _PSD
