// monte_carlo_test.cpp - Monte Carlo after JCGM 101:2008 on its worked
// examples (9.2 additive model, 9.3 mass calibration), the end gauge of
// JCGM 100 H.1 with its second-order terms, and the pieces: intervals,
// tolerance, sampling, repeatability.
//
// Tolerances: a Monte Carlo result run with the adaptive procedure to
// numerical tolerance delta (7.9.2) is stable to delta (twice the standard
// deviation of its averages is at most delta, 7.9.4); against a printed
// value it is held to half a unit of the printed digit plus delta, and
// against a printed Monte Carlo result (itself stable to its own delta) to
// half a unit plus twice delta.
//
// Where the output distribution is symmetric the probabilistically
// symmetric interval is held to the printed one (the exact shortest interval
// is the symmetric one there).  The shortest interval of the draws is the
// poorer estimate of it: its width depends on its position only to second
// order, so sampling noise moves it by about the cube root of the noise of
// its ends (some 0.02 for the additive model at M = 4e6).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "unc/monte_carlo.h"
#include "unc/statistics.h"

namespace {

using namespace kavlon::unc;

constexpr double Sqrt3 = 1.7320508075688772;

template <typename Real>
Real Sum4(const std::array<Real, 4>& x) {
    return ((x[0] + x[1]) + x[2]) + x[3];
}

MonteCarloOptions Adaptive(int digits, IntervalKind interval = IntervalKind::Shortest) {
    MonteCarloOptions o;
    o.digits = digits;
    o.seed = 20081;
    o.interval = interval;
    return o;
}

void ExpectWithin(double x, double printed, double half, double delta, const char* what) {
    EXPECT_NEAR(x, printed, half + delta) << what;
}

// JCGM 101 9.2.2: four independent standard normal inputs.  GUF and MCM:
// y = 0.00, u(y) = 2.00, shortest 95 % interval [-3.92, 3.92]; validated.
TEST(Jcgm101Additive, NormalInputs) {
    std::array<Input, 4> x;
    for (int i = 0; i < 4; ++i)
        x[static_cast<std::size_t>(i)] = Input::Standard("X", 0.0, 1.0);
    const Budget guf = Evaluate<4>([](const auto& v) { return Sum4(v); }, x);
    ExpectWithin(guf.u, 2.00, 0.005, 0.0, "GUF u");
    ExpectWithin(guf.value - guf.U, -3.92, 0.005, 0.0, "GUF low");
    const MonteCarloResult mc = MonteCarlo<4>([](const auto& v) { return Sum4(v); }, x, {},
                                              Adaptive(3, IntervalKind::Symmetric));
    ASSERT_EQ(mc.status, Status::Ok);
    ASSERT_TRUE(mc.converged);
    EXPECT_EQ(mc.tolerance, 0.005);  // u = 2.00 at three digits
    ExpectWithin(mc.value, 0.00, 0.005, mc.tolerance, "y");
    ExpectWithin(mc.u, 2.00, 0.005, mc.tolerance, "u(y)");
    ExpectWithin(mc.symmetric.low, -3.92, 0.005, mc.tolerance, "low");
    ExpectWithin(mc.symmetric.high, 3.92, 0.005, mc.tolerance, "high");
    EXPECT_LE(mc.shortest.high - mc.shortest.low, mc.symmetric.high - mc.symmetric.low);
    EXPECT_TRUE(Validate(guf, mc, 2, IntervalKind::Symmetric).validated);
}

// JCGM 101 9.2.3: four rectangular inputs of u = 1 (half-width sqrt 3).
// GUF [-3.92, 3.92]; MCM u(y) = 2.00, [-3.88, 3.88] (the exact interval of
// the sum, annex E); the GUF interval validated at delta = 0.05.
TEST(Jcgm101Additive, RectangularInputs) {
    std::array<Input, 4> x;
    for (auto& xi : x)
        xi = Input::HalfWidth("X", 0.0, Sqrt3, Distribution::Rectangular);
    const Budget guf = Evaluate<4>([](const auto& v) { return Sum4(v); }, x);
    ExpectWithin(guf.value + guf.U, 3.92, 0.005, 0.0, "GUF high");
    const MonteCarloResult mc = MonteCarlo<4>([](const auto& v) { return Sum4(v); }, x, {},
                                              Adaptive(3, IntervalKind::Symmetric));
    ASSERT_TRUE(mc.converged);
    ExpectWithin(mc.u, 2.00, 0.005, mc.tolerance, "u(y)");
    ExpectWithin(mc.symmetric.low, -3.88, 0.005, mc.tolerance, "low");
    ExpectWithin(mc.symmetric.high, 3.88, 0.005, mc.tolerance, "high");
    const Validation v = Validate(guf, mc, 2, IntervalKind::Symmetric);
    EXPECT_EQ(v.delta, 0.05);
    EXPECT_NEAR(v.dLow, 0.04, 0.005 + mc.tolerance);
    EXPECT_TRUE(v.validated);
}

// JCGM 101 9.2.4: three rectangular inputs of u = 1 and one of u = 10.
// GUF [-19.9, 19.9], MCM [-17.0, 17.0]: the GUF is not validated
// (delta = 0.5 at two digits of u(y) = 10.1).
TEST(Jcgm101Additive, DominantRectangularInput) {
    std::array<Input, 4> x;
    for (auto& xi : x)
        xi = Input::HalfWidth("X", 0.0, Sqrt3, Distribution::Rectangular);
    x[3] = Input::HalfWidth("X4", 0.0, 10.0 * Sqrt3, Distribution::Rectangular);
    const Budget guf = Evaluate<4>([](const auto& v) { return Sum4(v); }, x);
    ExpectWithin(guf.value + guf.U, 19.9, 0.05, 0.0, "GUF high");
    EXPECT_NEAR(guf.u, std::sqrt(103.0), 1e-14);
    const MonteCarloResult mc = MonteCarlo<4>([](const auto& v) { return Sum4(v); }, x, {},
                                              Adaptive(3, IntervalKind::Symmetric));
    ASSERT_TRUE(mc.converged);
    ExpectWithin(mc.u, std::sqrt(103.0), 0.0, mc.tolerance, "u(y)");
    ExpectWithin(mc.symmetric.low, -17.0, 0.05, mc.tolerance, "low");
    ExpectWithin(mc.symmetric.high, 17.0, 0.05, mc.tolerance, "high");
    const Validation v = Validate(guf, mc, 2, IntervalKind::Symmetric);
    EXPECT_EQ(v.delta, 0.5);
    EXPECT_FALSE(v.validated);
    EXPECT_NEAR(v.dHigh, 2.9, 0.05 + mc.tolerance);
}

// JCGM 101 9.3: calibration of a mass standard of nominal 100 g (in mg):
// delta_m = (m_Rc + delta_m_Rc)(1 + (rho_a - rho_a0)(1/rho_W - 1/rho_R)) - m_nom.
template <typename Real>
Real MassCalibration(const std::array<Real, 5>& x) {
    constexpr double rhoA0 = 1.2;         // kg/m^3
    constexpr double nominal = 100000.0;  // mg
    const Real& mRc = x[0];
    const Real& dmRc = x[1];
    const Real& rhoA = x[2];
    const Real& rhoW = x[3];
    const Real& rhoR = x[4];
    return (mRc + dmRc) * (1.0 + (rhoA - rhoA0) * (1.0 / rhoW - 1.0 / rhoR)) - nominal;
}

std::array<Input, 5> MassInputs() {
    // Table 6: m_Rc N(100 000.000, 0.050^2) mg, delta_m_Rc N(1.234, 0.020^2)
    // mg, rho_a R(1.10, 1.30), rho_W R(7000, 9000), rho_R R(7950, 8050) kg/m^3.
    return {Input::Standard("m_Rc", 100000.000, 0.050), Input::Standard("delta_m_Rc", 1.234, 0.020),
            Input::HalfWidth("rho_a", 1.20, 0.10, Distribution::Rectangular),
            Input::HalfWidth("rho_W", 8000.0, 1000.0, Distribution::Rectangular),
            Input::HalfWidth("rho_R", 8000.0, 50.0, Distribution::Rectangular)};
}

TEST(Jcgm101Mass, FrameworkAndMonteCarlo) {
    const auto x = MassInputs();
    // Table 7, GUF (first order): 1.2340 mg, u = 0.0539 mg, [1.1285, 1.3395].
    const Budget guf = Evaluate<5>([](const auto& v) { return MassCalibration(v); }, x);
    ExpectWithin(guf.value, 1.2340, 0.00005, 0.0, "GUF y");
    ExpectWithin(guf.u, 0.0539, 0.00005, 0.0, "GUF u");
    ExpectWithin(guf.value - guf.U, 1.1285, 0.00005, 0.0, "GUF low");
    ExpectWithin(guf.value + guf.U, 1.3395, 0.00005, 0.0, "GUF high");
    // The two density terms have zero first-order sensitivity at the
    // estimates: the framework misses their product entirely.
    EXPECT_EQ(guf.rows[2].sensitivity, 0.0);
    EXPECT_EQ(guf.rows[3].sensitivity, 0.0);
    // MCM: 1.2341 mg, u = 0.0754 mg.
    const MonteCarloResult mc =
        MonteCarlo<5>([](const auto& v) { return MassCalibration(v); }, x, {}, Adaptive(2));
    ASSERT_TRUE(mc.converged);
    EXPECT_EQ(mc.tolerance, 0.0005);  // u = 0.075 mg at two digits
    ExpectWithin(mc.value, 1.2341, 0.00005, mc.tolerance, "y");
    ExpectWithin(mc.u, 0.0754, 0.00005, mc.tolerance, "u(y)");
    // Shortest 95 % interval [1.0834, 1.3825] mg.  The output is symmetric
    // about 1.2340 mg (the product of the density terms is symmetric about
    // 0; the exact shortest interval is the symmetric one), and the printed
    // interval, centred 0.001 mg below, shows the wobble of the shortest
    // interval of a sample that the note at the top describes.  What is
    // well determined is held: its width 0.2991 mg (a printed Monte Carlo
    // result: half a unit at each end plus twice delta), the centre.
    const double printedWidth = 1.3825 - 1.0834;
    ExpectWithin(mc.shortest.high - mc.shortest.low, printedWidth, 0.0001, 2.0 * mc.tolerance,
                 "width of the shortest interval");
    ExpectWithin(0.5 * (mc.symmetric.low + mc.symmetric.high), 1.2340, 0.00005, mc.tolerance,
                 "centre");
    // 8.2 and Table 7: the first-order framework is not validated, d_low =
    // 0.0451 mg, d_high = 0.0430 mg against delta = 0.005 mg (u(y) at one
    // significant digit); the sum d_low + d_high, the difference of the two
    // widths, does not depend on where the shortest interval sits.
    const Validation v = Validate(guf, mc, 1);
    EXPECT_EQ(v.delta, 0.005);
    ExpectWithin(v.dLow + v.dHigh, 0.0451 + 0.0430, 0.0001, 2.0 * mc.tolerance, "d_low + d_high");
    EXPECT_GT(v.dLow, v.delta);
    EXPECT_GT(v.dHigh, v.delta);
    EXPECT_FALSE(v.validated);
    // The second-order framework of Table 7 (u = 0.0750 mg, [1.0870,
    // 1.3810] mg) is validated: d_low = 0.0036, d_high = 0.0015 mg.  Against
    // the symmetric interval (the output being symmetric) each is near half
    // their sum.
    Result second = guf;
    second.u = 0.0750;
    second.U = guf.k * second.u;
    const Validation v2 = Validate(second, mc, 1, IntervalKind::Symmetric);
    ExpectWithin(v2.dLow + v2.dHigh, 0.0036 + 0.0015, 0.0001, 2.0 * mc.tolerance,
                 "second-order d_low + d_high");
    EXPECT_TRUE(v2.validated);
}

// JCGM 100 H.1.7: with the second-order terms, u_c(l) = 34 nm where the
// first-order law gives 32 nm.  Monte Carlo of the model itself (normal
// inputs as the budget, rectangular and U-shaped as H.1.3) carries them.
TEST(Jcgm100EndGauge, MonteCarloCarriesTheSecondOrderTerms) {
    const std::array<Input, 7> x = {
        Input::Standard("l_s", 50.000623, 25e-6),
        Input::Standard("d", 215e-6, 9.7e-6),
        Input::HalfWidth("alpha_s", 11.5e-6, 2e-6, Distribution::Rectangular),
        Input::Standard("theta_bar", -0.1, 0.2),
        Input::HalfWidth("Delta", 0.0, 0.5, Distribution::UShaped),
        Input::HalfWidth("delta_alpha", 0.0, 1e-6, Distribution::Rectangular),
        Input::HalfWidth("delta_theta", 0.0, 0.05, Distribution::Rectangular)};
    const auto model = [](const auto& v) {
        const auto theta = v[3] + v[4];
        return v[0] + v[1] - v[0] * (v[5] * theta + v[2] * v[6]);
    };
    const Budget guf = Evaluate<7>(model, x);
    EXPECT_NEAR(guf.u * 1e6, 32, 0.5);
    const MonteCarloResult mc = MonteCarlo<7>(model, x, {}, Adaptive(2));
    ASSERT_TRUE(mc.converged);
    EXPECT_NEAR(mc.u * 1e6, 34, 0.5 + mc.tolerance * 1e6);
}

// --- the pieces ---------------------------------------------------------

// 7.7: q = pM (integer) or floor(pM + 1/2); symmetric r = (M - q)/2 or
// (M - q + 1)/2; shortest the least y_(r+q) - y_(r).
TEST(MonteCarloPieces, CoverageIntervalIndices) {
    std::vector<double> y(40);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<double>(i + 1);  // 1..40
    // M = 40, p = 0.95: q = 38, M - q = 2, r = 1: [y_1, y_39].
    const Interval s = SymmetricInterval(y, 0.95);
    EXPECT_EQ(s.low, 1.0);
    EXPECT_EQ(s.high, 39.0);
    // M = 40, p = 0.9: q = 36, r = 2: [y_2, y_38].
    const Interval s9 = SymmetricInterval(y, 0.9);
    EXPECT_EQ(s9.low, 2.0);
    EXPECT_EQ(s9.high, 38.0);
    // M = 41, p = 0.95: pM = 38.95, q = 39, M - q = 2, r = 1.
    y.push_back(100.0);
    const Interval s41 = SymmetricInterval(y, 0.95);
    EXPECT_EQ(s41.low, 1.0);
    EXPECT_EQ(s41.high, 40.0);
    // Shortest: the far outlier 100 is left out.
    const Interval sh = ShortestInterval(y, 0.95);
    EXPECT_EQ(sh.low, 1.0);
    EXPECT_EQ(sh.high, 40.0);
    // A skewed sample: the shortest interval moves to the dense end.
    const std::vector<double> skew = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 50};
    const Interval k = ShortestInterval(skew, 0.5);  // q = 10
    EXPECT_EQ(k.low, 0.0);
    EXPECT_EQ(k.high, 2.0);
}

// 7.9.2: u = c*10^l with c of n_dig digits, delta = 10^l/2.
TEST(MonteCarloPieces, NumericalTolerance) {
    EXPECT_EQ(NumericalTolerance(0.0754, 2), 0.0005);
    EXPECT_EQ(NumericalTolerance(0.0754, 1), 0.005);
    EXPECT_EQ(NumericalTolerance(2.0, 2), 0.05);
    EXPECT_EQ(NumericalTolerance(2.0, 3), 0.005);
    EXPECT_EQ(NumericalTolerance(10.15, 2), 0.5);
    EXPECT_EQ(NumericalTolerance(99.9, 2), 0.5);
    EXPECT_EQ(NumericalTolerance(100.0, 2), 5.0);
    EXPECT_EQ(NumericalTolerance(1e-3, 2), 5e-5);
    EXPECT_TRUE(std::isnan(NumericalTolerance(0.0, 2)));
}

// Each distribution drawn with its mean and standard deviation (within
// five standard errors of 10^5 draws), and correlated normals with their
// correlation; r = 1 is accepted and gives identical draws.
TEST(MonteCarloPieces, SamplingOfTheInputs) {
    const Input inputs[] = {
        Input::Standard("n", 1.0, 2.0), Input::HalfWidth("r", -1.0, 3.0, Distribution::Rectangular),
        Input::HalfWidth("t", 5.0, 2.0, Distribution::Triangular),
        Input::HalfWidth("u", 0.0, 1.0, Distribution::UShaped), Input::Standard("m", 0.0, 1.0)};
    const Correlation r[] = {{0, 4, 0.8}};
    Sampler s;
    ASSERT_EQ(s.init(inputs, r), Status::Ok);
    Random random(7);
    constexpr int M = 100000;
    double sum[5] = {}, sq[5] = {}, cross = 0.0, lo[5], hi[5];
    for (int i = 0; i < 5; ++i)
        lo[i] = 1e300, hi[i] = -1e300;
    double x[5];
    for (int k = 0; k < M; ++k) {
        s.draw(random, x);
        for (int i = 0; i < 5; ++i) {
            sum[i] += x[i];
            sq[i] += x[i] * x[i];
            lo[i] = std::min(lo[i], x[i]);
            hi[i] = std::max(hi[i], x[i]);
        }
        cross += (x[0] - 1.0) * x[4];
    }
    for (int i = 0; i < 5; ++i) {
        const double mean = sum[i] / M;
        const double sd = std::sqrt(sq[i] / M - mean * mean);
        EXPECT_NEAR(mean, inputs[i].value, 5.0 * inputs[i].u / std::sqrt(M)) << i;
        EXPECT_NEAR(sd, inputs[i].u, 5.0 * inputs[i].u * std::sqrt(1.0 / M)) << i;
        if (inputs[i].distribution != Distribution::Normal) {
            EXPECT_GE(lo[i], inputs[i].value - inputs[i].halfWidth()) << i;
            EXPECT_LE(hi[i], inputs[i].value + inputs[i].halfWidth()) << i;
        }
    }
    EXPECT_NEAR(cross / M / (2.0 * 1.0), 0.8, 5.0 / std::sqrt(M));

    const Input pair[] = {Input::Standard("T", 293.15, 0.05), Input::Standard("Tn", 273.15, 0.05)};
    const Correlation same[] = {{0, 1, 1.0}};
    ASSERT_EQ(s.init(pair, same), Status::Ok);
    for (int k = 0; k < 100; ++k) {
        s.draw(random, x);
        EXPECT_NEAR(x[0] - 293.15, x[1] - 273.15, 1e-12);
    }
}

// A Type A input drawn from x + u t_nu (JCGM 101 6.4.9): with nu = 10 its
// probabilistically symmetric 95 % interval is x +- t_95(10) u (2.228 u) and
// its standard deviation u sqrt(nu/(nu - 2)) (nu above 4: the adaptive
// procedure needs a finite fourth moment to settle u(y)); with nu = 1 (a
// gamma shape below 1) half the draws lie within x +- u.  The framework
// propagates u with nu.
TEST(MonteCarloPieces, StudentTInputs) {
    const std::array<Input, 1> x = {Input::TypeA("q", 10.0, 0.5, 10.0)};
    EXPECT_EQ(x[0].distribution, Distribution::StudentT);
    EXPECT_STREQ(DistributionName(x[0].distribution), "t");
    const Budget b = Evaluate<1>([](const auto& v) { return v[0]; }, x);
    EXPECT_EQ(b.u, 0.5);
    EXPECT_EQ(b.dof, 10.0);
    EXPECT_EQ(b.k, CoverageFactorStudent(0.95, 10.0));
    const MonteCarloResult mc = MonteCarlo<1>([](const auto& v) { return v[0]; }, x, {},
                                              Adaptive(2, IntervalKind::Symmetric));
    ASSERT_EQ(mc.status, Status::Ok);
    ASSERT_TRUE(mc.converged);
    ExpectWithin(mc.u, 0.5 * std::sqrt(10.0 / 8.0), 0.0, mc.tolerance, "u(y)");
    const double half = 0.5 * CoverageFactorStudent(0.95, 10.0);
    ExpectWithin(mc.symmetric.high, 10.0 + half, 0.0, mc.tolerance, "high");
    ExpectWithin(mc.symmetric.low, 10.0 - half, 0.0, mc.tolerance, "low");
    // The GUM interval y +- t_95(10) u is the Monte Carlo one: validated.
    EXPECT_TRUE(Validate(b, mc, 2, IntervalKind::Symmetric).validated);

    // The generator's t with one degree of freedom is Cauchy: half its
    // mass within +-1.
    Random random(3);
    int within = 0;
    for (int i = 0; i < 100000; ++i) {
        const double v = random.student(1.0);
        within += v > -1.0 && v < 1.0;
    }
    EXPECT_NEAR(static_cast<double>(within) / 1e5, 0.5, 5.0 * std::sqrt(0.25 / 1e5));
    // A Type A input of nu <= 2 has no variance: Monte Carlo refuses it
    // (its u would be that of the spread of a few draws, any number).
    MonteCarloOptions o;
    o.draws = 100000;
    for (double nu : {1.0, 2.0}) {
        const std::array<Input, 1> few = {Input::TypeA("c", 0.0, 1.0, nu)};
        EXPECT_EQ(MonteCarlo<1>([](const auto& v) { return v[0]; }, few, {}, o).status,
                  Status::DofTooSmallForDraws);
    }
}

TEST(MonteCarloPieces, RefusedInputs) {
    Sampler s;
    const Input mixed[] = {Input::Standard("a", 0, 1),
                           Input::HalfWidth("b", 0, 1, Distribution::Rectangular)};
    const Correlation r[] = {{0, 1, 0.5}};
    EXPECT_EQ(s.init(mixed, r), Status::NotNormal);
    const Input typeA[] = {Input::Standard("a", 0, 1), Input::TypeA("b", 0, 1, 4)};
    EXPECT_EQ(s.init(typeA, r), Status::NotNormal);
    const Input three[] = {Input::Standard("a", 0, 1), Input::Standard("b", 0, 1),
                           Input::Standard("c", 0, 1)};
    // r_ab = r_bc = 0.9, r_ac = -0.9: not a correlation matrix.
    const Correlation impossible[] = {{0, 1, 0.9}, {1, 2, 0.9}, {0, 2, -0.9}};
    EXPECT_EQ(s.init(three, impossible), Status::NotPositiveDefinite);
    const Correlation outside[] = {{0, 3, 0.5}};
    EXPECT_EQ(s.init(three, outside), Status::BadCorrelation);
    // A model that gives NaN: no result.
    const std::array<Input, 1> one = {Input::Standard("a", 0, 1)};
    MonteCarloOptions o;
    o.draws = 2000;
    const MonteCarloResult nan =
        MonteCarlo<1>([](const auto& v) { return v[0] > 1.0 ? std::nan("") : v[0]; }, one, {}, o);
    EXPECT_EQ(nan.status, Status::NaNDraws);
    // A coverage probability outside (0, 1).
    o.p = 1.0;
    EXPECT_EQ(MonteCarlo<1>([](const auto& v) { return v[0]; }, one, {}, o).status,
              Status::BadCoverage);
}

// The options of a run, refused before anything is drawn or allocated: M
// of 1, 2 or 50 gave NaN intervals or a verdict on 50 values; 2^64 - 1
// aborted in the allocation.
TEST(MonteCarloPieces, RefusedOptionsTable) {
    struct Case {
        const char* what;
        std::size_t draws;
        int digits;
        std::size_t maxDraws;
        double p;
        Status status;
    };
    const Case cases[] = {
        {"M = 1", 1, 2, 20000000, 0.95, Status::TooFewDraws},
        {"M = 2", 2, 2, 20000000, 0.95, Status::TooFewDraws},
        {"M = 50", 50, 2, 20000000, 0.95, Status::TooFewDraws},
        {"M = 1999 at 95 %", 1999, 2, 20000000, 0.95, Status::TooFewDraws},
        {"M = 19999 at 99.5 %", 19999, 2, 20000000, 0.995, Status::TooFewDraws},
        {"M = 2^64 - 1", std::size_t(-1), 2, 20000000, 0.95, Status::TooManyDraws},
        {"M = 10^8 + 1", MaximumDraws + 1, 2, 20000000, 0.95, Status::TooManyDraws},
        {"digits 0", 0, 0, 20000000, 0.95, Status::BadDigits},
        {"digits 7", 0, 7, 20000000, 0.95, Status::BadDigits},
        {"maxDraws one run", 0, 2, 10000, 0.95, Status::TooFewRuns},
        {"maxDraws nine runs", 0, 2, 99999, 0.95, Status::TooFewRuns},
        // 10^11, or the largest size a 32-bit build holds.
        {"maxDraws 10^11", 0, 2,
         static_cast<std::size_t>(std::min<std::uint64_t>(100000000000u, SIZE_MAX)), 0.95,
         Status::TooManyDraws},
        {"p = 0", 0, 2, 20000000, 0.0, Status::BadCoverage},
        {"p NaN", 0, 2, 20000000, std::nan(""), Status::BadCoverage},
    };
    const std::array<Input, 1> one = {Input::Standard("a", 0, 1)};
    for (const Case& c : cases) {
        MonteCarloOptions o;
        o.draws = c.draws;
        o.digits = c.digits;
        o.maxDraws = c.maxDraws;
        o.p = c.p;
        EXPECT_EQ(CheckMonteCarloOptions(o), c.status) << c.what;
        const MonteCarloResult r = MonteCarlo<1>([](const auto& v) { return v[0]; }, one, {}, o);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.draws, 0u) << c.what;
    }
    MonteCarloOptions o;
    o.draws = MinimumDraws(0.95);
    EXPECT_EQ(o.draws, 2000u);
    EXPECT_EQ(CheckMonteCarloOptions(o), Status::Ok);
    // An infinite u (y = NaN before) and a repeated pair are the inputs'
    // checks, as for the budget.
    const std::array<Input, 2> infinite = {Input::Standard("a", 0, InfiniteDof),
                                           Input::Standard("b", 0, 1)};
    EXPECT_EQ(MonteCarlo<2>([](const auto& v) { return v[0]; }, infinite, {}, o).status,
              Status::BadUncertainty);
    const std::array<Input, 2> two = {Input::Standard("a", 0, 1), Input::Standard("b", 0, 1)};
    const Correlation twice[] = {{0, 1, 0.5}, {1, 0, 0.5}};
    EXPECT_EQ(MonteCarlo<2>([](const auto& v) { return v[0]; }, two, twice, o).status,
              Status::RepeatedCorrelation);
    // A fixed M reports its tolerance and is not marked converged; the
    // adaptive run that meets its tolerance is.
    const MonteCarloResult fixed = MonteCarlo<1>([](const auto& v) { return v[0]; }, one, {}, o);
    EXPECT_FALSE(fixed.adaptive);
    EXPECT_FALSE(fixed.converged);
    EXPECT_EQ(fixed.tolerance, NumericalTolerance(fixed.u, 2));
    MonteCarloOptions a;
    const MonteCarloResult adaptive = MonteCarlo<1>([](const auto& v) { return v[0]; }, one, {}, a);
    EXPECT_TRUE(adaptive.adaptive);
    EXPECT_TRUE(adaptive.converged);
    // Held to a tolerance it cannot meet in two runs: not converged, and
    // says so.
    a.digits = 6;
    a.maxDraws = 100000;
    const MonteCarloResult short_ = MonteCarlo<1>([](const auto& v) { return v[0]; }, one, {}, a);
    EXPECT_EQ(short_.status, Status::Ok);
    EXPECT_FALSE(short_.converged);
    EXPECT_EQ(short_.draws, 100000u);
    // Fewer than the least number of runs, or a least number outside 2 to
    // 1000: refused.
    a.minRuns = 1;
    EXPECT_EQ(CheckMonteCarloOptions(a), Status::TooFewRuns);
    a.minRuns = 11;
    EXPECT_EQ(CheckMonteCarloOptions(a), Status::TooFewRuns);
}

// A seed gives the same draws bit for bit; another seed other draws.
TEST(MonteCarloPieces, RepeatableBySeed) {
    const auto x = MassInputs();
    MonteCarloOptions o;
    o.draws = 20000;
    o.seed = 42;
    std::vector<double> a, b, c;
    const auto model = [](const auto& v) { return MassCalibration(v); };
    const MonteCarloResult ra = MonteCarlo<5>(model, x, {}, o, &a);
    const MonteCarloResult rb = MonteCarlo<5>(model, x, {}, o, &b);
    o.seed = 43;
    MonteCarlo<5>(model, x, {}, o, &c);
    ASSERT_EQ(a.size(), 20000u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ra.u), std::bit_cast<std::uint64_t>(rb.u));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_EQ(ra.runs, 1);
    EXPECT_EQ(ra.draws, 20000u);
}

}  // namespace
