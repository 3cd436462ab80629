// propagation.h - evaluation of measurement uncertainty after the GUM
// (JCGM 100:2008) and its Supplement 2 (JCGM 102:2011) for several outputs.
//
// The engine knows nothing of air or flows.  It takes the estimates x_i of
// the input quantities with their standard uncertainties u(x_i) (given
// directly or as a half-width and a distribution, GUM 4.3), their degrees
// of freedom and correlation coefficients, and either the sensitivity
// coefficients c_i = df/dx_i at the estimates or the model f itself, which
// it evaluates over Jet<N> (jet.h) to obtain them exactly.  It returns the
// combined standard uncertainty by the law of propagation of uncertainty
// (GUM 5.1.2 for uncorrelated, 5.2.2 for correlated inputs), the effective
// degrees of freedom (Welch-Satterthwaite, GUM G.4.1), the coverage factor
// (Student's t, GUM G.3, or a fixed k), the expanded uncertainty (GUM 6.2)
// and the budget: per input its estimate, standard uncertainty,
// distribution, sensitivity coefficient, contribution u_i(y) = c_i u(x_i)
// and share u_i(y)^2/u_c(y)^2, and degrees of freedom.
//
// First-order propagation: the model is linearised at the estimates (GUM
// 5.1.2); where that is not adequate, Monte Carlo (monte_carlo.h) is the
// check (JCGM 101:2008, 8).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "unc/jet.h"

namespace kavlon::unc {

inline constexpr double InfiniteDof = std::numeric_limits<double>::infinity();

// Outcome of an evaluation.  Every input is checked before anything is
// computed (CheckInputs below, CheckMonteCarlo in monte_carlo.h); an input
// the engine refuses gives its status and no result (no NaN and no
// infinity is ever returned with Ok: a model that overflows or gives NaN at
// the estimates is NotFinite).  StatusText names each.
enum class Status {
    Ok,
    BadCorrelation,       // an index not an input's, i == j, or r outside [-1, 1] or NaN
    NotPositiveDefinite,  // the correlation matrix has a negative eigenvalue
    NotNormal,            // Monte Carlo: a correlated input that is not normal
    NaNDraws,             // Monte Carlo: the model gave NaN for a draw
    BadArgument,          // sensitivities not one per input (per output)
    BadValue,             // an estimate x_i that is NaN or infinite
    BadUncertainty,       // u(x_i) negative, NaN or infinite
    BadDof,               // nu_i below 1 or NaN (infinite is +inf itself)
    BadDistribution,      // not a value of Distribution
    RepeatedCorrelation,  // a pair of inputs given twice (in either order)
    BadCoverage,          // p outside (0, 1), or a fixed k not finite and > 0
    NotFinite,            // the model's value or a sensitivity is NaN or infinite
    TooFewDraws,          // Monte Carlo: M below MinimumDraws(p)
    TooManyDraws,         // Monte Carlo: M (or maxDraws) above MaximumDraws
    BadDigits,            // Monte Carlo: n_dig outside 1 to 6
    DofTooSmallForDraws,  // Monte Carlo: a t-distributed input with nu <= 2
    TooFewRuns,           // Monte Carlo: maxDraws below minRuns runs, or minRuns not 2 to 1000
};

// A sentence for a message: "an uncertainty u(x_i) is negative, NaN or
// infinite", ...
const char* StatusText(Status s);

// The probability distribution assigned to an input quantity.  Its standard
// uncertainty follows from a half-width a of its interval (GUM 4.3):
//   Normal       u given directly, or U/k from an expanded uncertainty
//                (4.3.3, 4.3.4)
//   Rectangular  u = a/sqrt(3)  (4.3.7)
//   Triangular   u = a/sqrt(6)  (4.3.9)
//   UShaped      u = a/sqrt(2)  (arcsine: a quantity cycling sinusoidally
//                between its limits, as the temperature of H.1.3.4)
//   StudentT     a Type A evaluation from n observations: u = s/sqrt(n)
//                with nu = n - 1 (GUM 4.2.3); the framework propagates u,
//                Monte Carlo draws the scaled and shifted t-distribution
//                x + u*t_nu of JCGM 101 6.4.9 (whose standard deviation is
//                u*sqrt(nu/(nu - 2)), 6.4.9.4)
enum class Distribution { Normal, Rectangular, Triangular, UShaped, StudentT };

// "normal", "rectangular", "triangular", "U-shaped".
const char* DistributionName(Distribution d);

// Ratio u/a of standard uncertainty to half-width; 1 for Normal and
// StudentT (a is then the scale u itself).
double StandardPerHalfWidth(Distribution d);

// One input quantity: its name, estimate x, standard uncertainty u(x) (in
// the unit of x), distribution and degrees of freedom (infinite unless
// given: a Type B evaluation taken as exactly known, GUM G.4.2).
struct Input {
    std::string name;
    double value = 0.0;
    double u = 0.0;
    Distribution distribution = Distribution::Normal;
    double dof = InfiniteDof;

    // Normal with standard uncertainty u.
    static Input Standard(std::string name, double value, double u, double dof = InfiniteDof);
    // Normal from an expanded uncertainty U stated with coverage factor k:
    // u = U/k (GUM 4.3.3).
    static Input Expanded(std::string name, double value, double U, double k,
                          double dof = InfiniteDof);
    // Type A: the mean of n observations with s(q_bar) = s/sqrt(n) and
    // nu = n - 1 degrees of freedom, drawn by Monte Carlo from x + u*t_nu.
    static Input TypeA(std::string name, double mean, double sMean, double dof);
    // Rectangular, triangular or U-shaped on [value - a, value + a]:
    // u = a * StandardPerHalfWidth(distribution).
    static Input HalfWidth(std::string name, double value, double a, Distribution distribution,
                           double dof = InfiniteDof);

    // The half-width a for which u = a*StandardPerHalfWidth (the standard
    // deviation u itself for Normal).
    double halfWidth() const { return u / StandardPerHalfWidth(distribution); }

    // The rule for one input, inline for the fast path: Ok, BadValue (x not
    // finite), BadUncertainty (u negative, NaN or infinite), BadDistribution
    // or BadDof (nu below 1 or NaN; +inf is a Type B evaluation taken as
    // exact).
    Status check() const {
        if (!std::isfinite(value)) return Status::BadValue;
        if (!(u >= 0.0) || !std::isfinite(u)) return Status::BadUncertainty;
        if (static_cast<unsigned>(distribution) > static_cast<unsigned>(Distribution::StudentT))
            return Status::BadDistribution;
        if (!(dof >= 1.0)) return Status::BadDof;
        return Status::Ok;
    }
};

// Correlation coefficient r(x_i, x_j) of two inputs, by their indices.
// Pairs not listed are uncorrelated; i == j is not a pair.
struct Correlation {
    std::size_t i = 0;
    std::size_t j = 0;
    double r = 0.0;
};

// How the coverage factor is chosen: from a coverage probability p through
// the t-distribution with the effective degrees of freedom (GUM G.4.1,
// G.3.4), or a fixed k.  Probability(p) finds the normal factor once, so
// that budgets with infinite degrees of freedom need no search.
struct Coverage {
    double p = 0.95;
    double k = std::numeric_limits<double>::quiet_NaN();  // fixed k, or NaN
    double normalK = 1.9599639845400536;                  // k for nu = inf at p

    static Coverage Probability(double p = 0.95);
    static Coverage Factor(double k);
    bool fixed() const { return !std::isnan(k); }
    // Ok, or BadCoverage: p outside (0, 1), a fixed k not finite and > 0.
    Status check() const;
    // The coverage factor for effective degrees of freedom nu.
    double factor(double nu) const;
};

// The value, the combined standard uncertainty and what follows from it,
// without the table (Propagate, for speed).
struct Result {
    Status status = Status::Ok;
    double value = 0.0;
    double u = 0.0;    // u_c(y), GUM 5.1.2 / 5.2.2
    double dof = 0.0;  // nu_eff, GUM G.4.1 (infinite where every nu_i is)
    double k = 0.0;    // coverage factor
    double U = 0.0;    // expanded uncertainty k*u_c(y)
    double p = 0.0;    // coverage probability (NaN with a fixed k)
};

// One row of a budget.
struct BudgetRow {
    std::string name;
    double value = 0.0;  // x_i
    double u = 0.0;      // u(x_i)
    Distribution distribution = Distribution::Normal;
    double dof = InfiniteDof;   // nu_i
    double sensitivity = 0.0;   // c_i = df/dx_i
    double contribution = 0.0;  // u_i(y) = c_i u(x_i) (signed, GUM 5.1.3)
    double share = 0.0;         // u_i(y)^2 / u_c(y)^2
};

struct Budget : Result {
    std::vector<BudgetRow> rows;
    // Share of u_c(y)^2 from the correlation terms 2 sum_{i<j} u_i(y) u_j(y)
    // r_ij (zero for uncorrelated inputs); with it the shares add up to 1.
    double correlationShare = 0.0;
};

// CheckInputs - the gate every evaluation passes first: each input
// (Input::check), each correlation (indices, r in [-1, 1], each pair of
// inputs once in either order: RepeatedCorrelation), the correlation matrix
// positive semi-definite (NotPositiveDefinite: an LDL^T factorisation, a
// pivot below -CorrelationTolerance, or a zero pivot with an off-diagonal
// remainder beyond it) and the coverage (Coverage::check).  where, if
// given, receives the index of the input or of the correlation refused.
Status CheckInputs(std::span<const Input> inputs, std::span<const Correlation> correlations,
                   const Coverage& coverage, std::size_t* where = nullptr);

// The correlation matrix is taken as positive semi-definite down to this
// pivot: its entries are at most 1 in magnitude, the elimination of up to
// 32 inputs rounds by some 1e-14, and a coefficient given to 12 digits
// (r = 0.999999999999) must not be refused for its rounding.
inline constexpr double CorrelationTolerance = 1e-12;

// WelchSatterthwaite - nu_eff = (sum V_g)^2 / sum V_g^2/nu_g (GUM G.2b)
// over terms V_g of u_c^2 with nu_g degrees of freedom: an input's u_i(y)^2,
// or for inputs joined by correlations the variance of their group (see
// Propagate).  Computed from the weights V_g / sum V, then held to the
// bounds the exact value keeps, min nu_g <= nu_eff <= sum nu_g (over the
// terms that count; Cauchy-Schwarz: a bound is returned as it is), and a
// value between them within 16 ulp of a whole number is that number: one
// term gives its own nu, n equal terms of nu give n*nu, and the truncation of GUM G.4.1, note 1,
// never falls a whole degree below the exact value through rounding.  Terms V_g <= 0 do not count;
// none that count with finite nu: infinite.
inline double WelchSatterthwaite(const double* variance, const double* dof, std::size_t n) {
    double total = 0.0;
    for (std::size_t g = 0; g < n; ++g)
        if (variance[g] > 0.0) total += variance[g];
    if (!(total > 0.0)) return InfiniteDof;
    double fourth = 0.0, least = InfiniteDof, most = 0.0;
    for (std::size_t g = 0; g < n; ++g) {
        if (!(variance[g] > 0.0)) continue;
        if (dof[g] == InfiniteDof) {
            most = InfiniteDof;
            continue;
        }
        const double w = variance[g] / total;
        fourth += w * w / dof[g];
        if (dof[g] < least) least = dof[g];
        most += dof[g];
    }
    if (fourth == 0.0) return InfiniteDof;
    double nu = 1.0 / fourth;
    if (nu <= least) return least;
    if (nu >= most) return most;
    const double whole = std::floor(nu + 0.5);
    constexpr double Ulp16 = 16.0 * std::numeric_limits<double>::epsilon();
    if (std::fabs(nu - whole) <= Ulp16 * whole) nu = whole;
    return nu;
}

// Propagate - the law of propagation of uncertainty for one output.
//   given:    value          y = f(x) at the estimates
//             sensitivities  c_i (one per input)
//             inputs         the input quantities (u, dof per input)
//             correlations   r_ij of correlated pairs (may be empty)
//             coverage       probability or fixed k
//   returned: Result, after CheckInputs; u_c^2 = sum c_i^2 u_i^2 + 2
//             sum_{i<j} c_i c_j u_i u_j r_ij (GUM 13, 16).  nu_eff by
//             WelchSatterthwaite: each uncorrelated input is a term
//             u_i(y)^2 with its nu_i (G.2b); inputs joined by non-zero
//             correlations (directly or through others) form one term, the
//             variance of their group sum_{i,j in g} u_i(y) u_j(y) r_ij, with
//             the smallest nu_i of the group.  That is the exact result where
//             the correlated inputs come from the same n observations (as in
//             GUM H.2: the variance of c^T S c for a sample covariance S of
//             nu degrees of freedom is 2 (c^T Sigma c)^2 / nu), and the
//             conservative choice where their nu differ; the GUM itself gives
//             no Welch-Satterthwaite for correlated inputs.  It never gives
//             nu_eff below 1.  A value or sensitivity that is NaN or infinite,
//             or a u_c that overflows, gives NotFinite.
Result Propagate(double value, std::span<const double> sensitivities, std::span<const Input> inputs,
                 std::span<const Correlation> correlations = {},
                 const Coverage& coverage = Coverage::Probability());

// PropagateIndependent - Propagate for uncorrelated inputs from the jet of
// the output, inline: the same checks and operations in the same order, so
// the same Result, at the cost of a few multiplications per input (the
// fast path of a budget without its table).
template <int N>
inline Result PropagateIndependent(const Jet<N>& y, const std::array<Input, N>& inputs,
                                   const Coverage& coverage = Coverage::Probability()) {
    Result r;
    constexpr std::size_t n = static_cast<std::size_t>(N);
    for (std::size_t i = 0; i < n; ++i) {
        const Status s = inputs[i].check();
        if (s != Status::Ok) {
            r.status = s;
            return r;
        }
    }
    if (const Status s = coverage.check(); s != Status::Ok) {
        r.status = s;
        return r;
    }
    double squares = 0.0;
    std::array<double, n> terms, dofs;
    for (std::size_t i = 0; i < n; ++i) {
        // An input known exactly contributes nothing, whatever its
        // sensitivity (Contribution in propagation.cpp).
        const double ci = inputs[i].u == 0.0 ? 0.0 : y.d[i] * inputs[i].u;
        terms[i] = ci * ci;
        dofs[i] = inputs[i].dof;
        squares += terms[i];
    }
    r.value = y.v;
    r.u = std::sqrt(squares);
    if (!std::isfinite(r.value) || !std::isfinite(r.u)) {
        r = Result{};
        r.status = Status::NotFinite;
        return r;
    }
    r.dof = WelchSatterthwaite(terms.data(), dofs.data(), n);
    r.k = coverage.factor(r.dof);
    r.U = r.k * r.u;
    r.p = coverage.fixed() ? std::numeric_limits<double>::quiet_NaN() : coverage.p;
    return r;
}

// MakeBudget - Propagate with the table.
Budget MakeBudget(double value, std::span<const double> sensitivities,
                  std::span<const Input> inputs, std::span<const Correlation> correlations = {},
                  const Coverage& coverage = Coverage::Probability());

// The model over jets: f is called with std::array<Jet<N>, N> whose i-th
// element is input i (value x_i, d/dx_i = 1) and returns Jet<N>.
template <int N, typename Model>
Jet<N> Linearise(const Model& f, const std::array<Input, N>& inputs) {
    std::array<Jet<N>, N> x;
    for (int i = 0; i < N; ++i)
        x[static_cast<std::size_t>(i)] =
            Jet<N>::Variable(inputs[static_cast<std::size_t>(i)].value, i);
    return f(x);
}

// Evaluate - the budget of a model f, its sensitivities exact from jets.
template <int N, typename Model>
Budget Evaluate(const Model& f, const std::array<Input, N>& inputs,
                std::span<const Correlation> correlations = {},
                const Coverage& coverage = Coverage::Probability()) {
    const Jet<N> y = Linearise<N>(f, inputs);
    return MakeBudget(y.v, y.d, inputs, correlations, coverage);
}

// Several outputs Y = f(X) of the same inputs (JCGM 102:2011, 6.2.1.3):
// U_y = C U_x C^T with the m x n sensitivity matrix C.
struct Outputs {
    Status status = Status::Ok;
    std::vector<double> values;       // y_1..y_m
    std::vector<double> covariance;   // m x m, row-major, u(y_a, y_b)
    std::vector<double> correlation;  // m x m, r(y_a, y_b)
    std::vector<Budget> budgets;      // per output, as MakeBudget
    std::size_t size() const { return values.size(); }
    double cov(std::size_t a, std::size_t b) const { return covariance[a * size() + b]; }
    double corr(std::size_t a, std::size_t b) const { return correlation[a * size() + b]; }
};

// PropagateOutputs - the covariance of m outputs.
//   given:    values         y_a (m of them)
//             sensitivities  C, m x n row-major: C[a*n + i] = dy_a/dx_i
//             inputs, correlations, coverage as Propagate
Outputs PropagateOutputs(std::span<const double> values, std::span<const double> sensitivities,
                         std::span<const Input> inputs,
                         std::span<const Correlation> correlations = {},
                         const Coverage& coverage = Coverage::Probability());

// EvaluateOutputs - the model f returns std::array<Jet<N>, M>.
template <int N, int M, typename Model>
Outputs EvaluateOutputs(const Model& f, const std::array<Input, N>& inputs,
                        std::span<const Correlation> correlations = {},
                        const Coverage& coverage = Coverage::Probability()) {
    std::array<Jet<N>, N> x;
    for (int i = 0; i < N; ++i)
        x[static_cast<std::size_t>(i)] =
            Jet<N>::Variable(inputs[static_cast<std::size_t>(i)].value, i);
    const std::array<Jet<N>, M> y = f(x);
    std::array<double, M> values;
    std::array<double, static_cast<std::size_t>(M) * N> c;
    constexpr std::size_t m = M, n = N;
    for (std::size_t a = 0; a < m; ++a) {
        values[a] = y[a].v;
        for (std::size_t i = 0; i < n; ++i)
            c[a * n + i] = y[a].d[i];
    }
    return PropagateOutputs(values, c, inputs, correlations, coverage);
}

// BudgetTable - the budget as a text table for a record: one row per input
// (quantity, estimate x_i, u(x_i), distribution, c_i, u_i(y), share of
// u_c^2, nu_i), then y, u_c(y), nu_eff, k, U and p.  unit names the unit of
// y (may be empty); numbers with 6 significant digits ("inf" for infinite
// degrees of freedom).
std::string BudgetTable(const Budget& budget, const std::string& unit = "");

// Type A evaluation (GUM 4.2) of n paired observations of several
// quantities: means, experimental standard deviations of the means
// s(q_bar) = s(q)/sqrt(n) (4.2.3) with nu = n - 1, and the correlation
// coefficients of the means r = s(q_bar, r_bar)/(s(q_bar) s(r_bar)) (5.2.3,
// eq. 14 and 17).  observations: n rows of q values, row-major.
struct TypeA {
    std::vector<double> means;
    std::vector<double> u;                  // s(q_bar)
    double dof = 0.0;                       // n - 1
    std::vector<Correlation> correlations;  // every pair i < j
};
TypeA EvaluateTypeA(std::span<const double> observations, std::size_t quantities);

}  // namespace kavlon::unc
