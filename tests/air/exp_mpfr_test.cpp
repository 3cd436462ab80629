// kavlon::Exp against MPFR: every result must be the double nearest to e^x
// (ties to even), bit for bit, including subnormal results, overflow to
// +inf and underflow to +0.
//
// MPFR's reference: mpfr_exp at 53 bits, rounded to nearest, with the
// exponent range of binary64 (emin -1073, emax 1024) and mpfr_subnormalize,
// which gives IEEE's rounding of subnormal results.  The random arguments are
// spread over the threads of the machine; each range prints how many
// arguments it checked and how many were misrounded (must be 0).
//
// Where the vector kernels are built (KAVLON_TEST_KERNELS), the vector exp
// of every dispatch target the processor runs is held to the same MPFR
// results: on every argument of the ranges that lies in its fast path's range
// (FastLow, FastHigh), and on one in eight of the others (whose lanes it gives
// to the scalar path).  On AVX2 and AVX-512 it computes its fast path with
// fused multiply-adds, so this is the proof that it rounds correctly there
// too.  So is the scalar exp with fused multiply-adds (KAVLON_TEST_FUSED_EXP:
// exp_fused.cpp, compiled with -mfma, the exp of the exports' fused
// routines), on every argument, where the processor has FMA.
#include "air/exp.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#if defined(KAVLON_TEST_KERNELS)
#include "kernels/kernels.h"
#include "../common/bits.h"
#endif

// Sanitizer builds run each range with a fraction of the arguments (they
// are some ten times slower); every range and every edge is still visited.
#ifndef KAVLON_EXP_TEST_DIVISOR
#define KAVLON_EXP_TEST_DIVISOR 1
#endif

#if defined(KAVLON_TEST_FUSED_EXP)
namespace kavlon_test {
double FusedExp(double x);
}
#endif

namespace {

constexpr long Divisor = KAVLON_EXP_TEST_DIVISOR;

// The scalar exp with fused multiply-adds, where this build has it and the
// processor runs it.
bool HaveFusedExp() {
#if defined(KAVLON_TEST_FUSED_EXP)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

double FusedExp([[maybe_unused]] double x) {
#if defined(KAVLON_TEST_FUSED_EXP)
    return kavlon_test::FusedExp(x);
#else
    return 0.0;
#endif
}

using kavlon_test::Bits;
using kavlon_test::FromBits;

// Per-thread MPFR context: binary64's exponent range (the limits are
// thread-local in a thread-safe MPFR build, so each thread sets them).
struct Mpfr {
    mpfr_t x, y;
    Mpfr() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_init2(x, 53);
        mpfr_init2(y, 53);
    }
    ~Mpfr() {
        mpfr_clear(x);
        mpfr_clear(y);
        // MPFR keeps caches and a memory pool per thread: release them, so
        // that a leak checker sees none when the thread ends.
        mpfr_free_cache();
        mpfr_mp_memory_cleanup();
    }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    double Exp(double v) {
        mpfr_set_d(x, v, MPFR_RNDN);
        int t = mpfr_exp(y, x, MPFR_RNDN);
        t = mpfr_subnormalize(y, t, MPFR_RNDN);
        return mpfr_get_d(y, MPFR_RNDN);
    }
};

bool SameDouble(double a, double b) {
    // NaN results: any NaN matches a NaN (payloads are not compared).
    if (a != a && b != b) return true;
    return Bits(a) == Bits(b);
}

std::uint64_t SplitMix(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

double Uniform(std::uint64_t& s, double a, double b) {
    const double u = static_cast<double>(SplitMix(s) >> 11) * 0x1p-53;
    return a + (b - a) * u;
}

enum class Kind { Uniform, LogUniformTiny, AnyBits, UlpsAround };

struct Range {
    const char* name;
    Kind kind;
    double a, b;  // interval, or the centre (a) for UlpsAround
    long count;
};

void PrintFailure(const char* what, double x, double got, double want) {
    std::printf("  %s: x = %a: got %a, nearest %a\n", what, x, got, want);
}

// The vector exp's dispatch targets that this processor runs (none without
// the kernels).
std::vector<std::int64_t> VectorTargets() {
    std::vector<std::int64_t> out;
#if defined(KAVLON_TEST_KERNELS)
    const std::int64_t runnable =
        kavlon::kernels::CompiledTargets() & kavlon::kernels::SupportedTargets();
    for (std::int64_t t = runnable; t != 0; t &= t - 1)
        out.push_back(t & -t);
#endif
    return out;
}

const char* VectorTargetName([[maybe_unused]] std::int64_t target) {
#if defined(KAVLON_TEST_KERNELS)
    return kavlon::kernels::TargetName(target);
#else
    return "";
#endif
}

// The vector exp of `target` over x[0..n).
void VectorExp([[maybe_unused]] std::int64_t target, [[maybe_unused]] std::size_t n,
               [[maybe_unused]] const double* x, [[maybe_unused]] double* y) {
#if defined(KAVLON_TEST_KERNELS)
    kavlon::kernels::ExpOn(target, n, x, y);
#endif
}

// Counts of misrounded results: kavlon::Exp, and the vector exp per target.
struct Misrounded {
    std::atomic<long> scalar{0};
    std::atomic<long> fused{0};
    std::atomic<long> vector[64] = {};
};

// Checks `count` arguments of one range on all threads, in blocks: each
// block's MPFR results against kavlon::Exp and against the vector exp of
// every target; adds the misrounded to `bad`.
void CheckRange(const Range& r, unsigned seed, const std::vector<std::int64_t>& targets,
                Misrounded& bad) {
    const bool fused = HaveFusedExp();
    const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::atomic<int> printed{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            Mpfr m;
            std::uint64_t s = (static_cast<std::uint64_t>(seed) << 32) ^ (t * 0x100000001b3u);
            const long begin = r.count * t / threads, end = r.count * (t + 1) / threads;
            constexpr long Block = 256;
            double xs[Block], want[Block], ys[Block];
            for (long b = begin; b < end; b += Block) {
                const long len = std::min(Block, end - b);
                long vectorLen = 0;  // the arguments for the vector exp, moved to the front
                for (long q = 0; q < len; ++q) {
                    const long i = b + q;
                    double x = 0;
                    switch (r.kind) {
                        case Kind::Uniform:
                            x = Uniform(s, r.a, r.b);
                            break;
                        case Kind::LogUniformTiny: {
                            const double mag = FromBits(
                                Bits(0x1p-60) + SplitMix(s) % (Bits(0x1p-10) - Bits(0x1p-60)));
                            x = (SplitMix(s) & 1u) ? -mag : mag;
                            break;
                        }
                        case Kind::AnyBits:
                            x = FromBits(SplitMix(s));
                            break;
                        case Kind::UlpsAround:
                            x = FromBits(Bits(r.a) - static_cast<std::uint64_t>(r.count / 2) +
                                         static_cast<std::uint64_t>(i));
                            break;
                    }
                    const double y = m.Exp(x);
                    const double got = kavlon::Exp(x);
                    if (!SameDouble(got, y)) {
                        ++bad.scalar;
                        if (printed++ < 5) PrintFailure(r.name, x, got, y);
                    }
                    if (fused && !SameDouble(FusedExp(x), y)) {
                        ++bad.fused;
                        if (printed++ < 5) PrintFailure("fused", x, FusedExp(x), y);
                    }
                    // The vector exp: every argument its fast path takes, and
                    // one in eight of the others, whose lanes it hands to the
                    // scalar path (the code of kavlon::Exp, checked above).
                    if ((x > kavlon::exp_detail::FastLow && x < kavlon::exp_detail::FastHigh) ||
                        i % 8 == 0) {
                        xs[vectorLen] = x;
                        want[vectorLen++] = y;
                    }
                }
                for (std::size_t k = 0; k < targets.size(); ++k) {
                    VectorExp(targets[k], static_cast<std::size_t>(vectorLen), xs, ys);
                    for (long q = 0; q < vectorLen; ++q) {
                        if (!SameDouble(ys[q], want[q])) {
                            ++bad.vector[k];
                            if (printed++ < 5)
                                PrintFailure(VectorTargetName(targets[k]), xs[q], ys[q], want[q]);
                        }
                    }
                }
            }
        });
    }
    for (auto& th : pool)
        th.join();
}

// The random and edge ranges: 10,262,144 arguments in all.
TEST(ExpMpfr, RandomArgumentsAreCorrectlyRounded) {
    const Range ranges[] = {
        {"psv exponents, uniform in [-40, 10]", Kind::Uniform, -40.0, 10.0, 4000000},
        {"whole range, uniform in [-746, 710]", Kind::Uniform, -746.0, 710.0, 4000000},
        {"near overflow, uniform in [709, 709.79]", Kind::Uniform, 709.0, 709.79, 500000},
        {"subnormal results, uniform in [-745.2, -708.3]", Kind::Uniform, -745.2, -708.3, 500000},
        {"tiny |x|, log-uniform in [2^-60, 2^-10]", Kind::LogUniformTiny, 0, 0, 500000},
        {"any bit pattern", Kind::AnyBits, 0, 0, 500000},
        // 2^16 consecutive doubles around each edge
        {"around the overflow edge 709.782712893384", Kind::UlpsAround, 0x1.62e42fefa39efp+9, 0,
         65536},
        {"around the normal/subnormal edge -708.396418532264", Kind::UlpsAround,
         -0x1.6232bdd7abcd2p+9, 0, 65536},
        {"around the underflow-to-zero edge -745.133219101941", Kind::UlpsAround,
         -0x1.74910d52d3051p+9, 0, 65536},
        {"around the 2^-1074/2^-1073 edge -744.034606813273", Kind::UlpsAround,
         -0x1.74046dfefd9d0p+9, 0, 65536},
    };
    const std::vector<std::int64_t> targets = VectorTargets();
    long total = 0, totalBad = 0;
    unsigned seed = 1;
    for (Range r : ranges) {
        r.count /= Divisor;
        Misrounded bad;
        CheckRange(r, seed++, targets, bad);
        std::printf("%-52s %9ld arguments, %ld misrounded", r.name, r.count, bad.scalar.load());
        if (HaveFusedExp()) std::printf("; fused %ld", bad.fused.load());
        for (std::size_t k = 0; k < targets.size(); ++k)
            std::printf("; vector %s %ld", VectorTargetName(targets[k]), bad.vector[k].load());
        std::printf("\n");
        total += r.count;
        totalBad += bad.scalar;
        EXPECT_EQ(bad.scalar, 0) << r.name;
        EXPECT_EQ(bad.fused, 0) << r.name << ", scalar exp with fused multiply-adds";
        for (std::size_t k = 0; k < targets.size(); ++k)
            EXPECT_EQ(bad.vector[k], 0)
                << r.name << ", vector exp on " << VectorTargetName(targets[k]);
    }
    std::printf("%-52s %9ld arguments, %ld misrounded\n", "all ranges", total, totalBad);
}

// Special values and edges with their exact IEEE results.
TEST(ExpMpfr, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, want;
    };
    const Case cases[] = {
        {0.0, 1.0},
        {-0.0, 1.0},
        {inf, inf},
        {-inf, 0.0},
        {0x1p-1074, 1.0},  // smallest subnormal argument
        {-0x1p-1074, 1.0},
        {0x1p-54, 1.0},                                   // below the midpoint 1 + 2^-53
        {0x1p-53, 0x1.0000000000001p+0},                  // just above it (2^-53 + 2^-107)
        {-0x1p-54, 1.0},                                  // just above the midpoint 1 - 2^-54
        {-0x1.0000000000001p-54, 0x1.fffffffffffffp-1},   // just below it
        {1.0, 0x1.5bf0a8b145769p+1},                      // e
        {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},  // largest finite result
        {0x1.62e42fefa39f0p+9, inf},                      // first overflow
        {1000.0, inf},
        {std::numeric_limits<double>::max(), inf},
        {-0x1.74910d52d3051p+9, 0x1p-1074},  // last argument giving 2^-1074
        {-0x1.74910d52d3052p+9, 0.0},        // first giving +0
        {-1000.0, 0.0},
        {-std::numeric_limits<double>::max(), 0.0},
    };
    Mpfr m;
    for (const Case& c : cases) {
        const double got = kavlon::Exp(c.x);
        EXPECT_EQ(Bits(got), Bits(c.want)) << std::hexfloat << "x = " << c.x << ": got " << got;
        EXPECT_TRUE(SameDouble(got, m.Exp(c.x))) << std::hexfloat << "MPFR differs at x = " << c.x;
        if (HaveFusedExp()) {
            EXPECT_EQ(Bits(FusedExp(c.x)), Bits(c.want)) << std::hexfloat << "fused, x = " << c.x;
        }
        for (const std::int64_t t : VectorTargets()) {
            double y;
            VectorExp(t, 1, &c.x, &y);
            EXPECT_EQ(Bits(y), Bits(c.want))
                << std::hexfloat << "vector " << VectorTargetName(t) << ", x = " << c.x;
        }
    }
    EXPECT_TRUE(kavlon::Exp(nan) != kavlon::Exp(nan));
    EXPECT_TRUE(kavlon::Exp(-nan) != kavlon::Exp(-nan));
}

// Hard cases for rounding to nearest:
//  * Lefevre and Muller's worst cases of exp in binary64 (J.-M. Muller's
//    table "Some worst cases for the Table Maker's Dilemma", exp on
//    [-16, -8], [-8, -4] and [-4, -2]): e^x lies within 2^-107 relative of
//    a midpoint or of a double.
//  * Generated ones: x = RN(log(y)) for midpoints y = 1 + (2n+1) 2^-53 and
//    y = 1 - (2n+1) 2^-54 with small n, so that e^x is within about
//    ulp(x) of the midpoint: 2^-95 to 2^-105 relative for n < 2^10, and
//    2^-75 to 2^-95 for n up to 2^30.
// Both Exp and its accurate path alone are checked, the latter also on
// random arguments, so that the accurate path is held to MPFR even where the
// fast path decides.
TEST(ExpMpfr, HardCasesAndAccuratePath) {
    std::vector<double> xs = {
        -0x1.e8bdbfcd9144ep+3,  // -15.273162747858944: 0 0^54 after the 53rd bit
        -0x1.71e0b869b5e79p+2,  // -5.77934084246919:   0 1^52 (just below a midpoint)
        -0x1.02393d5976769p+1,  // -2.0173718153791254: 1 0^53 (just above a midpoint)
    };
    const std::size_t published = xs.size();
    {
        mpfr_t y, lg;
        mpfr_init2(y, 200);
        mpfr_init2(lg, 53);
        std::uint64_t s = 42;
        for (int i = 0; i < 4000; ++i) {
            const std::uint64_t n =
                (i < 2000) ? static_cast<std::uint64_t>(i / 2) : SplitMix(s) % (1u << 30);
            const bool above = (i % 2) == 0;
            // y = 1 +- (2n+1) 2^-53 (above 1) or 2^-54 (below 1), exact at 200 bits
            mpfr_set_ui(y, 2 * static_cast<unsigned long>(n) + 1, MPFR_RNDN);
            mpfr_mul_2si(y, y, above ? -53 : -54, MPFR_RNDN);
            if (above) {
                mpfr_add_ui(y, y, 1, MPFR_RNDN);
            } else {
                mpfr_ui_sub(y, 1, y, MPFR_RNDN);
            }
            mpfr_log(lg, y, MPFR_RNDN);
            xs.push_back(mpfr_get_d(lg, MPFR_RNDN));
        }
        mpfr_clear(y);
        mpfr_clear(lg);
    }
    const std::size_t hard = xs.size();
    std::uint64_t s = 7;
    for (long i = 0; i < 200000 / Divisor; ++i)
        xs.push_back(Uniform(s, -745.2, 709.78));

    Mpfr m;
    long bad = 0, badAccurate = 0, badFused = 0;
    // The hard cases through the vector exp of every target, in one call
    // each (so every lane position meets them).
    const std::vector<std::int64_t> targets = VectorTargets();
    std::vector<std::vector<double>> vectorResults;
    for (const std::int64_t t : targets) {
        vectorResults.emplace_back(hard);
        VectorExp(t, hard, xs.data(), vectorResults.back().data());
    }
    std::vector<long> badVector(targets.size(), 0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i], want = m.Exp(x);
        if (i < hard) {
            const double got = kavlon::Exp(x);
            if (!SameDouble(got, want)) {
                ++bad;
                PrintFailure("hard case", x, got, want);
            }
            if (HaveFusedExp() && !SameDouble(FusedExp(x), want)) {
                ++badFused;
                PrintFailure("hard case, fused", x, FusedExp(x), want);
            }
            for (std::size_t k = 0; k < targets.size(); ++k) {
                if (!SameDouble(vectorResults[k][i], want)) {
                    ++badVector[k];
                    PrintFailure(VectorTargetName(targets[k]), x, vectorResults[k][i], want);
                }
            }
        }
        const double acc = kavlon::exp_detail::ExpFromAccurate(x);
        if (!SameDouble(acc, want)) {
            ++badAccurate;
            if (badAccurate <= 5) PrintFailure("accurate path", x, acc, want);
        }
    }
    std::printf("hard cases: %zu published + %zu generated, %ld misrounded\n", published,
                hard - published, bad);
    std::printf("accurate path alone: %zu arguments, %ld misrounded\n", xs.size(), badAccurate);
    for (std::size_t k = 0; k < targets.size(); ++k) {
        std::printf("hard cases through the vector exp on %s: %ld misrounded\n",
                    VectorTargetName(targets[k]), badVector[k]);
        EXPECT_EQ(badVector[k], 0) << VectorTargetName(targets[k]);
    }
    if (HaveFusedExp())
        std::printf("hard cases through the scalar exp with fused multiply-adds: %ld misrounded\n",
                    badFused);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(badAccurate, 0);
    EXPECT_EQ(badFused, 0);
}

}  // namespace
