// ns per call of every export beside its floor: the routine the export is
// built of (frame/export_bodies.h, over src/air and src/flow) compiled into the
// benchmark, without the call through the library's symbol table, the
// floating-point guard and the fence, fed the same rotating inputs.  Each
// pair is timed interleaved (interleave.h) and reported as the ratio export
// / floor with its minimum, median and maximum over the rounds.
//
// Two tables: independent calls (each input one of eight laboratory states,
// so calls overlap in the processor as far as they can) and dependent calls
// (each input waits for the previous result, as in a chain of formulas: the
// latency of one call).  Then the guard itself: around one multiplication,
// around the density, and with a hostile caller (round toward zero), against
// the same work without it.
//
// Then the exports against glibc's exp (independent calls): DensityAir
// against the same formula compiled inline with glibc's exp (the formula
// templates of src/air instantiated with GlibcReal, a double whose Exp is
// std::exp), and LFEQall against an inline floor with two glibc exps, the
// same algorithm as the export: the flowing state's mole fraction found once
// for its viscosity and its density, the normal state's for its density.
// On x86-64 each pair twice: the export as the loader bound it (the fused
// routine on a processor with FMA), and the baseline routine through a
// pointer (the export as it was before the choice at load), in one run.
//
// Usage: kavlon_bench [--rounds N] [--batch-ms M] [--filter TEXT]
#include <benchmark/benchmark.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fp/fpenv.h"
#include "frame/export_bodies.h"
#include "interleave.h"
#include "kavlon.h"
#if defined(KAVLON_EXPORTS_AT_LOAD)
#include "frame/computing_exports.h"
#endif

namespace {

using kavlon_bench::Row;
using kavlon_bench::Since;

// Every argument travels in the input, so that neither the export nor its
// floor can fold a constant state (such as the normal state) at compile time.
struct Input {
    double p, T, rh, dp;
    double pn = 101325.0, Tn = 273.15, rhn = 0.0;                           // normal state
    double ph = 100000.0, Th = 290.0;                                       // humidity state
    double K = 2.5, k = 1.2e-7;                                             // nozzle
    double s = 1e-3, d = 1.0, c0 = 1e-4, c1 = 3e-2, c2 = -4e-4, c3 = 2e-6;  // LFE
};
// Laboratory states, cycled so that nothing is hoisted out of the loop.
constexpr Input Inputs[8] = {
    {101325.0, 293.15, 0.50, 120.0}, {98000.0, 296.40, 0.35, 80.0},
    {102100.0, 291.20, 0.62, 150.0}, {95500.0, 299.90, 0.41, 45.0},
    {150000.0, 288.15, 0.20, 210.0}, {101325.0, 303.15, 0.80, 95.0},
    {87000.0, 283.15, 0.55, 60.0},   {110000.0, 298.15, 0.10, 175.0},
};

// n calls of V::Call; Dependent: each input's p and T plus the previous
// result times 0 (not folded away under IEEE arithmetic), so that a call
// starts only when the one before has finished.
template <typename V, bool Dependent>
double Timed(std::int64_t n) {
    double carry = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < n; ++i) {
        Input in = Inputs[i & 7];
        if (Dependent) {
            const double zero = carry * 0.0;
            in.p += zero;
            in.T += zero;
        }
        benchmark::DoNotOptimize(in);
        carry = V::Call(in);
        if (!Dependent) benchmark::DoNotOptimize(carry);
    }
    benchmark::DoNotOptimize(carry);
    return Since(start);
}

// A variant: a struct with static double Call(const Input&), the first
// result of the call (every result is kept from the optimiser).
#define KAVLON_VARIANT(id, ...)                             \
    struct id {                                             \
        static double Call(const Input& in) { __VA_ARGS__ } \
    }

template <typename... D>
double Keep(double first, D... rest) {
    (benchmark::DoNotOptimize(rest), ...);
    return first;
}

// Exports, then the floor of each.
namespace ex {
KAVLON_VARIANT(DensityAir, double r; ::DensityAir(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(DensityAir2, double r; ::DensityAir2(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(DensityAirH, double r; ::DensityAirH(in.p, in.T, in.rh, in.ph, in.Th, &r);
               return r;);
KAVLON_VARIANT(ViscosityDryAirKW, double r; ::ViscosityDryAirKW(in.T, &r); return r;);
KAVLON_VARIANT(ViscosityDryAirKW2, double r; ::ViscosityDryAirKW2(in.T, &r); return r;);
KAVLON_VARIANT(ViscosityHumAirKW, double r; ::ViscosityHumAirKW(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(ViscosityHumAirKW2, double r; ::ViscosityHumAirKW2(in.p, in.T, in.rh, &r);
               return r;);
KAVLON_VARIANT(ViscosityHumAirKWH, double r; ::ViscosityHumAirKWH(in.p, in.T, in.Th, in.rh, &r);
               return r;);
KAVLON_VARIANT(NozzleQvPTB, double r; ::NozzleQvPTB(in.p, in.T, in.rh, in.K, in.k, &r); return r;);
KAVLON_VARIANT(NozzleQmPTB, double r; ::NozzleQmPTB(in.p, in.T, in.rh, in.K, in.k, &r); return r;);
KAVLON_VARIANT(NozzleQnPTB, double r;
               ::NozzleQnPTB(in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, in.K, in.k, &r); return r;);
KAVLON_VARIANT(NozzleQallPTB, double a; double b; double c;
               ::NozzleQallPTB(in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, in.K, in.k, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(LFEQall0, double a = 0; double b = 0; double c = 0; std::int32_t m = 0;
               benchmark::DoNotOptimize(m);
               ::LFEQall(in.dp, in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, m, in.s, in.d, in.c0,
                         in.c1, in.c2, in.c3, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(LFEQall1, double a = 0; double b = 0; double c = 0; std::int32_t m = 1;
               benchmark::DoNotOptimize(m);
               ::LFEQall(in.dp, in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, m, in.s, in.d, in.c0,
                         in.c1, in.c2, in.c3, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(NozzleSetCalConditions, ::NozzleSetCalConditions(in.p, in.T); return 0.0;);
KAVLON_VARIANT(NozzleGetCalConditions, double a; double b; ::NozzleGetCalConditions(&a, &b);
               return Keep(a + in.p * 0.0, b););
}  // namespace ex

namespace fl {
namespace calls = kavlon::calls;
KAVLON_VARIANT(DensityAir, double r; calls::DensityAir(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(DensityAir2, double r; calls::DensityAir2(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(DensityAirH, double r; calls::DensityAirH(in.p, in.T, in.rh, in.ph, in.Th, &r);
               return r;);
KAVLON_VARIANT(ViscosityDryAirKW, double r; calls::ViscosityDryAirKW(in.T, &r); return r;);
KAVLON_VARIANT(ViscosityDryAirKW2, double r; calls::ViscosityDryAirKW2(in.T, &r); return r;);
KAVLON_VARIANT(ViscosityHumAirKW, double r; calls::ViscosityHumAirKW(in.p, in.T, in.rh, &r);
               return r;);
KAVLON_VARIANT(ViscosityHumAirKW2, double r; calls::ViscosityHumAirKW2(in.p, in.T, in.rh, &r);
               return r;);
KAVLON_VARIANT(ViscosityHumAirKWH, double r;
               calls::ViscosityHumAirKWH(in.p, in.T, in.Th, in.rh, &r); return r;);
KAVLON_VARIANT(NozzleQvPTB, double r; calls::NozzleQvPTB(in.p, in.T, in.rh, in.K, in.k, &r);
               return r;);
KAVLON_VARIANT(NozzleQmPTB, double r; calls::NozzleQmPTB(in.p, in.T, in.rh, in.K, in.k, &r);
               return r;);
KAVLON_VARIANT(NozzleQnPTB, double r;
               calls::NozzleQnPTB(in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, in.K, in.k, &r);
               return r;);
KAVLON_VARIANT(NozzleQallPTB, double a; double b; double c;
               calls::NozzleQallPTB(in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, in.K, in.k, &a, &b,
                                    &c);
               return Keep(c, a, b););
KAVLON_VARIANT(LFEQall0, double a = 0; double b = 0; double c = 0; std::int32_t m = 0;
               benchmark::DoNotOptimize(m);
               calls::LFEQall(in.dp, in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, m, in.s, in.d, in.c0,
                              in.c1, in.c2, in.c3, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(LFEQall1, double a = 0; double b = 0; double c = 0; std::int32_t m = 1;
               benchmark::DoNotOptimize(m);
               calls::LFEQall(in.dp, in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, m, in.s, in.d, in.c0,
                              in.c1, in.c2, in.c3, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(NozzleSetCalConditions, kavlon::NozzleCalConditions.pressure_Pa = in.p;
               kavlon::NozzleCalConditions.temperature_K = in.T; benchmark::ClobberMemory();
               return 0.0;);
KAVLON_VARIANT(NozzleGetCalConditions, benchmark::ClobberMemory();
               double a = kavlon::NozzleCalConditions.pressure_Pa;
               double b = kavlon::NozzleCalConditions.temperature_K;
               return Keep(a + in.p * 0.0, b););
}  // namespace fl

// The guard: around one multiplication, against the multiplication alone
// (back to back, so the reading of the control register is all there is to
// overlap), and around the density, against the density.
namespace guard {
KAVLON_VARIANT(Alone, const kavlon::FpEnvGuard g; double r = in.p * in.T;
               benchmark::DoNotOptimize(r); return r;);
KAVLON_VARIANT(Without, double r = in.p * in.T; benchmark::DoNotOptimize(r); return r;);
KAVLON_VARIANT(Density, const kavlon::FpEnvGuard g; double r;
               kavlon::calls::DensityAir(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(DensityWithout, double r; kavlon::calls::DensityAir(in.p, in.T, in.rh, &r);
               return r;);
}  // namespace guard

// GlibcReal - a double for the formula templates (air/real.h) whose Exp is
// glibc's exp: the same formulas, operation for operation, with the
// platform's exp in place of the library's.
namespace glibc {
struct GlibcReal {
    double v;
};
using R = GlibcReal;
KAVLON_INLINE R operator+(R a, R b) { return {a.v + b.v}; }
KAVLON_INLINE R operator-(R a, R b) { return {a.v - b.v}; }
KAVLON_INLINE R operator*(R a, R b) { return {a.v * b.v}; }
KAVLON_INLINE R operator/(R a, R b) { return {a.v / b.v}; }
KAVLON_INLINE R operator+(R a, double b) { return {a.v + b}; }
KAVLON_INLINE R operator-(R a, double b) { return {a.v - b}; }
KAVLON_INLINE R operator*(R a, double b) { return {a.v * b}; }
KAVLON_INLINE R operator/(R a, double b) { return {a.v / b}; }
KAVLON_INLINE R operator+(double a, R b) { return {a + b.v}; }
KAVLON_INLINE R operator-(double a, R b) { return {a - b.v}; }
KAVLON_INLINE R operator*(double a, R b) { return {a * b.v}; }
KAVLON_INLINE R operator/(double a, R b) { return {a / b.v}; }
KAVLON_INLINE R operator-(R a) { return {-a.v}; }
KAVLON_INLINE R Exp(R x) { return {std::exp(x.v)}; }
KAVLON_INLINE R Sqrt(R x) { return {std::sqrt(x.v)}; }
KAVLON_INLINE R Min(R x, double c) { return {kavlon::Min(x.v, c)}; }

KAVLON_INLINE double Value(R x) { return x.v; }
KAVLON_INLINE double Value(double x) { return x; }

// DensityAir's formula with glibc's exp.
KAVLON_VARIANT(DensityAir, double r; kavlon::WriteResult(
                   &r, kavlon::DensityOfMoistAir(R{in.p}, R{in.T}, R{in.rh}, R{in.p}, R{in.T}).v);
               return r;);

// The LFE's flows as LFEQall computes them, two exps: the mole fraction of
// each state once (its saturation vapour pressure), the flowing state's for
// its viscosity and its density; LFEQall's mode and divisor tests,
// polynomial and flows (flow/lfe.h).  Real = GlibcReal: with glibc's exp;
// Real = double: the same with the library's exp (where the time of the
// exps in the LFE goes).
template <typename R>
KAVLON_INLINE KavlonStatus LFETwoExps(const Input& in, std::int32_t mode, double* Qv, double* Qm,
                                      double* Qn) {
    using namespace kavlon;
    const R p{in.p}, T{in.T}, pn{in.pn}, Tn{in.Tn};
    const R xv = MoleFractionVapour(p, T, R{in.rh});
    const R xv_n = MoleFractionVapour(pn, Tn, R{in.rhn});
    const R eta = ViscosityFromMoleFraction(T, xv);
    const R rho = DensityFromMoleFraction(p, T, xv);
    const R rho_n = DensityFromMoleFraction(pn, Tn, xv_n);
    const R s{in.s}, d{in.d}, c0{in.c0}, c1{in.c1}, c2{in.c2}, c3{in.c3};
    R qv, qm;
    if (mode == 0) {
        if (!(std::fabs(in.d) >= LFEMinDivisor)) return StatusLFEDivisorTooSmall;
        const R Y = LFEPolynomial(R{in.dp}, s, d, c0, c1, c2, c3);
        qv = LFEVolumeFlow(Y, R{LFEReferenceViscosity}, eta);
        qm = MassFromVolumeFlow(qv, rho);
        WriteResult(Qv, Value(qv));
        WriteResult(Qm, Value(qm));
    } else if (mode == 1) {
        if (!(std::fabs(in.d) >= LFEMinDivisor)) return StatusLFEDivisorTooSmall;
        const R Y =
            LFEPolynomial(LFEDimensionlessArgument(R{in.dp}, eta, rho), s, d, c0, c1, c2, c3);
        qm = LFEMassFlow(eta, Y);
        qv = VolumeFromMassFlow(qm, rho);
        WriteResult(Qm, Value(qm));
        WriteResult(Qv, Value(qv));
    } else {
        return StatusLFEModeInvalid;
    }
    WriteResult(Qn, Value(VolumeFromMassFlow(qm, rho_n)));
    return StatusOk;
}
KAVLON_VARIANT(LFEQall0, double a = 0; double b = 0; double c = 0; std::int32_t m = 0;
               benchmark::DoNotOptimize(m); LFETwoExps<R>(in, m, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(LFEQall1, double a = 0; double b = 0; double c = 0; std::int32_t m = 1;
               benchmark::DoNotOptimize(m); LFETwoExps<R>(in, m, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(OwnLFEQall1, double a = 0; double b = 0; double c = 0; std::int32_t m = 1;
               benchmark::DoNotOptimize(m); LFETwoExps<double>(in, m, &a, &b, &c);
               return Keep(c, a, b););
// DensityAir's formula with the library's exp, as glibc::DensityAir.
KAVLON_VARIANT(OwnDensityAir, double r;
               kavlon::WriteResult(&r, kavlon::DensityOfMoistAir(in.p, in.T, in.rh, in.p, in.T));
               return r;);
}  // namespace glibc

#if defined(KAVLON_EXPORTS_AT_LOAD)
// The baseline routines of the exports chosen at load, called through a
// pointer as a host calls an export through its GOT entry.
namespace baseline {
KavlonStatus (*densityAir)(double, double, double, double*) = &kavlon::frame::baseline::DensityAir;
KavlonStatus (*lfeQall)(double, double, double, double, double, double, double, std::int32_t,
                        double, double, double, double, double, double, double*, double*,
                        double*) = &kavlon::frame::baseline::LFEQall;
// The pointer is read on every call and kept from the optimiser, so that the
// call stays indirect.
template <typename F>
F Opaque(F f) {
    benchmark::DoNotOptimize(f);
    return f;
}
KAVLON_VARIANT(DensityAir, double r; Opaque(densityAir)(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(LFEQall0, double a = 0; double b = 0; double c = 0; std::int32_t m = 0;
               benchmark::DoNotOptimize(m);
               Opaque(lfeQall)(in.dp, in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, m, in.s, in.d, in.c0,
                               in.c1, in.c2, in.c3, &a, &b, &c);
               return Keep(c, a, b););
KAVLON_VARIANT(LFEQall1, double a = 0; double b = 0; double c = 0; std::int32_t m = 1;
               benchmark::DoNotOptimize(m);
               Opaque(lfeQall)(in.dp, in.p, in.T, in.rh, in.pn, in.Tn, in.rhn, m, in.s, in.d, in.c0,
                               in.c1, in.c2, in.c3, &a, &b, &c);
               return Keep(c, a, b););
}  // namespace baseline
#endif

// The Windows DLLs' exports jump through a table that DllMain fills
// (frame/exports.cpp): the cost of that one indirect jump, here as a
// function that jumps through a pointer to the export the loader bound.
namespace table {
KavlonStatus (*densityAir)(double, double, double, double*) = &::DensityAir;
__attribute__((noinline)) KavlonStatus DensityAirThroughTable(double p, double T, double rh,
                                                              double* rho) {
    return densityAir(p, T, rh, rho);
}
KAVLON_VARIANT(DensityAir, double r; DensityAirThroughTable(in.p, in.T, in.rh, &r); return r;);
}  // namespace table

// With a hostile caller (round toward zero): the guard installs and
// restores the default environment on every call.
template <typename V>
double Hostile(std::int64_t n) {
    std::fesetround(FE_TOWARDZERO);
    const double t = Timed<V, false>(n);
    std::fesetround(FE_TONEAREST);
    return t;
}

#define KAVLON_ROW(name, dep) \
    Row { #name, Timed < ex::name, dep>, Timed < fl::name, dep> }

template <bool Dependent>
std::vector<Row> ExportRows() {
    return {KAVLON_ROW(DensityAir, Dependent),
            KAVLON_ROW(DensityAir2, Dependent),
            KAVLON_ROW(DensityAirH, Dependent),
            KAVLON_ROW(ViscosityDryAirKW, Dependent),
            KAVLON_ROW(ViscosityDryAirKW2, Dependent),
            KAVLON_ROW(ViscosityHumAirKW, Dependent),
            KAVLON_ROW(ViscosityHumAirKW2, Dependent),
            KAVLON_ROW(ViscosityHumAirKWH, Dependent),
            KAVLON_ROW(NozzleQvPTB, Dependent),
            KAVLON_ROW(NozzleQmPTB, Dependent),
            KAVLON_ROW(NozzleQnPTB, Dependent),
            KAVLON_ROW(NozzleQallPTB, Dependent),
            Row{"LFEQall mode 0", Timed<ex::LFEQall0, Dependent>, Timed<fl::LFEQall0, Dependent>},
            Row{"LFEQall mode 1", Timed<ex::LFEQall1, Dependent>, Timed<fl::LFEQall1, Dependent>},
            KAVLON_ROW(NozzleSetCalConditions, Dependent),
            KAVLON_ROW(NozzleGetCalConditions, Dependent)};
}

}  // namespace

int main(int argc, char** argv) {
    const kavlon_bench::Options options = kavlon_bench::ParseOptions(argc, argv);
    kavlon_bench::Report(ExportRows<false>(), options, "Independent calls", "export", "floor");
    kavlon_bench::Report(ExportRows<true>(), options, "Dependent calls (latency)", "export",
                         "floor");
    const std::vector<Row> guardRows = {
        {"FpEnvGuard around a multiplication", Timed<guard::Alone, false>,
         Timed<guard::Without, false>},
        {"FpEnvGuard around the density", Timed<guard::Density, false>,
         Timed<guard::DensityWithout, false>},
        {"FpEnvGuard, caller rounding toward zero", Hostile<guard::Alone>,
         Timed<guard::Without, false>},
        {"DensityAir through one table jump (the DLLs' exports)", Timed<table::DensityAir, false>,
         Timed<ex::DensityAir, false>},
    };
    kavlon_bench::Report(guardRows, options, "The floating-point guard", "with", "without");
    const std::vector<Row> glibcRows = {
        {"DensityAir export / formula with glibc exp", Timed<ex::DensityAir, false>,
         Timed<glibc::DensityAir, false>},
#if defined(KAVLON_EXPORTS_AT_LOAD)
        {"DensityAir baseline routine / formula with glibc exp", Timed<baseline::DensityAir, false>,
         Timed<glibc::DensityAir, false>},
#endif
        {"LFEQall mode 0 export / two glibc exps", Timed<ex::LFEQall0, false>,
         Timed<glibc::LFEQall0, false>},
#if defined(KAVLON_EXPORTS_AT_LOAD)
        {"LFEQall mode 0 baseline routine / two glibc exps", Timed<baseline::LFEQall0, false>,
         Timed<glibc::LFEQall0, false>},
#endif
        {"LFEQall mode 1 export / two glibc exps", Timed<ex::LFEQall1, false>,
         Timed<glibc::LFEQall1, false>},
#if defined(KAVLON_EXPORTS_AT_LOAD)
        {"LFEQall mode 1 baseline routine / two glibc exps", Timed<baseline::LFEQall1, false>,
         Timed<glibc::LFEQall1, false>},
#endif
    };
    kavlon_bench::Report(glibcRows, options, "Against glibc's exp (independent calls)", "library",
                         "glibc");
    // Where the time goes: the same inline formulas with the library's exp
    // (compiled here for the baseline processor) and with glibc's.
    const std::vector<Row> expRows = {
        {"DensityAir formula, own exp / glibc exp", Timed<glibc::OwnDensityAir, false>,
         Timed<glibc::DensityAir, false>},
        {"LFE mode 1 two exps, own exp / glibc exp", Timed<glibc::OwnLFEQall1, false>,
         Timed<glibc::LFEQall1, false>},
    };
    kavlon_bench::Report(expRows, options,
                         "The same inline formulas: the library's exp and glibc's", "own exp",
                         "glibc");
    return 0;
}
