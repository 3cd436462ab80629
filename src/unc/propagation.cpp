// propagation.cpp - the law of propagation of uncertainty, effective degrees
// of freedom, coverage factor and budget (propagation.h).
#include "unc/propagation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "unc/statistics.h"

namespace kavlon::unc {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// u_i(y) = c_i u(x_i); an input known exactly (u = 0) contributes nothing,
// whatever its sensitivity.
double Contribution(double c, const Input& x) { return x.u == 0.0 ? 0.0 : c * x.u; }

// u_c^2 from the contributions u_i(y) = c_i u(x_i): the sum of squares and
// the correlation terms 2 u_i(y) u_j(y) r_ij, returned separately.
std::pair<double, double> Variance(std::span<const double> contributions,
                                   std::span<const Correlation> correlations) {
    double squares = 0.0;
    for (double ci : contributions)
        squares += ci * ci;
    double cross = 0.0;
    for (const Correlation& c : correlations)
        cross += 2.0 * contributions[c.i] * contributions[c.j] * c.r;
    return {squares, cross};
}

// Scratch of n doubles: on the stack for the usual few inputs.
class Scratch {
  public:
    explicit Scratch(std::size_t n) : data_(few_) {
        if (n > Few) {
            many_.resize(n);
            data_ = many_.data();
        }
    }
    double* data() { return data_; }
    double& operator[](std::size_t i) { return data_[i]; }

  private:
    static constexpr std::size_t Few = 32;
    double few_[Few];
    std::vector<double> many_;
    double* data_;
};

// nu_eff of Propagate: the inputs joined by non-zero correlations form one
// term (their group's variance, the smallest nu of its members that
// contribute), every other input its own.
double EffectiveDof(std::span<const double> contributions, std::span<const Input> inputs,
                    std::span<const Correlation> correlations) {
    const std::size_t n = inputs.size();
    Scratch variance(n), dof(n);
    if (correlations.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            variance[i] = contributions[i] * contributions[i];
            dof[i] = inputs[i].dof;
        }
        return WelchSatterthwaite(variance.data(), dof.data(), n);
    }
    // Groups by union-find over the pairs (the root is the smallest index).
    Scratch parent(n);
    const auto root = [&parent](std::size_t i) {
        while (static_cast<std::size_t>(parent[i]) != i)
            i = static_cast<std::size_t>(parent[i]);
        return i;
    };
    for (std::size_t i = 0; i < n; ++i)
        parent[i] = static_cast<double>(i);
    for (const Correlation& c : correlations) {
        if (c.r == 0.0) continue;
        const std::size_t a = root(c.i), b = root(c.j);
        if (a != b) parent[std::max(a, b)] = static_cast<double>(std::min(a, b));
    }
    for (std::size_t i = 0; i < n; ++i) {
        variance[i] = 0.0;
        dof[i] = InfiniteDof;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t g = root(i);
        variance[g] += contributions[i] * contributions[i];
        if (contributions[i] != 0.0 && inputs[i].dof < dof[g]) dof[g] = inputs[i].dof;
    }
    for (const Correlation& c : correlations)
        if (c.r != 0.0) variance[root(c.i)] += 2.0 * contributions[c.i] * contributions[c.j] * c.r;
    return WelchSatterthwaite(variance.data(), dof.data(), n);
}

Result Finish(double value, double variance, double dof, const Coverage& coverage) {
    Result r;
    r.value = value;
    r.u = std::sqrt(variance);
    if (!std::isfinite(r.value) || !std::isfinite(r.u)) {
        r = Result{};
        r.status = Status::NotFinite;
        return r;
    }
    r.dof = dof;
    r.k = coverage.factor(dof);
    r.U = r.k * r.u;
    r.p = coverage.fixed() ? NaN : coverage.p;
    return r;
}

}  // namespace

const char* DistributionName(Distribution d) {
    switch (d) {
        case Distribution::Normal:
            return "normal";
        case Distribution::Rectangular:
            return "rectangular";
        case Distribution::Triangular:
            return "triangular";
        case Distribution::UShaped:
            return "U-shaped";
        case Distribution::StudentT:
            return "t";
    }
    return "";
}

double StandardPerHalfWidth(Distribution d) {
    switch (d) {
        case Distribution::Normal:
            return 1.0;
        case Distribution::Rectangular:
            return 1.0 / std::sqrt(3.0);
        case Distribution::Triangular:
            return 1.0 / std::sqrt(6.0);
        case Distribution::UShaped:
            return 1.0 / std::sqrt(2.0);
        case Distribution::StudentT:
            return 1.0;
    }
    return NaN;
}

Input Input::Standard(std::string name, double value, double u, double dof) {
    return Input{std::move(name), value, u, Distribution::Normal, dof};
}

Input Input::Expanded(std::string name, double value, double U, double k, double dof) {
    return Input{std::move(name), value, U / k, Distribution::Normal, dof};
}

Input Input::TypeA(std::string name, double mean, double sMean, double dof) {
    return Input{std::move(name), mean, sMean, Distribution::StudentT, dof};
}

Input Input::HalfWidth(std::string name, double value, double a, Distribution distribution,
                       double dof) {
    return Input{std::move(name), value, a * StandardPerHalfWidth(distribution), distribution, dof};
}

Coverage Coverage::Probability(double p) {
    Coverage c;
    c.p = p;
    // The default 95 % without the search (the test holds the constant to
    // the search's result).
    c.normalK = p == 0.95 ? Coverage{}.normalK : CoverageFactorNormal(p);
    return c;
}

Coverage Coverage::Factor(double k) {
    Coverage c;
    c.p = NaN;
    c.k = k;
    c.normalK = NaN;
    return c;
}

Status Coverage::check() const {
    if (fixed()) return std::isfinite(k) && k > 0.0 ? Status::Ok : Status::BadCoverage;
    return p > 0.0 && p < 1.0 ? Status::Ok : Status::BadCoverage;
}

double Coverage::factor(double nu) const {
    if (fixed()) return k;
    if (nu == InfiniteDof) return normalK;
    return CoverageFactorStudent(p, nu);
}

Result Propagate(double value, std::span<const double> sensitivities, std::span<const Input> inputs,
                 std::span<const Correlation> correlations, const Coverage& coverage) {
    Result r;
    if (sensitivities.size() != inputs.size()) {
        r.status = Status::BadArgument;
        return r;
    }
    if (const Status s = CheckInputs(inputs, correlations, coverage); s != Status::Ok) {
        r.status = s;
        return r;
    }
    Scratch contributions(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        contributions[i] = Contribution(sensitivities[i], inputs[i]);
    const std::span<const double> ci(contributions.data(), inputs.size());
    const auto [squares, cross] = Variance(ci, correlations);
    return Finish(value, squares + cross, EffectiveDof(ci, inputs, correlations), coverage);
}

Budget MakeBudget(double value, std::span<const double> sensitivities,
                  std::span<const Input> inputs, std::span<const Correlation> correlations,
                  const Coverage& coverage) {
    Budget b;
    if (sensitivities.size() != inputs.size()) {
        b.status = Status::BadArgument;
        return b;
    }
    if (const Status s = CheckInputs(inputs, correlations, coverage); s != Status::Ok) {
        b.status = s;
        return b;
    }
    std::vector<double> contributions(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        contributions[i] = Contribution(sensitivities[i], inputs[i]);
    const auto [squares, cross] = Variance(contributions, correlations);
    const double variance = squares + cross;
    static_cast<Result&>(b) =
        Finish(value, variance, EffectiveDof(contributions, inputs, correlations), coverage);
    if (b.status != Status::Ok) return b;
    b.rows.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& x = inputs[i];
        const double ci = contributions[i];
        // No shares of a zero variance (every contribution zero).
        b.rows.push_back(BudgetRow{x.name, x.value, x.u, x.distribution, x.dof, sensitivities[i],
                                   ci, variance > 0.0 ? ci * ci / variance : 0.0});
    }
    b.correlationShare = variance > 0.0 ? cross / variance : 0.0;
    return b;
}

Outputs PropagateOutputs(std::span<const double> values, std::span<const double> sensitivities,
                         std::span<const Input> inputs, std::span<const Correlation> correlations,
                         const Coverage& coverage) {
    Outputs out;
    const std::size_t m = values.size();
    const std::size_t n = inputs.size();
    if (sensitivities.size() != m * n) {
        out.status = Status::BadArgument;
        return out;
    }
    if (const Status s = CheckInputs(inputs, correlations, coverage); s != Status::Ok) {
        out.status = s;
        return out;
    }
    out.values.assign(values.begin(), values.end());
    out.covariance.assign(m * m, 0.0);
    out.correlation.assign(m * m, 0.0);
    // u(y_a, y_b) = sum_i u_i(y_a) u_i(y_b)
    //             + sum_{i<j} (u_i(y_a) u_j(y_b) + u_j(y_a) u_i(y_b)) r_ij
    for (std::size_t a = 0; a < m; ++a) {
        for (std::size_t b = a; b < m; ++b) {
            double s = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                s += Contribution(sensitivities[a * n + i], inputs[i]) *
                     Contribution(sensitivities[b * n + i], inputs[i]);
            for (const Correlation& c : correlations) {
                const double ai = Contribution(sensitivities[a * n + c.i], inputs[c.i]);
                const double aj = Contribution(sensitivities[a * n + c.j], inputs[c.j]);
                const double bi = Contribution(sensitivities[b * n + c.i], inputs[c.i]);
                const double bj = Contribution(sensitivities[b * n + c.j], inputs[c.j]);
                s += (ai * bj + aj * bi) * c.r;
            }
            out.covariance[a * m + b] = s;
            out.covariance[b * m + a] = s;
        }
    }
    for (std::size_t a = 0; a < m; ++a)
        for (std::size_t b = 0; b < m; ++b)
            out.correlation[a * m + b] =
                a == b ? 1.0
                       : out.covariance[a * m + b] /
                             std::sqrt(out.covariance[a * m + a] * out.covariance[b * m + b]);
    out.budgets.reserve(m);
    for (std::size_t a = 0; a < m; ++a)
        out.budgets.push_back(
            MakeBudget(values[a], sensitivities.subspan(a * n, n), inputs, correlations, coverage));
    for (const Budget& b : out.budgets)
        if (b.status != Status::Ok) {
            const Status s = b.status;
            out = Outputs{};
            out.status = s;
            return out;
        }
    return out;
}

namespace {

// Estimates with 10 significant digits, uncertainties, sensitivities and
// contributions with 4, degrees of freedom with 3.
enum class Kind { Estimate, Uncertainty, Dof };
std::string Number(double x, Kind kind) {
    if (kind == Kind::Dof && x == InfiniteDof) return "inf";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer,
                  kind == Kind::Estimate ? "%.10g"
                  : kind == Kind::Dof    ? "%.3g"
                                         : "%.4g",
                  x);
    return buffer;
}

}  // namespace

std::string BudgetTable(const Budget& b, const std::string& unit) {
    const std::vector<std::string> head = {"quantity", "estimate", "u(x_i)", "distribution",
                                           "c_i",      "u_i(y)",   "share",  "dof"};
    std::vector<std::vector<std::string>> rows;
    for (const BudgetRow& r : b.rows) {
        char share[16];
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * r.share);
        rows.push_back({r.name, Number(r.value, Kind::Estimate), Number(r.u, Kind::Uncertainty),
                        DistributionName(r.distribution), Number(r.sensitivity, Kind::Uncertainty),
                        Number(r.contribution, Kind::Uncertainty), share,
                        Number(r.dof, Kind::Dof)});
    }
    if (b.correlationShare != 0.0) {
        char share[16];
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * b.correlationShare);
        rows.push_back({"(correlations)", "", "", "", "", "", share, ""});
    }
    std::vector<std::size_t> width(head.size());
    for (std::size_t c = 0; c < head.size(); ++c) {
        width[c] = head[c].size();
        for (const auto& r : rows)
            width[c] = std::max(width[c], r[c].size());
    }
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string& s = cells[c];
            const std::string pad(width[c] - s.size(), ' ');
            // Text left, numbers right.
            out += (c == 0 || c == 3) ? s + pad : pad + s;
            out += c + 1 < cells.size() ? "  " : "\n";
        }
    };
    line(head);
    for (const auto& r : rows)
        line(r);
    const std::string u = unit.empty() ? "" : " " + unit;
    out += "y = " + Number(b.value, Kind::Estimate) + u +
           ", u_c(y) = " + Number(b.u, Kind::Uncertainty) + u +
           ", nu_eff = " + Number(b.dof, Kind::Dof) + "\n";
    out += "k = " + Number(b.k, Kind::Uncertainty) + ", U = " + Number(b.U, Kind::Uncertainty) + u;
    if (!std::isnan(b.p)) {
        char p[32];
        std::snprintf(p, sizeof p, " (p = %.4g %%)", 100.0 * b.p);
        out += p;
    }
    out += "\n";
    return out;
}

TypeA EvaluateTypeA(std::span<const double> observations, std::size_t quantities) {
    TypeA t;
    const std::size_t q = quantities;
    const std::size_t n = q == 0 ? 0 : observations.size() / q;
    t.means.assign(q, 0.0);
    t.u.assign(q, 0.0);
    t.dof = static_cast<double>(n) - 1.0;
    if (n < 2) return t;
    const double dn = static_cast<double>(n);
    for (std::size_t i = 0; i < q; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            s += observations[k * q + i];
        t.means[i] = s / dn;
    }
    // s(q_bar, r_bar) = sum (q_k - q_bar)(r_k - r_bar) / (n (n - 1))   (GUM 17)
    std::vector<double> cov(q * q, 0.0);
    for (std::size_t i = 0; i < q; ++i)
        for (std::size_t j = i; j < q; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k)
                s +=
                    (observations[k * q + i] - t.means[i]) * (observations[k * q + j] - t.means[j]);
            cov[i * q + j] = s / (dn * (dn - 1.0));
        }
    for (std::size_t i = 0; i < q; ++i)
        t.u[i] = std::sqrt(cov[i * q + i]);
    for (std::size_t i = 0; i < q; ++i)
        for (std::size_t j = i + 1; j < q; ++j)
            t.correlations.push_back(Correlation{i, j, cov[i * q + j] / (t.u[i] * t.u[j])});
    return t;
}

}  // namespace kavlon::unc
