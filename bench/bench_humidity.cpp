// ns per call of the humidity conversions and the density editions of the
// C++ API (kavlon/moist_air.hpp) beside the export DensityAir (CIPM-81 from
// relative humidity), the target being a ratio of at most 1.5.  Each pair
// is timed interleaved (interleave.h), independent calls over eight
// laboratory states (each with its own dew point, frost point and mole
// fraction), and reported as the ratio API call / DensityAir; then the
// humidity kernels (kavlon/batch.hpp), ns per element over arrays of 1024
// elements, beside the same scalar export.
//
// Usage: kavlon_bench_humidity [--rounds N] [--batch-ms M] [--filter TEXT]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <span>
#include <cstdint>
#include <vector>

#include "interleave.h"
#include "kavlon.h"
#include "kavlon/batch.hpp"
#include "kavlon/moist_air.hpp"

namespace {

using kavlon_bench::Row;
using kavlon_bench::Since;
namespace air = kavlon::air;

struct Input {
    double p, T, rh, Td, Tf, xv;
};
constexpr Input Inputs[8] = {
    {101325.0, 293.15, 0.50, 282.45, 262.15, 0.0115},
    {98000.0, 296.40, 0.35, 280.05, 250.15, 0.0102},
    {102100.0, 291.20, 0.62, 283.75, 240.15, 0.0131},
    {95500.0, 299.90, 0.41, 285.15, 230.15, 0.0141},
    {150000.0, 288.15, 0.20, 265.15, 220.15, 0.0026},
    {101325.0, 303.15, 0.80, 299.15, 210.15, 0.0340},
    {87000.0, 283.15, 0.55, 274.65, 200.15, 0.0078},
    {110000.0, 298.15, 0.10, 261.15, 190.15, 0.0030},
};

template <typename V>
double Timed(std::int64_t n) {
    double carry = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < n; ++i) {
        Input in = Inputs[i & 7];
        benchmark::DoNotOptimize(in);
        carry = V::Call(in);
        benchmark::DoNotOptimize(carry);
    }
    return Since(start);
}

#define KAVLON_VARIANT(id, ...)                             \
    struct id {                                             \
        static double Call(const Input& in) { __VA_ARGS__ } \
    }

KAVLON_VARIANT(DensityAir, double r; ::DensityAir(in.p, in.T, in.rh, &r); return r;);
KAVLON_VARIANT(FromDewPoint, return air::MoleFraction(air::Humidity::DewPoint(in.Td, in.p)););
KAVLON_VARIANT(FromFrostPoint, return air::MoleFraction(air::Humidity::FrostPoint(in.Tf, in.p)););
KAVLON_VARIANT(FromRhIce,
               return air::MoleFraction(air::Humidity::RelativeHumidity(in.rh, in.p, in.Tf,
                                                                        air::Phase::Ice)););
KAVLON_VARIANT(FromMixingRatio,
               return air::MoleFraction(air::Humidity::MixingRatio(in.rh * 0.01)););
KAVLON_VARIANT(ToDewPoint,
               return air::FromMoleFraction(air::Quantity::DewPoint, in.xv, in.p, in.T););
KAVLON_VARIANT(ToFrostPoint,
               return air::FromMoleFraction(air::Quantity::FrostPoint, in.xv * 0.01, in.p, in.T););
KAVLON_VARIANT(Density81, return air::DensityOf(air::Equation::Cipm81, in.p, in.T, in.xv).rho;);
KAVLON_VARIANT(Density2007,
               return air::DensityOf(air::Equation::Cipm2007, in.p, in.T, in.xv, 450e-6).rho;);
KAVLON_VARIANT(Density2007Rh,
               return air::DensityOf(air::Equation::Cipm2007, in.p, in.T,
                                     air::MoleFraction(air::Humidity::RelativeHumidity(in.rh, in.p,
                                                                                       in.T),
                                                       air::Equation::Cipm2007))
                   .rho;);
KAVLON_VARIANT(Density2007RhOne,
               return air::DensityOf(air::Equation::Cipm2007, in.p, in.T,
                                     air::Humidity::RelativeHumidity(in.rh, in.p, in.T))
                   .rho;);
KAVLON_VARIANT(Density81RhOne,
               return air::DensityOf(air::Equation::Cipm81, in.p, in.T,
                                     air::Humidity::RelativeHumidity(in.rh, in.p, in.T))
                   .rho;);
KAVLON_VARIANT(Density2007Td,
               return air::DensityOf(air::Equation::Cipm2007, in.p, in.T,
                                     air::MoleFraction(air::Humidity::DewPoint(in.Td, in.p)))
                   .rho;);

KAVLON_VARIANT(Density2007TdOne, return air::DensityOf(air::Equation::Cipm2007, in.p, in.T,
                                                       air::Humidity::DewPoint(in.Td, in.p))
                                     .rho;);

// The kernels over arrays of 1024 elements, the eight states repeated: n
// elements in n/1024 calls (the time per element, as the scalar rows').
constexpr std::size_t Elements = 1024;
struct Arrays {
    std::vector<double> p, T, Td, Tf, xv, xf, co2, out;
    Arrays() {
        for (std::size_t i = 0; i < Elements; ++i) {
            const Input& in = Inputs[i & 7];
            p.push_back(in.p);
            T.push_back(in.T);
            Td.push_back(in.Td);
            Tf.push_back(in.Tf);
            xv.push_back(in.xv);
            xf.push_back(in.xv * 0.01);
            co2.push_back(450e-6);
        }
        out.resize(Elements);
    }
};
Arrays& TheArrays() {
    static Arrays a;
    return a;
}

template <typename K>
double TimedArrays(std::int64_t n) {
    Arrays& a = TheArrays();
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < n; i += static_cast<std::int64_t>(Elements)) {
        K::Call(a);
        benchmark::DoNotOptimize(a.out.data());
        benchmark::ClobberMemory();
    }
    return Since(start);
}

#define KAVLON_KERNEL(id, ...)                      \
    struct id {                                     \
        static void Call(Arrays& a) { __VA_ARGS__ } \
    }
namespace kb = kavlon::batch;
using S = std::span<const double>;
KAVLON_KERNEL(KFromDewPoint,
              kb::MoleFractionFromDewPoint(air::Phase::Water, S(a.Td), S(a.p), a.out););
KAVLON_KERNEL(KFromFrostPoint,
              kb::MoleFractionFromDewPoint(air::Phase::Ice, S(a.Tf), S(a.p), a.out););
KAVLON_KERNEL(KToDewPoint,
              kb::DewPointFromMoleFraction(air::Phase::Water, S(a.xv), S(a.p), a.out););
KAVLON_KERNEL(KToFrostPoint,
              kb::DewPointFromMoleFraction(air::Phase::Ice, S(a.xf), S(a.p), a.out););
KAVLON_KERNEL(KDensity2007,
              kb::DensityOf(air::Equation::Cipm2007, S(a.p), S(a.T), S(a.xv), S(a.co2), a.out););
KAVLON_KERNEL(KDensity2007Td,
              kb::DensityFromDewPoint(air::Equation::Cipm2007, air::Phase::Water, S(a.p), S(a.T),
                                      S(a.Td), S(a.p), S(a.co2), a.out););

template <typename K>
Row KernelAgainst(const char* name) {
    return {name, &TimedArrays<K>, &Timed<DensityAir>};
}

template <typename V>
Row Against(const char* name) {
    return {name, &Timed<V>, &Timed<DensityAir>};
}

}  // namespace

int main(int argc, char** argv) {
    const kavlon_bench::Options options = kavlon_bench::ParseOptions(argc, argv);
    const std::vector<Row> rows = {
        Against<FromDewPoint>("xv from dew point (IAPWS, Hardy f)"),
        Against<FromFrostPoint>("xv from frost point (R14-08, Hardy f)"),
        Against<FromRhIce>("xv from rh over ice"),
        Against<FromMixingRatio>("xv from mixing ratio"),
        Against<ToDewPoint>("dew point from xv (Newton, 3 steps)"),
        Against<ToFrostPoint>("frost point from xv (Newton, 3 steps)"),
        Against<Density81>("density CIPM-81 from xv, with notes"),
        Against<Density2007>("density CIPM-2007 from xv, with notes"),
        Against<Density2007Rh>("density CIPM-2007 from rh (two calls)"),
        Against<Density2007RhOne>("density CIPM-2007 from rh (one call, notes)"),
        Against<Density81RhOne>("density CIPM-81 from rh (one call, notes)"),
        Against<Density2007Td>("density CIPM-2007 from dew point (two calls)"),
        Against<Density2007TdOne>("density CIPM-2007 from dew point (one call, notes)"),
        KernelAgainst<KFromDewPoint>("kernel: xv from dew point, per element"),
        KernelAgainst<KFromFrostPoint>("kernel: xv from frost point, per element"),
        KernelAgainst<KToDewPoint>("kernel: dew point from xv, per element"),
        KernelAgainst<KToFrostPoint>("kernel: frost point from xv, per element"),
        KernelAgainst<KDensity2007>("kernel: density CIPM-2007 from xv, per element"),
        KernelAgainst<KDensity2007Td>("kernel: density CIPM-2007 from dew point, per element"),
    };
    std::printf("kernels: %s\n", kavlon::batch::Choice().kernels);
    kavlon_bench::Report(rows, options,
                         "The C++ API against the export DensityAir (independent calls)", "API",
                         "DensityAir");
    return 0;
}
