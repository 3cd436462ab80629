// monte_carlo_kernels_test.cpp - the Monte Carlo runs of the library's
// quantities, whose draws go through the vector kernels in blocks, against
// MonteCarlo with the model over doubles (the routines one draw at a time):
// every field of the result and every value handed back, bit for bit, on
// every dispatch target the processor runs.
//
// The numbers of draws but one are no multiple of the block (DrawsPerBlock)
// nor of any vector width (2, 4, 8 doubles), so that the run ends in a
// partial block whose last lane group is partial too; the adaptive runs are
// sized by p = 0.99005 (runs of 10051 draws) for the same reason.  The one
// is two whole blocks.  The inputs take
// every distribution of the sampler and correlated normal inputs.  Draws
// that the kernels leave to the model over doubles: a NaN (written as the
// one quiet NaN by a kernel, kept with its sign by the model), an LFE
// divisor drawn below 2^-52 (an element the kernel does not write).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../common/bits.h"
#include "flow/lfe.h"
#include "targets.h"
#include "unc/monte_carlo.h"
#include "unc/quantities.h"

namespace {

using namespace kavlon::unc;
using kavlon_test::OnTarget;

using kavlon_test::Bits;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void ExpectSame(const MonteCarloResult& k, const std::vector<double>& kv, const MonteCarloResult& s,
                const std::vector<double>& sv, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(k.status, s.status);
    EXPECT_EQ(Bits(k.value), Bits(s.value));
    EXPECT_EQ(Bits(k.u), Bits(s.u));
    EXPECT_EQ(Bits(k.symmetric.low), Bits(s.symmetric.low));
    EXPECT_EQ(Bits(k.symmetric.high), Bits(s.symmetric.high));
    EXPECT_EQ(Bits(k.shortest.low), Bits(s.shortest.low));
    EXPECT_EQ(Bits(k.shortest.high), Bits(s.shortest.high));
    EXPECT_EQ(Bits(k.p), Bits(s.p));
    EXPECT_EQ(k.draws, s.draws);
    EXPECT_EQ(k.runs, s.runs);
    EXPECT_EQ(Bits(k.tolerance), Bits(s.tolerance));
    EXPECT_EQ(k.converged, s.converged);
    ASSERT_EQ(kv.size(), sv.size());
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < kv.size(); ++i) {
        if (Bits(kv[i]) != Bits(sv[i]) && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << "values differ from draw " << first << " of " << kv.size();
}

// The runs of every case: fixed M across the block and lane boundaries
// (a run has at least MinimumDraws(p): 2049 and 2055 = 8 blocks and one
// partial block of 1 and 7; 2003 = 7 blocks + 211; 4 blocks + 1; and 8
// whole blocks, no partial one), several seeds, and the adaptive procedure.
struct Run {
    std::uint64_t seed;
    std::size_t draws;  // 0: adaptive
    double p;
};
constexpr Run Runs[] = {{1, 8 * DrawsPerBlock + 1, 0.95},
                        {20081, 8 * DrawsPerBlock + 7, 0.95},
                        {1, 2003, 0.95},
                        {42, 2003, 0.95},
                        {7, 4 * DrawsPerBlock + 1, 0.9},
                        {5, 8 * DrawsPerBlock, 0.95},
                        {3, 0, 0.99005}};

MonteCarloOptions OptionsOf(const Run& r) {
    MonteCarloOptions o;
    o.seed = r.seed;
    o.draws = r.draws;
    o.p = r.p;
    o.digits = 1;
    // The adaptive procedure stops after at most three runs, two in the
    // sanitizer and emulated builds (converged is false where it had not
    // settled): every step of it is there, at a fraction of the cost.
    o.maxDraws = (kavlon_test::Divisor > 1 ? 2 : 3) * 10051;
    o.minRuns = 2;
    return o;
}

// Runs `kernels` (the quantity's Monte Carlo) and `scalar` (MonteCarlo over
// the model over doubles) over every run of Runs with the values handed
// back, and holds them to each other.
// adaptive: with the adaptive run (the flows of one nozzle or LFE other
// than the first differ only in the output the kernel writes: their fixed
// runs suffice).
template <typename K, typename S>
void ExpectSameRuns(const K& kernels, const S& scalar, const std::string& what,
                    bool adaptive = true) {
    for (const Run& r : Runs) {
        if (r.draws == 0 && !adaptive) continue;
        const MonteCarloOptions o = OptionsOf(r);
        std::vector<double> kv, sv;
        const MonteCarloResult k = kernels(o, &kv);
        const MonteCarloResult s = scalar(o, &sv);
        ExpectSame(k, kv, s, sv,
                   what + ", seed " + std::to_string(r.seed) + ", M " + std::to_string(r.draws));
        if (r.draws == 0 && s.status == Status::Ok) {
            // The premise of the adaptive case: runs of no multiple of a block
            // or of 8 lanes, more than one of them.
            const std::size_t M = s.draws / static_cast<std::size_t>(s.runs);
            EXPECT_NE(M % 8, 0u) << what;
            EXPECT_NE(M % DrawsPerBlock, 0u) << what;
            EXPECT_GT(s.runs, 1) << what;
        }
    }
}

using Density = std::array<Input, 3>;

const Density DensityCases[] = {
    {Input::Standard("p", 101325.0, 5.0), Input::Standard("T", 293.15, 0.02),
     Input::Standard("rh", 0.5, 0.01)},
    {Input::HalfWidth("p", 98000.0, 20.0, Distribution::Rectangular),
     Input::HalfWidth("T", 296.4, 0.1, Distribution::Triangular),
     Input::HalfWidth("rh", 0.35, 0.02, Distribution::UShaped)},
    // Student's t inputs, and rh drawn past 1 (the capped mole fraction).
    {Input::TypeA("p", 150000.0, 30.0, 9.0), Input::TypeA("T", 288.15, 0.05, 14.5),
     Input::Standard("rh", 0.99, 0.02)},
    // T = -5 K of dry air: every draw is a NaN (an estimate that is NaN is
    // refused before any draw), which the model over doubles gives as its
    // arithmetic makes it and a kernel writes as the one quiet NaN; the run
    // ends with Status::NaNDraws and hands back the values as drawn.
    {Input::Standard("p", 101325.0, 5.0), Input::Standard("T", -5.0, 0.0),
     Input::Standard("rh", 0.0, 0.0)},
};

class MonteCarloKernels : public OnTarget {};

TEST_P(MonteCarloKernels, DensityAir) {
    const Correlation pT[] = {{0, 1, 0.6}, {1, 2, -0.3}};
    for (std::size_t c = 0; c < std::size(DensityCases); ++c) {
        const Density& x = DensityCases[c];
        // Correlations only between normal inputs (the first case).
        const std::span<const Correlation> r =
            c == 0 ? std::span<const Correlation>(pT) : std::span<const Correlation>();
        ExpectSameRuns([&](const MonteCarloOptions& o,
                           std::vector<double>* v) { return DensityAirMonteCarlo(x, r, o, v); },
                       [&](const MonteCarloOptions& o, std::vector<double>* v) {
                           return MonteCarlo<3>(
                               [](const std::array<double, 3>& a) { return DensityOf(a); }, x, r, o,
                               v);
                       },
                       "density case " + std::to_string(c));
    }
}

TEST_P(MonteCarloKernels, NaNDrawsKeepTheModelsNaN) {
    std::vector<double> v;
    MonteCarloOptions o;
    o.draws = 2003;
    const MonteCarloResult k = DensityAirMonteCarlo(DensityCases[3], {}, o, &v);
    EXPECT_EQ(k.status, Status::NaNDraws);
    ASSERT_EQ(v.size(), 2003u);
    std::vector<double> s;
    MonteCarlo<3>([](const std::array<double, 3>& a) { return DensityOf(a); }, DensityCases[3], {},
                  o, &s);
    ASSERT_EQ(s.size(), 2003u);
    EXPECT_EQ(Bits(v[2002]), Bits(s[2002]));  // the model's NaN, not the kernel's
}

TEST_P(MonteCarloKernels, DensityAirH) {
    const std::array<Input, 5> x = {
        Input::Standard("p", 101325.0, 8.0), Input::Standard("T", 293.15, 0.03),
        Input::HalfWidth("rh_h", 0.45, 0.02, Distribution::Rectangular),
        Input::Standard("p_h", 100000.0, 8.0), Input::Standard("T_h", 290.0, 0.03)};
    const Correlation r[] = {{0, 3, 0.9}, {1, 4, 0.5}};
    ExpectSameRuns([&](const MonteCarloOptions& o,
                       std::vector<double>* v) { return DensityAirHMonteCarlo(x, r, o, v); },
                   [&](const MonteCarloOptions& o, std::vector<double>* v) {
                       return MonteCarlo<5>(
                           [](const std::array<double, 5>& a) { return DensityHOf(a); }, x, r, o,
                           v);
                   },
                   "density H");
}

TEST_P(MonteCarloKernels, ViscosityHumAir) {
    const std::array<Input, 4> x = {Input::Standard("p", 101325.0, 10.0),
                                    Input::Standard("T", 293.15, 0.05),
                                    Input::Standard("Th", 291.0, 0.05),
                                    Input::HalfWidth("rh", 0.6, 0.03, Distribution::Triangular)};
    const Correlation r[] = {{1, 2, 0.8}};
    ExpectSameRuns([&](const MonteCarloOptions& o,
                       std::vector<double>* v) { return ViscosityHumAirMonteCarlo(x, r, o, v); },
                   [&](const MonteCarloOptions& o, std::vector<double>* v) {
                       return MonteCarlo<4>(
                           [](const std::array<double, 4>& a) { return ViscosityOf(a); }, x, r, o,
                           v);
                   },
                   "viscosity");
}

const std::array<Input, 8> NozzleInputs = {
    Input::Standard("p", 101325.0, 10.0),
    Input::Standard("T", 293.15, 0.05),
    Input::HalfWidth("rh", 0.5, 0.03, Distribution::UShaped),
    Input::Standard("p_n", 101325.0, 10.0),
    Input::Standard("T_n", 273.15, 0.05),
    Input::Standard("rh_n", 0.0, 0.0),
    Input::TypeA("K", 2.5, 2.5e-4, 20.0),
    Input::HalfWidth("k", 1.2e-7, 2e-9, Distribution::Rectangular)};

TEST_P(MonteCarloKernels, NozzleEachFlow) {
    const Correlation r[] = {{0, 3, 0.7}, {1, 4, 0.4}};
    for (int which = 0; which < 3; ++which) {
        const std::size_t w = static_cast<std::size_t>(which);
        ExpectSameRuns(
            [&](const MonteCarloOptions& o, std::vector<double>* v) {
                return NozzleMonteCarlo(NozzleInputs, which, r, o, v);
            },
            [&](const MonteCarloOptions& o, std::vector<double>* v) {
                return MonteCarlo<8>(
                    [w](const std::array<double, 8>& a) { return NozzleFlowsOf(a)[w]; },
                    NozzleInputs, r, o, v);
            },
            "nozzle flow " + std::to_string(which), which == 0);
    }
}

std::array<Input, 13> LFEInputs() {
    return {Input::Standard("dp", 120.0, 0.3),
            Input::Standard("p", 101325.0, 10.0),
            Input::Standard("T", 293.15, 0.05),
            Input::HalfWidth("rh", 0.5, 0.03, Distribution::Rectangular),
            Input::Standard("p_n", 101325.0, 0.0),
            Input::Standard("T_n", 273.15, 0.0),
            Input::Standard("rh_n", 0.0, 0.0),
            Input::Standard("s", 1e-3, 1e-7),
            Input::TypeA("d", 1.0, 1e-4, 30.0),
            Input::Standard("c0", 1e-4, 1e-6),
            Input::HalfWidth("c1", 3e-2, 3e-5, Distribution::Triangular),
            Input::Standard("c2", -4e-4, 1e-6),
            Input::Standard("c3", 2e-6, 1e-8)};
}

// MonteCarlo over LFEFlowsOf.
MonteCarloResult LFEScalar(std::int32_t mode, const std::array<Input, 13>& x, int which,
                           std::span<const Correlation> r, const MonteCarloOptions& o,
                           std::vector<double>* values) {
    const std::size_t w = static_cast<std::size_t>(which);
    return MonteCarlo<13>(
        [mode, w](const std::array<double, 13>& v) { return LFEFlowsOf(v, mode)[w]; }, x, r, o,
        values);
}

template <typename Inputs>
void ExpectSameLFE(std::int32_t mode, const Inputs& x, int which, std::span<const Correlation> r,
                   const std::string& what) {
    ExpectSameRuns(
        [&](const MonteCarloOptions& o, std::vector<double>* v) {
            KavlonStatus status = StatusLFEModeInvalid;
            const MonteCarloResult k = LFEMonteCarlo(mode, x, which, &status, r, o, v);
            EXPECT_EQ(status, StatusOk);
            return k;
        },
        [&](const MonteCarloOptions& o, std::vector<double>* v) {
            return LFEScalar(mode, x, which, r, o, v);
        },
        what + ", mode " + std::to_string(mode) + ", flow " + std::to_string(which), which == 1);
}

TEST_P(MonteCarloKernels, LFEEachModeAndFlow) {
    const std::array<Input, 13> x = LFEInputs();
    const Correlation r[] = {{1, 2, 0.5}, {9, 11, -0.8}};
    for (std::int32_t mode = 0; mode < 2; ++mode) {
        for (int which = 0; which < 3; ++which)
            ExpectSameLFE(mode, x, which, r, "LFE");
    }
}

// The divisor's estimate passes the test (3e-16 >= 2^-52 = 2.2e-16), some
// of its draws do not: the kernel leaves those elements unwritten, and the
// model over doubles, which does not test a draw, gives their values, as it
// did before the kernels.
TEST_P(MonteCarloKernels, LFEDivisorDrawnBelowTheLimit) {
    std::array<Input, 13> x = LFEInputs();
    x[8] = Input::HalfWidth("d", 3e-16, 2e-16, Distribution::Rectangular);
    for (std::int32_t mode = 0; mode < 2; ++mode)
        ExpectSameLFE(mode, x, 1, {}, "LFE divisor drawn below 2^-52");
    // The premise: draws below the limit, and a run that succeeds.
    MonteCarloOptions o;
    o.draws = 2003;
    std::size_t below = 0;
    Sampler sampler;
    ASSERT_EQ(sampler.init(x, {}), Status::Ok);
    Random random(o.seed);
    std::array<double, 13> v;
    for (std::size_t i = 0; i < o.draws; ++i) {
        sampler.draw(random, v.data());
        below += std::fabs(v[8]) < kavlon::LFEMinDivisor ? 1 : 0;
    }
    EXPECT_GT(below, 100u);
    EXPECT_EQ(LFEScalar(1, x, 1, {}, o, nullptr).status, Status::Ok);
}

KAVLON_ON_EVERY_TARGET(MonteCarloKernels);

}  // namespace
