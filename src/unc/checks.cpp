// checks.cpp - the gate of the uncertainty engine: the checks of the
// inputs, correlations and coverage (CheckInputs, propagation.h) and of a
// Monte Carlo run (CheckMonteCarlo, monte_carlo.h), and the text of each
// status.  Every evaluation calls them before it computes or allocates.
#include <algorithm>
#include <cmath>
#include <vector>

#include "unc/monte_carlo.h"
#include "unc/propagation.h"

namespace kavlon::unc {

namespace {

// The LDL^T factorisation of the correlation matrix R (unit diagonal, the
// given pairs off it): R is positive semi-definite when no pivot d_j falls
// below -CorrelationTolerance and a zero pivot (|d_j| within it: R singular,
// as with r = 1) leaves no remainder beyond it in its column.  For the
// engine's at most few inputs the n x n matrix stays on the stack.
Status PositiveSemiDefinite(std::size_t n, std::span<const Correlation> correlations) {
    constexpr std::size_t Few = 16;
    double few[Few * Few];
    std::vector<double> many;
    double* R = few;
    if (n > Few) {
        many.resize(n * n);
        R = many.data();
    }
    for (std::size_t i = 0; i < n * n; ++i)
        R[i] = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        R[i * n + i] = 1.0;
    for (const Correlation& c : correlations) {
        R[c.i * n + c.j] = c.r;
        R[c.j * n + c.i] = c.r;
    }
    // In place: below the diagonal L (unit diagonal implied), on it D.
    constexpr double Tol = CorrelationTolerance;
    for (std::size_t j = 0; j < n; ++j) {
        double d = R[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= R[j * n + k] * R[j * n + k] * R[k * n + k];
        if (d < -Tol) return Status::NotPositiveDefinite;
        const bool zero = d <= Tol;
        R[j * n + j] = zero ? 0.0 : d;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = R[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= R[i * n + k] * R[j * n + k] * R[k * n + k];
            if (zero) {
                if (s > Tol || s < -Tol) return Status::NotPositiveDefinite;
                R[i * n + j] = 0.0;
            } else {
                R[i * n + j] = s / d;
            }
        }
    }
    return Status::Ok;
}

}  // namespace

Status CheckInputs(std::span<const Input> inputs, std::span<const Correlation> correlations,
                   const Coverage& coverage, std::size_t* where) {
    const std::size_t n = inputs.size();
    for (std::size_t i = 0; i < n; ++i)
        if (const Status s = inputs[i].check(); s != Status::Ok) {
            if (where) *where = i;
            return s;
        }
    for (std::size_t c = 0; c < correlations.size(); ++c) {
        const Correlation& r = correlations[c];
        if (r.i >= n || r.j >= n || r.i == r.j || !(r.r >= -1.0 && r.r <= 1.0)) {
            if (where) *where = c;
            return Status::BadCorrelation;
        }
        for (std::size_t e = 0; e < c; ++e) {
            const Correlation& q = correlations[e];
            if ((q.i == r.i && q.j == r.j) || (q.i == r.j && q.j == r.i)) {
                if (where) *where = c;
                return Status::RepeatedCorrelation;
            }
        }
    }
    if (!correlations.empty())
        if (const Status s = PositiveSemiDefinite(n, correlations); s != Status::Ok) return s;
    return coverage.check();
}

std::size_t MinimumDraws(double p) {
    if (!(p > 0.0 && p < 1.0)) return 0;
    return static_cast<std::size_t>(std::ceil(100.0 / (1.0 - p)));
}

double RecommendedDraws(double p) { return 1e4 / (1.0 - p); }

Status CheckMonteCarlo(std::span<const Input> inputs, std::span<const Correlation> correlations,
                       const MonteCarloOptions& options, std::size_t* where) {
    if (const Status s = CheckInputs(inputs, correlations, Coverage::Probability(options.p), where);
        s != Status::Ok)
        return s;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].distribution == Distribution::StudentT && !(inputs[i].dof > 2.0)) {
            if (where) *where = i;
            return Status::DofTooSmallForDraws;
        }
    for (std::size_t c = 0; c < correlations.size(); ++c) {
        const Correlation& r = correlations[c];
        if (inputs[r.i].distribution != Distribution::Normal ||
            inputs[r.j].distribution != Distribution::Normal) {
            if (where) *where = c;
            return Status::NotNormal;
        }
    }
    return CheckMonteCarloOptions(options);
}

Status CheckMonteCarloOptions(const MonteCarloOptions& options) {
    if (!(options.p > 0.0 && options.p < 1.0)) return Status::BadCoverage;
    if (options.digits < 1 || options.digits > MaximumDigits) return Status::BadDigits;
    const std::size_t least = MinimumDraws(options.p);
    if (options.draws > 0) {
        if (options.draws < least) return Status::TooFewDraws;
        if (options.draws > MaximumDraws) return Status::TooManyDraws;
        return Status::Ok;
    }
    // The adaptive procedure needs room for its least number of runs.
    if (options.minRuns < 2 || options.minRuns > 1000) return Status::TooFewRuns;
    const std::size_t run = std::max<std::size_t>(least, AdaptiveRunFloor);
    if (options.maxDraws / run < static_cast<std::size_t>(options.minRuns))
        return Status::TooFewRuns;
    if (options.maxDraws > MaximumDraws) return Status::TooManyDraws;
    return Status::Ok;
}

const char* StatusText(Status s) {
    switch (s) {
        case Status::Ok:
            return "ok";
        case Status::BadCorrelation:
            return "a correlation coefficient is outside [-1, 1] or NaN, or does not name two "
                   "different inputs";
        case Status::NotPositiveDefinite:
            return "the correlation matrix is not positive semi-definite (the coefficients "
                   "contradict each other)";
        case Status::NotNormal:
            return "Monte Carlo draws correlated inputs jointly only when they are normal";
        case Status::NaNDraws:
            return "a draw gave no finite result";
        case Status::BadArgument:
            return "the sensitivities are not one per input";
        case Status::BadValue:
            return "an estimate is NaN or infinite";
        case Status::BadUncertainty:
            return "an uncertainty is negative, NaN or infinite (it is a finite number, 0 or more)";
        case Status::BadDof:
            return "degrees of freedom are below 1 or NaN (a number of 1 or more, or infinite)";
        case Status::BadDistribution:
            return "an unknown distribution";
        case Status::RepeatedCorrelation:
            return "a pair of inputs is correlated twice (give each pair once)";
        case Status::BadCoverage:
            return "the coverage probability is outside (0, 1), or the coverage factor is not a "
                   "finite number above 0";
        case Status::NotFinite:
            return "the result or its uncertainty is not finite at these inputs";
        case Status::TooFewDraws:
            return "too few Monte Carlo draws: at least 100/(1 - p) (2000 at 95 %)";
        case Status::TooFewRuns:
            return "the limit of draws leaves no room for the adaptive procedure's least number of "
                   "runs (minRuns, 2 to 1000, runs of max(100/(1 - p), 10^4) draws: 10 x 10^4 at "
                   "95 % by default)";
        case Status::TooManyDraws:
            return "too many Monte Carlo draws: at most 100000000";
        case Status::BadDigits:
            return "the significant digits of the Monte Carlo tolerance are 1 to 6";
        case Status::DofTooSmallForDraws:
            return "a Type A input (t distribution) with 2 degrees of freedom or fewer has no "
                   "variance: Monte Carlo cannot draw it (give it 3 or more, or a normal "
                   "distribution)";
    }
    return "unknown status";
}

}  // namespace kavlon::unc
