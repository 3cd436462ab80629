// jet_dump.cpp - prints the library's formula templates over Jet<N> at fixed
// points, one line per case: name, inputs, value, partials (17 significant
// digits), for jet_mpmath_test.py to hold against mpmath.
#include <array>
#include <cstdio>

#include "flow/lfe.h"
#include "flow/nozzle.h"
#include "unc/jet.h"
#include "unc/quantities.h"

namespace {

using kavlon::unc::Jet;

template <int N, int M, typename G>
void PrintMany(const char* const (&names)[M], const G& g,
               const std::array<double, static_cast<std::size_t>(N)>& x) {
    std::array<Jet<N>, static_cast<std::size_t>(N)> j;
    for (int i = 0; i < N; ++i)
        j[static_cast<std::size_t>(i)] = Jet<N>::Variable(x[static_cast<std::size_t>(i)], i);
    const auto y = g(j);
    for (int m = 0; m < M; ++m) {
        std::printf("%s", names[m]);
        for (double v : x)
            std::printf(" %.17g", v);
        std::printf(" | %.17g", y[static_cast<std::size_t>(m)].v);
        for (double d : y[static_cast<std::size_t>(m)].d)
            std::printf(" %.17g", d);
        std::printf("\n");
    }
}

template <int N, typename G>
void Print(const char* name, const G& g, const std::array<double, static_cast<std::size_t>(N)>& x) {
    std::array<Jet<N>, static_cast<std::size_t>(N)> j;
    for (int i = 0; i < N; ++i)
        j[static_cast<std::size_t>(i)] = Jet<N>::Variable(x[static_cast<std::size_t>(i)], i);
    const Jet<N> y = g(j);
    std::printf("%s", name);
    for (double v : x)
        std::printf(" %.17g", v);
    std::printf(" | %.17g", y.v);
    for (double d : y.d)
        std::printf(" %.17g", d);
    std::printf("\n");
}

// An edition's density model (EditionModel) at x, named
// "Edition_<equation>_<humidity>_<co2>" by the enums' values.
template <int N>
void PrintEditionN(const kavlon::unc::EditionModel& m, const char* name, const double* x) {
    std::array<double, static_cast<std::size_t>(N)> a;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        a[i] = x[i];
    Print<N>(
        name, [&m](const auto& v) { return kavlon::unc::EditionDensityOf(m, v.data()); }, a);
}

void PrintEdition(const kavlon::unc::EditionModel& m, const double* x) {
    char name[64];
    std::snprintf(name, sizeof name, "Edition_%d_%d_%d", static_cast<int>(m.equation),
                  static_cast<int>(m.humidity), m.co2 ? 1 : 0);
    switch (kavlon::unc::EditionInputCount(m)) {
        case 3:
            return PrintEditionN<3>(m, name, x);
        case 4:
            return PrintEditionN<4>(m, name, x);
        case 5:
            return PrintEditionN<5>(m, name, x);
        default:
            return PrintEditionN<6>(m, name, x);
    }
}

}  // namespace

int main() {
    // The library's formulas over jets: their parts at the edges of their
    // range, then the quantities at laboratory states.
    using namespace kavlon;
    using namespace kavlon::unc;
    const auto qv = [](const auto& x) {
        return NozzleQvFromMoleFraction(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
    };
    const auto polynomial = [](const auto& x) {
        return LFEPolynomial(x[0], x[1], x[2], x[3], x[4], x[5], x[6]);
    };
    Print<7>("NozzleQvFromMoleFraction", qv, {100000.0, 300.0, 0.02, 101325.0, 293.15, 2.5, 1e-6});
    Print<7>("NozzleQvFromMoleFraction", qv, {110000.0, 250.0, 0.5, 100000.0, 293.15, 1e-3, -3e-7});
    Print<7>("LFEPolynomial", polynomial, {250.0, 1e-3, 1.0, 0.01, 2.0, -0.3, 0.05});
    const auto psv = [](const auto& x) { return PressureVapourSat(x[0]); };
    const auto mole = [](const auto& x) { return MoleFractionVapour(x[0], x[1], x[2]); };
    const auto z = [](const auto& x) { return CompressibilityAir(x[0], x[1], x[2]); };
    const auto density = [](const auto& x) { return DensityOf(x); };
    const auto densityH = [](const auto& x) { return DensityHOf(x); };
    const auto dry = [](const auto& x) { return ViscosityDryAir(x[0]); };
    const auto viscosity = [](const auto& x) { return ViscosityOf(x); };
    const auto nozzle = [](const auto& x) { return NozzleFlowsOf(x); };
    const auto lfe0 = [](const auto& x) { return LFEFlowsOf(x, 0); };
    const auto lfe1 = [](const auto& x) { return LFEFlowsOf(x, 1); };
    const char* const nozzleNames[] = {"NozzleQv", "NozzleQm", "NozzleQn"};
    const char* const lfe0Names[] = {"LFE0Qv", "LFE0Qm", "LFE0Qn"};
    const char* const lfe1Names[] = {"LFE1Qv", "LFE1Qm", "LFE1Qn"};
    for (double T : {233.15, 273.15, 293.15, 313.15, 373.15})
        Print<1>("PressureVapourSat", psv, {T});
    constexpr double states[][3] = {{101325.0, 293.15, 0.5},
                                    {98000.0, 296.4, 0.35},
                                    {150000.0, 288.15, 0.2},
                                    {87000.0, 283.15, 0.9},
                                    {101325.0, 313.15, 0.8}};
    for (const auto& s : states) {
        Print<3>("MoleFractionVapour", mole, {s[0], s[1], s[2]});
        Print<3>("CompressibilityAir", z, {s[0], s[1], 0.01 * s[2]});
        Print<3>("DensityAir", density, {s[0], s[1], s[2]});
        Print<5>("DensityAirH", densityH, {s[0], s[1], s[2], 100000.0, 290.0});
        Print<1>("ViscosityDryAir", dry, {s[1]});
        Print<4>("ViscosityHumAir", viscosity, {s[0], s[1], s[1] - 2.0, s[2]});
        PrintMany<8, 3>(nozzleNames, nozzle,
                        {s[0], s[1], s[2], 101325.0, 273.15, 0.0, 2.5, 1.2e-7});
        PrintMany<13, 3>(
            lfe0Names, lfe0,
            {120.0, s[0], s[1], s[2], 101325.0, 273.15, 0.0, 1e-3, 1.0, 1e-4, 3e-2, -4e-4, 2e-6});
        PrintMany<13, 3>(
            lfe1Names, lfe1,
            {120.0, s[0], s[1], s[2], 101325.0, 273.15, 0.0, 1e-12, 1.0, 1e-4, 3e-2, -4e-4, 2e-6});
    }
    // The capped mole fraction: above the boiling point, xv = 1, no slope.
    Print<3>("MoleFractionVapour", mole, {101325.0, 380.0, 1.0});
    // The editions' density from every humidity reading, at a laboratory
    // state and at a nozzle's 7 bar; the humidity's inputs in the model's
    // order, then xCO2.  Dew and frost points away from 0 degC, where
    // Hardy's enhancement factor changes its set.
    struct Reading {
        EditionHumidity humidity;
        double h[3];
    };
    constexpr Reading readings[] = {{EditionHumidity::RelativeHumidity, {0.5, 0, 0}},
                                    {EditionHumidity::RelativeHumidityAt, {0.4, 100000.0, 295.15}},
                                    {EditionHumidity::DewPoint, {282.42, 0, 0}},
                                    {EditionHumidity::DewPoint, {263.15, 0, 0}},  // supercooled
                                    {EditionHumidity::DewPointAt, {290.0, 700000.0, 0}},
                                    {EditionHumidity::FrostPoint, {233.15, 0, 0}},
                                    {EditionHumidity::FrostPointAt, {253.15, 700000.0, 0}},
                                    {EditionHumidity::MoleFraction, {120e-6, 0, 0}},
                                    {EditionHumidity::MixingRatio, {7.29e-3, 0, 0}}};
    constexpr double flowing[][2] = {{101325.0, 293.15}, {700000.0, 288.15}};
    for (const Equation e : {Equation::Cipm81, Equation::Cipm81_91, Equation::Cipm2007})
        for (const Reading& r : readings)
            for (const bool co2 : {false, true})
                for (const auto& pT : flowing) {
                    const EditionModel m{e, r.humidity, co2};
                    double x[6] = {pT[0], pT[1], r.h[0], r.h[1], r.h[2], 0.0};
                    x[EditionInputCount(m) - 1] = co2 ? 450e-6 : x[EditionInputCount(m) - 1];
                    PrintEdition(m, x);
                }
    return 0;
}
