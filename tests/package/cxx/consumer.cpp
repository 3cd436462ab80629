// Built against the installed package: the batch API (Kavlon::batch) and the
// uncertainty engine (Kavlon::uncertainty) give, state by state, the very
// doubles of the scalar exports of libkavlon.so.1 (Kavlon::kavlon).
//
//   consumer_cxx     prints one line per check; exit status 1 on any failure
#include <kavlon.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include <kavlon/batch.hpp>
#include <kavlon/moist_air.hpp>
#include <kavlon/uncertainty.hpp>

namespace {

int failures = 0;

bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void Check(bool ok, const char* what, std::size_t i, double got, double want) {
    if (ok) return;
    ++failures;
    std::printf("FAIL %s, state %zu: %.17g, the export %.17g\n", what, i, got, want);
}

struct State {
    double p, T, rh;  // Pa, K, fraction
};

// Eleven states (a whole vector of eight and a tail, on every target): the
// README's, dry and saturated, cold and hot, the normal state, the boiling
// point (where the mole fraction is capped at 1), and a NaN pressure.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::array<State, 11> States = {{{101325.0, 293.15, 0.5},
                                           {60000.0, 253.15, 0.0},
                                           {110000.0, 313.15, 1.0},
                                           {95000.0, 288.15, 0.3},
                                           {101325.0, 273.15, 0.0},
                                           {120000.0, 333.15, 0.8},
                                           {80000.0, 303.15, 0.65},
                                           {101325.0, 373.15, 1.0},
                                           {70000.0, 263.15, 0.9},
                                           {100000.0, 298.15, 0.45},
                                           {NaN, 293.15, 0.5}}};

// The batch densities, over arrays and with T and rh given once.
void BatchDensity() {
    std::vector<double> p, T, rh;
    for (const State& s : States) {
        p.push_back(s.p);
        T.push_back(s.T);
        rh.push_back(s.rh);
    }
    std::vector<double> rho(p.size()), rho1(p.size());
    kavlon::batch::DensityAir(p, T, rh, rho);
    kavlon::batch::DensityAir(p, 293.15, 0.5, rho1);
    for (std::size_t i = 0; i < p.size(); ++i) {
        double want = 0.0, want1 = 0.0;
        DensityAir(p[i], T[i], rh[i], &want);
        DensityAir(p[i], 293.15, 0.5, &want1);
        Check(Same(rho[i], want), "batch::DensityAir", i, rho[i], want);
        Check(Same(rho1[i], want1), "batch::DensityAir (T, rh once)", i, rho1[i], want1);
    }
    std::printf("batch::DensityAir: %zu states, arrays and one T and rh for all\n", p.size());
}

// The batch LFE in both modes (mode 0 reads the reference viscosity that the
// batch library computes when it is loaded) and an invalid mode: statuses and
// flows as the export's; where the status is not StatusOk the outputs keep
// what they held.
void BatchLFE() {
    constexpr double s = 1e-12, d = 1.0, c0 = 0.0312, c1 = 119.84, c2 = -2.137, c3 = 0.352;
    constexpr double pn = 101325.0, Tn = 273.15, rhn = 0.0;
    constexpr double Untouched = -7.0;
    const std::size_t n = States.size();
    std::vector<double> dp, p, T, rh;
    std::vector<std::int32_t> mode;
    for (std::size_t i = 0; i < n; ++i) {
        dp.push_back(50.0 * static_cast<double>(i + 1));
        p.push_back(States[i].p);
        T.push_back(States[i].T);
        rh.push_back(States[i].rh);
        mode.push_back(i == 4 ? 7 : static_cast<std::int32_t>(i % 2));
    }
    std::vector<double> Qv(n, Untouched), Qm(n, Untouched), Qn(n, Untouched);
    std::vector<KavlonStatus> status(n, 99);
    const KavlonStatus first = kavlon::batch::LFEQall(dp, p, T, rh, pn, Tn, rhn, mode, s, d, c0, c1,
                                                      c2, c3, Qv, Qm, Qn, status);
    if (first != StatusLFEModeInvalid) {
        ++failures;
        std::printf("FAIL batch::LFEQall returned %d, not StatusLFEModeInvalid\n", first);
    }
    for (std::size_t i = 0; i < n; ++i) {
        double v = Untouched, m = Untouched, q = Untouched;
        const KavlonStatus want = LFEQall(dp[i], p[i], T[i], rh[i], pn, Tn, rhn, mode[i], s, d, c0,
                                          c1, c2, c3, &v, &m, &q);
        if (status[i] != want) {
            ++failures;
            std::printf("FAIL batch::LFEQall, state %zu: status %d, the export %d\n", i, status[i],
                        want);
        }
        Check(Same(Qv[i], v), "batch::LFEQall Qv", i, Qv[i], v);
        Check(Same(Qm[i], m), "batch::LFEQall Qm", i, Qm[i], m);
        Check(Same(Qn[i], q), "batch::LFEQall Qn", i, Qn[i], q);
    }
    std::printf("batch::LFEQall: %zu states, modes 0, 1 and 7\n", n);
}

// The budget of a density, twice: the ready model, compiled in the library,
// and the same model given as a program's own (the formula templates
// compiled here, with this program's flags).  Its value is the export's
// density and the two budgets agree bit for bit.
void Budgets() {
    using namespace kavlon::unc;
    std::size_t n = 0;
    for (std::size_t i = 0; i < States.size(); ++i) {
        const State& s = States[i];
        if (std::isnan(s.p)) continue;
        const std::array<Input, 3> x = {
            Input::Expanded("p", s.p, 10.0, 2.0), Input::Standard("T", s.T, 0.02),
            Input::HalfWidth("rh", s.rh, 0.02, Distribution::Rectangular)};
        const Budget ready = DensityAirBudget(x);
        const Budget own = Evaluate<3>([](const auto& v) { return DensityOf(v); }, x);
        double want = 0.0;
        DensityAir(s.p, s.T, s.rh, &want);
        Check(ready.status == Status::Ok, "DensityAirBudget status", i, 0.0, 0.0);
        Check(Same(ready.value, want), "DensityAirBudget value", i, ready.value, want);
        Check(Same(own.value, want), "Evaluate(DensityOf) value", i, own.value, want);
        Check(std::isfinite(ready.u) && ready.u > 0.0, "DensityAirBudget u > 0", i, ready.u, 0.0);
        Check(Same(own.u, ready.u), "Evaluate(DensityOf) u", i, own.u, ready.u);
        Check(Same(own.U, ready.U), "Evaluate(DensityOf) U", i, own.U, ready.U);
        for (std::size_t r = 0; r < 3; ++r)
            Check(Same(own.rows[r].sensitivity, ready.rows[r].sensitivity),
                  "Evaluate(DensityOf) sensitivity", i, own.rows[r].sensitivity,
                  ready.rows[r].sensitivity);
        ++n;
    }
    std::printf("uncertainty: %zu density budgets, the export's values\n", n);
}

// The editions of kavlon/moist_air.hpp: CIPM-81 at the default CO2, from
// the relative humidity, is the export's density.
void Editions() {
    using namespace kavlon::air;
    for (std::size_t i = 0; i < States.size(); ++i) {
        const State& s = States[i];
        const double xv = MoleFraction(Humidity::RelativeHumidity(s.rh, s.p, s.T));
        const Density d = DensityOf(Equation::Cipm81, s.p, s.T, xv);
        double want = 0.0;
        DensityAir(s.p, s.T, s.rh, &want);
        Check(Same(d.rho, want), "moist_air DensityOf(CIPM-81)", i, d.rho, want);
    }
    std::printf("moist_air: %zu CIPM-81 densities, the export's values\n", States.size());
}

}  // namespace

int main() {
    BatchDensity();
    BatchLFE();
    Budgets();
    Editions();
    std::printf("%s\n", failures == 0 ? "consumer_cxx: all bit for bit" : "consumer_cxx: FAILED");
    return failures == 0 ? 0 : 1;
}
