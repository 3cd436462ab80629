// kernels.h - the vector kernels' internal interface: the vector exp and the
// choice of the dispatch target (for the tests and the benchmark).  The
// composite kernels are reached through include/kavlon/batch.hpp.
//
// Dispatch: each kernel is compiled once for each target listed in
// src/kernels/CMakeLists.txt; the first call picks the best one the
// processor runs (x86-64: Highway's hwy::SupportedTargets(), which
// hwy::SetSupportedTargetsForTest restricts, less the targets whose
// registers the OS does not save, cpu/cpu.h; AArch64: NEON, chosen when
// built) and keeps it.  Each kernel call runs inside the library's
// floating-point guard, once per call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavlon::kernels {

// Exp - y[i] = kavlon::Exp(x[i]) for i < n, bit for bit.  y may be x.
void Exp(std::size_t n, const double* x, double* y) noexcept;

// ExpOn - Exp on the given target (one of CompiledTargets() that the
// processor runs), whatever the choice: for the tests that hold each
// target's exp to MPFR from several threads at once.
void ExpOn(std::int64_t target, std::size_t n, const double* x, double* y) noexcept;

// Highway's target bits (HWY_AVX3, HWY_AVX2, HWY_SSE4, HWY_SSSE3,
// HWY_NEON, HWY_SCALAR) of the targets compiled in, and of the one the kernels run.
std::int64_t CompiledTargets() noexcept;
std::int64_t ActiveTarget() noexcept;
// The elements of one step of the chosen target's main loops (its vectors
// times their lanes): the lengths below it and between its multiples take
// the loops' tails.
std::size_t GroupElements() noexcept;
// The name of a target bit ("AVX2"), Highway's name.
const char* TargetName(std::int64_t target) noexcept;

// Restricts the processor's targets to `targets` (0: all it runs again);
// the next kernel call chooses anew.  For the tests, which run every
// compiled target the machine can run.  x86-64: hwy::SetSupportedTargetsForTest.
void SetTargetsForTest(std::int64_t targets) noexcept;
// The targets this processor runs (within the restriction above).
std::int64_t SupportedTargets() noexcept;

}  // namespace kavlon::kernels
