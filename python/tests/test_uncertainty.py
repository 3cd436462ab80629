"""kavlon.uncertainty and ufloats through the package's functions.

The derivative ufuncs of kavlon._unc against the package's functions (their
values bit for bit) and against central differences (their columns); the
Python budgets against the C++ engine's budgets of the same states and
against uncertainties' propagation through the documented formulas written
in Python (tests/unc/jet_mpmath_test.py, evaluated over ufloats); the
correlations that ufloats carry through a chain of calls; Monte Carlo
through the engine.

Tolerances: 1e-12 relative where two evaluations of the same first-order
propagation meet (the requirement of the budgets; the two differ only by
rounding, some 1e-15, amplified at most by the exponential's argument of
some 30); for central differences, see test_the_derivatives_are_those_of_
central_differences."""
import math
import os
import runpy
import sys
import types

import numpy as np
import pytest

import kavlon
from kavlon import uncertainty as unc
from kavlon import _unc

uncertainties = pytest.importorskip("uncertainties")
from uncertainties import ufloat, umath  # noqa: E402

pd = pytest.importorskip("pandas")

SOURCE = os.environ.get("KAVLON_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
REL = 1e-12

NORMAL = (101325.0, 273.15, 0.0)
# (function, arguments of a typical state)
STATES = {
    "density_air": (101325.0, 293.15, 0.5),
    "density_air_h": (101325.0, 296.15, 0.4, 101000.0, 293.15),
    "viscosity_dry_air_kw": (293.15,),
    "viscosity_hum_air_kw": (101325.0, 293.15, 0.5),
    "viscosity_hum_air_kwh": (101325.0, 296.15, 293.15, 0.4),
    "nozzle_qv_ptb": (101325.0, 293.15, 0.4, 12.5, 2e-9),
    "nozzle_qm_ptb": (101325.0, 293.15, 0.4, 12.5, 2e-9),
    "nozzle_qn_ptb": (101325.0, 293.15, 0.4) + NORMAL + (12.5, 2e-9),
    "nozzle_qall_ptb": (101325.0, 293.15, 0.4) + NORMAL + (12.5, 2e-9),
    "lfe_qall": (250.0, 101325.0, 293.15, 0.45) + NORMAL + (1, 1e-12, 1.0, 0.0312, 119.84, -2.137, 0.352),
}


def bits(a):
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)


def grid(name, n=400, seed=7):
    """States around STATES[name], broadcast arrays; some NaN and extreme."""
    rng = np.random.default_rng(seed)
    args = []
    for a, x in zip(kavlon._table.BY_NAME[name].args, STATES[name]):
        if a.name == "mode":
            args.append(rng.integers(0, 2, n))
        elif a.unit == "1" and a.name.startswith("rh"):
            args.append(rng.uniform(0.0, 1.0, n))
        else:
            args.append(x * rng.uniform(0.8, 1.2, n))
    args[0][:3] = (np.nan, 0.0, -args[0][3])  # a NaN, a zero and a negative first argument
    return args


# ---- the derivative ufuncs ------------------------------------------------------

@pytest.mark.parametrize("name", unc.FUNCTIONS)
def test_the_values_are_the_functions_bit_for_bit(name):
    args = grid(name)
    y, J = unc.derivatives(name, *args)
    want = getattr(kavlon, name)(*args)
    if isinstance(want, tuple):
        for a in range(3):
            assert (bits(y[..., a]) == bits(want[a])).all(), (name, a)
        assert J.shape == (400, 3, len(args) - (1 if name == "lfe_qall" else 0))
    else:
        assert (bits(y) == bits(want)).all(), name
        assert J.shape == (400, len(args))
    # One state at a time, the same doubles as the scalar path.
    one = [float(a[5]) if a.dtype.kind == "f" else int(a[5]) for a in args]
    y1, _ = unc.derivatives(name, *one)
    assert (bits(y1) == bits(np.asarray(getattr(kavlon, name)(*one)))).all()


@pytest.mark.parametrize("name", unc.FUNCTIONS)
def test_the_derivatives_are_those_of_central_differences(name):
    """Every column against (f(x + h) - f(x - h))/2h with h = 1e-6 |x| (1e-6
    for a zero or humidity argument): the truncation error is of order h^2
    f''' and the rounding error of order 1e-16 |f|/h, both well below 1e-6
    of the largest |c_i| |x_i| (|x_i| at least 1 for a humidity); a wrong
    column (a partial of another input, a sum missing a term) is off by
    order 1."""
    x = list(STATES[name])
    y, J = unc.derivatives(name, *x)
    names = [a.name for a in kavlon._table.BY_NAME[name].args]
    columns = [i for i, n in enumerate(names) if n != "mode"]
    f = getattr(kavlon, name)
    J = np.atleast_2d(J)
    for col, i in enumerate(columns):
        h = 1e-6 * abs(x[i]) if x[i] != 0 and not names[i].startswith("rh") else 1e-6
        up, down = list(x), list(x)
        up[i] += h
        down[i] -= h
        d = (np.atleast_1d(np.asarray(f(*up))) - np.atleast_1d(np.asarray(f(*down)))) / (2 * h)
        for a in range(J.shape[0]):
            scale = max(abs(J[a, c] * (x[j] if x[j] != 0 and not names[j].startswith("rh") else 1.0))
                        for c, j in enumerate(columns))
            scale_i = abs(x[i]) if x[i] != 0 and not names[i].startswith("rh") else 1.0
            assert abs(J[a, col] - d[a]) * scale_i <= 1e-6 * scale, (name, names[i], a, J[a, col], d[a])


def test_lfe_statuses_and_modes():
    x = list(STATES["lfe_qall"])
    bad = x[:9] + [0.0] + x[10:]
    with pytest.raises(kavlon.LFEDivisorTooSmallError):
        unc.derivatives("lfe_qall", *bad)
    with pytest.raises(kavlon.LFEModeInvalidError):
        unc.derivatives("lfe_qall", *(x[:7] + [2] + x[8:]))
    with pytest.raises(ValueError):
        unc.derivatives("lfe_qall", *(x[:7] + [0.5] + x[8:]))
    # The ufunc itself: NaN flows and partials beside the status.
    y, J, st = _unc.lfe_qall(*bad)
    assert st == kavlon.STATUS_LFE_DIVISOR_TOO_SMALL
    assert (bits(y) == 0x7FF8000000000000).all() and (bits(J) == 0x7FF8000000000000).all()
    with pytest.raises(kavlon.LFEDivisorTooSmallError) as e:
        unc.budget(kavlon.lfe_qall, *(bad[:1] + [(bad[1], 10.0)] + bad[2:]))
    assert e.value.code == -500


# ---- budgets against the C++ engine ---------------------------------------------

def engine(name, inputs, correlations=(), p=0.95, k=math.nan, mode=0):
    dist = {"normal": 0, "rectangular": 1, "triangular": 2, "U-shaped": 3, "t": 4}
    return _unc.engine_budget(name, mode, [x.value for x in inputs], [x.u for x in inputs],
                              [dist[x.distribution] for x in inputs], [x.dof for x in inputs],
                              list(correlations), p, k)


def close(a, b, rel=REL):
    return abs(a - b) <= rel * max(abs(a), abs(b))


DENSITY = dict(p=unc.expanded(101325.0, 10.0, 2.0), T=unc.standard(293.15, 0.02, 12),
               rh=unc.half_width(0.50, 0.02, "rectangular"))
NOZZLE = dict(p=unc.expanded(101325.0, 20.0, 2.0), T=(293.15, 0.05), rh=unc.half_width(0.4, 0.02),
              p_n=(101325.0, 10.0), T_n=unc.standard(273.15, 0.05, 30), rh_n=0.0, K=(12.5, 0.00625),
              k=(2e-9, 1e-10))
LFE = dict(dp=unc.standard(250.0, 0.25, 9), p=(101325.0, 10.0), T=(293.15, 0.05), rh=(0.45, 0.01),
           p_n=101325.0, T_n=273.15, rh_n=0.0, mode=1, s=1e-12, d=1.0, c0=(0.0312, 1e-4), c1=(119.84, 0.05),
           c2=(-2.137, 0.01), c3=(0.352, 0.002))
CASES = [
    ("density_air", DENSITY, {}, {}),
    ("density_air", DENSITY, {("p", "T"): -0.3}, {"coverage": 0.99}),
    ("nozzle_qall_ptb", NOZZLE, {("T", "T_n"): 1.0, ("p", "p_n"): 0.8}, {}),
    ("nozzle_qall_ptb", NOZZLE, {}, {"coverage_factor": 2.0}),
    ("lfe_qall", LFE, {("T", "T_n"): 0.5}, {}),
    ("lfe_qall", dict(LFE, mode=0), {}, {"coverage": 0.9}),
]


@pytest.mark.parametrize("name, inputs, correlations, options", CASES)
def test_the_budget_is_the_cpp_engines(name, inputs, correlations, options):
    b = unc.budget(getattr(kavlon, name), correlations=correlations, **inputs, **options)
    budgets = [b] if isinstance(b, unc.Budget) else list(b)
    names = budgets[0].names
    pairs = [(names.index(i), names.index(j), r) for (i, j), r in correlations.items()]
    e = engine(name, budgets[0].inputs, pairs, options.get("coverage", 0.95),
               options.get("coverage_factor", math.nan), inputs.get("mode", 0))
    assert len(e["budgets"]) == len(budgets)
    for got, want in zip(budgets, e["budgets"]):
        assert got.value == want["value"]
        assert list(got.sensitivities) == want["sensitivities"]  # the same jets
        assert close(got.u, want["u"]) and close(got.U, want["U"]) and close(got.k, want["k"])
        assert got.dof == want["dof"] or close(got.dof, want["dof"])
    if len(budgets) == 3:
        cov = np.array(e["covariance"]).reshape(3, 3)
        assert np.all(np.abs(b.covariance - cov) <= REL * np.abs(cov).max())
        assert np.allclose(np.diagonal(b.correlation), 1.0, rtol=0, atol=1e-15)


def test_the_budget_printed_in_the_cpp_docs():
    """docs/uncertainty.md's density budget: its numbers as printed."""
    b = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02),
                   rh=unc.half_width(0.50, 0.02, "rectangular"))
    assert "%.10g" % b.value == "1.199263696"
    assert ("%.4g %.4g %.3g" % (b.u, b.U, b.k)) == "0.0001612 0.0003159 1.96"
    t = b.table
    assert list(t.columns) == ["unit", "value", "u", "distribution", "sensitivity", "contribution", "share", "dof"]
    assert ["%.4g" % c for c in t.sensitivity] == ["1.189e-05", "-0.004427", "-0.01047"]
    assert ["%.1f" % (100 * s) for s in t.share] == ["13.6", "30.2", "56.2"]
    assert list(t.distribution) == ["normal", "normal", "rectangular"]


# ---- against uncertainties ------------------------------------------------------

@pytest.fixture(scope="module")
def formulas():
    """The documented formulas of tests/unc/jet_mpmath_test.py, evaluated
    over uncertainties' numbers (their exp and sqrt; constants as the
    doubles of their decimal strings): uncertainties' own derivatives of the
    same model."""
    shim = types.ModuleType("mpmath")
    shim.mp = types.SimpleNamespace(dps=50)
    shim.mpf = lambda x: x if hasattr(x, "nominal_value") else float(x)
    shim.exp, shim.sqrt, shim.log = umath.exp, umath.sqrt, umath.log
    # What the humidity formulas that file imports (tests/air/humidity_mpmath.py)
    # take besides; not called by the formulas evaluated here.
    shim.findroot = None
    saved = sys.modules.get("mpmath")
    sys.modules["mpmath"] = shim
    try:
        return runpy.run_path(os.path.join(SOURCE, "tests", "unc", "jet_mpmath_test.py"))
    finally:
        sys.modules.pop("humidity_mpmath", None)  # imported over the shim: not to be used again
        if saved is None:
            del sys.modules["mpmath"]
        else:
            sys.modules["mpmath"] = saved


def ufloats(inputs, correlations=None):
    """The inputs as ufloats (correlated ones jointly), names kept."""
    out = {}
    for n, x in inputs.items():
        if n == "mode":
            out[n] = x
            continue
        i = unc._as_input(n, x)
        out[n] = ufloat(i.value, i.u, n) if i.u else float(i.value)
    for (a, b), r in (correlations or {}).items():
        xa, xb = unc._as_input(a, inputs[a]), unc._as_input(b, inputs[b])
        cov = [[xa.u ** 2, r * xa.u * xb.u], [r * xa.u * xb.u, xb.u ** 2]]
        out[a], out[b] = uncertainties.correlated_values([xa.value, xb.value], cov)
    return out


@pytest.mark.parametrize("name, inputs, correlations, options", CASES[:1] + CASES[2:3] + CASES[4:6])
def test_the_budget_is_uncertainties_on_the_same_model(formulas, name, inputs, correlations, options):
    b = unc.budget(getattr(kavlon, name), correlations=correlations, **inputs, **options)
    x = ufloats(inputs, correlations)
    if name == "density_air":
        models = [formulas["density"](x["p"], x["T"], x["rh"])]
    elif name == "nozzle_qall_ptb":
        models = [formulas["nozzle"](w)(*x.values()) for w in ("Qv", "Qm", "Qn")]
    else:
        args = [v for n, v in x.items() if n != "mode"]
        models = [formulas["lfe"](inputs["mode"], w)(*args) for w in ("Qv", "Qm", "Qn")]
    budgets = [b] if isinstance(b, unc.Budget) else list(b)
    for got, want in zip(budgets, models):
        assert close(got.u, want.std_dev), (got.u, want.std_dev)
    if len(models) == 3:
        cov = np.array(uncertainties.covariance_matrix(models))
        assert np.all(np.abs(b.covariance - cov) <= REL * np.abs(cov).max())
    # And through the package's functions with the same ufloats.
    through = getattr(kavlon, name)(*x.values())
    for got, want in zip(budgets, through if isinstance(through, tuple) else (through,)):
        assert got.value == want.nominal_value and close(got.u, want.std_dev)


def test_ufloats_carry_the_exact_derivatives():
    p, T, rh = ufloat(101325.0, 5.0), ufloat(293.15, 0.02), ufloat(0.5, 0.01)
    rho = kavlon.density_air(p, T, rh)
    assert isinstance(rho, uncertainties.core.AffineScalarFunc)
    assert rho.nominal_value == kavlon.density_air(101325.0, 293.15, 0.5)
    _, J = unc.derivatives("density_air", 101325.0, 293.15, 0.5)
    assert [rho.derivatives[v] for v in (p, T, rh)] == list(J)
    # A number without uncertainty beside them, numpy scalars too.
    rho2 = kavlon.density_air(p, np.float64(293.15), 0.5)
    assert set(rho2.derivatives) == {p} and rho2.derivatives[p] == J[0]


def test_correlations_survive_a_chain_of_calls():
    """rho(T) and Qv(T) from the same ufloat T: their covariance is
    J_rho U J_Qv^T; the mass flow Qv*rho computed from the two is the
    library's Qm with its uncertainty (independent, it would be larger by
    some 40 %), and rho - rho is exactly 0 +- 0."""
    p, T, rh = ufloat(101325.0, 10.0), ufloat(293.15, 0.05), ufloat(0.4, 0.01)
    K = ufloat(12.5, 0.00625)
    rho = kavlon.density_air(p, T, rh)
    qv = kavlon.nozzle_qv_ptb(p, T, rh, K, 2e-9)
    qm = kavlon.nozzle_qm_ptb(p, T, rh, K, 2e-9)
    _, Jr = unc.derivatives("density_air", 101325.0, 293.15, 0.4)
    _, Jq = unc.derivatives("nozzle_qv_ptb", 101325.0, 293.15, 0.4, 12.5, 2e-9)
    u2 = np.array([10.0, 0.05, 0.01]) ** 2
    cov = uncertainties.covariance_matrix([rho, qv])[0][1]
    assert close(cov, float(np.sum(Jr * Jq[:3] * u2)))
    chained = qv * rho
    assert close(chained.std_dev, qm.std_dev)
    assert (chained - qm).std_dev <= REL * qm.std_dev
    assert (rho - kavlon.density_air(p, T, rh)).std_dev == 0.0
    # The flows of one call are correlated as their budget says.
    flows = kavlon.nozzle_qall_ptb(p, T, rh, 101325.0, T - 20.0, 0.0, K, 2e-9)
    assert type(flows) is kavlon.NozzleFlows
    b = unc.budget(kavlon.nozzle_qall_ptb, p=(101325.0, 10.0), T=(293.15, 0.05), rh=(0.4, 0.01),
                   p_n=101325.0, T_n=(273.15, 0.05), rh_n=0.0, K=(12.5, 0.00625), k=2e-9,
                   correlations={("T", "T_n"): 1.0})
    cov = np.array(uncertainties.covariance_matrix(list(flows)))
    assert np.all(np.abs(b.covariance - cov) <= REL * np.abs(cov).max())


def test_arrays_of_ufloats_give_arrays_of_ufloats():
    """unumpy arrays: each element as the scalar call gives it, a shared
    ufloat T correlating all of them."""
    from uncertainties import unumpy
    p = unumpy.uarray([99000.0, 101325.0, 103000.0], [5.0, 5.0, 8.0])
    T = ufloat(293.15, 0.02)
    rho = kavlon.density_air(p, T, np.array([[0.4], [0.6]]))
    assert rho.shape == (2, 3) and rho.dtype == object
    for i, rh in enumerate((0.4, 0.6)):
        for j in range(3):
            one = kavlon.density_air(p[j], T, rh)
            assert rho[i, j].nominal_value == one.nominal_value
            assert rho[i, j].derivatives == one.derivatives
    flows = kavlon.nozzle_qall_ptb(p, T, 0.4, *NORMAL, 12.5, 2e-9)
    assert type(flows) is kavlon.NozzleFlows and flows.Qm.shape == (3,)
    assert (flows.Qm[1] - flows.Qv[1] * kavlon.density_air(p[1], T, 0.4)).std_dev <= REL * flows.Qm[1].std_dev
    assert uncertainties.correlation_matrix([rho[0, 0], rho[1, 2]])[0, 1] > 0  # through T alone
    with pytest.raises(kavlon.LFEDivisorTooSmallError):
        kavlon.lfe_qall(250.0, p, T, 0.45, *NORMAL, 1, 1e-12, np.array([1.0, 0.0, 1.0]), 0.0312, 119.84, -2.137, 0.352)


def test_ufloats_where_they_do_not_belong():
    T = ufloat(293.15, 0.02)
    with pytest.raises(TypeError, match="SI arguments"):
        kavlon.density_air2(1013.25, T, 50.0)
    with pytest.raises(TypeError, match="mode"):
        kavlon.lfe_qall(250.0, 101325.0, T, 0.45, *NORMAL, ufloat(1, 0), 1e-12, 1.0, 0.0312, 119.84, -2.137, 0.352)
    with pytest.raises(TypeError, match="pandas"):
        kavlon.density_air(pd.Series([101325.0, 100000.0]), T, 0.5)


# ---- arrays, options, errors ----------------------------------------------------

def test_arrays_of_states_give_arrays_of_u_equal_to_each_states():
    p = np.linspace(95000.0, 105000.0, 7)
    rh = np.array([[0.2], [0.5], [0.8]])
    b = unc.budget(kavlon.density_air, p=(p, 5.0), T=unc.standard(293.15, 0.02, 8), rh=unc.half_width(rh, 0.02))
    assert np.shape(b.u) == np.shape(b.U) == np.shape(b.k) == np.shape(b.dof) == (3, 7)
    for i in range(3):
        for j in range(7):
            one = unc.budget(kavlon.density_air, p=(p[j], 5.0), T=unc.standard(293.15, 0.02, 8),
                             rh=unc.half_width(rh[i, 0], 0.02))
            assert (one.value, one.u, one.U, one.k, one.dof) == (b.value[i, j], b.u[i, j], b.U[i, j],
                                                                 b.k[i, j], b.dof[i, j])
    assert b.table.shape == (3 * 7 * 3, 8)
    with pytest.raises(ValueError, match="one state"):
        b.mc()
    f = unc.budget(kavlon.nozzle_qall_ptb, (p, 10.0), 293.15, 0.4, *NORMAL, (12.5, 0.01), 2e-9)
    assert f.Qm.u.shape == (7,) and f.covariance.shape == (7, 3, 3)


def test_coverage_dofs_formula_and_errors():
    b = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=unc.type_a(293.15, 0.02, 4), rh=0.5)
    nu = b.dof  # Welch-Satterthwaite: u_c^4 / (c_T u_T)^4 / 4
    assert close(nu, b.u ** 4 / (b.contributions[1] ** 4 / 4))
    assert b.k == _unc.coverage_factor(0.95, math.nan, nu)
    fixed = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02), rh=0.5, coverage_factor=2)
    assert fixed.k == 2.0 and fixed.U == 2.0 * fixed.u and math.isnan(fixed.p)
    rel = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02), rh=0.5, formula=(1e-4, 50))
    assert rel.names[-1] == "formula" and close(rel.contributions[-1], 1e-4 * rel.value)
    plain = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02), rh=0.5)
    assert close(rel.u ** 2, plain.u ** 2 + (1e-4 * plain.value) ** 2)
    with pytest.raises(ValueError, match="no uncertain input 'Tn'"):
        unc.budget(kavlon.nozzle_qall_ptb, 101325.0, 293.15, 0.4, *NORMAL, 12.5, 2e-9, correlations={("T", "Tn"): 1})
    with pytest.raises(ValueError, match=r"\[-1, 1\]"):
        unc.budget(kavlon.density_air, (101325.0, 5.0), (293.15, 0.02), 0.5, correlations={("p", "T"): 1.5})
    with pytest.raises(TypeError, match="no derivatives"):
        unc.budget(kavlon.density_air2, 1013.25, 20.0, 50.0)
    with pytest.raises(TypeError, match="needs rh"):
        unc.budget(kavlon.density_air, p=101325.0, T=293.15)
    with pytest.raises(ValueError, match="negative, NaN or infinite"):
        unc.budget(kavlon.density_air, (101325.0, -5.0), 293.15, 0.5)


def test_monte_carlo_through_the_engine():
    """Seeded runs repeat; with normal inputs only (the hygrometer normal
    too) the framework is validated against the adaptive run, as the C++
    tests find for the same state; the rectangular hygrometer of the docs
    is not."""
    normal = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02), rh=(0.5, 0.01))
    a, b = normal.mc(seed=3), normal.mc(seed=3)
    assert a.__dict__ == b.__dict__ and a.converged and a.validated
    assert abs(a.u - normal.u) <= 2 * a.delta
    fixed = normal.mc(draws=10000, seed=5, interval="symmetric")
    assert fixed.draws == 10000 and fixed.runs == 1
    rect = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02), rh=unc.half_width(0.5, 0.02))
    assert not rect.mc(seed=1).validated
    flows = unc.budget(kavlon.lfe_qall, **LFE)
    m = flows.Qm.mc(draws=20000, seed=2)
    assert abs(m.u - flows.Qm.u) <= 0.05 * flows.Qm.u and m.shortest[0] < flows.Qm.value < m.shortest[1]


# ---- the editions' densities (EDITION_MODELS) ---------------------------------

def _edition_xv(name, x):
    """xv of a model's reading through kavlon.humidity (x: the arguments)."""
    from kavlon import humidity as h
    p, T = x["p"], x["T"]
    return {"density_edition_rh": lambda: h.xv_from_rh(x["rh"], p, T, equation=x["equation"]),
            "density_edition_rh_h": lambda: h.xv_from_rh(x["rh_h"], x["p_h"], x["T_h"], equation=x["equation"]),
            "density_edition_dew_point": lambda: h.xv_from_dew_point(x["Td"], p),
            "density_edition_dew_point_h": lambda: h.xv_from_dew_point(x["Td"], x["p_h"]),
            "density_edition_frost_point": lambda: h.xv_from_frost_point(x["Tf"], p),
            "density_edition_frost_point_h": lambda: h.xv_from_frost_point(x["Tf"], x["p_h"]),
            "density_edition_xv": lambda: x["xv"],
            "density_edition_mixing_ratio": lambda: h.xv_from_mixing_ratio(x["w"])}[name]()


def _edition_rho(name, x):
    from kavlon import humidity as h
    return h.density(x["p"], x["T"], _edition_xv(name, x), equation=x["equation"], co2=x["co2"])


EDITION_STATES = {
    "density_edition_rh": {"rh": 0.5},
    "density_edition_rh_h": {"rh_h": 0.4, "p_h": 100000.0, "T_h": 295.15},
    "density_edition_dew_point": {"Td": 282.42},
    "density_edition_dew_point_h": {"Td": 290.0, "p_h": 700000.0},
    "density_edition_frost_point": {"Tf": 233.15},
    "density_edition_frost_point_h": {"Tf": 253.15, "p_h": 700000.0},
    "density_edition_xv": {"xv": 0.012},
    "density_edition_mixing_ratio": {"w": 7.29e-3},
}
# Central-difference steps (SI): truncation h^2/6 |f'''| and rounding
# eps |f|/h are below 1e-8 of each c_i here; required: 1e-7 relative.
STEPS = {"p": 1.0, "T": 1e-3, "rh": 1e-5, "rh_h": 1e-5, "p_h": 1.0, "T_h": 1e-3, "Td": 1e-3, "Tf": 1e-3,
         "xv": 1e-7, "w": 1e-7, "co2": 1e-6}


@pytest.mark.parametrize("name", sorted(unc.EDITION_MODELS))
@pytest.mark.parametrize("equation", ["cipm-81", "cipm-81/91", "cipm-2007"])
def test_edition_budget_against_the_packages_density(name, equation):
    # The value: kavlon.humidity.density's double; c_i: central differences
    # of it; the formula's u_r the last row, named; u_c from the rows.
    from kavlon import humidity as h
    _, names, _ = unc.EDITION_MODELS[name]
    x = dict({"p": 101325.0, "T": 293.15, "co2": 450e-6, "equation": equation}, **EDITION_STATES[name])
    u = {q: STEPS[q] * 10.0 for q in names}
    b = unc.budget(name, equation=equation, **{q: (x[q], u[q]) for q in names})
    assert bits(b.value) == bits(_edition_rho(name, x))
    ur = h.formula_uncertainty(equation)
    assert b.names == tuple(names) + ("formula u_r (%s)" % equation.upper(),)
    assert b.standard_uncertainties[-1] == ur and b.sensitivities[-1] == b.value
    uc2 = (ur * b.value) ** 2
    for i, q in enumerate(names):
        up = _edition_rho(name, dict(x, **{q: x[q] + STEPS[q]}))
        down = _edition_rho(name, dict(x, **{q: x[q] - STEPS[q]}))
        c = (up - down) / (2 * STEPS[q])
        assert b.sensitivities[i] == pytest.approx(c, rel=1e-7, abs=1e-12 * abs(b.value)), q
        uc2 += (c * u[q]) ** 2
    assert b.u == pytest.approx(math.sqrt(uc2), rel=1e-7)


def test_edition_budget_monte_carlo_and_its_options():
    b = unc.budget("density_edition_dew_point", p=(101325.0, 5.0), T=(293.15, 0.02), Td=(282.42, 0.1),
                   co2=(450e-6, 50e-6), equation="cipm-2007")
    m = b.mc(seed=1)
    assert m.converged and m.validated and abs(m.u - b.u) <= m.tolerance
    # formula=0 leaves the formula out, of the budget and of the draws.
    bare = unc.budget("density_edition_dew_point", p=(101325.0, 5.0), T=(293.15, 0.02), Td=(282.42, 0.1),
                      co2=(450e-6, 50e-6), equation="cipm-2007", formula=0)
    assert bare.names == ("p", "T", "Td", "co2")
    assert bare.u ** 2 == pytest.approx(b.u ** 2 - (22e-6 * b.value) ** 2, rel=1e-12)
    assert abs(bare.mc(seed=1).u - bare.u) <= m.tolerance
    # co2 defaults to the equations' 0.0004, exactly.
    d = unc.budget("density_edition_xv", 101325.0, 293.15, 0.01, equation="cipm-2007")
    assert d.values[3] == 0.0004
    assert "density_edition_frost_point_h" in unc.models() and "density_air" in unc.models()
    with pytest.raises(kavlon.KavlonError, match="density_edition_dew_point"):
        unc.budget("density_edition_dewpoint", 101325.0, 293.15, 282.0)
    with pytest.raises(unc.UncertaintyError, match="Td"):
        unc.budget("density_edition_dew_point", 101325.0, 293.15, (282.42, -0.1))
    with pytest.raises(kavlon.KavlonError, match="equation"):
        unc.budget("density_edition_dew_point", 101325.0, 293.15, 282.42, equation="cipm-1991")
    with pytest.raises(kavlon.KavlonError, match="one state"):
        unc.budget("density_edition_dew_point", 101325.0, np.array([293.15, 294.15]), 282.42)
