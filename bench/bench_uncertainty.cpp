// ns per budget beside ns per value: the density of one state and the three
// flows of one nozzle call, as the value alone (the formula over double,
// inlined, as the exports' floors in bench_exports.cpp; and the export
// itself, through the C interface) and as a budget
// (the formula over Jet<N>: value and every partial derivative, then u_c,
// nu_eff, k and U by PropagateIndependent, which allocates nothing).  bench/run_unc
// prints the ratios; the requirement is at most 5.
//
// With --mc first: the Monte Carlo of each quantity per draw (sampling, the
// model, the sort and the intervals), its draws in blocks through the vector
// kernels (the quantity's own Monte Carlo) beside the model over doubles one
// draw at a time (MonteCarlo), timed interleaved (interleave.h): ratios
// min/median/max in one run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "interleave.h"
#include "kavlon.h"
#include "unc/quantities.h"
#if KAVLON_BENCH_KERNELS
#include "kernels/kernels.h"
#endif

namespace {

using namespace kavlon::unc;

// Laboratory states, cycled so that nothing is hoisted out of the loop.
constexpr std::array<std::array<double, 3>, 8> States = {{{101325.0, 293.15, 0.50},
                                                          {98000.0, 296.40, 0.35},
                                                          {102100.0, 291.20, 0.62},
                                                          {95500.0, 299.90, 0.41},
                                                          {150000.0, 288.15, 0.20},
                                                          {101325.0, 303.15, 0.80},
                                                          {87000.0, 283.15, 0.55},
                                                          {110000.0, 298.15, 0.10}}};

const std::array<Input, 3> DensityInputs = {
    Input::Standard("p", 101325.0, 5.0), Input::Standard("T", 293.15, 0.02),
    Input::HalfWidth("rh", 0.5, 0.02, Distribution::Rectangular)};
const std::array<Input, 8> NozzleInputs = {
    Input::Standard("p", 101325.0, 10.0), Input::Standard("T", 293.15, 0.05),
    Input::Standard("rh", 0.5, 0.02),     Input::Standard("p_n", 101325.0, 10.0),
    Input::Standard("T_n", 273.15, 0.05), Input::Standard("rh_n", 0.0, 0.0),
    Input::Standard("K", 2.5, 2.5e-4),    Input::Standard("k", 1.2e-7, 1e-9)};
const Coverage Default = Coverage::Probability();

void Density_value(benchmark::State& st) {
    unsigned i = 0;
    for (auto _ : st) {
        std::array<double, 3> x = States[i++ & 7u];
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(DensityOf(x));
    }
}
BENCHMARK(Density_value);

void Density_export(benchmark::State& st) {
    unsigned i = 0;
    for (auto _ : st) {
        std::array<double, 3> x = States[i++ & 7u];
        benchmark::DoNotOptimize(x);
        double r;
        DensityAir(x[0], x[1], x[2], &r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(Density_export);

void Density_budget(benchmark::State& st) {
    unsigned i = 0;
    for (auto _ : st) {
        std::array<double, 3> s = States[i++ & 7u];
        benchmark::DoNotOptimize(s);
        std::array<Jet<3>, 3> x;
        for (std::size_t k = 0; k < 3; ++k)
            x[k] = Jet<3>::Variable(s[k], static_cast<int>(k));
        const Jet<3> y = DensityOf(x);
        const Result r = PropagateIndependent<3>(y, DensityInputs, Default);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(Density_budget);

void Nozzle_value(benchmark::State& st) {
    unsigned i = 0;
    for (auto _ : st) {
        const auto& s = States[i++ & 7u];
        std::array<double, 8> x = {s[0], s[1], s[2], 101325.0, 273.15, 0.0, 2.5, 1.2e-7};
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(NozzleFlowsOf(x));
    }
}
BENCHMARK(Nozzle_value);

void Nozzle_export(benchmark::State& st) {
    unsigned i = 0;
    for (auto _ : st) {
        std::array<double, 3> s = States[i++ & 7u];
        benchmark::DoNotOptimize(s);
        double qv, qm, qn;
        NozzleQallPTB(s[0], s[1], s[2], 101325.0, 273.15, 0.0, 2.5, 1.2e-7, &qv, &qm, &qn);
        benchmark::DoNotOptimize(qn);
    }
}
BENCHMARK(Nozzle_export);

// The three flows with their partials and the u, U of each (the covariance
// matrix on top is PropagateOutputs, which allocates: Nozzle_outputs).
void Nozzle_budget(benchmark::State& st) {
    unsigned i = 0;
    for (auto _ : st) {
        const auto& s = States[i++ & 7u];
        std::array<double, 8> v = {s[0], s[1], s[2], 101325.0, 273.15, 0.0, 2.5, 1.2e-7};
        benchmark::DoNotOptimize(v);
        const std::array<Jet<8>, 3> y = NozzleFlowsJet(v);
        for (const Jet<8>& q : y) {
            const Result r = PropagateIndependent<8>(q, NozzleInputs, Default);
            benchmark::DoNotOptimize(r);
        }
    }
}
BENCHMARK(Nozzle_budget);

void Nozzle_outputs(benchmark::State& st) {
    for (auto _ : st) {
        const Outputs o = NozzleBudget(NozzleInputs);
        benchmark::DoNotOptimize(o.covariance.data());
    }
}
BENCHMARK(Nozzle_outputs);

void Density_table(benchmark::State& st) {
    for (auto _ : st) {
        const Budget b = DensityAirBudget(DensityInputs);
        benchmark::DoNotOptimize(b.rows.data());
    }
}
BENCHMARK(Density_table);

// Monte Carlo per draw: n draws of one run with fixed M = n, seed 1, the
// kernels' blocks (Kernels) or the model over doubles.
const std::array<Input, 5> DensityHInputs = {
    Input::Standard("p", 101325.0, 5.0), Input::Standard("T", 293.15, 0.02),
    Input::HalfWidth("rh_h", 0.5, 0.02, Distribution::Rectangular),
    Input::Standard("p_h", 100000.0, 5.0), Input::Standard("T_h", 290.0, 0.02)};
const std::array<Input, 4> ViscosityInputs = {
    Input::Standard("p", 101325.0, 5.0), Input::Standard("T", 293.15, 0.02),
    Input::Standard("Th", 293.15, 0.02),
    Input::HalfWidth("rh", 0.5, 0.02, Distribution::Rectangular)};
const std::array<Input, 13> LFEInputs = {
    Input::Standard("dp", 120.0, 0.3),     Input::Standard("p", 101325.0, 10.0),
    Input::Standard("T", 293.15, 0.05),    Input::Standard("rh", 0.5, 0.02),
    Input::Standard("p_n", 101325.0, 0.0), Input::Standard("T_n", 273.15, 0.0),
    Input::Standard("rh_n", 0.0, 0.0),     Input::Standard("s", 1e-3, 1e-7),
    Input::Standard("d", 1.0, 1e-4),       Input::Standard("c0", 1e-4, 1e-6),
    Input::Standard("c1", 3e-2, 3e-5),     Input::Standard("c2", -4e-4, 1e-6),
    Input::Standard("c3", 2e-6, 1e-8)};

MonteCarloOptions Draws(std::int64_t n) {
    MonteCarloOptions o;
    o.draws = static_cast<std::size_t>(n);
    return o;
}

template <typename Run>
double Timed(const Run& run) {
    const auto start = std::chrono::steady_clock::now();
    const MonteCarloResult r = run();
    benchmark::DoNotOptimize(r);
    return kavlon_bench::Since(start);
}

template <bool Kernels>
double DensityMC(std::int64_t n) {
    return Timed([n] {
        if constexpr (Kernels) return DensityAirMonteCarlo(DensityInputs, {}, Draws(n));
        return MonteCarlo<3>([](const std::array<double, 3>& x) { return DensityOf(x); },
                             DensityInputs, {}, Draws(n));
    });
}

template <bool Kernels>
double DensityHMC(std::int64_t n) {
    return Timed([n] {
        if constexpr (Kernels) return DensityAirHMonteCarlo(DensityHInputs, {}, Draws(n));
        return MonteCarlo<5>([](const std::array<double, 5>& x) { return DensityHOf(x); },
                             DensityHInputs, {}, Draws(n));
    });
}

template <bool Kernels>
double ViscosityMC(std::int64_t n) {
    return Timed([n] {
        if constexpr (Kernels) return ViscosityHumAirMonteCarlo(ViscosityInputs, {}, Draws(n));
        return MonteCarlo<4>([](const std::array<double, 4>& x) { return ViscosityOf(x); },
                             ViscosityInputs, {}, Draws(n));
    });
}

template <bool Kernels>
double NozzleMC(std::int64_t n) {
    return Timed([n] {
        if constexpr (Kernels) return NozzleMonteCarlo(NozzleInputs, 1, {}, Draws(n));
        return MonteCarlo<8>([](const std::array<double, 8>& x) { return NozzleFlowsOf(x)[1]; },
                             NozzleInputs, {}, Draws(n));
    });
}

// The LFE's Qm in mode `Mode`.
template <bool Kernels, int Mode>
double LfeMC(std::int64_t n) {
    return Timed([n] {
        if constexpr (Kernels) {
            KavlonStatus status;
            return LFEMonteCarlo(Mode, LFEInputs, 1, &status, {}, Draws(n));
        }
        return MonteCarlo<13>(
            [](const std::array<double, 13>& x) { return LFEFlowsOf(x, Mode)[1]; }, LFEInputs, {},
            Draws(n));
    });
}

// The draws alone, through the blocks (the model copies p): the floor of
// the density's Monte Carlo, which no model can go below.
double DensityDrawsOnly(std::int64_t n) {
    return Timed([n] {
        return MonteCarloInBlocks<3>(
            [](std::size_t m, const std::array<const double*, 3>& x, double* y) {
                for (std::size_t r = 0; r < m; ++r)
                    y[r] = x[0][r];
            },
            DensityInputs, {}, Draws(n));
    });
}

int MonteCarloReport(int argc, char** argv) {
    const kavlon_bench::Options o = kavlon_bench::ParseOptions(argc, argv);
    const std::vector<kavlon_bench::Row> rows = {
        {"DensityAir", &DensityMC<true>, &DensityMC<false>},
        {"DensityAirH", &DensityHMC<true>, &DensityHMC<false>},
        {"ViscosityHumAir", &ViscosityMC<true>, &ViscosityMC<false>},
        {"Nozzle Qm", &NozzleMC<true>, &NozzleMC<false>},
        {"LFE Qm, mode 0", &LfeMC<true, 0>, &LfeMC<false, 0>},
        {"LFE Qm, mode 1", &LfeMC<true, 1>, &LfeMC<false, 1>},
        {"DensityAir: the draws alone (y = p)", &DensityDrawsOnly, &DensityMC<false>}};
#if KAVLON_BENCH_KERNELS
    const char* target = kavlon::kernels::TargetName(kavlon::kernels::ActiveTarget());
#else
    const char* target = "none (the kernels are not built: both columns the model over doubles)";
#endif
    char title[200];
    std::snprintf(title, sizeof title,
                  "Monte Carlo per draw, fixed M, one thread; kernels' dispatch target: %s",
                  target);
    kavlon_bench::Report(rows, o, title, "kernel blocks", "model over doubles");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--mc") == 0) return MonteCarloReport(argc - 1, argv + 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
