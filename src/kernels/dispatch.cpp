// dispatch.cpp - the choice of the dispatch target, and the entry points of
// the kernels: each runs its target's kernel inside the library's
// floating-point guard, once per call.
#include <hwy/targets.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "fp/fpenv.h"
#include "kernels/kernels.h"
#include "kernels/os_targets.h"
#include "kernels/table.h"

// The tables of the targets built (target.cpp, once per target; CMake
// defines KAVLON_KERNELS_<TARGET> for each), best first.
#define KAVLON_KERNEL_TABLE(ns)     \
    namespace kavlon::kernels::ns { \
    extern const KernelTable Table; \
    }
#if defined(KAVLON_KERNELS_AVX3)
KAVLON_KERNEL_TABLE(N_AVX3)
#endif
#if defined(KAVLON_KERNELS_AVX2)
KAVLON_KERNEL_TABLE(N_AVX2)
#endif
#if defined(KAVLON_KERNELS_SSE4)
KAVLON_KERNEL_TABLE(N_SSE4)
#endif
#if defined(KAVLON_KERNELS_SSSE3)
KAVLON_KERNEL_TABLE(N_SSSE3)
#endif
#if defined(KAVLON_KERNELS_NEON)
KAVLON_KERNEL_TABLE(N_NEON)
#endif
KAVLON_KERNEL_TABLE(N_SCALAR)
#undef KAVLON_KERNEL_TABLE

namespace kavlon::kernels {

namespace {

const KernelTable* const Compiled[] = {
#if defined(KAVLON_KERNELS_AVX3)
    &N_AVX3::Table,
#endif
#if defined(KAVLON_KERNELS_AVX2)
    &N_AVX2::Table,
#endif
#if defined(KAVLON_KERNELS_SSE4)
    &N_SSE4::Table,
#endif
#if defined(KAVLON_KERNELS_SSSE3)
    &N_SSSE3::Table,
#endif
#if defined(KAVLON_KERNELS_NEON)
    &N_NEON::Table,
#endif
    &N_SCALAR::Table,  // runs everywhere: the last choice
};

#if HWY_ARCH_X86
// Highway's detection less the targets whose registers the OS does not save
// (os_targets.h); Highway's ChosenTarget records that a choice was made and
// is reset by hwy::SetSupportedTargetsForTest.  (Called when a choice is
// made, not per kernel call.)
std::int64_t Supported() { return ProcessorTargets(); }
bool ChoiceValid() { return hwy::GetChosenTarget().IsInitialized(); }
void ChoiceMade(std::int64_t supported) { hwy::GetChosenTarget().Update(supported); }
void Restrict(std::int64_t targets) { hwy::SetSupportedTargetsForTest(targets); }
#else
// AArch64: NEON is part of the architecture; the targets are known when
// built.  The restriction for the tests is kept here.
std::atomic<std::int64_t> restriction{0};
std::atomic<bool> valid{false};
std::int64_t Supported() {
    const std::int64_t all = HWY_NEON | HWY_SCALAR;
    const std::int64_t r = restriction.load();
    return (r != 0 && (all & r) != 0) ? (all & r) : all;
}
bool ChoiceValid() { return valid.load(); }
void ChoiceMade(std::int64_t) { valid.store(true); }
void Restrict(std::int64_t targets) {
    restriction.store(targets);
    valid.store(false);
}
#endif

std::atomic<const KernelTable*> chosen{nullptr};

const KernelTable& Choose() {
    const std::int64_t supported = Supported();
    const KernelTable* pick = Compiled[sizeof Compiled / sizeof Compiled[0] - 1];
    for (const KernelTable* t : Compiled) {
        if ((t->target & supported) != 0) {
            pick = t;
            break;
        }
    }
    chosen.store(pick);
    ChoiceMade(supported);
    return *pick;
}

// The table of the chosen target: after the first call an atomic load and a
// test.
const KernelTable& Active() {
    const KernelTable* t = chosen.load(std::memory_order_acquire);
    if (t != nullptr && ChoiceValid()) [[likely]]
        return *t;
    return Choose();
}

// The table of a compiled target (the last, SCALAR, for any other bit).
const KernelTable& TableOf(std::int64_t target) {
    for (const KernelTable* t : Compiled) {
        if (t->target == target) return *t;
    }
    return *Compiled[sizeof Compiled / sizeof Compiled[0] - 1];
}

}  // namespace

std::int64_t CompiledTargets() noexcept {
    std::int64_t bits = 0;
    for (const KernelTable* t : Compiled)
        bits |= t->target;
    return bits;
}

std::int64_t ActiveTarget() noexcept { return Active().target; }

std::size_t GroupElements() noexcept { return Active().group; }

const char* TargetName(std::int64_t target) noexcept { return hwy::TargetName(target); }

void SetTargetsForTest(std::int64_t targets) noexcept { Restrict(targets); }

std::int64_t SupportedTargets() noexcept { return Supported(); }

void ExpOn(std::int64_t target, std::size_t n, const double* x, double* y) noexcept {
    const KernelTable& k = TableOf(target);
    const FpEnvGuard guard;
    k.Exp(n, x, y);
}

void Exp(std::size_t n, const double* x, double* y) noexcept {
    const KernelTable& k = Active();
    const FpEnvGuard guard;
    k.Exp(n, x, y);
}

}  // namespace kavlon::kernels

// The composite kernels: the chosen target's, inside the guard, once per
// call.
namespace kavlon::batch::detail {

using kernels::Active;

void DensityAir(std::size_t n, Column p, Column T, Column rh, double* rho) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    k.DensityAir(n, p, T, rh, rho);
}

void DensityAirH(std::size_t n, Column p, Column T, Column rh_h, Column p_h, Column T_h,
                 double* rho) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    k.DensityAirH(n, p, T, rh_h, p_h, T_h, rho);
}

void ViscosityHumAir(std::size_t n, Column p, Column T, Column Th, Column rh,
                     double* eta) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    k.ViscosityHumAir(n, p, T, Th, rh, eta);
}

void NozzleQall(std::size_t n, Column p, Column T, Column rh, Column p_n, Column T_n, Column rh_n,
                Column K, Column k, double* Qv, double* Qm, double* Qn) noexcept {
    const auto& t = Active();
    const FpEnvGuard guard;
    t.NozzleQall(n, p, T, rh, p_n, T_n, rh_n, K, k, Qv, Qm, Qn);
}

KavlonStatus LFEQall(std::size_t n, Column dp, Column p, Column T, Column rh, Column p_n,
                     Column T_n, Column rh_n, ColumnInt mode, Column s, Column d, Column c0,
                     Column c1, Column c2, Column c3, double* Qv, double* Qm, double* Qn,
                     KavlonStatus* status) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    return k.LFEQall(n, dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3, Qv, Qm, Qn,
                     status);
}

void MoleFractionFromDewPoint(std::size_t n, int phase, Column Td, Column p_m,
                              double* xv) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    k.MoleFractionFromDewPoint(n, phase, Td, p_m, xv);
}

void DewPointFromMoleFraction(std::size_t n, int phase, Column xv, Column p_m,
                              double* Td) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    k.DewPointFromMoleFraction(n, phase, xv, p_m, Td);
}

void DensityOfEdition(std::size_t n, int equation, Column p, Column T, Column xv, Column xCO2,
                      double* rho) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    k.DensityOfEdition(n, equation, p, T, xv, xCO2, rho);
}

void DensityFromDewPoint(std::size_t n, int equation, int phase, Column p, Column T, Column Td,
                         Column p_m, Column xCO2, double* rho) noexcept {
    const auto& k = Active();
    const FpEnvGuard guard;
    k.DensityFromDewPoint(n, equation, phase, p, T, Td, p_m, xCO2, rho);
}

}  // namespace kavlon::batch::detail
