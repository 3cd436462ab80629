// quantities_test.cpp - the library's quantities as models: over double the
// exports' results bit for bit, over jets the same values with partials
// that agree with central differences; budgets, covariance of the flows,
// the formula's own uncertainty, Monte Carlo of a density; the editions of
// the density equation with the humidity as a hygrometer gives it.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../common/bits.h"
#include "kavlon.h"
#include "kavlon/moist_air.hpp"
#include "unc/quantities.h"
#include "unc/statistics.h"

namespace {

using namespace kavlon::unc;

using kavlon_test::Bits;

// Laboratory states and edge states (the cap of xv, rh = 0, 0 degC).
constexpr double States[][3] = {
    {101325.0, 293.15, 0.5}, {98000.0, 296.4, 0.35}, {102100.0, 291.2, 0.62},
    {150000.0, 288.15, 0.2}, {87000.0, 283.15, 0.9}, {101325.0, 273.15, 0.0},
    {110000.0, 313.15, 1.0}, {101325.0, 380.0, 1.0}, {60000.0, 303.15, 1.5}};

TEST(Quantities, DoubleModelsAreTheExports) {
    for (const auto& s : States) {
        const double p = s[0], T = s[1], rh = s[2];
        double r;
        ASSERT_EQ(DensityAir(p, T, rh, &r), StatusOk);
        EXPECT_EQ(Bits(DensityOf<double>({p, T, rh})), Bits(r));
        ASSERT_EQ(DensityAirH(p, T, rh, 100000.0, 290.0, &r), StatusOk);
        EXPECT_EQ(Bits(DensityHOf<double>({p, T, rh, 100000.0, 290.0})), Bits(r));
        ASSERT_EQ(ViscosityHumAirKWH(p, T, T - 2.0, rh, &r), StatusOk);
        EXPECT_EQ(Bits(ViscosityOf<double>({p, T, T - 2.0, rh})), Bits(r));
        double qv, qm, qn;
        ASSERT_EQ(NozzleQallPTB(p, T, rh, 101325.0, 273.15, 0.0, 2.5, 1.2e-7, &qv, &qm, &qn),
                  StatusOk);
        const auto n = NozzleFlowsOf<double>({p, T, rh, 101325.0, 273.15, 0.0, 2.5, 1.2e-7});
        EXPECT_EQ(Bits(n[0]), Bits(qv));
        EXPECT_EQ(Bits(n[1]), Bits(qm));
        EXPECT_EQ(Bits(n[2]), Bits(qn));
        for (std::int32_t mode : {0, 1}) {
            const double scale = mode == 0 ? 1e-3 : 1e-12;
            ASSERT_EQ(LFEQall(120.0, p, T, rh, 101325.0, 273.15, 0.0, mode, scale, 1.0, 1e-4, 3e-2,
                              -4e-4, 2e-6, &qv, &qm, &qn),
                      StatusOk);
            const auto l = LFEFlowsOf<double>(
                {120.0, p, T, rh, 101325.0, 273.15, 0.0, scale, 1.0, 1e-4, 3e-2, -4e-4, 2e-6},
                mode);
            EXPECT_EQ(Bits(l[0]), Bits(qv)) << mode;
            EXPECT_EQ(Bits(l[1]), Bits(qm)) << mode;
            EXPECT_EQ(Bits(l[2]), Bits(qn)) << mode;
        }
    }
}

// Over Jet<N>: the value is the double's bits; each partial agrees with a
// central difference, Richardson-extrapolated from steps h = 1e-4 |x_i| and
// h/2 (truncation of order (h/x)^4, below 1e-12 relative here), within 1e-6
// relative plus the rounding of the difference quotient itself: the outputs
// carry some ten roundings, 1e-14 |y| in all, divided by h.
template <int N, int M, typename G>
void CheckPartials(const G& g, const std::array<double, static_cast<std::size_t>(N)>& x) {
    constexpr std::size_t n = N, m = M;
    std::array<Jet<N>, n> j;
    for (std::size_t i = 0; i < n; ++i)
        j[i] = Jet<N>::Variable(x[i], static_cast<int>(i));
    const auto yj = g(j);
    const auto y = g(x);
    for (std::size_t a = 0; a < m; ++a) {
        EXPECT_EQ(Bits(yj[a].v), Bits(y[a]));
        for (std::size_t i = 0; i < n; ++i) {
            if (x[i] == 0.0) continue;  // no relative step about 0
            const auto central = [&](double h) {
                auto up = x, down = x;
                up[i] += h;
                down[i] -= h;
                return (g(up)[a] - g(down)[a]) / (up[i] - down[i]);
            };
            const double h = 1e-4 * std::fabs(x[i]);
            const double cd = (4.0 * central(0.5 * h) - central(h)) / 3.0;
            EXPECT_NEAR(yj[a].d[i], cd, 1e-6 * std::fabs(cd) + 1e-14 * std::fabs(y[a]) / h)
                << "output " << a << ", input " << i;
        }
    }
}

TEST(Quantities, PartialsAgreeWithCentralDifferences) {
    for (const auto& s : States) {
        if (s[1] > 350.0) continue;  // the capped xv: no derivative across the cap
        const double p = s[0], T = s[1], rh = s[2];
        CheckPartials<3, 1>([](const auto& x) { return std::array{DensityOf(x)}; }, {p, T, rh});
        CheckPartials<5, 1>([](const auto& x) { return std::array{DensityHOf(x)}; },
                            {p, T, rh, 100000.0, 290.0});
        CheckPartials<4, 1>([](const auto& x) { return std::array{ViscosityOf(x)}; },
                            {p, T, T - 2.0, rh});
        CheckPartials<8, 3>([](const auto& x) { return NozzleFlowsOf(x); },
                            {p, T, rh, 101325.0, 273.15, 0.3, 2.5, 1.2e-7});
        for (std::int32_t mode : {0, 1})
            CheckPartials<13, 3>([mode](const auto& x) { return LFEFlowsOf(x, mode); },
                                 {120.0, p, T, rh, 101325.0, 273.15, 0.3, mode == 0 ? 1e-3 : 1e-12,
                                  1.0, 1e-4, 3e-2, -4e-4, 2e-6});
    }
}

// The nozzle's jets by states: the values of the full Jet<8> bit for bit,
// the partials within a few roundings.
TEST(Quantities, NozzleJetsByStates) {
    for (const auto& s : States) {
        if (s[1] > 350.0) continue;
        const std::array<double, 8> x = {s[0], s[1], s[2], 101325.0, 273.15, 0.3, 2.5, 1.2e-7};
        std::array<Jet<8>, 8> j;
        for (std::size_t i = 0; i < 8; ++i)
            j[i] = Jet<8>::Variable(x[i], static_cast<int>(i));
        const auto full = NozzleFlowsOf(j);
        const auto parts = NozzleFlowsJet(x);
        for (std::size_t a = 0; a < 3; ++a) {
            EXPECT_EQ(Bits(parts[a].v), Bits(full[a].v));
            for (std::size_t i = 0; i < 8; ++i)
                EXPECT_NEAR(parts[a].d[i], full[a].d[i], 1e-14 * std::fabs(full[a].d[i]))
                    << a << " " << i;
        }
    }
}

// A density budget at stated laboratory uncertainties: the contributions
// are the partials times u, the shares add up to 1, and the formula's own
// uncertainty adds (rho u_rel)^2 to u_c^2.
TEST(Quantities, DensityBudget) {
    const std::array<Input, 3> x = {Input::Standard("p", 101325.0, 5.0),
                                    Input::Standard("T", 293.15, 0.02),
                                    Input::HalfWidth("rh", 0.5, 0.02, Distribution::Rectangular)};
    const Budget b = DensityAirBudget(x);
    ASSERT_EQ(b.status, Status::Ok);
    EXPECT_EQ(Bits(b.value), Bits(DensityOf<double>({101325.0, 293.15, 0.5})));
    const Jet<3> j = Linearise<3>([](const auto& v) { return DensityOf(v); }, x);
    double shares = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.rows[i].sensitivity, j.d[i]);
        EXPECT_EQ(b.rows[i].contribution, j.d[i] * x[i].u);
        shares += b.rows[i].share;
    }
    EXPECT_NEAR(shares, 1.0, 1e-15);
    EXPECT_EQ(b.dof, InfiniteDof);
    EXPECT_EQ(b.k, CoverageFactorNormal(0.95));
    // The signs of the physics: denser with p, lighter with T and with rh.
    EXPECT_GT(b.rows[0].sensitivity, 0.0);
    EXPECT_LT(b.rows[1].sensitivity, 0.0);
    EXPECT_LT(b.rows[2].sensitivity, 0.0);

    const Budget f = DensityAirBudget(x, {}, Coverage::Probability(), FormulaUncertainty{1e-4});
    ASSERT_EQ(f.rows.size(), 4u);
    EXPECT_EQ(f.rows[3].name, "formula");
    EXPECT_EQ(Bits(f.value), Bits(b.value));
    EXPECT_NEAR(f.u * f.u, b.u * b.u + (b.value * 1e-4) * (b.value * 1e-4), 1e-15 * f.u * f.u);
}

// The nozzle's three flows: covariance C U C^T from the jets, symmetric; the
// normal state read by the same thermometer as the flowing state (r = 1)
// changes u(Qn) but not u(Qv).
TEST(Quantities, NozzleCovariance) {
    std::array<Input, 8> x = {
        Input::Standard("p", 101325.0, 10.0), Input::Standard("T", 293.15, 0.05),
        Input::Standard("rh", 0.5, 0.02),     Input::Standard("p_n", 101325.0, 10.0),
        Input::Standard("T_n", 273.15, 0.05), Input::Standard("rh_n", 0.0, 0.0),
        Input::Standard("K", 2.5, 2.5e-4),    Input::Standard("k", 1.2e-7, 0.0)};
    const Outputs o = NozzleBudget(x);
    ASSERT_EQ(o.status, Status::Ok);
    ASSERT_EQ(o.size(), 3u);
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b)
            EXPECT_EQ(o.cov(a, b), o.cov(b, a));
    // Qv does not depend on the normal state.
    EXPECT_EQ(o.budgets[0].rows[3].sensitivity, 0.0);
    EXPECT_EQ(o.budgets[0].rows[4].sensitivity, 0.0);
    const Correlation same[] = {{1, 4, 1.0}, {0, 3, 1.0}};
    const Outputs c = NozzleBudget(x, same);
    EXPECT_EQ(c.budgets[0].u, o.budgets[0].u);
    EXPECT_NE(c.budgets[2].u, o.budgets[2].u);
    // With full correlation the two temperature terms of Qn partly cancel
    // (Qn rises with T_n through 1/rho_n and falls with T through rho).
    EXPECT_LT(c.budgets[2].u, o.budgets[2].u);
    // Without correlations u(Qv, Qm) = sum_i c_v,i c_m,i u_i^2, from the
    // rows of the two budgets.
    double cov = 0.0;
    for (std::size_t i = 0; i < 8; ++i)
        cov += o.budgets[0].rows[i].contribution * o.budgets[1].rows[i].contribution;
    EXPECT_NEAR(o.cov(0, 1), cov, 1e-14 * o.budgets[0].u * o.budgets[1].u);
    EXPECT_NEAR(o.corr(0, 1), cov / (o.budgets[0].u * o.budgets[1].u), 1e-14);
}

TEST(Quantities, LFEStatusesBeforeAnyArithmetic) {
    std::array<Input, 13> x;
    const double v[] = {120.0, 101325.0, 293.15, 0.5,  101325.0, 273.15, 0.0,
                        1e-3,  1.0,      1e-4,   3e-2, -4e-4,    2e-6};
    for (std::size_t i = 0; i < 13; ++i)
        x[i] = Input::Standard("x", v[i], 0.0);
    KavlonStatus status;
    EXPECT_EQ(LFEBudget(2, x, &status).size(), 0u);
    EXPECT_EQ(status, StatusLFEModeInvalid);
    x[8].value = 1e-17;
    EXPECT_EQ(LFEBudget(0, x, &status).size(), 0u);
    EXPECT_EQ(status, StatusLFEDivisorTooSmall);
    x[8].value = 1.0;
    x[0].u = 0.5;
    const Outputs o = LFEBudget(0, x, &status);
    EXPECT_EQ(status, StatusOk);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_GT(o.budgets[0].u, 0.0);
    double qv, qm, qn;
    ASSERT_EQ(LFEQall(120.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 0, 1e-3, 1.0, 1e-4, 3e-2,
                      -4e-4, 2e-6, &qv, &qm, &qn),
              StatusOk);
    EXPECT_EQ(Bits(o.values[0]), Bits(qv));
    EXPECT_EQ(Bits(o.values[2]), Bits(qn));
    // Monte Carlo of Qv: the same status tests, then draws of the linear
    // dependence on dp: u(Qv) as the budget's within the tolerance.
    x[8].value = 1e-17;
    EXPECT_EQ(LFEMonteCarlo(0, x, 0, &status).draws, 0u);
    EXPECT_EQ(status, StatusLFEDivisorTooSmall);
    x[8].value = 1.0;
    const MonteCarloResult mc = LFEMonteCarlo(0, x, 0, &status);
    EXPECT_EQ(status, StatusOk);
    EXPECT_NEAR(mc.u, o.budgets[0].u, mc.tolerance);
}

// Monte Carlo of a density at laboratory uncertainties, normal inputs: the
// density is near linear over them, so the GUM framework is validated at
// two digits (delta = 5e-6 kg/m^3), the Monte Carlo run to three.
TEST(Quantities, DensityMonteCarloValidatesTheFramework) {
    const std::array<Input, 3> x = {Input::Standard("p", 101325.0, 5.0),
                                    Input::Standard("T", 293.15, 0.02),
                                    Input::Standard("rh", 0.5, 0.01)};
    const Budget b = DensityAirBudget(x);
    MonteCarloOptions o;
    o.digits = 3;
    o.interval = IntervalKind::Symmetric;
    const MonteCarloResult mc = DensityAirMonteCarlo(x, {}, o);
    ASSERT_EQ(mc.status, Status::Ok);
    EXPECT_NEAR(mc.u, b.u, mc.tolerance);
    EXPECT_TRUE(Validate(b, mc, 2, IntervalKind::Symmetric).validated);
}

// The editions' models: every edition, every humidity reading, with and
// without xCO2 as an input.  The reading's values (SI) at a laboratory
// state: p = 101325 Pa, T = 293.15 K; the humidity's inputs; xCO2 = 450e-6.
namespace air = kavlon::air;

struct EditionCase {
    EditionHumidity humidity;
    std::array<double, 3> h;  // the humidity's inputs, in the model's order
};
constexpr EditionCase EditionCases[] = {
    {EditionHumidity::RelativeHumidity, {0.5, 0, 0}},
    {EditionHumidity::RelativeHumidityAt, {0.4, 100000.0, 295.15}},
    {EditionHumidity::DewPoint, {282.42, 0, 0}},
    {EditionHumidity::DewPointAt, {290.0, 700000.0, 0}},
    {EditionHumidity::FrostPoint, {233.15, 0, 0}},
    {EditionHumidity::FrostPointAt, {253.15, 700000.0, 0}},
    {EditionHumidity::MoleFraction, {120e-6, 0, 0}},
    {EditionHumidity::MixingRatio, {7.29e-3, 0, 0}},
};
constexpr kavlon::Equation Editions[] = {kavlon::Equation::Cipm81, kavlon::Equation::Cipm81_91,
                                         kavlon::Equation::Cipm2007};

// The reading of the public API for a case (p the density's pressure).
air::Humidity ReadingOf(const EditionCase& c, double p, double T) {
    switch (c.humidity) {
        case EditionHumidity::RelativeHumidity:
            return air::Humidity::RelativeHumidity(c.h[0], p, T);
        case EditionHumidity::RelativeHumidityAt:
            return air::Humidity::RelativeHumidity(c.h[0], c.h[1], c.h[2]);
        case EditionHumidity::DewPoint:
            return air::Humidity::DewPoint(c.h[0], p);
        case EditionHumidity::DewPointAt:
            return air::Humidity::DewPoint(c.h[0], c.h[1]);
        case EditionHumidity::FrostPoint:
            return air::Humidity::FrostPoint(c.h[0], p);
        case EditionHumidity::FrostPointAt:
            return air::Humidity::FrostPoint(c.h[0], c.h[1]);
        case EditionHumidity::MoleFraction:
            return air::Humidity::MoleFraction(c.h[0]);
        case EditionHumidity::MixingRatio:
            return air::Humidity::MixingRatio(c.h[0]);
    }
    return air::Humidity::MoleFraction(0.0);
}

// The inputs of a case, with lab uncertainties (SI): p 5 Pa, T 20 mK, the
// humidity's (rh 0.01, a dew or frost point 0.1 K, p_h 50 Pa, T_h 0.05 K,
// xv 2 %, w 1 %), xCO2 50 umol/mol.
std::vector<Input> EditionInputs(const EditionModel& m, const EditionCase& c, double p, double T) {
    std::vector<Input> in = {Input::Standard("p", p, 5.0), Input::Standard("T", T, 0.02)};
    const std::size_t nh = EditionInputCount(m) - 2 - (m.co2 ? 1 : 0);
    const bool point =
        c.humidity == EditionHumidity::DewPoint || c.humidity == EditionHumidity::DewPointAt ||
        c.humidity == EditionHumidity::FrostPoint || c.humidity == EditionHumidity::FrostPointAt;
    const double u0 = point                                         ? 0.1
                      : c.humidity == EditionHumidity::MoleFraction ? 0.02 * c.h[0]
                      : c.humidity == EditionHumidity::MixingRatio  ? 0.01 * c.h[0]
                                                                    : 0.01;
    in.push_back(Input::Standard("h", c.h[0], u0));
    if (nh > 1) in.push_back(Input::Standard("p_h", c.h[1], 50.0));
    if (nh > 2) in.push_back(Input::Standard("T_h", c.h[2], 0.05));
    if (m.co2) in.push_back(Input::Standard("xCO2", 450e-6, 50e-6));
    return in;
}

air::Equation Public(kavlon::Equation e) { return static_cast<air::Equation>(static_cast<int>(e)); }

// Over double the model is the public API's DensityOf, bit for bit; over
// jets its partials are those of DensitySensitivitiesOf (the API's own
// composition of the same templates) to the bit, and the budget's rows are
// the jet's.
TEST(Quantities, EditionModelsAreTheApi) {
    const double p = 101325.0, T = 293.15;
    for (kavlon::Equation e : Editions) {
        for (const EditionCase& c : EditionCases) {
            for (bool co2 : {false, true}) {
                const EditionModel m{e, c.humidity, co2};
                const std::vector<Input> in = EditionInputs(m, c, p, T);
                ASSERT_EQ(in.size(), EditionInputCount(m));
                std::vector<double> x;
                for (const Input& i : in)
                    x.push_back(i.value);
                const air::Humidity h = ReadingOf(c, p, T);
                const double xc = co2 ? 450e-6 : air::DefaultCO2;
                const air::Density d = air::DensityOf(Public(e), p, T, h, xc);
                SCOPED_TRACE(std::string(kavlon::EquationName(e)) + " humidity " +
                             std::to_string(static_cast<int>(c.humidity)) + (co2 ? " co2" : ""));
                EXPECT_EQ(Bits(EditionDensityOf(m, x.data())), Bits(d.rho));
                const air::DensitySensitivities s =
                    air::DensitySensitivitiesOf(Public(e), p, T, h, xc);
                const Budget b = EditionDensityBudget(m, in);
                ASSERT_EQ(b.status, Status::Ok);
                ASSERT_EQ(b.rows.size(), in.size() + 1);
                EXPECT_EQ(Bits(b.value), Bits(d.rho));
                // A reading at the density's own state (rh at (p, T), a dew
                // or frost point read at p): the model's p (and T) is one
                // input where the API holds the reading's state apart
                // (d_p_m, d_T_m); its partial is the sum of the two.
                const bool at_p = c.humidity == EditionHumidity::RelativeHumidity ||
                                  c.humidity == EditionHumidity::DewPoint ||
                                  c.humidity == EditionHumidity::FrostPoint;
                const bool at_T = c.humidity == EditionHumidity::RelativeHumidity;
                if (at_p) {
                    EXPECT_NEAR(b.rows[0].sensitivity, s.d_p + s.d_p_m, 1e-14 * std::fabs(s.d_p));
                } else {
                    EXPECT_EQ(b.rows[0].sensitivity, s.d_p);
                }
                if (at_T) {
                    EXPECT_NEAR(b.rows[1].sensitivity, s.d_T + s.d_T_m, 1e-14 * std::fabs(s.d_T));
                } else {
                    EXPECT_EQ(b.rows[1].sensitivity, s.d_T);
                }
                EXPECT_EQ(b.rows[2].sensitivity, s.d_value);
                const std::size_t nh = in.size() - 2 - (co2 ? 1 : 0);
                if (nh > 1) {
                    EXPECT_EQ(b.rows[3].sensitivity, s.d_p_m);
                }
                if (nh > 2) {
                    EXPECT_EQ(b.rows[4].sensitivity, s.d_T_m);
                }
                if (co2) {
                    EXPECT_EQ(b.rows[in.size() - 1].sensitivity, s.d_co2);
                }
                // The formula's own uncertainty: the last row, named, a
                // factor of 1 whose sensitivity is rho.
                const BudgetRow& f = b.rows.back();
                EXPECT_EQ(f.name, EditionFormulaName(m));
                EXPECT_EQ(f.u, kavlon::FormulaUncertainty(e));
                EXPECT_EQ(f.sensitivity, d.rho);
            }
        }
    }
    EXPECT_EQ(EditionFormulaName({kavlon::Equation::Cipm2007, EditionHumidity::DewPoint, true}),
              "formula u_r (CIPM-2007)");
    // A count of inputs not the model's is refused.
    const std::array<Input, 3> three = {Input::Standard("p", 101325.0, 5.0),
                                        Input::Standard("T", 293.15, 0.02),
                                        Input::Standard("Td", 282.42, 0.1)};
    const EditionModel with_co2{kavlon::Equation::Cipm2007, EditionHumidity::DewPoint, true};
    EXPECT_EQ(EditionDensityBudget(with_co2, three).status, Status::BadArgument);
    EXPECT_EQ(EditionDensityMonteCarlo(with_co2, three).status, Status::BadArgument);
}

// The formula's uncertainty adds in quadrature: u^2 = u^2(without) +
// (u_r rho)^2; 0 leaves the row out.
TEST(Quantities, EditionFormulaUncertaintyAddsInQuadrature) {
    const EditionModel m{kavlon::Equation::Cipm2007, EditionHumidity::DewPoint, true};
    const std::vector<Input> in = EditionInputs(m, EditionCases[2], 101325.0, 293.15);
    const Budget with = EditionDensityBudget(m, in);
    const Budget without = EditionDensityBudget(m, in, {}, Coverage::Probability(), {0.0});
    ASSERT_EQ(without.rows.size(), in.size());
    const double ur = 22e-6 * with.value;
    EXPECT_NEAR(with.u * with.u, without.u * without.u + ur * ur, 1e-14 * with.u * with.u);
    EXPECT_GT(with.rows.back().share, 0.0);
}

// Monte Carlo of an edition's density, the formula's factor drawn too:
// at these uncertainties the model is near linear, so the GUM framework is
// validated at two significant digits of u(y) (JCGM 101 8.2), and the Monte
// Carlo u(y) is the budget's within the run's own tolerance (three digits).
TEST(Quantities, EditionMonteCarloValidatesTheFramework) {
    for (const EditionCase& c : {EditionCases[2], EditionCases[5], EditionCases[7]}) {
        const EditionModel m{kavlon::Equation::Cipm2007, c.humidity, true};
        const std::vector<Input> in = EditionInputs(m, c, 101325.0, 293.15);
        const Budget b = EditionDensityBudget(m, in);
        MonteCarloOptions o;
        o.digits = 3;
        o.interval = IntervalKind::Symmetric;
        const MonteCarloResult mc = EditionDensityMonteCarlo(m, in, {}, o);
        ASSERT_EQ(mc.status, Status::Ok);
        EXPECT_TRUE(mc.converged);
        EXPECT_NEAR(mc.u, b.u, mc.tolerance) << static_cast<int>(c.humidity);
        EXPECT_NEAR(mc.value, b.value, mc.tolerance) << static_cast<int>(c.humidity);
        EXPECT_TRUE(Validate(b, mc, 2, IntervalKind::Symmetric).validated);
        // Without the formula's factor the Monte Carlo u(y) is smaller by
        // the formula's share (u_r rho = 2.6e-5 kg/m^3 of some 3e-5).
        const MonteCarloResult bare = EditionDensityMonteCarlo(m, in, {}, o, {0.0});
        const Budget bb = EditionDensityBudget(m, in, {}, Coverage::Probability(), {0.0});
        EXPECT_NEAR(bare.u, bb.u, bare.tolerance);
    }
}

// A seed gives the same Monte Carlo result bit for bit on every build and
// host (the generator, the deviates and the formulas are the library's own
// arithmetic): these bits were produced by the Linux x86-64 build, with y
// and u(y) summed in the order of the draws; every preset, the MinGW
// x86-64 and i686 (SSE2) builds under Wine among them, runs this test.
TEST(Quantities, MonteCarloBitsOfEveryBuild) {
    const std::array<Input, 5> mass = {
        Input::Standard("m_Rc", 100000.000, 0.050), Input::Standard("delta_m_Rc", 1.234, 0.020),
        Input::HalfWidth("rho_a", 1.20, 0.10, Distribution::Rectangular),
        Input::HalfWidth("rho_W", 8000.0, 1000.0, Distribution::Rectangular),
        Input::HalfWidth("rho_R", 8000.0, 50.0, Distribution::Rectangular)};
    MonteCarloOptions o;
    o.draws = 20000;
    o.seed = 42;
    const MonteCarloResult m = MonteCarlo<5>(
        [](const auto& v) {
            return (v[0] + v[1]) * (1.0 + (v[2] - 1.2) * (1.0 / v[3] - 1.0 / v[4])) - 100000.0;
        },
        mass, {}, o);
    EXPECT_EQ(Bits(m.u), 0x3fb332d14a215e8eu);
    EXPECT_EQ(Bits(m.shortest.low), 0x3ff15d5754af0000u);
    const std::array<Input, 3> state = {Input::Standard("p", 101325, 5),
                                        Input::Standard("T", 293.15, 0.02),
                                        Input::HalfWidth("rh", 0.5, 0.02, Distribution::UShaped)};
    o.seed = 7;
    const MonteCarloResult d = DensityAirMonteCarlo(state, {}, o);
    EXPECT_EQ(Bits(d.u), 0x3f27eb2acb723fabu);
    EXPECT_EQ(Bits(d.symmetric.high), 0x3ff3318f64524b4du);
}

}  // namespace
