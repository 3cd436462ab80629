// jet_test.cpp - the derivative type: its values are the double results bit
// for bit, its partials agree with central differences; the cap takes the
// branch the double code takes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "../common/bits.h"
#include "air/editions.h"
#include "air/humidity.h"
#include "air/moist_air.h"
#include "flow/lfe.h"
#include "flow/nozzle.h"
#include "unc/jet.h"

namespace {

using kavlon::unc::Jet;

using kavlon_test::Bits;

// Central difference of g at x along coordinate i, step h*|x_i|.
template <std::size_t N, typename G>
double Central(const G& g, std::array<double, N> x, std::size_t i, double h) {
    const double step = h * std::fabs(x[i]);
    std::array<double, N> up = x, down = x;
    up[i] += step;
    down[i] -= step;
    return (g(up) - g(down)) / (up[i] - down[i]);
}

// The jet of g at x: every coordinate a variable.
template <int N, typename G>
Jet<N> Seeded(const G& g, const std::array<double, static_cast<std::size_t>(N)>& x) {
    std::array<Jet<N>, static_cast<std::size_t>(N)> j;
    for (int i = 0; i < N; ++i)
        j[static_cast<std::size_t>(i)] = Jet<N>::Variable(x[static_cast<std::size_t>(i)], i);
    return g(j);
}

// Value bit for bit; each partial within 1e-7 relative of a central
// difference (step 1e-5 relative: truncation ~1e-10, rounding ~1e-11 of the
// partial, times the condition of the function).
template <int N, typename G>
void Check(const G& g, const std::array<double, static_cast<std::size_t>(N)>& x) {
    const Jet<N> j = Seeded<N>(g, x);
    EXPECT_EQ(Bits(j.v), Bits(g(x)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i) {
        const double cd = Central(g, x, i, 1e-5);
        EXPECT_NEAR(j.d[i], cd, 1e-7 * std::fabs(cd) + 1e-300) << "partial " << i;
    }
}

// The library's own formula templates over jets (src/air, src/flow), each
// shape of them: an exponential of a Laurent polynomial, a product of a
// square root and linear factors, a cubic in Horner form, a capped ratio.
TEST(Jet, SaturationVapourPressure) {
    const auto g = [](const auto& x) { return kavlon::PressureVapourSat(x[0]); };
    for (double T : {233.15, 273.15, 293.15, 313.15, 373.15})
        Check<1>(g, {T});
}

TEST(Jet, NozzleVolumeFlow) {
    const auto g = [](const auto& x) {
        return kavlon::NozzleQvFromMoleFraction(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
    };
    Check<7>(g, {100000.0, 300.0, 0.02, 101325.0, 293.15, 2.5, 1e-6});
    Check<7>(g, {110000.0, 250.0, 0.5, 100000.0, 293.15, 1e-3, -3e-7});
}

TEST(Jet, CalibrationPolynomial) {
    const auto g = [](const auto& x) {
        return kavlon::LFEPolynomial(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
    };
    Check<7>(g, {250.0, 1e-3, 1.0, 0.01, 2.0, -0.3, 0.05});
}

// Below the cap the mole fraction is smooth; above it the constant 1 with
// zero partials, as the double code returns exactly 1.  A NaN passes with
// its NaN partials.
TEST(Jet, CapTakesTheBranchOfTheDoubleCode) {
    const auto g = [](const auto& x) { return kavlon::MoleFractionVapour(x[0], x[1], x[2]); };
    Check<3>(g, {101325.0, 293.15, 0.5});
    const Jet<3> over = Seeded<3>(g, {101325.0, 380.0, 1.0});
    EXPECT_EQ(over.v, 1.0);
    for (double d : over.d)
        EXPECT_EQ(Bits(d), Bits(0.0));
    const Jet<3> nan = Seeded<3>(g, {std::nan(""), 293.15, 0.5});
    EXPECT_TRUE(std::isnan(nan.v));
    EXPECT_TRUE(std::isnan(nan.d[0]));
}

// Each operation in both orders with a constant, against its rule.
TEST(Jet, OperationsWithConstants) {
    const Jet<2> x = Jet<2>::Variable(3.0, 0), y = Jet<2>::Variable(-2.0, 1);
    const Jet<2> cases[] = {x + 1.5, 1.5 + x, x - 1.5, 1.5 - x, x * 1.5, 1.5 * x,
                            x / 1.5, 1.5 / x, -x,      x * y,   x / y,   x - y};
    const double values[] = {4.5, 4.5, 1.5, -1.5, 4.5, 4.5, 2.0, 0.5, -3.0, -6.0, -1.5, 5.0};
    const double dx[] = {1, 1, 1, -1, 1.5, 1.5, 1 / 1.5, -1.5 / 9.0, -1, -2.0, -0.5, 1};
    const double dy[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3.0, -3.0 / 4.0, -1};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].v, values[i]) << i;
        EXPECT_DOUBLE_EQ(cases[i].d[0], dx[i]) << i;
        EXPECT_DOUBLE_EQ(cases[i].d[1], dy[i]) << i;
    }
    // Exp through the library's correctly rounded Exp, Sqrt through sqrt.
    const Jet<2> e = Exp(x * 0.1);
    EXPECT_EQ(Bits(e.v), Bits(kavlon::Exp(3.0 * 0.1)));
    EXPECT_DOUBLE_EQ(e.d[0], 0.1 * e.v);
    const Jet<2> s = Sqrt(x);
    EXPECT_EQ(Bits(s.v), Bits(std::sqrt(3.0)));
    EXPECT_DOUBLE_EQ(s.d[0], 0.5 / std::sqrt(3.0));
    // A constant has no partials.
    const Jet<2> c(7.0);
    EXPECT_EQ(c.d[0], 0.0);
    EXPECT_EQ(c.d[1], 0.0);
}

}  // namespace

// The humidity formulas over jets: the dew and frost point (Newton's steps
// carried through the jet), the mole fraction of a dew point, the density
// editions; values bit for bit, partials against central differences.
TEST(Jet, HumidityFormulas) {
    using kavlon::Phase;
    const auto dew = [](const auto& x) {
        return kavlon::DewPointFromMoleFraction(x[0], x[1], Phase::Water);
    };
    const auto frost = [](const auto& x) {
        return kavlon::DewPointFromMoleFraction(x[0], x[1], Phase::Ice);
    };
    const auto xv = [](const auto& x) {
        return kavlon::MoleFractionFromDewPoint(x[0], x[1], Phase::Ice);
    };
    const auto rho = [](const auto& x) {
        return kavlon::DensityOfEdition(kavlon::Equation::Cipm2007, x[0], x[1], x[2], x[3]);
    };
    for (const double p : {101325.0, 5e5}) {
        Check<2>(dew, {p, 0.0116});
        Check<2>(dew, {p, 2e-4});  // supercooled
        Check<2>(frost, {p, 2e-5});
        Check<2>(xv, {p, 240.0});
        Check<4>(rho, {p, 293.15, 0.01, 0.00045});
    }
    // The inverse function's slope: dTd/dxv = 1/(dxv/dTd).
    const double Td = 262.0;
    const Jet<1> x =
        kavlon::MoleFractionFromDewPoint(Jet<1>(101325.0), Jet<1>::Variable(Td, 0), Phase::Water);
    const Jet<1> back =
        kavlon::DewPointFromMoleFraction(Jet<1>(101325.0), Jet<1>::Variable(x.v, 0), Phase::Water);
    EXPECT_NEAR(back.d[0] * x.d[0], 1.0, 1e-12);
}
