// os_targets.h - the dispatch targets whose registers the operating system
// saves (x86-64), for the kernels' choice (dispatch.cpp) and for the test
// library that forces a target on the tool (tools/kavlon/tests).
//
// Highway detects the processor's targets from CPUID.  Highway 1.0.3 reads
// XCR0 only where OSXSAVE is set and keeps every AVX target where it is
// clear, so the targets whose registers the OS does not save are taken out
// here (cpu/cpu.h): bits 0-8 are AVX3 and the wider AVX-512 targets, bits
// 0-10 every target that uses the VEX or EVEX encoding (AVX2; bit 10 is
// Highway's reserved AVX).
#pragma once

#include <hwy/targets.h>

#include <cstdint>

#include "cpu/cpu.h"

#if HWY_ARCH_X86
namespace kavlon::kernels {

inline constexpr std::int64_t Avx512Targets = (HWY_AVX3 << 1) - 1;
inline constexpr std::int64_t AvxTargets = (HWY_AVX2 << 2) - 1;
static_assert((HWY_AVX3_DL & Avx512Targets) != 0 && (HWY_SSE4 & AvxTargets) == 0);

// OsEnabledTargets - every target bit but those whose registers the OS does
// not save.
inline std::int64_t OsEnabledTargets() {
    const cpu::Features f = cpu::Read();
    std::int64_t off = 0;
    if (!cpu::OsSavesAvx512(f)) off |= Avx512Targets;
    if (!cpu::OsSavesAvx(f)) off |= AvxTargets;
    return ~off;
}

// ProcessorTargets - the targets this processor runs: Highway's detection
// (within hwy::SetSupportedTargetsForTest's restriction) less those.
inline std::int64_t ProcessorTargets() { return hwy::SupportedTargets() & OsEnabledTargets(); }

}  // namespace kavlon::kernels
#endif
