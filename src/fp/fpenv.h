// fpenv.h - the floating-point environment in which the library computes.
//
// Every result of the library is defined for IEEE 754 double arithmetic with
// round to nearest (ties to even), gradual underflow (no flush-to-zero, no
// denormals-are-zero), IEEE NaN propagation and every exception masked.  A
// host thread may run with something else: MSVC-built hosts keep the x87 at
// 53-bit precision (0x027F), legacy Direct3D hosts at 24 bits (0x007F),
// Delphi hosts unmask invalid, zero-divide and overflow (x87 0x1332, MXCSR
// 0x1900), and a host may set round toward zero, flush-to-zero or
// denormals-are-zero (MXCSR 0x7F80, 0x9FC0) or, on AArch64, the rounding,
// flush-to-zero, default-NaN and trap-enable fields of FPCR.
//
// FpEnvGuard, at the top of every computing export and around the load-time
// work, reads the thread's control bits and, only if they differ from the
// default, installs the default (keeping the sticky status flags); its
// destructor gives the caller back exactly its control bits, while the status
// flags keep what the computation raised, as with any math routine.  The
// common case, a caller already in the default environment, costs one read
// of MXCSR (or FPCR), a compare and a branch not taken.
//
//   x86-64:  MXCSR only; the library executes no x87 instruction.
//   x86:     MXCSR, and the x87 exception masks.  The arithmetic is SSE2;
//            the x87 unit sees only loads and stores of doubles and the
//            conversion of a double to a 64-bit integer (fistp, under the
//            compiler's own truncating control word), which are exact
//            whatever its precision and rounding control but may raise
//            invalid, denormal-operand or inexact.  When the caller has
//            unmasked any x87 exception the guard masks them for the call
//            and drops the x87 flags so raised that would trap the caller
//            afterwards.
//   AArch64: FPCR, whose default is 0 (round to nearest, no FZ, no DN, no
//            trap enabled).
//
// Compilers do not model the floating-point environment: they may move
// arithmetic across the instruction that changes it.  Hence the order is
// tied to data and memory: FpEnvFence(args...) makes the export's arguments
// pass through an empty asm after the guard has run, so no operation on them
// can be placed before it; the results reach the caller through memory, and
// every asm of the guard's destructor, the reading of the flags included,
// clobbers memory, so the computation of every result is done before it.
//
// Everything here is forced inline (KAVLON_FPENV_INLINE), even in unoptimised
// builds: the exports' fused routines (src/frame/computing_variants.cpp, built with
// -mfma) must not emit an out-of-line copy of the guard that the linker
// could keep for the baseline callers too.
//
// This header belongs to no layer of the library's formulas: the exports
// (src/frame), Info (src/info), the kernels (src/kernels) and the Python
// loops (python/ext) all run under it.  It is GNU C++ (asm
// statements), as the whole library: GCC and Clang, no MSVC.
#pragma once

#include <cstdint>

#define KAVLON_FPENV_INLINE inline __attribute__((always_inline))

namespace kavlon {

#if defined(__x86_64__) || defined(__i386__)

namespace fpenv_detail {

// MXCSR: bits 0-5 sticky exception flags, 6 DAZ, 7-12 exception masks,
// 13-14 rounding control, 15 FTZ.  Default: all masked, round to nearest.
inline constexpr std::uint32_t MxcsrFlags = 0x003F;
inline constexpr std::uint32_t MxcsrDefault = 0x1F80;

KAVLON_FPENV_INLINE std::uint32_t GetMxcsr() {
    std::uint32_t csr;
    asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
    return csr;
}
KAVLON_FPENV_INLINE void SetMxcsr(std::uint32_t csr) {
    asm volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

#if defined(__i386__)
// x87 control word: bits 0-5 exception masks (1 = masked).  Status word:
// bits 0-5 the matching sticky flags.
inline constexpr std::uint16_t X87Masks = 0x003F;

KAVLON_FPENV_INLINE std::uint16_t GetX87Control() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
KAVLON_FPENV_INLINE void SetX87Control(std::uint16_t cw) {
    asm volatile("fldcw %0" : : "m"(cw) : "memory");
}
KAVLON_FPENV_INLINE std::uint16_t GetX87Status() {
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw) : : "memory");
    return sw;
}
// The caller's control word back, and of the x87 flags raised during the
// call only those the caller masks: an unmasked one would trap at the
// caller's next x87 instruction.
KAVLON_FPENV_INLINE void RestoreX87(std::uint16_t callerControl, std::uint16_t flagsBefore) {
    struct Env {
        std::uint32_t control, status, rest[5];
    } env;
    asm volatile("fnstenv %0" : "=m"(env) : : "memory");
    const std::uint32_t raised = env.status & X87Masks & ~flagsBefore;
    env.status = (env.status & ~std::uint32_t{X87Masks}) | (flagsBefore & X87Masks) |
                 (raised & callerControl);
    env.control = (env.control & 0xFFFF0000u) | callerControl;
    asm volatile("fldenv %0" : : "m"(env) : "memory");
}
#endif

}  // namespace fpenv_detail

class FpEnvGuard {
  public:
    KAVLON_FPENV_INLINE FpEnvGuard() {
        using namespace fpenv_detail;
        const std::uint32_t csr = GetMxcsr();
        if ((csr & ~MxcsrFlags) != MxcsrDefault) [[unlikely]] {
            callerMxcsr_ = csr;
            changedMxcsr_ = true;
            SetMxcsr(MxcsrDefault | (csr & MxcsrFlags));
        }
#if defined(__i386__)
        const std::uint16_t cw = GetX87Control();
        if ((cw & X87Masks) != X87Masks) [[unlikely]] {
            callerX87_ = cw;
            x87FlagsBefore_ = GetX87Status();
            changedX87_ = true;
            SetX87Control(static_cast<std::uint16_t>(cw | X87Masks));
        }
#endif
    }
    KAVLON_FPENV_INLINE ~FpEnvGuard() {
        using namespace fpenv_detail;
        if (changedMxcsr_) [[unlikely]]
            SetMxcsr((callerMxcsr_ & ~MxcsrFlags) | (GetMxcsr() & MxcsrFlags));
#if defined(__i386__)
        if (changedX87_) [[unlikely]]
            RestoreX87(callerX87_, x87FlagsBefore_);
#endif
    }
    FpEnvGuard(const FpEnvGuard&) = delete;
    FpEnvGuard& operator=(const FpEnvGuard&) = delete;

  private:
    std::uint32_t callerMxcsr_ = 0;
    bool changedMxcsr_ = false;
#if defined(__i386__)
    std::uint16_t callerX87_ = 0, x87FlagsBefore_ = 0;
    bool changedX87_ = false;
#endif
};

// An empty asm through which a double must pass, in an SSE register.
KAVLON_FPENV_INLINE void FpEnvFence1(double& x) { asm volatile("" : "+x"(x)); }

#elif defined(__aarch64__)

namespace fpenv_detail {

KAVLON_FPENV_INLINE std::uint64_t GetFpcr() {
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
    return fpcr;
}
KAVLON_FPENV_INLINE void SetFpcr(std::uint64_t fpcr) {
    asm volatile("msr fpcr, %0" : : "r"(fpcr) : "memory");
}

}  // namespace fpenv_detail

class FpEnvGuard {
  public:
    KAVLON_FPENV_INLINE FpEnvGuard() {
        const std::uint64_t fpcr = fpenv_detail::GetFpcr();
        if (fpcr != 0) [[unlikely]] {
            callerFpcr_ = fpcr;
            fpenv_detail::SetFpcr(0);
        }
    }
    KAVLON_FPENV_INLINE ~FpEnvGuard() {
        // The status flags live apart, in FPSR: they simply keep what the
        // computation raised.
        if (callerFpcr_ != 0) [[unlikely]]
            fpenv_detail::SetFpcr(callerFpcr_);
    }
    FpEnvGuard(const FpEnvGuard&) = delete;
    FpEnvGuard& operator=(const FpEnvGuard&) = delete;

  private:
    std::uint64_t callerFpcr_ = 0;
};

// An empty asm through which a double must pass, in a SIMD&FP register.
KAVLON_FPENV_INLINE void FpEnvFence1(double& x) { asm volatile("" : "+w"(x)); }

#elif defined(__wasm__)

// WebAssembly has no floating-point control state: every f64 operation
// rounds to nearest, ties to even, with gradual underflow and no traps
// (the WebAssembly Core standard, 4.3.3 "Floating-Point Operations").  The
// environment the library computes in is the only one there is, and the
// guard has nothing to read, install or give back.
class FpEnvGuard {
  public:
    // User-provided, so that a guard that does nothing is still a guard
    // (no unused-variable warning at every export).
    FpEnvGuard() {}
    ~FpEnvGuard() {}
    FpEnvGuard(const FpEnvGuard&) = delete;
    FpEnvGuard& operator=(const FpEnvGuard&) = delete;
};

// An empty asm through which a double must pass.
KAVLON_FPENV_INLINE void FpEnvFence1(double& x) { asm volatile("" : "+r"(x)); }

#else
#error "FpEnvGuard: x86, x86-64, AArch64 and WebAssembly are the supported processors"
#endif

// FpEnvFence(args...) - after the guard: no operation on these doubles can
// be scheduled before this point.
template <typename... D>
KAVLON_FPENV_INLINE void FpEnvFence(D&... x) {
    (FpEnvFence1(x), ...);
}

}  // namespace kavlon
