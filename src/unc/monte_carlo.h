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
// max(J, 10^4) draws (J = 100/(1 - p), 7.2.2) until, from minRuns runs on,
// twice the standard deviation of the averages over runs of y, u(y) and
// both ends of the chosen interval is at most the numerical tolerance delta
// of u(y) at n_dig significant digits (7.9.2); every draw of every run
// enters the result.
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
// (and that validation compares with): the probabilistically symmetric one
// (the default: the steadier estimate, see docs/uncertainty.md) or the
// shortest, as JCGM 101 7.9.4 and its examples.
enum class IntervalKind { Shortest, Symmetric };

// The bounds of a run, checked before anything is drawn or allocated
// (CheckMonteCarloOptions):
//   MinimumDraws(p)  ceil(100/(1 - p)), the J of JCGM 101 7.9.2 (2000 at
//                    95 %): below it the coverage interval rests on fewer
//                    than 100 values outside it; a fixed M must reach it
//   RecommendedDraws(p)  10^4/(1 - p) (7.2.2: M "large compared with
//                    1/(1 - p)", 2 x 10^5 at 95 %): the tool and the Python
//                    package warn below it
//   MaximumDraws     10^8, the values of one run held at once (800 MB);
//                    also the limit of the adaptive procedure's maxDraws
//   MaximumDigits    n_dig of 1 to 6
std::size_t MinimumDraws(double p);
double RecommendedDraws(double p);
inline constexpr std::size_t MaximumDraws = 100000000;
inline constexpr int MaximumDigits = 6;
// The least length of a run of the adaptive procedure (7.9.4 a).
inline constexpr std::size_t AdaptiveRunFloor = 10000;

struct MonteCarloOptions {
    std::uint64_t seed = 1;
    std::size_t draws = 0;                            // M; 0 = adaptive (7.9)
    double p = 0.95;                                  // coverage probability
    int digits = 2;                                   // n_dig of the tolerance (7.9.2)
    std::size_t maxDraws = 20000000;                  // the adaptive procedure stops here
    IntervalKind interval = IntervalKind::Symmetric;  // held stable by 7.9.4
    // The adaptive procedure tests its runs for stability from this many
    // on (2 to 1000).  JCGM 101 7.9.4 tests from h = 2; the standard
    // deviation of h averages is itself uncertain by 1/sqrt(2(h - 1)), 71 %
    // at h = 2, and runs stopped there early: for the density with a
    // rectangular hygrometer, 100 seeds, the shortest interval's low end was
    // more than delta from a 10^7-draw result in 25 runs, the symmetric's in
    // 3; from h = 10 (24 %) in 14 and 0 (docs/uncertainty.md).
    int minRuns = 10;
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
    double tolerance = 0.0;  // delta of u(y) at n_dig digits (7.9.2), at the end
    bool adaptive = false;   // the adaptive procedure ran (draws = 0)
    // Adaptive: the runs met the tolerance (false: maxDraws was reached
    // first; the result stands, unconverged).  A fixed M is never tested
    // for convergence: false.
    bool converged = false;
};

// CheckMonteCarlo - the gate of a run: the inputs as CheckInputs (with the
// run's p), no t-distributed input with nu <= 2 (the scaled t of JCGM 101
// 6.4.9 has no variance there: DofTooSmallForDraws), correlated inputs
// normal (NotNormal), and the options (CheckMonteCarloOptions: p, n_dig,
// M or maxDraws within the bounds above).
Status CheckMonteCarlo(std::span<const Input> inputs, std::span<const Correlation> correlations,
                       const MonteCarloOptions& options, std::size_t* where = nullptr);
Status CheckMonteCarloOptions(const MonteCarloOptions& options);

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
    // The inputs' part of CheckMonteCarlo (its options are RunMonteCarlo's
    // to check), then the Cholesky factor of the correlations; a singular
    // matrix, such as r = 1, is accepted.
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
// count draws (the block interface that the templates below use), after
// CheckMonteCarloOptions.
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
// d_high = |y + U_p - y_high| against a Monte Carlo interval (the one the
// run was held to: the shortest, as the examples of JCGM 101 9 do, or the
// probabilistically symmetric one, the steadier estimate where the output
// is symmetric; see the note on the shortest interval in
// docs/uncertainty.md); validated when both are at most delta, the
// numerical tolerance of the Monte Carlo u(y) at n_dig significant digits.
struct Validation {
    double dLow = 0.0;
    double dHigh = 0.0;
    double delta = 0.0;
    bool validated = false;
};
Validation Validate(const Result& framework, const MonteCarloResult& mc, int digits = 2,
                    IntervalKind kind = IntervalKind::Symmetric);

}  // namespace kavlon::unc
