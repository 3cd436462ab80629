// cpu.h - what an x86 processor offers the library, and what its operating
// system lets it use.
//
// An instruction set whose registers are wider than SSE's (AVX: 256-bit
// YMM; AVX-512: 512-bit ZMM and the opmask registers) may run only where
// the operating system saves and restores that state at a context switch.
// CPUID reports what the processor has; the OS tells which register state
// it saves by setting CR4.OSXSAVE, which CPUID.1:ECX bit 27 mirrors, and by
// the bits of XCR0 (read with XGETBV, which exists only when OSXSAVE is
// set): bit 1 SSE (XMM), bit 2 AVX (upper halves of YMM), bits 5-7 AVX-512
// (opmask, upper halves of ZMM0-15, ZMM16-31).  Intel SDM vol. 1, 13.2 and
// 15.2 ("Detection of AVX-512 ... support").  A kernel booted with noxsave,
// or a hypervisor that hides XSAVE, leaves OSXSAVE clear while CPUID still
// reports AVX2 and FMA: an AVX instruction then raises #UD (SIGILL).
//
// Both choices of the library go through here: the exports' routine
// (baseline or fused, frame/exports.cpp, from an ELF resolver that runs
// while the loader relocates, before any constructor: hence no sanitizer
// instrumentation and nothing but inline code and asm) and the vector
// kernels' target (kernels/dispatch.cpp), which take Highway's detection
// only as far as this says the OS saves the state.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

#define KAVLON_CPU_INLINE \
    inline __attribute__((always_inline, no_sanitize("address", "thread", "undefined")))

namespace kavlon::cpu {

// XCR0 state components.
inline constexpr std::uint64_t XStateSse = 0x2;                  // XMM
inline constexpr std::uint64_t XStateAvx = XStateSse | 0x4;      // and the upper halves of YMM
inline constexpr std::uint64_t XStateAvx512 = XStateAvx | 0xE0;  // and opmask, ZMM

struct Features {
    bool ssse3, sse42, pclmul, aes, avx, fma, f16c, osxsave;  // CPUID.1:ECX
    bool avx2, bmi2, avx512f;                                 // CPUID.(7,0):EBX
    std::uint64_t xcr0;  // 0 where OSXSAVE is clear (no XGETBV then)
};

KAVLON_CPU_INLINE void Cpuid(std::uint32_t leaf, std::uint32_t sub, std::uint32_t r[4]) {
    asm volatile("cpuid" : "=a"(r[0]), "=b"(r[1]), "=c"(r[2]), "=d"(r[3]) : "0"(leaf), "2"(sub));
}

// XGETBV with ECX = 0: XCR0.  Encoded as bytes, so that no -mxsave is
// needed; executed only where OSXSAVE is set.
KAVLON_CPU_INLINE std::uint64_t Xcr0() {
    std::uint32_t lo, hi;
    asm volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t{hi} << 32) | lo;
}

KAVLON_CPU_INLINE Features Read() {
    Features f{};
    std::uint32_t r[4];
    Cpuid(0, 0, r);
    const std::uint32_t maxLeaf = r[0];
    if (maxLeaf < 1) return f;
    Cpuid(1, 0, r);
    const std::uint32_t ecx = r[2];
    f.ssse3 = (ecx >> 9) & 1;
    f.fma = (ecx >> 12) & 1;
    f.sse42 = (ecx >> 20) & 1;
    f.pclmul = (ecx >> 1) & 1;
    f.aes = (ecx >> 25) & 1;
    f.osxsave = (ecx >> 27) & 1;
    f.avx = (ecx >> 28) & 1;
    f.f16c = (ecx >> 29) & 1;
    if (maxLeaf >= 7) {
        Cpuid(7, 0, r);
        f.avx2 = (r[1] >> 5) & 1;
        f.bmi2 = (r[1] >> 8) & 1;
        f.avx512f = (r[1] >> 16) & 1;
    }
    f.xcr0 = f.osxsave ? Xcr0() : 0;
    return f;
}

// The OS saves the AVX (AVX-512) register state.
KAVLON_CPU_INLINE bool OsSavesAvx(const Features& f) {
    return f.osxsave && (f.xcr0 & XStateAvx) == XStateAvx;
}
KAVLON_CPU_INLINE bool OsSavesAvx512(const Features& f) {
    return f.osxsave && (f.xcr0 & XStateAvx512) == XStateAvx512;
}

// The exports' fused routines may run: FMA, and AVX (their VEX encoding)
// with its state saved.
KAVLON_CPU_INLINE bool RunsFused(const Features& f) { return f.avx && f.fma && OsSavesAvx(f); }

}  // namespace kavlon::cpu

#endif
