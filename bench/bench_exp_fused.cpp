// bench_exp_fused.cpp - the loops of bench_exp.cpp over kavlon::Exp as a
// translation unit compiled with -mfma has it (air/exp.h: the fast path with
// fused multiply-adds, the exp of the exports' fused routines).  Plain loops
// in a namespace of their own, with no inline function of any other name, so
// that nothing compiled here stands in for baseline code at link time.
#include <cstddef>
#include <cstdint>

#include "air/exp.h"

namespace kavlon_bench::fused_exp {

static_assert(KAVLON_EXP_FUSED, "bench_exp_fused.cpp is compiled with -mfma");

// Latency: each argument waits for the previous result (times 0).
double Chain(const double* args, std::size_t mask, std::int64_t n) {
    double y = 0.0;
    for (std::int64_t i = 0; i < n; ++i)
        y = kavlon::Exp(args[static_cast<std::size_t>(i) & mask] + y * 0.0);
    return y;
}

// Throughput: independent arguments, results summed (the sum kept in a
// register through an empty asm every mask + 1 calls, as bench_exp.cpp).
double Sum(const double* args, std::size_t mask, std::int64_t n) {
    double sum = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        sum += kavlon::Exp(args[static_cast<std::size_t>(i) & mask]);
        if ((static_cast<std::size_t>(i) & mask) == mask) asm volatile("" : "+x"(sum));
    }
    return sum;
}

}  // namespace kavlon_bench::fused_exp
