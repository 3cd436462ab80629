// The humidity kernels of kavlon/batch.hpp (dew and frost point to xv and
// back, the density editions from xv and from a dew or frost point) against
// the C++ API kavlon/moist_air.hpp, element by element and bit for bit, NaN
// bits included, on every dispatch target: a state table of laboratory
// states beside hostile values (NaN of both signs and with payloads,
// infinities, zeros of both signs, subnormals, huge and negative values),
// mole fractions over the whole exponent range (the vector logarithm's
// split), the band where Hardy's two water sets are joined, a length that
// leaves a tail, and one value for every element.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "kavlon/batch.hpp"
#include "kavlon/moist_air.hpp"
#include "targets.h"

namespace {

using kavlon_test::OnTarget;
namespace air = kavlon::air;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
double FromBits(std::uint64_t b) { return std::bit_cast<double>(b); }

// Hostile values, each to be met in every argument position.
std::vector<double> Hostile() {
    const double inf = std::numeric_limits<double>::infinity();
    return {FromBits(0x7FF8000000000000u),
            FromBits(0xFFF8000000000000u),
            FromBits(0x7FF8000000000123u),
            FromBits(0xFFF80000000ABCDEu),
            inf,
            -inf,
            0.0,
            -0.0,
            4.9406564584124654e-324,
            -4.9406564584124654e-324,
            2.2250738585072009e-308,
            2.2250738585072014e-308,
            1e-310,
            1.7976931348623157e308,
            -1.0,
            1.0,
            -273.15};
}

struct Table {
    std::vector<double> p, T, Td, pm, xv, co2;
};

// Every hostile value in every column against laboratory values in the
// others, then laboratory states: dew and frost points -100..+100 degC
// (the join's band 0..-1 degC finely), pressures 0.05..2 MPa, mole
// fractions log-uniform over 1e-300..1 and beyond.  1011 rows: a tail
// after every vector width.
Table States() {
    Table s;
    const auto add = [&s](double p, double T, double Td, double pm, double xv, double co2) {
        s.p.push_back(p);
        s.T.push_back(T);
        s.Td.push_back(Td);
        s.pm.push_back(pm);
        s.xv.push_back(xv);
        s.co2.push_back(co2);
    };
    const double lab[6] = {101325.0, 293.15, 282.45, 101325.0, 0.0115, 0.0004};
    for (int column = 0; column < 6; ++column)
        for (const double h : Hostile()) {
            double v[6] = {lab[0], lab[1], lab[2], lab[3], lab[4], lab[5]};
            v[column] = h;
            add(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    while (s.p.size() < 1011) {
        const std::size_t i = s.p.size();
        const double t = i % 5 == 0 ? -u(rng) * 1.002 : -100.0 + 200.0 * u(rng);  // degC
        const double xv = i % 3 == 0 ? std::pow(10.0, -300.0 * u(rng)) : 0.05 * u(rng);
        add(5e4 + 1.95e6 * u(rng), 263.15 + 60.0 * u(rng), t + 273.15, 5e4 + 1.95e6 * u(rng), xv,
            0.0002 + 0.0006 * u(rng));
    }
    return s;
}

using Span = std::span<const double>;

class HumidityKernels : public OnTarget {};

TEST_P(HumidityKernels, AreTheApiBitForBit) {
    const Table s = States();
    const std::size_t n = s.p.size();
    std::vector<double> out(n);
    std::size_t compared = 0;
    const auto expect = [&](const char* what, std::size_t i, double api) {
        ++compared;
        EXPECT_EQ(Bits(out[i]), Bits(api))
            << what << " row " << i << ": p " << s.p[i] << " T " << s.T[i] << " Td " << s.Td[i]
            << " p_m " << s.pm[i] << " xv " << s.xv[i] << " co2 " << s.co2[i];
    };
    for (const air::Phase phase : {air::Phase::Water, air::Phase::Ice}) {
        const bool ice = phase == air::Phase::Ice;
        kavlon::batch::MoleFractionFromDewPoint(phase, Span(s.Td), Span(s.pm), out);
        for (std::size_t i = 0; i < n; ++i)
            expect("xv from dew/frost point", i,
                   air::MoleFraction(ice ? air::Humidity::FrostPoint(s.Td[i], s.pm[i])
                                         : air::Humidity::DewPoint(s.Td[i], s.pm[i])));
        kavlon::batch::DewPointFromMoleFraction(phase, Span(s.xv), Span(s.pm), out);
        for (std::size_t i = 0; i < n; ++i)
            expect("dew/frost point from xv", i,
                   air::FromMoleFraction(ice ? air::Quantity::FrostPoint : air::Quantity::DewPoint,
                                         s.xv[i], s.pm[i], 0.0));
        for (const air::Equation eq :
             {air::Equation::Cipm81, air::Equation::Cipm81_91, air::Equation::Cipm2007}) {
            kavlon::batch::DensityFromDewPoint(eq, phase, Span(s.p), Span(s.T), Span(s.Td),
                                               Span(s.pm), Span(s.co2), out);
            for (std::size_t i = 0; i < n; ++i) {
                const air::Humidity h = ice ? air::Humidity::FrostPoint(s.Td[i], s.pm[i])
                                            : air::Humidity::DewPoint(s.Td[i], s.pm[i]);
                expect("density from dew/frost point", i,
                       air::DensityOf(eq, s.p[i], s.T[i], h, s.co2[i]).rho);
            }
            if (ice) continue;
            kavlon::batch::DensityOf(eq, Span(s.p), Span(s.T), Span(s.xv), Span(s.co2), out);
            for (std::size_t i = 0; i < n; ++i)
                expect("density from xv", i,
                       air::DensityOf(eq, s.p[i], s.T[i], s.xv[i], s.co2[i]).rho);
        }
    }
    EXPECT_EQ(compared, n * (2 * 2 + 2 * 3 + 3));
}

TEST_P(HumidityKernels, OneValueForAllElements) {
    // Step-0 columns: the pressure and CO2 of the whole call, one value each.
    std::vector<double> Td, out(37);
    for (std::size_t i = 0; i < out.size(); ++i)
        Td.push_back(253.15 + 2.0 * static_cast<double>(i));
    kavlon::batch::DensityFromDewPoint(air::Equation::Cipm2007, air::Phase::Water, 101325.0, 293.15,
                                       Span(Td), 7e5, 450e-6, out);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(Bits(out[i]), Bits(air::DensityOf(air::Equation::Cipm2007, 101325.0, 293.15,
                                                    air::Humidity::DewPoint(Td[i], 7e5), 450e-6)
                                         .rho))
            << i;
}

KAVLON_ON_EVERY_TARGET(HumidityKernels);

}  // namespace
