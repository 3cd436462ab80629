// kavlon::Exp beside glibc's exp: ns per call, as latency (each argument
// depends on the previous result, as in a chain of formulas) and as
// throughput (independent arguments, ns per argument).  Two argument sets:
// the exponents of the saturation vapour pressure (uniform in [-40, 10]) and
// the whole range of finite results away from the edges (uniform in
// [-700, 700]).  The two are timed interleaved (interleave.h), the ratio
// kavlon / glibc with its minimum, median and maximum over the rounds.  On
// x86-64 (KAVLON_BENCH_FUSED_EXP) also kavlon::Exp with fused multiply-adds
// (bench_exp_fused.cpp, compiled with -mfma; the exp of the exports' fused
// routines) against glibc's, where the processor has FMA.  glibc's exp
// itself picks a build with FMA on such a processor.
//
// Usage: kavlon_bench_exp [--rounds N] [--batch-ms M] [--filter TEXT]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "air/exp.h"
#include "interleave.h"

namespace {

using kavlon_bench::Since;

constexpr std::size_t Count = 4096;  // power of two; 32 KiB of arguments

std::vector<double> Arguments(double a, double b) {
    std::vector<double> v(Count);
    std::uint64_t s = 12345;
    for (double& x : v) {
        s = s * 6364136223846793005u + 1442695040888963407u;
        x = a + (b - a) * static_cast<double>(s >> 11) * 0x1p-53;
    }
    return v;
}

struct Ours {
    static double F(double x) { return kavlon::Exp(x); }
};
struct Glibc {
    static double F(double x) { return std::exp(x); }
};
struct Psv {
    static const std::vector<double>& Args() {
        static const std::vector<double> v = Arguments(-40.0, 10.0);
        return v;
    }
};
struct Wide {
    static const std::vector<double>& Args() {
        static const std::vector<double> v = Arguments(-700.0, 700.0);
        return v;
    }
};

// Latency: the next argument is the next table value plus the previous
// result times 0 (not folded: it would be NaN for an infinite result),
// which changes nothing but makes each call wait for the one before.
template <typename Fn, typename Set>
double Latency(std::int64_t n) {
    const std::vector<double>& args = Set::Args();
    double y = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < n; ++i)
        y = Fn::F(args[static_cast<std::size_t>(i) & (Count - 1)] + y * 0.0);
    benchmark::DoNotOptimize(y);
    return Since(start);
}

// Throughput: independent arguments, results summed.
template <typename Fn, typename Set>
double Throughput(std::int64_t n) {
    const std::vector<double>& args = Set::Args();
    double sum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < n; ++i) {
        sum += Fn::F(args[static_cast<std::size_t>(i) & (Count - 1)]);
        if ((i & (Count - 1)) == Count - 1) benchmark::DoNotOptimize(sum);
    }
    benchmark::DoNotOptimize(sum);
    return Since(start);
}

#if defined(KAVLON_BENCH_FUSED_EXP)
}  // namespace
namespace kavlon_bench::fused_exp {
double Chain(const double* args, std::size_t mask, std::int64_t n);
double Sum(const double* args, std::size_t mask, std::int64_t n);
}  // namespace kavlon_bench::fused_exp
namespace {

template <typename Set>
double FusedLatency(std::int64_t n) {
    const auto start = std::chrono::steady_clock::now();
    double y = kavlon_bench::fused_exp::Chain(Set::Args().data(), Count - 1, n);
    benchmark::DoNotOptimize(y);
    return Since(start);
}

template <typename Set>
double FusedThroughput(std::int64_t n) {
    const auto start = std::chrono::steady_clock::now();
    double sum = kavlon_bench::fused_exp::Sum(Set::Args().data(), Count - 1, n);
    benchmark::DoNotOptimize(sum);
    return Since(start);
}

bool ProcessorRunsFused() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const kavlon_bench::Options options = kavlon_bench::ParseOptions(argc, argv);
    const std::vector<kavlon_bench::Row> rows = {
        {"latency, psv", Latency<Ours, Psv>, Latency<Glibc, Psv>},
        {"latency, wide", Latency<Ours, Wide>, Latency<Glibc, Wide>},
        {"throughput, psv", Throughput<Ours, Psv>, Throughput<Glibc, Psv>},
        {"throughput, wide", Throughput<Ours, Wide>, Throughput<Glibc, Wide>},
    };
    kavlon_bench::Report(rows, options, "kavlon::Exp and glibc's exp", "kavlon", "glibc");
#if defined(KAVLON_BENCH_FUSED_EXP)
    if (ProcessorRunsFused()) {
        const std::vector<kavlon_bench::Row> fused = {
            {"latency, psv", FusedLatency<Psv>, Latency<Glibc, Psv>},
            {"latency, wide", FusedLatency<Wide>, Latency<Glibc, Wide>},
            {"throughput, psv", FusedThroughput<Psv>, Throughput<Glibc, Psv>},
            {"throughput, wide", FusedThroughput<Wide>, Throughput<Glibc, Wide>},
        };
        kavlon_bench::Report(fused, options, "kavlon::Exp with fused multiply-adds and glibc's exp",
                             "kavlon fused", "glibc");
    }
#endif
    return 0;
}
