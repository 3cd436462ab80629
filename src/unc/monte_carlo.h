// monte_carlo.h - propagation of distributions by Monte Carlo after GUM
// Supplement 1 (JCGM 101:2008), and the validation of the GUM uncertainty
// framework against it (JCGM 101:2008, 8).
//
// The model is the same double routine that computes the value; M draws of
// the inputs from their distributions (6.4: normal, rectangular,
// triangular, arcsine; correlated normal inputs jointly through the
// Cholesky factor of their correlation matrix, 6.4.8) give M values of the
// output, from which the estimate and standard uncertainty (7.6) and the
// probabilistically symmetric and the shortest coverage intervals (7.7) are
// found.  With draws = 0 the adaptive procedure of 7.9 runs: runs of
// max(J, 10^4) draws (J = 100/(1 - p), 7.2.2) until twice the standard
// deviation of the averages over runs of y, u(y) and both ends of the
// chosen interval is at most the numerical tolerance delta of u(y) at n_dig
// significant digits (7.9.2); every draw of every run enters the result.
//
// The generator is xoshiro256** (D. Blackman, S. Vigna, ACM Trans. Math.
// Softw. 47 (2021) 36), seeded through splitmix64; normal deviates by
// Marsaglia's polar method.  Everything is plain double arithmetic of the
// library's own (Log, statistics.h): a seed gives the same draws, and so
// the same result, on every build and host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "unc/propagation.h"

namespace kavlon::unc {

// xoshiro256**: 64-bit outputs, period 2^256 - 1.
class Random {
  public:
    explicit Random(std::uint64_t seed = 1);
    std::uint64_t next();
    // Uniform on the open interval (0, 1): (k + 0.5)/2^53, k in 0..2^53-1.
    double uniform();
    // Standard normal deviate.
    double normal();
    // Student's t deviate with nu > 0 degrees of freedom: z/sqrt(V/nu),
    // V chi-squared with nu degrees of freedom, a gamma deviate of shape nu/2
    // and scale 2 (Marsaglia and Tsang, ACM Trans. Math. Softw. 26 (2000)
    // 363, with U^(1/k) for a shape k < 1).
    double student(double nu);

  private:
    std::uint64_t s_[4];
    double spare_ = 0.0;
    bool haveSpare_ = false;
};

// The coverage interval that the adaptive procedure holds to its tolerance
// (and that validation compares with): the shortest, as JCGM 101 7.9.4 and
// its examples, or the probabilistically symmetric one.
enum class IntervalKind { Shortest, Symmetric };

struct MonteCarloOptions {
    std::uint64_t seed = 1;
    std::size_t draws = 0;                           // M; 0 = adaptive (7.9)
    double p = 0.95;                                 // coverage probability
    int digits = 2;                                  // n_dig of the adaptive procedure (7.9.2)
    std::size_t maxDraws = 20000000;                 // the adaptive procedure stops here
    IntervalKind interval = IntervalKind::Shortest;  // held stable by 7.9.4
};

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

struct MonteCarloResult {
    Status status = Status::Ok;
    double value = 0.0;  // y, the mean of the M values (7.6)
    double u = 0.0;      // u(y), their standard deviation
    Interval symmetric;  // probabilistically symmetric 100p % interval
    Interval shortest;   // shortest 100p % interval
    double p = 0.95;
    std::size_t draws = 0;   // M (h*M of the adaptive procedure)
    int runs = 0;            // h
    double tolerance = 0.0;  // delta at the end (adaptive only, else 0)
    bool converged = true;   // false if the adaptive procedure hit maxDraws
};

// NumericalTolerance - delta of JCGM 101 7.9.2: u written as c*10^l with c
// an integer of n_dig digits, delta = 10^l / 2.
double NumericalTolerance(double u, int digits);

// The coverage intervals of sorted values (JCGM 101 7.7): q = pM rounded
// (pM + 1/2 truncated where pM is not an integer).
Interval SymmetricInterval(std::span<const double> sorted, double p);
Interval ShortestInterval(std::span<const double> sorted, double p);

// The draws of the inputs.
class Sampler {
  public:
    // Status::BadCorrelation, NotNormal (a correlated input that is not
    // normal) or NotPositiveDefinite (the correlation matrix has a negative
    // eigenvalue; a singular one, such as r = 1, is accepted).
    Status init(std::span<const Input> inputs, std::span<const Correlation> correlations);
    // One draw of every input into x (inputs().size() values).
    void draw(Random& random, double* x) const;
    std::size_t size() const { return inputs_.size(); }

  private:
    std::vector<Input> inputs_;
    std::vector<double> cholesky_;  // n x n lower factor of the correlations
    bool correlated_ = false;
    mutable std::vector<double> z_;
};

// Runs the procedure on a model that fills y[0..count) with values from
// count draws (the block interface that the templates below use).
using DrawBlock = std::function<void(Random&, double* y, std::size_t count)>;
MonteCarloResult RunMonteCarlo(const DrawBlock& block, const MonteCarloOptions& options,
                               std::vector<double>* values = nullptr);

// The result of a run that the inputs refuse: the status, nothing else.
inline MonteCarloResult Refused(Status status) {
    MonteCarloResult r;
    r.status = status;
    return r;
}

// MonteCarlo - the model f over doubles: f(const std::array<double, N>&).
// values, if given, receives the M output values, sorted.
template <int N, typename Model>
MonteCarloResult MonteCarlo(const Model& f, const std::array<Input, N>& inputs,
                            std::span<const Correlation> correlations = {},
                            const MonteCarloOptions& options = {},
                            std::vector<double>* values = nullptr) {
    Sampler sampler;
    const Status status = sampler.init(inputs, correlations);
    if (status != Status::Ok) return Refused(status);
    const DrawBlock block = [&](Random& random, double* y, std::size_t count) {
        std::array<double, N> x;
        for (std::size_t r = 0; r < count; ++r) {
            sampler.draw(random, x.data());
            y[r] = f(x);
        }
    };
    return RunMonteCarlo(block, options, values);
}

// DrawsPerBlock - the draws that MonteCarloInBlocks hands to its model at a
// time: the columns of the 13 inputs of the LFE (26 KiB) stay in the level-1
// cache between the sampler that writes them and the kernel that reads them.
inline constexpr std::size_t DrawsPerBlock = 256;

// MonteCarloInBlocks - MonteCarlo with a model over blocks of draws, for the
// vector kernels.  The draws are those of MonteCarlo, made one after another
// in the same order from the same generator (so a seed gives the same draws
// and, with a model that gives the same values, the same result bit for
// bit); each block of at most DrawsPerBlock draws is stored by input
// (column i holds input i of each draw) and handed to the model at once:
// f(n, columns, y) fills y[0..n) from columns[i][0..n).  The block size
// does not reach the result: the model sees each draw exactly once.
template <int N, typename BlockModel>
MonteCarloResult MonteCarloInBlocks(const BlockModel& f, const std::array<Input, N>& inputs,
                                    std::span<const Correlation> correlations = {},
                                    const MonteCarloOptions& options = {},
                                    std::vector<double>* values = nullptr) {
    Sampler sampler;
    const Status status = sampler.init(inputs, correlations);
    if (status != Status::Ok) return Refused(status);
    constexpr std::size_t B = DrawsPerBlock;
    std::vector<double> storage(static_cast<std::size_t>(N) * B);
    std::array<const double*, N> columns;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        columns[i] = storage.data() + i * B;
    const DrawBlock block = [&](Random& random, double* y, std::size_t count) {
        std::array<double, N> x;
        for (std::size_t start = 0; start < count; start += B) {
            const std::size_t n = count - start < B ? count - start : B;
            for (std::size_t r = 0; r < n; ++r) {
                sampler.draw(random, x.data());
                for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
                    storage[i * B + r] = x[i];
            }
            f(n, columns, y + start);
        }
    };
    return RunMonteCarlo(block, options, values);
}

// Validation of the GUM uncertainty framework (JCGM 101 8.2): with U_p the
// expanded uncertainty of the framework, d_low = |y - U_p - y_low| and
// d_high = |y + U_p - y_high| against a Monte Carlo interval, the shortest
// by default (as the examples of JCGM 101 9 do); validated when both are at
// most delta, the numerical tolerance of the Monte Carlo u(y) at n_dig
// significant digits.  Where the output is known to be symmetric, the
// probabilistically symmetric interval is the steadier estimate of the same
// interval (see the note on the shortest interval in docs/uncertainty.md).
struct Validation {
    double dLow = 0.0;
    double dHigh = 0.0;
    double delta = 0.0;
    bool validated = false;
};
Validation Validate(const Result& framework, const MonteCarloResult& mc, int digits = 2,
                    IntervalKind kind = IntervalKind::Shortest);

}  // namespace kavlon::unc
