"""The uncertainty of Kavlon's results after the GUM (JCGM 100:2008).

budget(function, ...) evaluates the law of propagation of uncertainty for
one of the package's computing functions, with sensitivity coefficients
that are the exact partial derivatives of the library's own formulas (the
formula templates evaluated over a forward-mode derivative type in the
compiled extension kavlon._unc; their values are the exports' doubles, bit
for bit):

    >>> import kavlon
    >>> from kavlon import uncertainty as unc
    >>> b = unc.budget(kavlon.density_air, p=(101325.0, 5.0), T=(293.15, 0.02),
    ...                rh=unc.half_width(0.50, 0.02, "rectangular"))
    >>> b.value, b.u, b.k, b.U                       # kg/m3, 95 %
    >>> b.table                                      # a pandas DataFrame
    >>> b.mc(seed=1)                                 # Monte Carlo, JCGM 101

An input is a number or an array (known exactly), a tuple (x, u) (normal,
standard uncertainty u), an uncertainties ufloat (its nominal value and
standard deviation), or one of standard(), expanded(), half_width() and
type_a() (GUM 4.2, 4.3).  Arrays of states broadcast and give arrays of
u, U, k, dof: the derivatives come from numpy generalised ufuncs, one
compiled loop over all states.  correlations={("T", "T_n"): 1.0} names
correlated inputs by their argument names (GUM 5.2.2); coverage=0.95 sets
the coverage probability (Student's t with the Welch-Satterthwaite degrees
of freedom, GUM G.4.1), coverage_factor=2.0 a fixed k instead; formula=
(relative, dof) adds the formula's own relative standard uncertainty as an
input "formula" (none by default; Kavlon states none of its own).

The flows of nozzle_qall_ptb and lfe_qall come as FlowBudgets: a Budget per
flow (.Qv, .Qm, .Qn) and their covariance and correlation matrices (JCGM
102:2011, 6.2.1.3).

Every input is checked once, before anything is computed, by the C++
engine's rule; a refused one raises UncertaintyError (a ValueError) naming
it.  A single state goes through the engine in one call (budget_one).

The same numbers come from the C++ engine (kavlon/uncertainty.hpp) and from
the package's functions called with uncertainties' ufloats, which return
ufloats carrying these derivatives (see docs/python.md, "Uncertainty").
"""
import math
import warnings

import numpy as np

from . import _arrays, _table
from ._errors import ArgumentTypeError, ModeNotIntegralError, UncertaintyError, bool_mode_error
from ._errors import fail as _fail

try:
    from . import _unc
except ImportError:  # without the compiled extension (the ctypes path)
    _unc = None

__all__ = ["budget", "Budget", "FlowBudgets", "MonteCarlo", "Input", "standard", "expanded",
           "half_width", "type_a", "derivatives", "models", "FUNCTIONS", "EDITION_MODELS", "MODELS",
           "UncertaintyError", "UncertaintyWarning"]



class UncertaintyWarning(UserWarning):
    """A Monte Carlo run with fewer draws than 10^4/(1 - p) (JCGM 101 7.2.2),
    or an adaptive run that stopped at max_draws before it converged."""

INF = math.inf

# The functions with derivatives: those of the SI arguments (the "2"
# functions in practical units have none; convert the uncertainties).
FUNCTIONS = ("density_air", "density_air_h", "viscosity_dry_air_kw", "viscosity_hum_air_kw",
             "viscosity_hum_air_kwh", "nozzle_qv_ptb", "nozzle_qm_ptb", "nozzle_qn_ptb",
             "nozzle_qall_ptb", "lfe_qall")

# The density after an edition of the CIPM equation (kavlon.humidity.density)
# from a humidity reading, as models of budget() by name: model -> (the
# reading in the C++ engine's EditionModel, the arguments, their SI units).
# A dew or frost point is read at p, or, for the "_h" models, at p_h; co2 is
# the CO2 mole fraction, an input of every model (default 0.0004 mol/mol,
# exactly the equations' reference); equation= names the edition
# ("cipm-81", "cipm-81/91", "cipm-2007", as kavlon.humidity; default
# cipm-81).  The formula's own relative standard uncertainty u_r is the
# budget's last input, named "formula u_r (CIPM-2007)" (its value from
# kavlon.humidity.formula_uncertainty unless formula= gives another; 0
# leaves it out).  One state only.
EDITION_MODELS = {
    "density_edition_rh": (0, ("p", "T", "rh", "co2"), ("Pa", "K", "1", "mol/mol")),
    "density_edition_rh_h": (1, ("p", "T", "rh_h", "p_h", "T_h", "co2"), ("Pa", "K", "1", "Pa", "K", "mol/mol")),
    "density_edition_dew_point": (2, ("p", "T", "Td", "co2"), ("Pa", "K", "K", "mol/mol")),
    "density_edition_dew_point_h": (3, ("p", "T", "Td", "p_h", "co2"), ("Pa", "K", "K", "Pa", "mol/mol")),
    "density_edition_frost_point": (4, ("p", "T", "Tf", "co2"), ("Pa", "K", "K", "mol/mol")),
    "density_edition_frost_point_h": (5, ("p", "T", "Tf", "p_h", "co2"), ("Pa", "K", "K", "Pa", "mol/mol")),
    "density_edition_xv": (6, ("p", "T", "xv", "co2"), ("Pa", "K", "mol/mol", "mol/mol")),
    "density_edition_mixing_ratio": (7, ("p", "T", "w", "co2"), ("Pa", "K", "kg/kg", "mol/mol")),
}
# Every model budget() takes by name.
MODELS = FUNCTIONS + tuple(EDITION_MODELS)


def models():
    """The names of the models that budget() takes.

    The package's functions with derivatives (FUNCTIONS), then the density
    after an edition of the CIPM equation from each humidity reading
    (EDITION_MODELS).

    Returns
    -------
    tuple of str
        The model names, FUNCTIONS first.

    See Also
    --------
    budget : The budget of one of them.

    Examples
    --------
    >>> from kavlon import uncertainty
    >>> uncertainty.models()[-2:]
    ('density_edition_xv', 'density_edition_mixing_ratio')
    """
    return MODELS


_DISTRIBUTIONS = {"normal": 0, "rectangular": 1, "triangular": 2, "U-shaped": 3, "t": 4}
# u/a of GUM 4.3.7, 4.3.9 and the arcsine distribution, as the C++ engine has them.
_PER_HALF_WIDTH = {"normal": 1.0, "rectangular": 1.0 / math.sqrt(3.0), "triangular": 1.0 / math.sqrt(6.0),
                   "U-shaped": 1.0 / math.sqrt(2.0), "t": 1.0}


def _need_extension():
    if _unc is None:
        raise ImportError("kavlon.uncertainty needs the compiled extension kavlon._unc, which this "
                          "installation of kavlon lacks (or KAVLON_NO_EXTENSION is set)")


def _function_name(function):
    name = function if isinstance(function, str) else getattr(function, "__name__", None)
    if name not in FUNCTIONS:
        raise ArgumentTypeError("kavlon.uncertainty: no derivatives of %r; these functions have them: %s (and "
                                "budget() takes the models %s)"
                                % (function, ", ".join(FUNCTIONS), ", ".join(EDITION_MODELS)))
    return name


# ---- inputs -------------------------------------------------------------------

class Input:
    """An input quantity: estimate, standard uncertainty u (in the unit of
    the estimate), distribution and degrees of freedom (GUM 4.2, 4.3).
    value and u may be arrays (states)."""

    __slots__ = ("value", "u", "distribution", "dof")

    def __init__(self, value, u=0.0, distribution="normal", dof=INF):
        if distribution not in _DISTRIBUTIONS:
            raise UncertaintyError("kavlon.uncertainty: distribution %r is none of %s"
                             % (distribution, ", ".join(_DISTRIBUTIONS)))
        self.value = value
        self.u = u
        self.distribution = distribution
        try:
            self.dof = float(dof)
        except (TypeError, ValueError):
            raise UncertaintyError("kavlon.uncertainty: degrees of freedom are a number of 1 or more, or "
                                   "math.inf, not %r" % (dof,)) from None

    @property
    def half_width(self):
        """a of the interval [x - a, x + a] (u itself for normal and t)."""
        return np.asarray(self.u) / _PER_HALF_WIDTH[self.distribution]

    def __repr__(self):
        return "Input(value=%r, u=%r, distribution=%r, dof=%r)" % (self.value, self.u, self.distribution,
                                                                     self.dof)


def standard(value, u, dof=INF):
    """An input with a normal distribution and a standard uncertainty.

    GUM 4.2 and 4.3: the estimate and its standard uncertainty u as they
    are known.

    Parameters
    ----------
    value : float or array_like
        Estimate of the quantity, in the unit of the function's argument.
    u : float or array_like
        Standard uncertainty, in the same unit; 0 for a quantity known
        exactly.
    dof : float, optional
        Degrees of freedom of u (math.inf, the default: known exactly).

    Returns
    -------
    Input
        The input, for budget().

    See Also
    --------
    budget : The budget these inputs go into.

    References
    ----------
    .. [1] JCGM 100:2008, Evaluation of measurement data - Guide to the
       expression of uncertainty in measurement (GUM).

    Examples
    --------
    >>> from kavlon import uncertainty as unc
    >>> unc.standard(293.15, 0.02, dof=12)
    Input(value=293.15, u=0.02, distribution='normal', dof=12.0)
    """
    return Input(value, u, "normal", dof)


def expanded(value, U, k, dof=INF):
    """An input with a normal distribution from an expanded uncertainty.

    u = U/k (GUM 4.3.3): a certificate's expanded uncertainty U stated with
    its coverage factor k.

    Parameters
    ----------
    value : float or array_like
        Estimate of the quantity, in the unit of the function's argument.
    U : float or array_like
        Expanded uncertainty, in the same unit.
    k : float
        Coverage factor it was stated with, a finite number above 0.
    dof : float, optional
        Degrees of freedom of u (math.inf, the default).

    Returns
    -------
    Input
        The input, for budget().

    Raises
    ------
    UncertaintyError
        A coverage factor that is not a finite number above 0.

    See Also
    --------
    budget : The budget these inputs go into.

    References
    ----------
    .. [1] JCGM 100:2008, Evaluation of measurement data - Guide to the
       expression of uncertainty in measurement (GUM).

    Examples
    --------
    >>> from kavlon import uncertainty as unc
    >>> unc.expanded(101325.0, 10.0, 2.0)
    Input(value=101325.0, u=5.0, distribution='normal', dof=inf)
    """
    if not (isinstance(k, (int, float, np.floating, np.integer)) and math.isfinite(k) and k > 0):
        raise UncertaintyError("kavlon.uncertainty.expanded: the coverage factor k is a finite number above 0, "
                               "not %r" % (k,))
    return Input(value, np.asarray(U) / k if np.ndim(U) else U / k, "normal", dof)


def half_width(value, a, distribution="rectangular", dof=INF):
    """An input known to lie within value - a and value + a.

    Rectangular, triangular or U-shaped on that interval: u = a/sqrt(3),
    a/sqrt(6) or a/sqrt(2) (GUM 4.3.7, 4.3.9).

    Parameters
    ----------
    value : float or array_like
        Centre of the interval, in the unit of the function's argument.
    a : float or array_like
        Half-width of the interval, in the same unit.
    distribution : {"rectangular", "triangular", "U-shaped"}, optional
        The distribution over the interval ("rectangular", the default).
    dof : float, optional
        Degrees of freedom of u (math.inf, the default).

    Returns
    -------
    Input
        The input, for budget().

    Raises
    ------
    UncertaintyError
        Another distribution.

    See Also
    --------
    budget : The budget these inputs go into.

    References
    ----------
    .. [1] JCGM 100:2008, Evaluation of measurement data - Guide to the
       expression of uncertainty in measurement (GUM).

    Examples
    --------
    >>> from kavlon import uncertainty as unc
    >>> unc.half_width(0.5, 0.02)
    Input(value=0.5, u=0.011547005383792518, distribution='rectangular', dof=inf)
    """
    if distribution not in ("rectangular", "triangular", "U-shaped"):
        raise UncertaintyError("kavlon.uncertainty.half_width: rectangular, triangular or U-shaped, not %r"
                         % (distribution,))
    f = _PER_HALF_WIDTH[distribution]
    return Input(value, np.asarray(a) * f if np.ndim(a) else a * f, distribution, dof)


def type_a(mean, s_mean, dof):
    """An input from a Type A evaluation of repeated observations.

    The mean of n observations with the experimental standard deviation of
    the mean s/sqrt(n) and n - 1 degrees of freedom (GUM 4.2.3); Monte
    Carlo draws it from the scaled and shifted t-distribution (JCGM 101
    6.4.9).

    Parameters
    ----------
    mean : float or array_like
        Mean of the observations, in the unit of the function's argument.
    s_mean : float or array_like
        Experimental standard deviation of the mean, s/sqrt(n).
    dof : float
        Degrees of freedom, n - 1.

    Returns
    -------
    Input
        The input, for budget().

    See Also
    --------
    budget : The budget these inputs go into.

    References
    ----------
    .. [1] JCGM 100:2008, Evaluation of measurement data - Guide to the
       expression of uncertainty in measurement (GUM).
    .. [2] JCGM 101:2008, Propagation of distributions using a Monte Carlo
       method.

    Examples
    --------
    >>> from kavlon import uncertainty as unc
    >>> unc.type_a(293.15, 0.004, 9)
    Input(value=293.15, u=0.004, distribution='t', dof=9.0)
    """
    return Input(mean, s_mean, "t", dof)


def _is_ufloat(x):
    return type(x).__module__.startswith("uncertainties")


def _as_input(name, x):
    if isinstance(x, Input):
        return x
    if isinstance(x, tuple):
        if len(x) != 2:
            raise ArgumentTypeError("kavlon.uncertainty: %s=(value, u) takes two numbers, not %d" % (name, len(x)))
        return Input(x[0], x[1])
    if _is_ufloat(x):
        return Input(x.nominal_value, x.std_dev)
    return Input(x, 0.0)


# ---- the derivatives ----------------------------------------------------------

def derivatives(function, *args):
    """The value of a computing function and its partial derivatives.

    The derivatives with respect to every input come from the library's
    formulas themselves (exact first derivatives, the value the
    function's own double), one compiled loop over all states.

    Parameters
    ----------
    function : str or callable
        One of FUNCTIONS, by name or as kavlon's function.
    *args : float or array_like
        The function's arguments, in its order; they broadcast.

    Returns
    -------
    value : float or ndarray
        The function's value (for nozzle_qall_ptb and lfe_qall the three
        flows, on a last axis of 3).
    gradient : ndarray
        The partial derivatives, the last axis over the arguments (for the
        flows the Jacobian, axes (..., 3, n); lfe_qall: n = 13, every
        argument but the mode).

    Raises
    ------
    KavlonError
        lfe_qall's status, as kavlon.lfe_qall raises it.

    See Also
    --------
    budget : The budget built on them.

    Examples
    --------
    >>> from kavlon import uncertainty as unc
    >>> value, gradient = unc.derivatives("density_air", 101325.0, 293.15, 0.5)
    >>> value
    1.1992636962428962
    >>> gradient
    array([ 1.18920379e-05, -4.42730940e-03, -1.04670178e-02])
    """
    _need_extension()
    name = _function_name(function)
    if name == "lfe_qall":
        mode = args[7]
        if isinstance(mode, (bool, np.bool_)):
            raise bool_mode_error("lfe_qall")
        m = np.asarray(mode, dtype=float)
        if not np.all(np.isfinite(m) & (np.floor(m) == m)):
            raise ModeNotIntegralError("lfe_qall", mode)
        with np.errstate(all="ignore"):  # as the package's array path: no warnings
            y, J, status = _unc.lfe_qall(*args)
        bad = np.asarray(status) != 0
        if bad.any():
            index = tuple(int(i) for i in np.unravel_index(int(np.argmax(bad)), bad.shape)) if bad.ndim else None
            _fail(int(np.asarray(status)[bad].flat[0]), "LFEQall", index, int(bad.sum()) if bad.ndim else None)
        return y, J
    with np.errstate(all="ignore"):
        return getattr(_unc, name)(*args)


# ---- propagation --------------------------------------------------------------

def _coverage_factor(dof, p, k):
    if k is not None:
        return np.full(np.shape(dof), float(k)) if np.ndim(dof) else float(k)
    d = np.asarray(dof, dtype=float)
    unique, inverse = np.unique(d, return_inverse=True)
    factors = np.array([_unc.coverage_factor(p, math.nan, float(nu)) for nu in unique])
    out = factors[inverse].reshape(d.shape)
    return out if d.ndim else float(out)


def _shown(unit):
    """The unit as printed: none for the nozzle's flows, whose unit is K's."""
    return "" if unit.startswith("unit of") else " " + unit


def _scalar(x):
    return float(x) if np.ndim(x) == 0 else x


class MonteCarlo:
    """The Monte Carlo result of JCGM 101 (7.6, 7.7, 7.9) and the validation
    of the GUM framework against it (8): value, u, the shortest and the
    probabilistically symmetric coverage intervals (low, high), p, draws,
    runs, tolerance (delta of u at digits significant digits), adaptive,
    converged (False for a fixed M, which is not tested), interval (the one
    held and validated), digits; d_low, d_high, delta, validated."""

    def __init__(self, result, unit):
        self.__dict__.update(result)
        self.shortest = tuple(self.shortest)
        self.symmetric = tuple(self.symmetric)
        self.unit = unit

    def __repr__(self):
        u = _shown(self.unit)
        state = ("fixed M, not tested for convergence" if not self.adaptive else
                 "adaptive, converged to delta = %.3g%s" % (self.tolerance, u) if self.converged else
                 "adaptive, NOT converged: stopped before delta = %.3g%s was met" % (self.tolerance, u))
        return ("Monte Carlo: M = %d in %d run%s, %s\n  y = %.10g%s, u(y) = %.4g%s\n"
                "  shortest %g %% interval [%.10g, %.10g]%s, symmetric [%.10g, %.10g]%s\n"
                "  GUM framework against the %s interval: d_low = %.3g%s, d_high = %.3g%s, delta = %.3g%s: %s"
                % (self.draws, self.runs, "" if self.runs == 1 else "s", state, self.value, u, self.u, u,
                   100 * self.p, self.shortest[0], self.shortest[1], u, self.symmetric[0], self.symmetric[1], u,
                   self.interval, self.d_low, u, self.d_high, u, self.delta, u,
                   "validated" if self.validated else "not validated"))


class Budget:
    """The budget of one result (GUM 5.1.2, 5.2.2, G.4.1, 6): value, u
    (u_c), dof (nu_eff), k, U, p (NaN with a fixed k); per input its
    sensitivity coefficient, contribution c_i u(x_i) and share of u_c^2
    (arrays over the states, the inputs on the last axis); table, a pandas
    DataFrame; mc(), Monte Carlo of the same state."""

    def __init__(self, function, which, names, units, unit, inputs, correlations, value, sensitivities,
                 p, k, mode=None):
        self.function = function
        self.which = which
        self.names = tuple(names)
        self.units = tuple(units)
        self.unit = unit
        self.inputs = tuple(inputs)
        self.correlations = tuple(correlations)
        self.mode = mode
        shape = np.shape(value)
        # An input known exactly contributes nothing, whatever its
        # sensitivity (as in the engine).
        self.values = np.stack([np.broadcast_to(np.asarray(x.value, dtype=float), shape) for x in inputs], -1)
        self.standard_uncertainties = np.stack(
            [np.broadcast_to(np.asarray(x.u, dtype=float), shape) for x in inputs], -1)
        c = np.asarray(sensitivities, dtype=float)
        with np.errstate(invalid="ignore"):
            ci = np.where(self.standard_uncertainties == 0.0, 0.0, c * self.standard_uncertainties)
        squares = np.sum(ci * ci, axis=-1)
        cross = np.zeros(shape)
        for i, j, r in self.correlations:
            cross = cross + 2.0 * r * ci[..., i] * ci[..., j]
        variance = squares + cross
        uc = np.sqrt(variance)
        if not shape and not (math.isfinite(float(value)) and math.isfinite(float(uc))):
            raise UncertaintyError("kavlon.uncertainty: %s: the result or its uncertainty is not finite at these "
                                   "inputs (value %r, u %r)" % (function, float(value), float(uc)))
        dof = _effective_dof(ci, self.inputs, self.correlations, shape)
        with np.errstate(divide="ignore", invalid="ignore"):
            self.shares = np.where(variance[..., None] > 0.0, ci * ci / variance[..., None], 0.0)
            self.correlation_share = _scalar(np.where(variance > 0.0, cross / variance, 0.0))
        self.value = _scalar(np.asarray(value, dtype=float))
        self.sensitivities = c
        self.contributions = ci
        self.u = _scalar(uc)
        self.dof = _scalar(dof)
        self.k = _coverage_factor(self.dof, p, k)
        self.U = _scalar(self.k * uc)
        self.p = math.nan if k is not None else p

    @classmethod
    def _of_one_state(cls, function, which, names, units, unit, inputs, pairs, result, p):
        """The Budget of one state from the engine's budget_one (the same
        fields as __init__ computes over arrays)."""
        b = cls.__new__(cls)
        value, u, dof, k, U, correlation_share, c, ci, shares = result
        b.function, b.which, b.names, b.units, b.unit = function, which, tuple(names), tuple(units), unit
        b.inputs, b.correlations, b.mode = tuple(inputs), tuple(pairs), None
        b.values = np.array([float(x.value) for x in inputs])
        b.standard_uncertainties = np.array([float(x.u) for x in inputs])
        b.sensitivities, b.contributions, b.shares = np.array(c), np.array(ci), np.array(shares)
        b.correlation_share = correlation_share
        b.value, b.u, b.dof, b.k, b.U, b.p = value, u, dof, k, U, p
        return b

    def _labelled(self, axes, label):
        """self with the results of each state (value, u, dof, k, U,
        correlation_share) as pandas objects on axes, the per-input arrays as
        they are; the table's states by their labels."""
        for field in ("value", "u", "dof", "k", "U", "correlation_share"):
            setattr(self, field, _arrays._rebuild(np.broadcast_to(getattr(self, field), self.values.shape[:-1]),
                                                  axes, label))
        self._axes = axes
        return self

    _axes = None

    @property
    def table(self):
        """The budget as a pandas DataFrame, one row per input (for arrays of
        states a row per state and input, the index (state, quantity)):
        unit, value, u, distribution, sensitivity, contribution, share,
        dof."""
        import pandas as pd
        n = len(self.names)
        shape = np.shape(self.value)
        columns = {
            "unit": np.tile(np.array(self.units, dtype=object), int(np.prod(shape))),
            "value": self.values.reshape(-1),
            "u": self.standard_uncertainties.reshape(-1),
            "distribution": np.tile(np.array([x.distribution for x in self.inputs], dtype=object),
                                    int(np.prod(shape))),
            "sensitivity": self.sensitivities.reshape(-1),
            "contribution": self.contributions.reshape(-1),
            "share": self.shares.reshape(-1),
            "dof": np.tile(np.array([x.dof for x in self.inputs]), int(np.prod(shape))),
        }
        if shape and self._axes is not None:
            states = list(self._axes[0]) if len(shape) == 1 else \
                [(r, c) for r in self._axes[0] for c in self._axes[1]]
            index = pd.MultiIndex.from_tuples([(s, q) for s in states for q in self.names],
                                              names=["state", "quantity"])
        elif shape:
            states = [tuple(int(i) for i in np.unravel_index(s, shape)) if len(shape) > 1 else s
                      for s in range(int(np.prod(shape)))]
            index = pd.MultiIndex.from_product([states, list(self.names)], names=["state", "quantity"])
        else:
            index = pd.Index(list(self.names), name="quantity")
        return pd.DataFrame(columns, index=index)

    def mc(self, draws=0, seed=1, p=None, digits=2, max_draws=20_000_000, interval="symmetric"):
        """Monte Carlo of this state after JCGM 101 through the C++ engine
        (the double routines over the draws): draws=0 runs the adaptive
        procedure (7.9) to the numerical tolerance of digits significant
        digits of u (1 to 6), at most max_draws; draws=M a fixed M of at
        least 100/(1 - p) (2000 at 95 %) and at most 10^8, with an
        UncertaintyWarning under 10^4/(1 - p) (7.2.2); seed makes a run
        repeatable; interval "symmetric" (default) or "shortest" is the one
        held stable and compared with y +- U in the validation (8).  p: the
        coverage probability (the budget's unless given).  One state only.
        The result says whether the adaptive run converged (an
        UncertaintyWarning too where it did not).  Refused inputs and
        options raise UncertaintyError."""
        if np.ndim(self.value):
            raise UncertaintyError("kavlon.uncertainty: Monte Carlo runs one state, not an array of states")
        if interval not in ("shortest", "symmetric"):
            raise UncertaintyError("kavlon.uncertainty: interval is 'shortest' or 'symmetric', not %r" % (interval,))
        for label, v in (("draws", draws), ("max_draws", max_draws), ("digits", digits), ("seed", seed)):
            if isinstance(v, bool) or not isinstance(v, (int, np.integer)):
                raise UncertaintyError("kavlon.uncertainty: %s is a whole number, not %r" % (label, v))
            if v < 0:
                raise UncertaintyError("kavlon.uncertainty: %s is 0 or more, not %r" % (label, v))
        if draws > 2 ** 62 or max_draws > 2 ** 62 or digits > 2 ** 30 or seed >= 2 ** 64:
            raise UncertaintyError("kavlon.uncertainty: too many Monte Carlo draws: at most 100000000")
        p = (0.95 if math.isnan(self.p) else self.p) if p is None else p
        if self._edition is not None:
            r = self._edition_mc(seed, draws, p, digits, max_draws, interval)
            return self._mc_result(r, interval, digits, draws, p)
        n = len(self.names) - (1 if self.names[-1:] == ("formula",) else 0)
        if n != len(self.names):
            raise UncertaintyError("kavlon.uncertainty: Monte Carlo of a budget with the formula's uncertainty "
                             "is not available")
        inputs = self.inputs
        r = _unc.monte_carlo(self.function, int(self.mode or 0), self.which,
                             [float(x.value) for x in inputs], [float(x.u) for x in inputs],
                             [_DISTRIBUTIONS[x.distribution] for x in inputs], [x.dof for x in inputs],
                             list(self.correlations), int(seed), int(draws), float(p), int(digits), int(max_draws),
                             interval == "symmetric", float(self.value), float(self.U))
        return self._mc_result(r, interval, digits, draws, p)

    # The edition's model (equation, reading, u_r) of a budget of an
    # EDITION_MODELS model, else None.
    _edition = None

    def _edition_mc(self, seed, draws, p, digits, max_draws, interval):
        eq, index, ur = self._edition
        inputs = self.inputs[:len(self.inputs) - (1 if ur > 0 else 0)]
        return _unc.edition_monte_carlo(eq, index, [float(x.value) for x in inputs], [float(x.u) for x in inputs],
                                        [_DISTRIBUTIONS[x.distribution] for x in inputs], [x.dof for x in inputs],
                                        list(self.correlations), int(seed), int(draws), float(p), int(digits),
                                        int(max_draws), interval == "symmetric", float(self.value), float(self.U),
                                        float(ur))

    def _mc_result(self, r, interval, digits, draws, p):
        r["interval"] = interval
        r["digits"] = int(digits)
        if draws and draws < 1e4 / (1.0 - p):
            warnings.warn("kavlon.uncertainty: %d draws, fewer than 10^4/(1 - p) = %d (JCGM 101 7.2.2): the "
                          "interval's ends are uncertain" % (draws, math.ceil(1e4 / (1.0 - p))), UncertaintyWarning,
                          stacklevel=3)
        if r["adaptive"] and not r["converged"]:
            warnings.warn("kavlon.uncertainty: the adaptive Monte Carlo run stopped at %d draws before its "
                          "tolerance %.3g was met: not converged" % (r["draws"], r["tolerance"]), UncertaintyWarning,
                          stacklevel=3)
        return MonteCarlo(r, self.unit)

    def __repr__(self):
        if np.ndim(self.value):
            return "<kavlon.uncertainty.Budget of %s over %s states>" % (self.function, np.shape(self.value))
        rows = [("i", "quantity", "unit", "estimate", "kind", "distribution", "u(x_i)", "c_i", "unit of c_i",
                 "u_i(y)", "share", "nu_i")]
        for i, (name, unit, x) in enumerate(zip(self.names, self.units, self.inputs)):
            exact = float(self.standard_uncertainties[i]) == 0.0
            kind = "exact" if exact else "Type A" if x.distribution == "t" else \
                "standard" if x.distribution == "normal" else "half-width"
            rows.append((str(i + 1), name, unit, "%.10g" % self.values[i], kind,
                         "-" if exact else x.distribution, "%.4g" % self.standard_uncertainties[i],
                         "%.4g" % self.sensitivities[i], _per(self.unit, unit), "%.4g" % self.contributions[i],
                         "%.1f %%" % (100 * self.shares[i]), "inf" if x.dof == INF else "%.6g" % x.dof))
        if self.correlation_share != 0.0:
            rows.append(("", "(correlations)", "", "", "", "", "", "", "", "",
                         "%.1f %%" % (100 * self.correlation_share), ""))
        width = [max(len(r[c]) for r in rows) for c in range(len(rows[0]))]
        left = (False, True, True, False, True, True, False, False, True, False, False, False)
        text = "\n".join("  ".join(s.ljust(w) if left[c] else s.rjust(w)
                                   for c, (s, w) in enumerate(zip(r, width))).rstrip() for r in rows)
        unit = _shown(self.unit)
        y, U = _rounded(self.value, self.U)
        coverage = "k = %.4g, fixed" % self.k if math.isnan(self.p) else "k = %.4g, p = %g %%" % (self.k, 100 * self.p)
        return (text + "\ny = %s%s, U = %s%s (%s)\nu_c = %.2g%s, nu_eff = %s (U to two significant digits, GUM "
                "7.2.6; full doubles in value, u, U)"
                % (y, unit, U, unit, coverage, self.u, unit, "inf" if self.dof == INF else "%.6g" % self.dof))


def _per(result, unit):
    """The unit of c_i: the result's unit per the input's."""
    r = "(%s)" % result if "/" in result or " " in result else result
    if unit == "1":
        return result
    u = "(%s)" % unit if "/" in unit or " " in unit else unit
    return "%s/%s" % (r, u)


def _rounded(y, U):
    """y and U for a certificate (GUM 7.2.6): U to two significant digits, y
    to the same decimal place (as the kavlon tool prints them)."""
    if not (U > 0.0 and math.isfinite(U)):
        return "%.10g" % y, "%.4g" % U
    two = "%.1e" % U
    decimals = 1 - int(two.split("e")[1])
    if decimals <= 0:
        scale = 10.0 ** -decimals
        return "%.0f" % (round(y / scale) * scale), "%.0f" % float(two)
    return "%.*f" % (decimals, y), "%.*f" % (decimals, float(two))


class FlowBudgets:
    """The three flows of one nozzle or LFE call: a Budget per flow (Qv, Qm,
    Qn), values (..., 3), their covariance and correlation matrices
    (..., 3, 3) (JCGM 102:2011, 6.2.1.3)."""

    def __init__(self, budgets, covariance):
        self.Qv, self.Qm, self.Qn = budgets
        self.values = np.stack([np.asarray(b.value) for b in budgets], -1)
        self.covariance = covariance
        s = np.sqrt(np.diagonal(covariance, axis1=-2, axis2=-1))
        with np.errstate(divide="ignore", invalid="ignore"):
            self.correlation = covariance / (s[..., :, None] * s[..., None, :])

    def __iter__(self):
        return iter((self.Qv, self.Qm, self.Qn))

    def __repr__(self):
        if np.ndim(self.Qv.value):
            return "<kavlon.uncertainty.FlowBudgets of %s over %s states>" % (self.Qv.function,
                                                                               np.shape(self.Qv.value))
        lines = ["%s: %.10g%s, u = %.4g (%.3f %%), U = %.4g (k = %.4g)"
                 % (n, b.value, _shown(b.unit), b.u, 100 * b.u / abs(b.value), b.U, b.k)
                 for n, b in zip(("Qv", "Qm", "Qn"), self)]
        r = self.correlation
        lines.append("correlation r(Qv,Qm) = %.3f, r(Qv,Qn) = %.3f, r(Qm,Qn) = %.3f" % (r[0, 1], r[0, 2], r[1, 2]))
        return "\n".join(lines)


def _arguments(name, args, kwargs):
    row = _table.BY_NAME[name]
    names = [a.name for a in row.args]
    if len(args) > len(names):
        raise ArgumentTypeError("kavlon.uncertainty: %s takes %d arguments" % (name, len(names)))
    given = dict(zip(names, args))
    for key, x in kwargs.items():
        if key not in names:
            raise ArgumentTypeError("kavlon.uncertainty: %s has no argument %r (its arguments: %s)"
                            % (name, key, ", ".join(names)))
        if key in given:
            raise ArgumentTypeError("kavlon.uncertainty: %s given twice" % key)
        given[key] = x
    missing = [n for n in names if n not in given]
    if missing:
        raise ArgumentTypeError("kavlon.uncertainty: %s needs %s" % (name, ", ".join(missing)))
    return row, [given[n] for n in names]


def _check(name, quantity_names, inputs, correlations, coverage, coverage_factor):
    """Every input of a budget checked once, before anything is computed:
    the uncertainties (finite, 0 or more, in every state), the estimates of
    a single state (finite), the degrees of freedom (1 or more, or inf), the
    correlations (two different inputs by name, r in [-1, 1], each pair once
    in either order, the matrix positive semi-definite) and the coverage
    (p in (0, 1), or a fixed k finite and above 0); the last three by the
    engine's own rule (kavlon._unc.check).  Raises UncertaintyError; returns
    the correlations as (i, j, r) over the inputs."""
    for n, x in zip(quantity_names, inputs):
        u = np.asarray(x.u, dtype=float)
        if not np.all(np.isfinite(u) & (u >= 0)):
            raise UncertaintyError("kavlon.uncertainty: the uncertainty of %s is negative, NaN or infinite (it is a "
                                   "finite number, 0 or more)" % n)
        if np.ndim(x.value) == 0 and np.ndim(x.u) == 0 and not math.isfinite(float(x.value)):
            raise UncertaintyError("kavlon.uncertainty: the estimate of %s is NaN or infinite" % n)
    pairs = _pairs(name, quantity_names, correlations)
    p, k = _coverage_pk(coverage, coverage_factor)
    # The structure by the engine's rule: placeholders for the estimates
    # and uncertainties of arrays of states (checked above).
    try:
        _unc.check([0.0] * len(inputs), [0.0] * len(inputs), [_DISTRIBUTIONS[x.distribution] for x in inputs],
                   [x.dof for x in inputs], pairs, p, k)
    except UncertaintyError as e:
        raise _refused(e, name, quantity_names, inputs, coverage, coverage_factor) from None
    return pairs


def _coverage_pk(coverage, coverage_factor):
    """(p, k) for the engine: k NaN with a probability, p NaN with a fixed k
    (a k that is no number becomes -1, which the engine refuses)."""
    if coverage_factor is None:
        try:
            return float(coverage), math.nan
        except (TypeError, ValueError):
            return -1.0, math.nan
    try:
        k = float(coverage_factor)
    except (TypeError, ValueError):
        k = -1.0
    return math.nan, (-1.0 if math.isnan(k) else k)


def _refused(e, name, quantity_names, inputs, coverage, coverage_factor):
    """The UncertaintyError of the engine's (text, index) with the names of
    the inputs."""
    text, where = e.args
    if text.startswith("degrees of freedom"):
        return UncertaintyError("kavlon.uncertainty: %s: %s, not %r" % (quantity_names[where], text, inputs[where].dof))
    if text.startswith("the coverage"):
        return UncertaintyError("kavlon.uncertainty: %s: coverage=%r, coverage_factor=%r"
                                % (text, coverage, coverage_factor))
    if text.startswith("an uncertainty is"):
        return UncertaintyError("kavlon.uncertainty: the uncertainty of %s is negative, NaN or infinite (it is a "
                                "finite number, 0 or more)" % quantity_names[where])
    if text.startswith("an estimate is"):
        return UncertaintyError("kavlon.uncertainty: the estimate of %s is NaN or infinite" % quantity_names[where])
    if text.startswith("the result or its uncertainty"):
        return UncertaintyError("kavlon.uncertainty: %s: the result or its uncertainty is not finite at these inputs"
                                % name)
    return UncertaintyError("kavlon.uncertainty: %s" % text)


def _pairs(name, quantity_names, correlations):
    """The correlations by argument name as (i, j, r) over the inputs: two
    different inputs, r in [-1, 1], each pair once in either order."""
    pairs = []
    items = correlations.items() if hasattr(correlations, "items") else (
        (((c[0], c[1]), c[2]) for c in correlations) if correlations else ())
    seen = {}
    for (a, b), r in items:
        for q in (a, b):
            if q not in quantity_names:
                raise UncertaintyError("kavlon.uncertainty: correlation of %r: %s has no uncertain input %r"
                                       % (q, name, q))
        try:
            r = float(r)
        except (TypeError, ValueError):
            raise UncertaintyError("kavlon.uncertainty: the correlation r(%s, %s) = %r is not a number"
                                   % (a, b, r)) from None
        if a == b or not -1.0 <= r <= 1.0:
            raise UncertaintyError("kavlon.uncertainty: the correlation r(%s, %s) = %r must be in [-1, 1] between "
                                   "two inputs" % (a, b, r))
        key = frozenset((a, b))
        if key in seen:
            raise UncertaintyError("kavlon.uncertainty: the pair (%s, %s) is correlated twice (as (%s, %s) too); "
                                   "give each pair once" % ((a, b) + seen[key]))
        seen[key] = (a, b)
        pairs.append((quantity_names.index(a), quantity_names.index(b), r))
    return pairs


def _effective_dof(ci, inputs, pairs, shape):
    """nu_eff of the engine (WelchSatterthwaite, propagation.h) over the
    states: inputs joined by non-zero correlations form one term, their
    group's variance with the smallest nu of its contributing members;
    computed from the weights V_g / sum V, held to min nu_g <= nu_eff <=
    sum nu_g (a bound returned as it is) and a value between them within 16
    ulp of a whole number is that number."""
    n = len(inputs)
    parent = list(range(n))

    def root(i):
        while parent[i] != i:
            i = parent[i]
        return i
    for i, j, r in pairs:
        if r != 0.0:
            a, b = root(i), root(j)
            if a != b:
                parent[max(a, b)] = min(a, b)
    groups = {}
    for i in range(n):
        groups.setdefault(root(i), []).append(i)
    terms = []
    for g, members in groups.items():
        V = sum(ci[..., i] * ci[..., i] for i in members)
        for i, j, r in pairs:
            if r != 0.0 and root(i) == g:
                V = V + 2.0 * ci[..., i] * ci[..., j] * r
        nu = np.full(shape, INF)
        for i in members:
            nu = np.where((ci[..., i] != 0.0) & (inputs[i].dof < nu), inputs[i].dof, nu)
        terms.append((np.broadcast_to(V, shape), nu))
    total = sum(np.where(V > 0.0, V, 0.0) for V, _ in terms)
    fourth = np.zeros(shape)
    least = np.full(shape, INF)
    most = np.zeros(shape)
    with np.errstate(divide="ignore", invalid="ignore"):
        for V, nu in terms:
            counts = V > 0.0
            finite = counts & (nu != INF)
            w = np.where(finite, V / np.where(total > 0, total, 1.0), 0.0)
            fourth = fourth + np.where(finite, w * w / np.where(finite, nu, 1.0), 0.0)
            least = np.where(finite, np.minimum(least, nu), least)
            most = np.where(counts & (nu == INF), INF, np.where(finite, most + nu, most))
        dof = np.where((total > 0.0) & (fourth != 0.0), 1.0 / np.where(fourth != 0.0, fourth, 1.0), INF)
    bound = (dof <= least) | (dof >= most)
    dof = np.where(dof <= least, least, np.where(dof >= most, most, dof))
    whole = np.floor(dof + 0.5)
    with np.errstate(invalid="ignore"):
        near = ~bound & (np.abs(dof - whole) <= 16.0 * np.finfo(float).eps * whole)
    return np.where(near, whole, dof)


# One state of these goes through the engine in one call (budget_one): the
# same checks, the same numbers, some ten times faster than the arrays.
_ONE_STATE = frozenset(("density_air", "density_air_h", "viscosity_dry_air_kw", "viscosity_hum_air_kw",
                        "viscosity_hum_air_kwh", "nozzle_qv_ptb", "nozzle_qm_ptb", "nozzle_qn_ptb",
                        "nozzle_qall_ptb"))
_SCALARS = (float, int, np.float64)


def _one_state(name, row, quantity_names, units, inputs, correlations, coverage, coverage_factor):
    pairs = _pairs(name, quantity_names, correlations) if correlations else []
    p, k = _coverage_pk(coverage, coverage_factor)
    try:
        results, covariance = _unc.budget_one(name, [x.value for x in inputs], [x.u for x in inputs],
                                              [_DISTRIBUTIONS[x.distribution] for x in inputs],
                                              [x.dof for x in inputs], pairs, p, k)
    except UncertaintyError as e:
        raise _refused(e, name, quantity_names, inputs, coverage, coverage_factor) from None
    fixed = coverage_factor is not None
    budgets = [Budget._of_one_state(name, a, quantity_names, units, row.outputs[a][1], inputs, pairs, r,
                                    math.nan if fixed else p) for a, r in enumerate(results)]
    if covariance is None:
        return budgets[0]
    return FlowBudgets(budgets, np.array(covariance).reshape(3, 3))


def _edition_budget(name, args, kwargs, coverage, coverage_factor, correlations, formula):
    """The Budget of an EDITION_MODELS model at one state, through the C++
    engine (EditionDensityBudget: the formula templates over its derivative
    type; the value is kavlon.humidity.density's double)."""
    from . import humidity
    kwargs = dict(kwargs)
    equation = kwargs.pop("equation", "cipm-81")
    if equation not in humidity.EQUATIONS:
        raise ArgumentTypeError("kavlon.uncertainty: equation is one of %s, not %r"
                                % (", ".join(humidity.EQUATIONS), equation))
    eq = humidity.EQUATIONS[equation][0]
    index, names, units = EDITION_MODELS[name]
    if len(args) > len(names):
        raise ArgumentTypeError("kavlon.uncertainty: %s takes %d arguments" % (name, len(names)))
    given = dict(zip(names, args))
    for key, x in kwargs.items():
        if key not in names:
            raise ArgumentTypeError("kavlon.uncertainty: %s has no argument %r (its arguments: %s, and equation)"
                                    % (name, key, ", ".join(names)))
        if key in given:
            raise ArgumentTypeError("kavlon.uncertainty: %s given twice" % key)
        given[key] = x
    given.setdefault("co2", 0.0004)
    missing = [n for n in names if n not in given]
    if missing:
        raise ArgumentTypeError("kavlon.uncertainty: %s needs %s" % (name, ", ".join(missing)))
    inputs = [_as_input(n, given[n]) for n in names]
    for n, x in zip(names, inputs):
        if np.ndim(x.value) or np.ndim(x.u):
            raise ArgumentTypeError("kavlon.uncertainty: %s takes one state: %s is an array" % (name, n))
    if formula is None:
        ur = humidity.formula_uncertainty(equation)
    else:
        ur = float(formula[0] if isinstance(formula, tuple) else formula)
    pairs = _pairs(name, list(names), correlations) if correlations else []
    p, k = _coverage_pk(coverage, coverage_factor)
    all_names = list(names) + ["formula u_r"]
    factor = Input(1.0, ur)
    try:
        result, formula_name = _unc.edition_budget(
            eq, index, [float(x.value) for x in inputs], [float(x.u) for x in inputs],
            [_DISTRIBUTIONS[x.distribution] for x in inputs], [x.dof for x in inputs], pairs, p, k, ur)
    except UncertaintyError as e:
        raise _refused(e, name, all_names, inputs + [factor], coverage, coverage_factor) from None
    if ur > 0:
        all_names[-1] = formula_name
        inputs = inputs + [factor]
        units = tuple(units) + ("1",)
    else:
        all_names.pop()
    b = Budget._of_one_state(name, 0, all_names, units, "kg/m3", inputs, pairs, result,
                             math.nan if coverage_factor is not None else p)
    b._edition = (eq, index, ur)
    return b


def budget(function, *args, coverage=0.95, coverage_factor=None, correlations=None, formula=None, **kwargs):
    """The uncertainty budget of a computing function at its inputs.

    First-order propagation after the GUM (5.1.2, 5.2.2) with the exact
    partial derivatives of derivatives(), the effective degrees of freedom
    of Welch-Satterthwaite (G.4.1) and the coverage factor of Student's t;
    for the three flows their covariance (JCGM 102 6.2.1.3).

    Parameters
    ----------
    function : str or callable
        One of FUNCTIONS (density_air, ..., lfe_qall), by name or as
        kavlon's function; or one of EDITION_MODELS by name (the density
        after the edition ``equation=`` from a humidity reading, ``co2`` an
        input, the formula's u_r the last input; one state).
    *args : float, array_like, tuple, Input or ufloat
        The inputs in the function's order, each a number or array (known
        exactly), (x, u) (normal, standard uncertainty u), an
        uncertainties ufloat, or standard(), expanded(), half_width(),
        type_a(); pandas objects align as the functions align them.
        lfe_qall's mode is a plain integer.
    coverage : float, optional
        Coverage probability of U (0.95, the default): k from Student's t
        at the effective degrees of freedom.
    coverage_factor : float, optional
        A fixed coverage factor k instead.
    correlations : mapping or sequence, optional
        {(name_i, name_j): r}, or a sequence of (name_i, name_j, r): the
        correlation coefficients of inputs, by argument name.
    formula : float or tuple, optional
        (relative standard uncertainty, dof) of the formula itself: an
        input "formula" with a sensitivity of the result itself (single
        results only).
    **kwargs : float, array_like, tuple, Input or ufloat
        The inputs by argument name.

    Returns
    -------
    Budget or FlowBudgets
        The budget of the result (value, u, dof, k, U, per input its
        sensitivity, contribution and share; table, mc()), or for
        nozzle_qall_ptb and lfe_qall one per flow (.Qv, .Qm, .Qn) with
        their covariance and correlation. Over pandas inputs the results
        are labelled Series or DataFrames.

    Raises
    ------
    UncertaintyError
        An input, correlation or coverage the engine refuses (a negative u,
        an impossible correlation matrix, ...), named.
    ArgumentTypeError
        An argument of a kind the functions refuse.

    See Also
    --------
    derivatives : The value and partial derivatives it propagates.

    References
    ----------
    .. [1] JCGM 100:2008, Evaluation of measurement data - Guide to the
       expression of uncertainty in measurement (GUM).
    .. [2] JCGM 102:2011, Extension to any number of output quantities.

    Examples
    --------
    >>> from kavlon import uncertainty as unc
    >>> b = unc.budget("density_air", p=(101325.0, 5.0), T=unc.standard(293.15, 0.02),
    ...                rh=unc.half_width(0.5, 0.02))
    >>> b.value
    1.1992636962428962
    >>> print(f"u = {b.u:.3e} kg/m3, k = {b.k:.2f}, U = {b.U:.3e} kg/m3")
    u = 1.612e-04 kg/m3, k = 1.96, U = 3.159e-04 kg/m3
    >>> flows = unc.budget("nozzle_qall_ptb", (101325.0, 10.0), 293.15, 0.4, 101325.0, 273.15, 0.0,
    ...                    (12.5, 0.00625), 2e-9)
    >>> print(f"{flows.Qm.u:.3e}")
    7.659e-03
    """
    _need_extension()
    if isinstance(function, str) and function in EDITION_MODELS:
        return _edition_budget(function, args, kwargs, coverage, coverage_factor, correlations, formula)
    name = _function_name(function)
    row, given = _arguments(name, args, kwargs)
    names = [a.name for a in row.args]
    mode = None
    if name == "lfe_qall":
        mode = given[7]
        if isinstance(mode, (Input, tuple)) or _is_ufloat(mode):
            raise ArgumentTypeError("kavlon.uncertainty: the mode of lfe_qall is a number, not an uncertain input")
        if np.ndim(mode):
            raise ArgumentTypeError("kavlon.uncertainty: the mode of lfe_qall is one integer for all states")
    inputs = [_as_input(n, x) for n, x in zip(names, given) if n != "mode"]
    quantity_names = [n for n in names if n != "mode"]
    units = [a.unit for a in row.args if a.name != "mode"]
    axes = None
    if any(_arrays.family(v) == "pandas" for x in inputs for v in (x.value, x.u)):
        inputs, axes, label = _aligned(name, inputs)
    if formula is None and name in _ONE_STATE and all(
            type(x.value) in _SCALARS and type(x.u) in _SCALARS for x in inputs):
        return _one_state(name, row, quantity_names, units, inputs, correlations, coverage, coverage_factor)
    pairs = _check(name, quantity_names, inputs, correlations, coverage, coverage_factor)
    nominal = [x.value for x in inputs]
    if mode is not None:
        nominal.insert(7, mode)
    y, J = derivatives(name, *nominal)
    outputs = row.outputs
    # The states of uncertainties given as arrays beside estimates that are
    # numbers: the value and the derivatives broadcast over them.
    tail = () if len(outputs) == 1 else (3,)
    ours = np.shape(y)[:np.ndim(y) - len(tail)]
    states = np.broadcast_shapes(ours, *[np.shape(x.u) for x in inputs])
    if states != ours:
        y = np.broadcast_to(y, states + tail)
        J = np.broadcast_to(J, states + np.shape(J)[len(ours):])
    if formula is not None and len(outputs) > 1:
        raise ArgumentTypeError("kavlon.uncertainty: formula= applies to one result, not to the three flows")
    k = None if coverage_factor is None else float(coverage_factor)
    if len(outputs) == 1:
        if formula is not None:
            rel, fdof = formula if isinstance(formula, tuple) else (formula, INF)
            if rel > 0:
                inputs = inputs + [Input(1.0, rel, "normal", fdof)]
                quantity_names = quantity_names + ["formula"]
                units = units + ["1"]
                J = np.concatenate([J, np.asarray(y)[..., None]], axis=-1)
        b = Budget(name, 0, quantity_names, units, outputs[0][1], inputs, pairs, y, J, coverage, k, mode)
        return b if axes is None else b._labelled(axes, label)
    budgets = [Budget(name, a, quantity_names, units, outputs[a][1], inputs, pairs, y[..., a], J[..., a, :],
                      coverage, k, mode) for a in range(3)]
    # U_y = C U_x C^T with U_x = diag(u) R diag(u).
    ux = budgets[0].standard_uncertainties
    n = len(inputs)
    R = np.eye(n)
    for i, j, r in pairs:
        R[i, j] = R[j, i] = r
    G = J * ux[..., None, :]
    covariance = np.einsum("...ai,ij,...bj->...ab", G, R, G)
    flows = FlowBudgets(budgets, covariance)
    if axes is not None:
        flows.Qv, flows.Qm, flows.Qn = (b._labelled(axes, label) for b in flows)
    return flows


def _aligned(name, inputs):
    """The estimates and uncertainties of the inputs with pandas objects
    among them aligned as the package's functions align their arguments
    (pandas arithmetic's outer join, NaN where an object has no element;
    Series and DataFrames not mixed; a Series beside a 2-D array refused):
    (inputs over numpy arrays, the axes, the Series name)."""
    flat = [v for x in inputs for v in (x.value, x.u)]
    values, axes, label = _arrays.align("uncertainty.budget", flat)
    _arrays.check_shape("uncertainty.budget", np.broadcast_shapes(*[np.shape(v) for v in values]), axes)
    return [Input(values[2 * i], values[2 * i + 1], x.distribution, x.dof) for i, x in enumerate(inputs)], axes, label


# ---- uncertainties' ufloats through the package's functions ---------------------

def _ufloat_call(row, args):
    """kavlon.<row.name> called with uncertainties' numbers (AffineScalarFunc,
    ufloat) or numpy object arrays of them (unumpy.uarray): the function's
    own value at the nominal values (its doubles and errors), and as its
    linear part the exact partial derivatives of the library's formulas,
    so that correlations through shared inputs survive a chain of calls.
    Arrays give object arrays of ufloats (built element by element)."""
    from uncertainties.core import AffineScalarFunc, LinearCombination
    import kavlon
    if row.name not in FUNCTIONS:
        raise ArgumentTypeError("kavlon.%s: ufloat arguments are taken by the functions of SI arguments (%s); convert "
                        "the uncertainties to Pa, K and fractions" % (row.name, ", ".join(FUNCTIONS)))
    names = [a.name for a in row.args]
    arrays = any(isinstance(x, np.ndarray) for x in args)
    for n, x in zip(names, args):
        if n == "mode" and (_is_ufloat(x) or (isinstance(x, np.ndarray) and x.dtype == object)):
            raise ArgumentTypeError("kavlon.lfe_qall: mode must be an integer (0 or 1), not a number with uncertainty")
        if not (_is_ufloat(x) or isinstance(x, (float, int, np.floating, np.integer, np.ndarray))):
            raise ArgumentTypeError("kavlon.%s: ufloats mix with real numbers and numpy arrays, not %s (for pandas "
                            "objects of states use kavlon.uncertainty.budget)" % (row.name, type(x).__name__))
    columns = [n for n in names if n != "mode"]

    def nominal_of(x):
        if _is_ufloat(x):
            return x.nominal_value
        if isinstance(x, np.ndarray) and x.dtype == object:
            return np.array([v.nominal_value if _is_ufloat(v) else v for v in x.flat],
                            dtype=float).reshape(x.shape)
        return x

    def affine(value, gradient, linear):
        return AffineScalarFunc(value, LinearCombination([(float(gradient[i]), part) for i, part in linear]))

    nominal = [nominal_of(x) for x in args]
    values = getattr(kavlon, row.name)(*nominal)
    _, J = derivatives(row.name, *nominal)
    several = len(row.outputs) > 1
    if not arrays:
        linear = [(columns.index(n), x._linear_part) for n, x in zip(names, args) if _is_ufloat(x)]
        if not several:
            return affine(values, J, linear)
        return type(values)(*(affine(v, J[a], linear) for a, v in enumerate(values)))
    # Arrays: the linear parts of every argument's element, broadcast.
    shape = np.shape(J)[:-2 if several else -1]
    parts = []
    for n, x in zip(names, args):
        if n == "mode":
            continue
        i = columns.index(n)
        if _is_ufloat(x):
            one = np.empty((), dtype=object)
            one[()] = x._linear_part
            parts.append((i, np.broadcast_to(one, shape)))
        elif isinstance(x, np.ndarray) and x.dtype == object:
            lin = np.array([v._linear_part if _is_ufloat(v) else None for v in x.flat], dtype=object)
            parts.append((i, np.broadcast_to(lin.reshape(x.shape), shape)))
    outs = [np.empty(shape, dtype=object) for _ in row.outputs]
    y = [np.broadcast_to(np.asarray(v), shape) for v in (values if several else (values,))]
    for e in np.ndindex(*shape):
        linear = [(i, p[e]) for i, p in parts if p[e] is not None]
        for a, out in enumerate(outs):
            out[e] = affine(float(y[a][e]), J[e + (a,)] if several else J[e], linear)
    return type(values)(*outs) if several else outs[0]
