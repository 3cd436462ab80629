// propagation_test.cpp - the GUM uncertainty framework on the worked
// examples of JCGM 100:2008, annex H, and on exact identities.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "unc/propagation.h"
#include "unc/statistics.h"

namespace {

using namespace kavlon::unc;

// |x - printed| within half a unit of the printed last digit.
void ExpectPrinted(double x, double printed, double half, const char* what) {
    EXPECT_NEAR(x, printed, half) << what;
}

// --- JCGM 100:2008, H.1: calibration of an end gauge -----------------------
// l = l_s + d - l_s (delta_alpha theta + alpha_s delta_theta), lengths in nm
// relative to nothing: l_s and l in mm, the uncertainties converted below.
constexpr double NmPerMm = 1e6;

template <typename Real>
Real EndGauge(const std::array<Real, 6>& x) {
    const Real& ls = x[0];
    const Real& d = x[1];
    const Real& alphaS = x[2];
    const Real& theta = x[3];
    const Real& dAlpha = x[4];
    const Real& dTheta = x[5];
    return ls + d - ls * (dAlpha * theta + alphaS * dTheta);
}

// The inputs as the clauses derive them.
std::array<Input, 6> EndGaugeInputs(const Input& d, const Input& theta) {
    return {
        // H.1.3.1: certificate U = 0.075 um with k = 3, nu = 18.
        Input::Expanded("l_s", 50.000623, 0.075e-3, 3.0, 18.0),
        d,
        // H.1.3.3: alpha_s = 11.5e-6 /degC, rectangular of half-width 2e-6.
        Input::HalfWidth("alpha_s", 11.5e-6, 2e-6, Distribution::Rectangular),
        theta,
        // H.1.3.5: rectangular of half-width 1e-6 /degC, nu = 50.
        Input::HalfWidth("delta_alpha", 0.0, 1e-6, Distribution::Rectangular, 50.0),
        // H.1.3.6: rectangular of half-width 0.05 degC, nu = 2.
        Input::HalfWidth("delta_theta", 0.0, 0.05, Distribution::Rectangular, 2.0),
    };
}

TEST(GumH1, IntermediateQuantities) {
    // H.1.3.2: d = d_bar + d1 + d2, u = 5.8, 3.9, 6.7 nm, nu = 24, 5, 8:
    // u(d) = 9.7 nm; H.1.3.2 gives nu_eff(d) = 25.6 (computed with u(d)
    // rounded to 9.7 nm: u^4 changes the result by the fourth power).
    const std::array<Input, 3> parts = {Input::Standard("d_bar", 215e-6, 5.8e-6, 24.0),
                                        Input::Standard("d1", 0.0, 3.9e-6, 5.0),
                                        Input::Standard("d2", 0.0, 6.7e-6, 8.0)};
    const Budget d = Evaluate<3>([](const auto& x) { return x[0] + x[1] + x[2]; }, parts);
    ExpectPrinted(d.u * NmPerMm, 9.7, 0.05, "u(d) / nm");
    const double nu97 = d.dof * std::pow(9.7 / (d.u * NmPerMm), 4.0);
    ExpectPrinted(nu97, 25.6, 0.05, "nu(d) with u(d) = 9.7 nm");
    // H.1.3.4: theta = theta_bar + Delta, u(theta_bar) = 0.2 degC, Delta
    // cyclic (U-shaped) with half-width 0.5 degC: u(Delta) = 0.35 degC,
    // u(theta) = 0.41 degC.
    const std::array<Input, 2> thetaParts = {
        Input::Standard("theta_bar", -0.1, 0.2),
        Input::HalfWidth("Delta", 0.0, 0.5, Distribution::UShaped)};
    EXPECT_EQ(thetaParts[1].distribution, Distribution::UShaped);
    ExpectPrinted(thetaParts[1].u, 0.35, 0.005, "u(Delta)");
    const Budget theta = Evaluate<2>([](const auto& x) { return x[0] + x[1]; }, thetaParts);
    ExpectPrinted(theta.u, 0.41, 0.005, "u(theta)");
    EXPECT_EQ(theta.dof, InfiniteDof);
}

// Table H.1 and H.1.4 to H.1.6, the inputs from their primary statements.
TEST(GumH1, BudgetFromThePrimaryStatements) {
    const Input d = Input::Standard("d", 215e-6, 9.7e-6, 25.6);
    const Input theta = Input::Standard("theta", -0.1, std::sqrt(0.2 * 0.2 + 0.125));
    const auto inputs = EndGaugeInputs(d, theta);
    const Budget b = Evaluate<6>([](const auto& x) { return EndGauge(x); }, inputs, {},
                                 Coverage::Probability(0.99));
    ASSERT_EQ(b.status, Status::Ok);
    // Table H.1: u(x_i), c_i, u_i(l) = |c_i| u(x_i), nu_i.
    ExpectPrinted(b.rows[0].u * NmPerMm, 25, 0.5, "u(l_s) / nm");
    ExpectPrinted(b.rows[2].u, 1.2e-6, 0.05e-6, "u(alpha_s)");
    ExpectPrinted(b.rows[4].u, 0.58e-6, 0.005e-6, "u(delta_alpha)");
    ExpectPrinted(b.rows[5].u, 0.029, 0.0005, "u(delta_theta)");
    EXPECT_EQ(b.rows[0].sensitivity, 1.0);
    EXPECT_EQ(b.rows[1].sensitivity, 1.0);
    EXPECT_EQ(b.rows[2].sensitivity, 0.0);  // -l_s delta_theta, delta_theta = 0
    EXPECT_EQ(b.rows[3].sensitivity, 0.0);  // -l_s delta_alpha
    ExpectPrinted(b.rows[4].sensitivity, 5.0, 0.05, "c(delta_alpha) = -l_s theta / mm degC");
    ExpectPrinted(b.rows[5].sensitivity * NmPerMm, -575, 0.5, "c(delta_theta) / (nm/degC)");
    const double nm[] = {25, 9.7, 0, 0, 2.9, -16.6};
    const double half[] = {0.5, 0.05, 0.05, 0.05, 0.05, 0.05};
    for (std::size_t i = 0; i < 6; ++i)
        ExpectPrinted(b.rows[i].contribution * NmPerMm, nm[i], half[i], b.rows[i].name.c_str());
    // H.1.4: l = 50.000 838 mm; H.1.5: u_c(l) = 32 nm; H.1.6: nu_eff = 16.7,
    // t_99(16) = 2.92, U_99 = 93 nm (the clause multiplies its rounded
    // 2.92 and 32 nm; unrounded the product is 92.5 nm, so within 1 nm).
    ExpectPrinted(b.value, 50.000838, 0.0000005, "l / mm");
    ExpectPrinted(b.u * NmPerMm, 32, 0.5, "u_c(l) / nm");
    // 16.76 from the unrounded u_c; the clause's 16.7 follows from its
    // rounded inputs (BudgetFromTableH1AsPrinted).  Both truncate to 16.
    EXPECT_EQ(std::floor(b.dof), 16.0);
    ExpectPrinted(b.k, 2.92, 0.005, "t_99(16)");
    EXPECT_EQ(b.k, CoverageFactorStudent(0.99, 16.0));
    EXPECT_NEAR(b.U * NmPerMm, 93, 1.0) << "U_99 / nm";
    EXPECT_EQ(b.p, 0.99);
    // The shares add up to 1 without correlations.
    double shares = 0.0;
    for (const BudgetRow& r : b.rows)
        shares += r.share;
    EXPECT_NEAR(shares, 1.0, 1e-15);
    EXPECT_EQ(b.correlationShare, 0.0);
}

// The same budget from Table H.1 as printed (u(alpha_s) = 1.2e-6, u(theta)
// = 0.41, u(delta_alpha) = 0.58e-6, u(delta_theta) = 0.029): the same
// printed results.
TEST(GumH1, BudgetFromTableH1AsPrinted) {
    const std::array<Input, 6> inputs = {Input::Standard("l_s", 50.000623, 25e-6, 18.0),
                                         Input::Standard("d", 215e-6, 9.7e-6, 25.6),
                                         Input::Standard("alpha_s", 11.5e-6, 1.2e-6),
                                         Input::Standard("theta", -0.1, 0.41),
                                         Input::Standard("delta_alpha", 0.0, 0.58e-6, 50.0),
                                         Input::Standard("delta_theta", 0.0, 0.029, 2.0)};
    const Budget b = Evaluate<6>([](const auto& x) { return EndGauge(x); }, inputs, {},
                                 Coverage::Probability(0.99));
    ExpectPrinted(b.u * NmPerMm, 32, 0.5, "u_c(l) / nm");
    ExpectPrinted(b.dof, 16.7, 0.05, "nu_eff");
    ExpectPrinted(b.k, 2.92, 0.005, "t_99(16)");
}

// --- JCGM 100:2008, H.2: simultaneous resistance and reactance -------------
// Table H.2: five sets of simultaneous observations of V (V), I (mA), phi (rad).
constexpr double Observations[5][3] = {{5.007, 19.663, 1.0456},
                                       {4.994, 19.639, 1.0438},
                                       {5.005, 19.640, 1.0468},
                                       {4.990, 19.685, 1.0428},
                                       {4.999, 19.678, 1.0433}};

TEST(GumH2, TypeAOfTheObservations) {
    std::vector<double> obs(&Observations[0][0], &Observations[0][0] + 15);
    const TypeA a = EvaluateTypeA(obs, 3);
    // Table H.2: means, s(X_bar) and r(X_bar, Y_bar).
    ExpectPrinted(a.means[0], 4.9990, 0.00005, "V");
    ExpectPrinted(a.u[0], 0.0032, 0.00005, "s(V)");
    ExpectPrinted(a.means[1], 19.6610, 0.00005, "I");
    ExpectPrinted(a.u[1], 0.0095, 0.00005, "s(I)");
    ExpectPrinted(a.means[2], 1.04446, 0.000005, "phi");
    ExpectPrinted(a.u[2], 0.00075, 0.000005, "s(phi)");
    EXPECT_EQ(a.dof, 4.0);
    ASSERT_EQ(a.correlations.size(), 3u);
    ExpectPrinted(a.correlations[0].r, -0.36, 0.005, "r(V, I)");
    ExpectPrinted(a.correlations[1].r, 0.86, 0.005, "r(V, phi)");
    ExpectPrinted(a.correlations[2].r, -0.65, 0.005, "r(I, phi)");
}

// R = V/I cos phi, X = V/I sin phi, Z = V/I.  cos and sin of a jet built by
// hand (the library's formulas need neither).
template <int N>
Jet<N> CosJet(const Jet<N>& x) {
    Jet<N> r(std::cos(x.v));
    for (int i = 0; i < N; ++i)
        r.d[i] = -std::sin(x.v) * x.d[i];
    return r;
}
template <int N>
Jet<N> SinJet(const Jet<N>& x) {
    Jet<N> r(std::sin(x.v));
    for (int i = 0; i < N; ++i)
        r.d[i] = std::cos(x.v) * x.d[i];
    return r;
}

TEST(GumH2, ThreeCorrelatedOutputs) {
    std::vector<double> obs(&Observations[0][0], &Observations[0][0] + 15);
    const TypeA a = EvaluateTypeA(obs, 3);
    const std::array<Input, 3> inputs = {
        Input::Standard("V", a.means[0], a.u[0], a.dof),
        Input::Standard("I", a.means[1] * 1e-3, a.u[1] * 1e-3, a.dof),
        Input::Standard("phi", a.means[2], a.u[2], a.dof)};
    const Outputs y = EvaluateOutputs<3, 3>(
        [](const std::array<Jet<3>, 3>& x) {
            const Jet<3> z = x[0] / x[1];
            return std::array<Jet<3>, 3>{z * CosJet(x[2]), z * SinJet(x[2]), z};
        },
        inputs, a.correlations);
    ASSERT_EQ(y.status, Status::Ok);
    // Table H.4 (H.2.4, the law of propagation with the correlations of
    // Table H.2): R = 127.732 Ohm, X = 219.847 Ohm, Z = 254.260 Ohm,
    // u = 0.071, 0.295, 0.236 Ohm, r(R,X) = -0.588, r(R,Z) = -0.485, r(X,Z)
    // = 0.993.  u(X) from the linearisation is 0.2956 Ohm: the printed
    // 0.295 (the same as the direct evaluation of H.2.3) is met within one
    // unit of its last digit.
    ExpectPrinted(y.values[0], 127.732, 0.0005, "R");
    ExpectPrinted(y.values[1], 219.847, 0.0005, "X");
    ExpectPrinted(y.values[2], 254.260, 0.0005, "Z");
    ExpectPrinted(std::sqrt(y.cov(0, 0)), 0.071, 0.0005, "u(R)");
    EXPECT_NEAR(std::sqrt(y.cov(1, 1)), 0.295, 0.001) << "u(X)";
    ExpectPrinted(std::sqrt(y.cov(2, 2)), 0.236, 0.0005, "u(Z)");
    ExpectPrinted(y.corr(0, 1), -0.588, 0.0005, "r(R, X)");
    ExpectPrinted(y.corr(0, 2), -0.485, 0.0005, "r(R, Z)");
    ExpectPrinted(y.corr(1, 2), 0.993, 0.0005, "r(X, Z)");
    // The per-output budgets carry the same u as the diagonal.
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(y.budgets[k].u * y.budgets[k].u, y.cov(k, k));
    // The three inputs are means of the same five sets (nu = 4 each) and
    // correlated: one group of four degrees of freedom, so nu_eff = 4
    // exactly for R, X and Z, as for the direct evaluation of H.2.3 (the
    // per-input Welch-Satterthwaite sum would give 0.13 for R, below 1).
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(y.budgets[k].dof, 4.0);
        EXPECT_EQ(y.budgets[k].k, CoverageFactorStudent(0.95, 4.0));
    }
    // With correlations the shares need the correlation term to add to 1.
    const Budget& R = y.budgets[0];
    double shares = R.correlationShare;
    for (const BudgetRow& r : R.rows)
        shares += r.share;
    EXPECT_NEAR(shares, 1.0, 1e-14);
}

// H.2.3: the direct evaluation, the Type A evaluation of the five values of
// R, X and Z computed set by set (Table H.3).
TEST(GumH2, DirectEvaluationOfTheDerivedValues) {
    std::vector<double> derived;
    for (const auto& o : Observations) {
        const double z = o[0] / (o[1] * 1e-3);
        derived.insert(derived.end(), {z * std::cos(o[2]), z * std::sin(o[2]), z});
    }
    const TypeA a = EvaluateTypeA(derived, 3);
    ExpectPrinted(a.means[0], 127.732, 0.0005, "R");
    ExpectPrinted(a.means[1], 219.847, 0.0005, "X");
    ExpectPrinted(a.means[2], 254.260, 0.0005, "Z");
    ExpectPrinted(a.u[0], 0.071, 0.0005, "s(R)");
    ExpectPrinted(a.u[1], 0.295, 0.0005, "s(X)");
    ExpectPrinted(a.u[2], 0.236, 0.0005, "s(Z)");
    ExpectPrinted(a.correlations[0].r, -0.588, 0.0005, "r(R, X)");
    ExpectPrinted(a.correlations[1].r, -0.485, 0.0005, "r(R, Z)");
    ExpectPrinted(a.correlations[2].r, 0.993, 0.0005, "r(X, Z)");
}

// --- exact identities -------------------------------------------------------

// A linear model y = sum c_i x_i: u_c^2 = sum c_i^2 u_i^2 exactly as the
// sum of its terms, and with full correlation r = 1 of two equal
// contributions u_c is their sum.
TEST(Propagation, LinearIdentities) {
    const std::array<Input, 2> inputs = {Input::Standard("a", 1.0, 0.5, 4.0),
                                         Input::Standard("b", 2.0, 0.25, 9.0)};
    const double c[] = {2.0, 4.0};  // contributions 1.0 and 1.0
    const Result r = Propagate(10.0, c, inputs);
    EXPECT_EQ(r.u, std::sqrt(2.0));
    // nu_eff = u^4 / (1/4 + 1/9) = 4 / (13/36)
    EXPECT_DOUBLE_EQ(r.dof, 4.0 / (0.25 + 1.0 / 9.0));
    const Correlation full[] = {{0, 1, 1.0}};
    EXPECT_EQ(Propagate(10.0, c, inputs, full).u, 2.0);
    const Correlation anti[] = {{0, 1, -1.0}};
    EXPECT_EQ(Propagate(10.0, c, inputs, anti).u, 0.0);
    // Fixed k: U = k u, and no probability.
    const Result fixed = Propagate(10.0, c, inputs, {}, Coverage::Factor(2.0));
    EXPECT_EQ(fixed.U, 2.0 * std::sqrt(2.0));
    EXPECT_TRUE(std::isnan(fixed.p));
    // Infinite degrees of freedom everywhere: the normal factor.
    const std::array<Input, 1> typeB = {Input::Standard("c", 0.0, 1.0)};
    const double one[] = {1.0};
    const Result b = Propagate(0.0, one, typeB);
    EXPECT_EQ(b.dof, InfiniteDof);
    EXPECT_EQ(b.k, CoverageFactorNormal(0.95));
    // The inline path for independent inputs gives the same Result.
    Jet<2> y = Jet<2>::Variable(1.0, 0) * 2.0 + Jet<2>::Variable(2.0, 1) * 4.0;
    const Result quick = PropagateIndependent<2>(y, inputs);
    const Result slow = Propagate(y.v, y.d, inputs);
    EXPECT_EQ(quick.u, slow.u);
    EXPECT_EQ(quick.dof, slow.dof);
    EXPECT_EQ(quick.k, slow.k);
    EXPECT_EQ(quick.U, slow.U);
    // The table gives the same numbers as the quick path.
    const Budget t = MakeBudget(10.0, c, inputs, full);
    EXPECT_EQ(t.u, 2.0);
    EXPECT_EQ(t.dof, Propagate(10.0, c, inputs, full).dof);
}

// Standard uncertainties from half-widths (GUM 4.3.7, 4.3.9, and the
// arcsine), and from an expanded uncertainty (4.3.3).
TEST(Propagation, StandardUncertaintyOfEachDistribution) {
    EXPECT_DOUBLE_EQ(Input::HalfWidth("r", 0, 3.0, Distribution::Rectangular).u, std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(Input::HalfWidth("t", 0, 6.0, Distribution::Triangular).u, std::sqrt(6.0));
    EXPECT_DOUBLE_EQ(Input::HalfWidth("u", 0, 2.0, Distribution::UShaped).u, std::sqrt(2.0));
    EXPECT_EQ(Input::Expanded("n", 0, 0.3, 3.0).u, 0.3 / 3.0);
    EXPECT_DOUBLE_EQ(Input::HalfWidth("r", 0, 3.0, Distribution::Rectangular).halfWidth(), 3.0);
    EXPECT_STREQ(DistributionName(Distribution::UShaped), "U-shaped");
}

// A number of sensitivities that does not match the inputs, and a budget of
// exact inputs (u_c = 0: shares of zero, not NaN).
TEST(Propagation, SizesAndZeroVariance) {
    const std::array<Input, 2> inputs = {Input::Standard("a", 1.0, 0.5),
                                         Input::Standard("b", 2.0, 0.25)};
    const double one[] = {1.0};
    EXPECT_EQ(Propagate(3.0, one, inputs).status, Status::BadArgument);
    EXPECT_EQ(MakeBudget(3.0, one, inputs).status, Status::BadArgument);
    const double values[] = {1.0, 2.0};
    EXPECT_EQ(PropagateOutputs(values, one, inputs).status, Status::BadArgument);
    const std::array<Input, 2> exact = {Input::Standard("a", 1.0, 0.0),
                                        Input::Standard("b", 2.0, 0.0)};
    const double c[] = {1.0, 1.0};
    const Budget b = MakeBudget(3.0, c, exact);
    EXPECT_EQ(b.u, 0.0);
    EXPECT_EQ(b.U, 0.0);
    EXPECT_EQ(b.rows[0].share, 0.0);
    EXPECT_EQ(b.correlationShare, 0.0);
}

// nu_eff exact where the exact value is whole: one input gives its own nu
// (u = 0.829 with nu = 22 gave 21.999999999999996 from the plain quotient,
// truncated to 21, k = 2.08 in place of 2.074), n equal terms of nu give
// n*nu, and the bounds min nu_i <= nu_eff <= sum nu_i hold.
TEST(Propagation, EffectiveDofExact) {
    const double c[] = {1.1886e-05, 1.0};
    for (double nu : {1.0, 2.0, 3.0, 14.0, 22.0, 49.0, 97.0, 1e6}) {
        for (double u : {0.829, 14.8878, 1e-100, 3e150, 0.1}) {
            const std::array<Input, 1> one = {Input::Standard("p", 101325, u, nu)};
            const Result r = Propagate(1.0, std::span<const double>(c, 1), one);
            ASSERT_EQ(r.status, Status::Ok);
            EXPECT_EQ(r.dof, nu) << "u = " << u;
            EXPECT_EQ(r.k, CoverageFactorStudent(0.95, nu));
        }
        const std::array<Input, 3> equal = {Input::Standard("a", 0, 0.3, nu),
                                            Input::Standard("b", 0, 0.3, nu),
                                            Input::Standard("c", 0, 0.3, nu)};
        const double ones[] = {1.0, 1.0, 1.0};
        EXPECT_EQ(Propagate(0.0, ones, equal).dof, 3.0 * nu);
    }
    // The inline path agrees.
    const std::array<Input, 1> p = {Input::Standard("p", 101325, 0.829, 22.0)};
    const Jet<1> y = Jet<1>::Variable(101325.0, 0) * 1.1886e-05;
    EXPECT_EQ(PropagateIndependent<1>(y, p).dof, 22.0);
    // Correlated inputs of 2 dof each (r = -0.99: u_c nearly cancels) form
    // one group: nu_eff = 2, never below 1 (the per-input sum gave 0.0004).
    const std::array<Input, 2> tr = {Input::Standard("T", 293.15, 0.02, 2.0),
                                     Input::Standard("rh", 0.5, 0.008455, 2.0)};
    const double ctr[] = {-0.004427, -0.01047};
    const Correlation anti[] = {{0, 1, -0.99}};
    const Result g = Propagate(1.2, ctr, tr, anti);
    ASSERT_EQ(g.status, Status::Ok);
    EXPECT_EQ(g.dof, 2.0);
    // A group with different nu takes the smallest; an uncorrelated input
    // stays its own term.
    const std::array<Input, 3> mixed = {Input::Standard("a", 0, 1.0, 5.0),
                                        Input::Standard("b", 0, 1.0, 10.0),
                                        Input::Standard("c", 0, 1.0, InfiniteDof)};
    const double c3[] = {1.0, 1.0, 1.0};
    const Correlation ab[] = {{0, 1, 0.5}};
    // V_ab = 1 + 1 + 2*0.5 = 3 (nu 5), V_c = 1 (inf): nu = 16 / (9/5) = 8.89.
    EXPECT_NEAR(Propagate(0.0, c3, mixed, ab).dof, 16.0 / (9.0 / 5.0), 1e-13);
}

// Every input the engine refuses, with its status and no result: never Ok
// with a NaN or an infinity.
TEST(Propagation, RefusedInputsTable) {
    const double nan = std::nan("");
    const double inf = InfiniteDof;
    struct Case {
        const char* what;
        Input a;
        std::vector<Correlation> corr;
        Coverage coverage;
        Status status;
    };
    const Input good = Input::Standard("b", 2.0, 0.25);
    const Case cases[] = {
        {"dof 0.5", Input::Standard("a", 1, 0.5, 0.5), {}, Coverage::Probability(), Status::BadDof},
        {"dof 0", Input::Standard("a", 1, 0.5, 0.0), {}, Coverage::Probability(), Status::BadDof},
        {"dof -2", Input::Standard("a", 1, 0.5, -2.0), {}, Coverage::Probability(), Status::BadDof},
        {"dof NaN", Input::Standard("a", 1, 0.5, nan), {}, Coverage::Probability(), Status::BadDof},
        {"dof -inf",
         Input::Standard("a", 1, 0.5, -inf),
         {},
         Coverage::Probability(),
         Status::BadDof},
        {"u negative",
         Input::Standard("a", 1, -0.5),
         {},
         Coverage::Probability(),
         Status::BadUncertainty},
        {"u infinite",
         Input::Standard("a", 1, inf),
         {},
         Coverage::Probability(),
         Status::BadUncertainty},
        {"u NaN",
         Input::Standard("a", 1, nan),
         {},
         Coverage::Probability(),
         Status::BadUncertainty},
        {"U/k with k = 0",
         Input::Expanded("a", 1, 0.5, 0.0),
         {},
         Coverage::Probability(),
         Status::BadUncertainty},
        {"x NaN", Input::Standard("a", nan, 0.5), {}, Coverage::Probability(), Status::BadValue},
        {"distribution 7",
         Input{"a", 1, 0.5, static_cast<Distribution>(7), inf},
         {},
         Coverage::Probability(),
         Status::BadDistribution},
        {"k = -2", Input::Standard("a", 1, 0.5), {}, Coverage::Factor(-2.0), Status::BadCoverage},
        {"k = 0", Input::Standard("a", 1, 0.5), {}, Coverage::Factor(0.0), Status::BadCoverage},
        {"k = inf", Input::Standard("a", 1, 0.5), {}, Coverage::Factor(inf), Status::BadCoverage},
        {"p = 1",
         Input::Standard("a", 1, 0.5),
         {},
         Coverage::Probability(1.0),
         Status::BadCoverage},
        {"r = 1.5",
         Input::Standard("a", 1, 0.5),
         {{0, 1, 1.5}},
         Coverage::Probability(),
         Status::BadCorrelation},
        {"r NaN",
         Input::Standard("a", 1, 0.5),
         {{0, 1, nan}},
         Coverage::Probability(),
         Status::BadCorrelation},
        {"pair twice",
         Input::Standard("a", 1, 0.5),
         {{0, 1, 0.8}, {0, 1, 0.8}},
         Coverage::Probability(),
         Status::RepeatedCorrelation},
        {"pair twice, reversed",
         Input::Standard("a", 1, 0.5),
         {{0, 1, 0.5}, {1, 0, -0.5}},
         Coverage::Probability(),
         Status::RepeatedCorrelation},
    };
    const double c[] = {1.0, 1.0};
    const double values[] = {1.0, 2.0};
    const double c2[] = {1.0, 1.0, 1.0, 1.0};
    for (const Case& k : cases) {
        const std::array<Input, 2> in = {k.a, good};
        const Result r = Propagate(3.0, c, in, k.corr, k.coverage);
        EXPECT_EQ(r.status, k.status) << k.what;
        EXPECT_EQ(r.U, 0.0) << k.what;
        const Budget b = MakeBudget(3.0, c, in, k.corr, k.coverage);
        EXPECT_EQ(b.status, k.status) << k.what;
        EXPECT_EQ(b.rows.size(), 0u) << k.what;
        EXPECT_EQ(PropagateOutputs(values, c2, in, k.corr, k.coverage).status, k.status) << k.what;
        if (k.corr.empty()) {
            const Jet<2> y = Jet<2>::Variable(1.0, 0) + Jet<2>::Variable(2.0, 1);
            EXPECT_EQ(PropagateIndependent<2>(y, in, k.coverage).status, k.status) << k.what;
        }
    }
    // Three inputs whose pairwise coefficients contradict each other: r_ab
    // = r_bc = 0.9, r_ac = -0.9 has a negative eigenvalue.
    const std::array<Input, 3> three = {Input::Standard("a", 0, 1), Input::Standard("b", 0, 1),
                                        Input::Standard("c", 0, 1)};
    const double c3[] = {1.0, 1.0, 1.0};
    const Correlation impossible[] = {{0, 1, 0.9}, {1, 2, 0.9}, {0, 2, -0.9}};
    EXPECT_EQ(Propagate(0.0, c3, three, impossible).status, Status::NotPositiveDefinite);
    // r = 1 twice over (one sensor read thrice) is singular, and accepted;
    // r_ab = r_bc = 1 with r_ac = 0 is not a correlation matrix.
    const Correlation one[] = {{0, 1, 1.0}, {1, 2, 1.0}, {0, 2, 1.0}};
    EXPECT_EQ(Propagate(0.0, c3, three, one).status, Status::Ok);
    const Correlation broken[] = {{0, 1, 1.0}, {1, 2, 1.0}, {0, 2, 0.0}};
    EXPECT_EQ(Propagate(0.0, c3, three, broken).status, Status::NotPositiveDefinite);
    // A model that overflows or gives NaN at the estimates: NotFinite.
    const double huge[] = {1e300, 1.0};
    const std::array<Input, 2> big = {Input::Standard("a", 0, 1e10), good};
    EXPECT_EQ(Propagate(1.0, huge, big).status, Status::NotFinite);
    EXPECT_EQ(Propagate(nan, c, big).status, Status::NotFinite);
    const double nanC[] = {nan, 1.0};
    EXPECT_EQ(Propagate(1.0, nanC, big).status, Status::NotFinite);
    // A NaN sensitivity of an exact input does not reach the result.
    const std::array<Input, 2> exact = {Input::Standard("a", 0, 0.0), good};
    EXPECT_EQ(Propagate(1.0, nanC, exact).status, Status::Ok);
}

// A correlation that names no input, pairs an input with itself or lies
// outside [-1, 1] is refused, with no result.
TEST(Propagation, BadCorrelationsAreRefused) {
    const std::array<Input, 2> inputs = {Input::Standard("a", 1.0, 0.5),
                                         Input::Standard("b", 2.0, 0.25)};
    const double c[] = {1.0, 1.0};
    const double values[] = {1.0, 2.0};
    const double c2[] = {1.0, 1.0, 1.0, 1.0};
    for (const Correlation bad : {Correlation{0, 2, 0.5}, Correlation{1, 1, 0.5},
                                  Correlation{0, 1, 1.5}, Correlation{0, 1, std::nan("")}}) {
        const Correlation list[] = {bad};
        const Result r = Propagate(3.0, c, inputs, list);
        EXPECT_EQ(r.status, Status::BadCorrelation);
        EXPECT_EQ(r.u, 0.0);
        EXPECT_EQ(MakeBudget(3.0, c, inputs, list).rows.size(), 0u);
        EXPECT_EQ(PropagateOutputs(values, c2, inputs, list).status, Status::BadCorrelation);
    }
}

}  // namespace
