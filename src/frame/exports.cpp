// exports.cpp - the sixteen exports of Kavlon.
//
// Each computing export is thin: it sets up the floating-point environment
// (fp/fpenv.h), passes its arguments through the fence that keeps every
// operation on them after that point, and calls its body in export_bodies.h, which
// the compiler builds into the export: one compiled routine per export, the
// whole state in it (frame/computing_exports.h).  No argument is tested; the only
// value tests are the mode and divisor tests of LFEQall.
//
// On x86 and x86-64 that routine exists twice, built without and with fused
// multiply-add for exp (computing_variants.cpp), and the choice between the two is made
// once, the same for all thirteen computing exports: fused where the
// processor has FMA and the operating system saves the AVX state, else the
// baseline.
//  * ELF (KAVLON_EXPORTS_AT_LOAD): each export is a GNU indirect function;
//    the dynamic loader asks its resolver once, when it binds the symbol,
//    and from then on the caller's GOT entry (or dlsym's answer) is the
//    chosen routine itself, so a call costs what it cost before.
//  * The Windows DLLs (KAVLON_EXPORTS_AT_ATTACH; PE has no indirect
//    functions): DllMain, the DLL's one piece of load-time work, fills a
//    table of the chosen routines at process attach, before any export can
//    run, and each export jumps through its entry (one load and an indirect
//    jump more per call).
// Elsewhere the export is the routine itself: AArch64 has fused multiply-add
// in its base architecture (air/exp.h uses it there in every build).
#include "kavlon.h"

#include <cstdint>
#include <cstring>

#include "air/real.h"
#include "cpu/cpu.h"
#include "frame/computing_exports.h"
#include "info/about.h"

#if defined(KAVLON_EXPORTS_AT_ATTACH)
#include <windows.h>
#endif

#if defined(KAVLON_EXPORTS_AT_LOAD) || defined(KAVLON_EXPORTS_AT_ATTACH)

namespace {

// ProcessorRunsFused - true where the fused routines may run: the processor
// has FMA and AVX (the VEX encoding -mfma implies), and the operating system
// saves the AVX state (OSXSAVE set, XCR0's SSE and AVX bits: cpu/cpu.h).
// Resolvers run while the loader relocates the library, before any
// constructor, sanitiser runtimes included: hence inline code only, and no
// instrumentation.
__attribute__((no_sanitize("address", "thread", "undefined"))) bool ProcessorRunsFused() {
    return kavlon::cpu::RunsFused(kavlon::cpu::Read());
}

}  // namespace

#endif

#if defined(KAVLON_EXPORTS_AT_LOAD)

// One resolver and one indirect function per computing export.
#define KAVLON_DISPATCH_EXPORT(name, parameters, arguments, fenced)                               \
    extern "C" __attribute__((                                                                    \
        no_sanitize("address", "thread", "undefined"))) decltype(&name) kavlon_resolve_##name() { \
        return ProcessorRunsFused() ? &kavlon::frame::fused::name                                 \
                                    : &kavlon::frame::baseline::name;                             \
    }                                                                                             \
    extern "C" KAVLON_API decltype(name) name __attribute__((ifunc("kavlon_resolve_" #name)));
KAVLON_COMPUTING_EXPORTS(KAVLON_DISPATCH_EXPORT)
#undef KAVLON_DISPATCH_EXPORT

#elif defined(KAVLON_EXPORTS_AT_ATTACH)

namespace kavlon::frame {

// The chosen routine of each computing export: the baseline ones until
// DllMain has chosen, before any export can run.
struct Routines {
#define KAVLON_ROUTINE(name, parameters, arguments, fenced) decltype(&baseline::name) name;
    KAVLON_COMPUTING_EXPORTS(KAVLON_ROUTINE)
#undef KAVLON_ROUTINE
};

#define KAVLON_ROUTINE(name, parameters, arguments, fenced) &baseline::name,
Routines chosen = {KAVLON_COMPUTING_EXPORTS(KAVLON_ROUTINE)};
#undef KAVLON_ROUTINE

}  // namespace kavlon::frame

// DLL_PROCESS_ATTACH: the C runtime's own start-up is done by then.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH && ProcessorRunsFused()) {
#define KAVLON_ROUTINE(name, parameters, arguments, fenced) &kavlon::frame::fused::name,
        kavlon::frame::chosen = {KAVLON_COMPUTING_EXPORTS(KAVLON_ROUTINE)};
#undef KAVLON_ROUTINE
    }
    return TRUE;
}

#define KAVLON_DEFINE_EXPORT(name, parameters, arguments, fenced)    \
    extern "C" KAVLON_API KavlonStatus KAVLON_CALL name parameters { \
        return kavlon::frame::chosen.name arguments;                 \
    }
KAVLON_COMPUTING_EXPORTS(KAVLON_DEFINE_EXPORT)
#undef KAVLON_DEFINE_EXPORT

#else

#define KAVLON_DEFINE_EXPORT(name, parameters, arguments, fenced)                                 \
    extern "C" KAVLON_API KavlonStatus KAVLON_CALL name parameters KAVLON_ENTRY(name, parameters, \
                                                                                arguments, fenced)
KAVLON_COMPUTING_EXPORTS(KAVLON_DEFINE_EXPORT)
#undef KAVLON_DEFINE_EXPORT

#endif

// A stored NaN is written as the one quiet NaN, as by every other export:
// the bits a caller stored in it (0xFFF80000DEADBEEF) do not come back.  The
// test is on the bits, not a comparison of doubles: a signalling NaN would
// raise invalid, which a caller may have unmasked, and no guard runs here;
// the double is copied as its bits, so that no x87 load (32-bit code) can
// touch it either.
namespace {
void WriteStored(double* out, const double& stored) {
    std::uint64_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    if ((bits & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u) bits = kavlon::QuietNaNBits;
    std::memcpy(out, &bits, sizeof bits);
}
}  // namespace

extern "C" {

// The stored conditions are copied, not computed: no guard.
KAVLON_API KavlonStatus KAVLON_CALL NozzleSetCalConditions(double p_cal, double T_cal) {
    kavlon::NozzleCalConditions.pressure_Pa = p_cal;
    kavlon::NozzleCalConditions.temperature_K = T_cal;
    return StatusOk;
}

KAVLON_API KavlonStatus KAVLON_CALL NozzleGetCalConditions(double* p_cal, double* T_cal) {
    WriteStored(p_cal, kavlon::NozzleCalConditions.pressure_Pa);
    WriteStored(T_cal, kavlon::NozzleCalConditions.temperature_K);
    return StatusOk;
}

// Guarded as well: the system's window and version code runs in the
// library's environment, not under a host's unmasked exceptions.
KAVLON_API KavlonStatus KAVLON_CALL Info(void) {
    const kavlon::FpEnvGuard guard;
    return kavlon::about();
}

}  // extern "C"
