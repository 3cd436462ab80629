// monte_carlo.cpp - generator, sampling of the inputs, adaptive Monte Carlo
// procedure, coverage intervals and validation (monte_carlo.h).
#include "unc/monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "air/exp.h"
#include "unc/statistics.h"

namespace kavlon::unc {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// Mean and standard deviation (divisor M - 1) of values, two passes (7.6).
void MeanAndDeviation(std::span<const double> y, double& mean, double& u) {
    double s = 0.0;
    for (double v : y)
        s += v;
    mean = s / static_cast<double>(y.size());
    double q = 0.0;
    for (double v : y)
        q += (v - mean) * (v - mean);
    u = y.size() > 1 ? std::sqrt(q / static_cast<double>(y.size() - 1)) : 0.0;
}

std::size_t CoverageCount(std::size_t M, double p) {
    const double pM = p * static_cast<double>(M);
    const double whole = std::floor(pM);
    return static_cast<std::size_t>(pM == whole ? whole : std::floor(pM + 0.5));
}

// Summary of one set of values: y and u in the order drawn, then the two
// coverage intervals from the order statistics they need.  Their ends lie
// among the lowest and the highest M - q values (JCGM 101 7.7), so a
// selection splits those two tails off and only they are sorted: some
// 2(1 - p) of the values, in place of a sort of all M (where the tails meet,
// p <= 1/2, everything is sorted).  The order statistics are the same
// values a full sort gives.
struct Summary {
    double y, u;
    Interval symmetric, shortest;
};

Summary Summarise(std::span<double> y, double p, bool sortAll) {
    Summary s;
    MeanAndDeviation(y, s.y, s.u);
    const std::size_t M = y.size();
    const std::size_t q = CoverageCount(M, p);
    const std::size_t tail = M - q;
    if (sortAll || q >= M || 2 * tail + 1 > M) {
        std::sort(y.begin(), y.end());
    } else {
        // [0, tail) the lowest values, [q, M) the highest, sorted each.
        std::nth_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(tail), y.end());
        std::nth_element(y.begin() + static_cast<std::ptrdiff_t>(tail) + 1,
                         y.begin() + static_cast<std::ptrdiff_t>(q), y.end());
        std::sort(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(tail));
        std::sort(y.begin() + static_cast<std::ptrdiff_t>(q), y.end());
    }
    s.symmetric = SymmetricInterval(y, p);
    s.shortest = ShortestInterval(y, p);
    return s;
}

// Standard deviation of the average of h values (7.9.4 f).
double DeviationOfAverage(const std::vector<double>& v) {
    const double h = static_cast<double>(v.size());
    double s = 0.0;
    for (double x : v)
        s += x;
    const double mean = s / h;
    double q = 0.0;
    for (double x : v)
        q += (x - mean) * (x - mean);
    return std::sqrt(q / (h * (h - 1.0)));
}

}  // namespace

Random::Random(std::uint64_t seed) {
    std::uint64_t state = seed;
    for (std::uint64_t& w : s_)
        w = SplitMix64(state);
}

std::uint64_t Random::next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

double Random::uniform() {
    constexpr double Scale = 1.0 / 9007199254740992.0;  // 2^-53
    return (static_cast<double>(next() >> 11) + 0.5) * Scale;
}

double Random::normal() {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    // Marsaglia's polar method: (v1, v2) uniform in the unit disc, s = |v|^2.
    double v1, v2, s;
    do {
        v1 = 2.0 * uniform() - 1.0;
        v2 = 2.0 * uniform() - 1.0;
        s = v1 * v1 + v2 * v2;
    } while (s >= 1.0 || s == 0.0);
    const double factor = std::sqrt(-2.0 * Log(s) / s);
    spare_ = v2 * factor;
    haveSpare_ = true;
    return v1 * factor;
}

namespace {

// Gamma deviate of shape k >= 1 and scale 1 (Marsaglia and Tsang).
double GammaAtLeastOne(Random& random, double k) {
    const double d = k - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x, v;
        do {
            x = random.normal();
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = random.uniform();
        if (Log(u) < 0.5 * x * x + d - d * v + d * Log(v)) return d * v;
    }
}

}  // namespace

double Random::student(double nu) {
    const double z = normal();
    if (nu == InfiniteDof) return z;
    const double k = 0.5 * nu;
    double g;
    if (k >= 1.0) {
        g = GammaAtLeastOne(*this, k);
    } else {  // shape k < 1: Gamma(k + 1) * U^(1/k)
        const double g1 = GammaAtLeastOne(*this, k + 1.0);
        g = g1 * kavlon::Exp(Log(uniform()) / k);
    }
    return z / std::sqrt(2.0 * g / nu);
}

double NumericalTolerance(double u, int digits) {
    if (!(u > 0.0) || !std::isfinite(u) || digits < 1) return NaN;
    // l with 10^(digits-1) <= u/10^l < 10^digits.
    auto pow10 = [](int e) {
        double r = 1.0;
        for (int i = 0; i < (e < 0 ? -e : e); ++i)
            r *= 10.0;
        return e < 0 ? 1.0 / r : r;
    };
    int l = static_cast<int>(std::floor(Log(u) / Log(10.0))) - digits + 1;
    const double lowest = pow10(digits - 1);
    const double highest = pow10(digits);
    while (u / pow10(l) >= highest)
        ++l;
    while (u / pow10(l) < lowest)
        --l;
    return 0.5 * pow10(l);
}

Interval SymmetricInterval(std::span<const double> sorted, double p) {
    const std::size_t M = sorted.size();
    const std::size_t q = CoverageCount(M, p);
    if (M == 0 || q >= M) return {NaN, NaN};
    // r = (M - q)/2, or (M - q + 1)/2 where M - q is odd (1-based), 7.7.3.
    const std::size_t r = (M - q) % 2 == 0 ? (M - q) / 2 : (M - q + 1) / 2;
    const std::size_t low = r == 0 ? 0 : r - 1;
    return {sorted[low], sorted[low + q]};
}

Interval ShortestInterval(std::span<const double> sorted, double p) {
    const std::size_t M = sorted.size();
    const std::size_t q = CoverageCount(M, p);
    if (M == 0 || q >= M) return {NaN, NaN};
    // [y_(r), y_(r+q)], r = 1..M - q, the shortest (7.7.4).
    std::size_t best = 0;
    double width = sorted[q] - sorted[0];
    for (std::size_t r = 1; r + q < M; ++r) {
        const double w = sorted[r + q] - sorted[r];
        if (w < width) {
            width = w;
            best = r;
        }
    }
    return {sorted[best], sorted[best + q]};
}

Status Sampler::init(std::span<const Input> inputs, std::span<const Correlation> correlations) {
    inputs_.clear();
    cholesky_.clear();
    correlated_ = false;
    // The inputs' part of CheckMonteCarlo: its options (p among them) are
    // RunMonteCarlo's; 1/2 stands for any p here.
    MonteCarloOptions any;
    any.p = 0.5;
    any.draws = MaximumDraws;
    if (const Status s = CheckMonteCarlo(inputs, correlations, any); s != Status::Ok) return s;
    inputs_.assign(inputs.begin(), inputs.end());
    const std::size_t n = inputs_.size();
    z_.assign(n, 0.0);
    correlated_ = !correlations.empty();
    if (!correlated_) return Status::Ok;
    std::vector<double> R(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        R[i * n + i] = 1.0;
    for (const Correlation& c : correlations) {
        R[c.i * n + c.j] = c.r;
        R[c.j * n + c.i] = c.r;
    }
    // Cholesky factor L (R = L L^T); a zero pivot (a singular R, such as
    // r = 1) leaves its column zero below the diagonal.  CheckInputs found
    // R positive semi-definite to the same tolerance.
    constexpr double Tiny = CorrelationTolerance;
    cholesky_.assign(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        double d = R[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= cholesky_[j * n + k] * cholesky_[j * n + k];
        if (d < -Tiny) return Status::NotPositiveDefinite;
        const double ljj = d > Tiny ? std::sqrt(d) : 0.0;
        cholesky_[j * n + j] = ljj;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = R[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= cholesky_[i * n + k] * cholesky_[j * n + k];
            if (ljj > 0.0)
                cholesky_[i * n + j] = s / ljj;
            else if (s > Tiny || s < -Tiny)
                return Status::NotPositiveDefinite;
        }
    }
    return Status::Ok;
}

void Sampler::draw(Random& random, double* x) const {
    const std::size_t n = inputs_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Input& in = inputs_[i];
        const double a = in.halfWidth();
        switch (in.distribution) {
            case Distribution::Normal:
                z_[i] = random.normal();
                x[i] = in.value + in.u * z_[i];
                break;
            case Distribution::Rectangular:  // 6.4.2
                x[i] = in.value + a * (2.0 * random.uniform() - 1.0);
                break;
            case Distribution::Triangular:  // 6.4.5: the sum of two rectangular
                x[i] = in.value + a * ((random.uniform() + random.uniform()) - 1.0);
                break;
            case Distribution::UShaped: {  // 6.4.6: a*cos(phi), phi uniform
                // cos(2 phi) of a point uniform in the unit disc, without
                // a trigonometric function.
                double v1, v2, s;
                do {
                    v1 = 2.0 * random.uniform() - 1.0;
                    v2 = 2.0 * random.uniform() - 1.0;
                    s = v1 * v1 + v2 * v2;
                } while (s >= 1.0 || s == 0.0);
                x[i] = in.value + a * ((v1 * v1 - v2 * v2) / s);
                break;
            }
            case Distribution::StudentT:  // 6.4.9: x + u t_nu
                x[i] = in.value + in.u * random.student(in.dof);
                break;
        }
    }
    if (!correlated_) return;
    // Correlated normal inputs: x = mu + u (L z) (6.4.8).
    for (std::size_t i = 0; i < n; ++i) {
        if (inputs_[i].distribution != Distribution::Normal) continue;
        double s = 0.0;
        for (std::size_t k = 0; k <= i; ++k)
            s += cholesky_[i * n + k] * z_[k];
        x[i] = inputs_[i].value + inputs_[i].u * s;
    }
}

MonteCarloResult RunMonteCarlo(const DrawBlock& block, const MonteCarloOptions& options,
                               std::vector<double>* valuesOut) {
    MonteCarloResult result;
    result.p = options.p;
    if (const Status s = CheckMonteCarloOptions(options); s != Status::Ok) {
        result.status = s;
        return result;
    }
    const bool sortAll = valuesOut != nullptr;
    Random random(options.seed);
    std::vector<double> local;
    std::vector<double>& values = valuesOut ? *valuesOut : local;
    values.clear();

    auto finish = [&](std::size_t M) {
        for (std::size_t i = 0; i < M; ++i)
            if (!std::isfinite(values[i])) {
                result.status = Status::NaNDraws;
                return;
            }
        const Summary s = Summarise(std::span<double>(values.data(), M), options.p, sortAll);
        if (!std::isfinite(s.y) || !std::isfinite(s.u)) {
            result.status = Status::NotFinite;
            return;
        }
        result.value = s.y;
        result.u = s.u;
        result.symmetric = s.symmetric;
        result.shortest = s.shortest;
        result.draws = M;
    };

    if (options.draws > 0) {
        values.resize(options.draws);
        block(random, values.data(), options.draws);
        result.runs = 1;
        finish(options.draws);
        result.tolerance = NumericalTolerance(result.u, options.digits);
        return result;
    }

    // The adaptive procedure (7.9.4).
    result.adaptive = true;
    const std::size_t M = std::max<std::size_t>(MinimumDraws(options.p), AdaptiveRunFloor);
    std::vector<double> ys, us, lows, highs, slows, shighs;
    std::vector<double> run(M);
    // Mean and sum of squared deviations of all values so far, combined run
    // by run (Chan, Golub and LeVeque's update), for u(y) of 7.9.4 g.
    double allMean = 0.0, allSquares = 0.0;
    std::size_t all = 0;
    for (int h = 1;; ++h) {
        block(random, run.data(), M);
        values.insert(values.end(), run.begin(), run.end());
        for (double v : run)
            if (!std::isfinite(v)) {
                result.status = Status::NaNDraws;
                result.runs = h;
                return result;
            }
        const Summary s = Summarise(run, options.p, false);
        ys.push_back(s.y);
        us.push_back(s.u);
        lows.push_back(s.symmetric.low);
        highs.push_back(s.symmetric.high);
        slows.push_back(s.shortest.low);
        shighs.push_back(s.shortest.high);
        result.runs = h;
        const double runSquares = s.u * s.u * static_cast<double>(M - 1);
        const double step = s.y - allMean;
        const double n = static_cast<double>(all + M);
        allSquares +=
            runSquares + step * step * (static_cast<double>(all) * static_cast<double>(M) / n);
        allMean += step * (static_cast<double>(M) / n);
        all += M;
        if (h < options.minRuns) continue;
        // u(y) from all h*M values (7.9.4 g), delta from it (h).
        const double u = std::sqrt(allSquares / (n - 1.0));
        const double delta = NumericalTolerance(u, options.digits);
        result.tolerance = delta;
        const bool shortest = options.interval == IntervalKind::Shortest;
        const bool stable = 2.0 * DeviationOfAverage(ys) <= delta &&
                            2.0 * DeviationOfAverage(us) <= delta &&
                            2.0 * DeviationOfAverage(shortest ? slows : lows) <= delta &&
                            2.0 * DeviationOfAverage(shortest ? shighs : highs) <= delta;
        if (stable) {
            result.converged = true;
            break;
        }
        if (values.size() + M > options.maxDraws) break;
    }
    finish(values.size());
    return result;
}

Validation Validate(const Result& framework, const MonteCarloResult& mc, int digits,
                    IntervalKind kind) {
    const Interval& i = kind == IntervalKind::Shortest ? mc.shortest : mc.symmetric;
    Validation v;
    v.dLow = std::fabs(framework.value - framework.U - i.low);
    v.dHigh = std::fabs(framework.value + framework.U - i.high);
    v.delta = NumericalTolerance(mc.u, digits);
    v.validated = v.dLow <= v.delta && v.dHigh <= v.delta;
    return v;
}

}  // namespace kavlon::unc
