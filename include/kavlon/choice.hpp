// kavlon/choice.hpp - what Kavlon chose on the processor it runs on (C++,
// part of the batch API: include kavlon/batch.hpp, link Kavlon::batch).
#pragma once

namespace kavlon::batch {

// The choice this library makes on the processor it runs on, and what that
// processor offers:
//
//   const kavlon::batch::Dispatch d = kavlon::batch::Choice();
//   std::printf("%s, %s\n", d.routines, d.kernels);  // "fused, AVX2"
//
//   routines   the routine the scalar exports run: "fused" (exp with fused
//              multiply-adds: x86 with FMA and AVX whose state the
//              operating system saves, and AArch64) or "baseline"
//   kernels    the instruction set of the vector kernels (Highway's name):
//              "AVX3" (AVX-512), "AVX2", "SSE4", "SSSE3", "NEON" or "SCALAR"
//   runs       every kernel target built in that this processor runs, best
//              first ("AVX2 SSE4 SSSE3 SCALAR")
//   processor  what the processor reports and its operating system
//              enables, e.g. "x86-64: SSSE3 SSE4.2 AES PCLMUL AVX FMA AVX2;
//              OS saves SSE AVX" (AArch64: "AArch64: NEON")
//
// The first call makes the kernels' choice if no kernel has run yet.
struct Dispatch {
    const char *routines;
    const char *kernels;
    char runs[64];
    char processor[160];
};
Dispatch Choice() noexcept;

}  // namespace kavlon::batch
