// kavlon_ufuncs.cpp - the extension module kavlon._ufuncs: numpy ufuncs and
// fast scalar functions over the library's own routines.
//
// The ufunc loops run the vector kernels of the batch API
// (kavlon/batch_detail.hpp, src/kernels: Highway, the best instruction set
// the processor has), several elements at a time in each formula's order of
// evaluation; below kKernelMin elements, and for the two dry-air viscosities
// (which have no kernel), the loop calls the routine in frame/export_bodies.h that is
// the body of the export of the same name.  Both are built from the formulas
// of src/air and src/flow with the library's floating-point flags
// (-ffp-contract=off, no -ffast-math, SSE2), so each element is the very
// double the export returns, whichever path computes it, NaN included (every
// NaN written is the one quiet NaN).
//
// The names, arguments and docstrings come from kavlon._table, the one table
// of the exports; at import the module checks its kernels against it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL kavlon_ufuncs_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL kavlon_ufuncs_UFUNC_API
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fp/fpenv.h"
#include "frame/export_bodies.h"
#include "kavlon/batch_detail.hpp"
#include "kavlon/choice.hpp"
#include "kernels/kernels.h"

namespace {

namespace calls = kavlon::calls;

// Every loop and scalar call runs under the library's FpEnvGuard
// (fp/fpenv.h), as the exports do: numpy runs its loops in the thread's
// floating-point environment, normally the default one, and only when the
// caller changed it (rounding, flush-to-zero, ...) is the default installed
// for the loop and the caller's control bits given back afterwards, the
// exception flags the loop raised kept for numpy's errstate.  The cost: one
// read of the control register per loop call.
using kavlon::FpEnvFence1;
using kavlon::FpEnvGuard;

// The exception flags a loop raised itself are cleared again when it ends
// (FlagsKept, declared before the guard): numpy reads the flags after each
// ufunc call and warns for them, but the library computes in an environment
// of its own, where NaN and infinite inputs are values, not faults, and its
// routines compare quiet NaNs (which raises "invalid" on x86) in the scalar
// path but not in the vector kernels.  So a kavlon ufunc warns for nothing
// the scalar functions are silent on, whatever the number of elements; the
// flags raised before the loop (numpy's own casts of the inputs) stay.
// Two reads and one write of the status register per loop call.
#if defined(__x86_64__)
class FlagsKept {
  public:
    KAVLON_FPENV_INLINE FlagsKept() : flags_(kavlon::fpenv_detail::GetMxcsr() & kFlags) {}
    KAVLON_FPENV_INLINE ~FlagsKept() {
        using namespace kavlon::fpenv_detail;
        const std::uint32_t csr = GetMxcsr();
        if ((csr & kFlags) != flags_) SetMxcsr((csr & ~kFlags) | flags_);
    }
    FlagsKept(const FlagsKept&) = delete;
    FlagsKept& operator=(const FlagsKept&) = delete;

  private:
    static constexpr std::uint32_t kFlags = kavlon::fpenv_detail::MxcsrFlags;
    std::uint32_t flags_;
};
#elif defined(__aarch64__)
class FlagsKept {
  public:
    // FPSR: IOC, DZC, OFC, UFC, IXC (bits 0-4) and IDC (bit 7).
    KAVLON_FPENV_INLINE FlagsKept() { asm volatile("mrs %0, fpsr" : "=r"(fpsr_) : : "memory"); }
    KAVLON_FPENV_INLINE ~FlagsKept() { asm volatile("msr fpsr, %0" : : "r"(fpsr_) : "memory"); }
    FlagsKept(const FlagsKept&) = delete;
    FlagsKept& operator=(const FlagsKept&) = delete;

  private:
    std::uint64_t fpsr_;
};
#else
// Elsewhere (x86 with its x87 flags too) through the C library.
class FlagsKept {
  public:
    FlagsKept() { std::fegetexceptflag(&flags_, FE_ALL_EXCEPT); }
    ~FlagsKept() { std::fesetexceptflag(&flags_, FE_ALL_EXCEPT); }
    FlagsKept(const FlagsKept&) = delete;
    FlagsKept& operator=(const FlagsKept&) = delete;

  private:
    std::fexcept_t flags_;
};
#endif

// A kernel: one export as nin doubles in, nout out-pointers and a status.
// LFEQall, with its integer mode and its status output, has loops of its
// own (LFELoop) and no eval here.
struct Kernel {
    const char* name;  // the Python name, as in kavlon._table
    int nin;
    int nout;
    KavlonStatus (*eval)(const double* a, double* const* o);
};

// The calibration mode of LFEQall from an integral value of any width: 0 and
// 1 select the calibration; every other value is an invalid mode, given to
// the routine as -1 (itself neither 0 nor 1) so that it returns
// StatusLFEModeInvalid, instead of being wrapped modulo 2^32 into range.
inline int32_t LFEMode(double m) { return m == 0.0 ? 0 : (m == 1.0 ? 1 : -1); }
inline int32_t LFEMode(int64_t m) { return m == 0 ? 0 : (m == 1 ? 1 : -1); }

KavlonStatus EvalLFE(const double* a, int32_t mode, double* const* o) {
    return calls::LFEQall(a[0], a[1], a[2], a[3], a[4], a[5], a[6], mode, a[8], a[9], a[10], a[11],
                          a[12], a[13], o[0], o[1], o[2]);
}

// The kernels, one per export but LFEQall: nin doubles in, nout out.
//
// eval is the scalar routine of one element.  The vector path, where there
// is one (vector), runs the batch kernel on m elements of columns c (batch);
// conv[j] converts input j to the unit of the kernel first, the very
// operation the export performs (frame/export_bodies.h: hPa, degC and % of the *2
// exports), so that the kernel receives the export's doubles.
namespace bd = kavlon::batch::detail;
using bd::Column;

enum class Conv { None, HectopascalToPa, CelsiusToKelvin, PercentToFraction };

inline double Convert(Conv c, double x) {
    switch (c) {
        case Conv::HectopascalToPa:
            return x * calls::HectopascalToPa;
        case Conv::CelsiusToKelvin:
            return x + calls::CelsiusToKelvin;
        case Conv::PercentToFraction:
            return x * calls::PercentToFraction;
        case Conv::None:
            break;
    }
    return x;
}

constexpr Conv N = Conv::None, HPA = Conv::HectopascalToPa, DEGC = Conv::CelsiusToKelvin,
               PCT = Conv::PercentToFraction;

struct KDensityAir {
    static constexpr int nin = 3, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::DensityAir(a[0], a[1], a[2], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::DensityAir(m, c[0], c[1], c[2], o[0]);
    }
};
struct KDensityAir2 {
    static constexpr int nin = 3, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::DensityAir2(a[0], a[1], a[2], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {HPA, DEGC, PCT};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::DensityAir(m, c[0], c[1], c[2], o[0]);
    }
};
struct KDensityAirH {
    static constexpr int nin = 5, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::DensityAirH(a[0], a[1], a[2], a[3], a[4], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::DensityAirH(m, c[0], c[1], c[2], c[3], c[4], o[0]);
    }
};
// The dry-air viscosity is a short polynomial without an exponential: no
// kernel, the scalar loop.
struct KViscosityDryAirKw {
    static constexpr int nin = 1, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::ViscosityDryAirKW(a[0], o[0]);
    }
    static constexpr bool vector = false;
};
struct KViscosityDryAirKw2 {
    static constexpr int nin = 1, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::ViscosityDryAirKW2(a[0], o[0]);
    }
    static constexpr bool vector = false;
};
struct KViscosityHumAirKw {
    static constexpr int nin = 3, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::ViscosityHumAirKW(a[0], a[1], a[2], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::ViscosityHumAir(m, c[0], c[1], c[1], c[2], o[0]);  // Th = T
    }
};
struct KViscosityHumAirKw2 {
    static constexpr int nin = 3, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::ViscosityHumAirKW2(a[0], a[1], a[2], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {HPA, DEGC, PCT};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::ViscosityHumAir(m, c[0], c[1], c[1], c[2], o[0]);  // Th = T
    }
};
struct KViscosityHumAirKwh {
    static constexpr int nin = 4, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::ViscosityHumAirKWH(a[0], a[1], a[2], a[3], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::ViscosityHumAir(m, c[0], c[1], c[2], c[3], o[0]);
    }
};
// Qv and Qm of the nozzle are NozzleFlows' first two flows (flow/nozzle.h),
// which do not depend on the normal state: the kernel of the three flows
// with the flowing state in its place, writing one flow.
struct KNozzleQvPtb {
    static constexpr int nin = 5, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::NozzleQvPTB(a[0], a[1], a[2], a[3], a[4], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::NozzleQall(m, c[0], c[1], c[2], c[0], c[1], c[2], c[3], c[4], o[0], nullptr, nullptr);
    }
};
struct KNozzleQmPtb {
    static constexpr int nin = 5, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::NozzleQmPTB(a[0], a[1], a[2], a[3], a[4], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::NozzleQall(m, c[0], c[1], c[2], c[0], c[1], c[2], c[3], c[4], nullptr, o[0], nullptr);
    }
};
struct KNozzleQnPtb {
    static constexpr int nin = 8, nout = 1;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::NozzleQnPTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], o[0]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N, N, N, N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::NozzleQall(m, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], nullptr, nullptr, o[0]);
    }
};
struct KNozzleQallPtb {
    static constexpr int nin = 8, nout = 3;
    static KavlonStatus eval(const double* a, double* const* o) {
        return calls::NozzleQallPTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], o[0], o[1],
                                    o[2]);
    }
    static constexpr bool vector = true;
    static constexpr Conv conv[nin] = {N, N, N, N, N, N, N, N};
    static void batch(std::size_t m, const Column* c, double* const* o) {
        bd::NozzleQall(m, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], o[0], o[1], o[2]);
    }
};

// The table of the kernels, in the order of kavlon._table; lfe_qall has
// its own loops below (the mode, the status output).
const Kernel kKernels[] = {
    {"density_air", KDensityAir::nin, KDensityAir::nout, KDensityAir::eval},
    {"density_air2", KDensityAir2::nin, KDensityAir2::nout, KDensityAir2::eval},
    {"density_air_h", KDensityAirH::nin, KDensityAirH::nout, KDensityAirH::eval},
    {"viscosity_dry_air_kw", KViscosityDryAirKw::nin, KViscosityDryAirKw::nout,
     KViscosityDryAirKw::eval},
    {"viscosity_dry_air_kw2", KViscosityDryAirKw2::nin, KViscosityDryAirKw2::nout,
     KViscosityDryAirKw2::eval},
    {"viscosity_hum_air_kw", KViscosityHumAirKw::nin, KViscosityHumAirKw::nout,
     KViscosityHumAirKw::eval},
    {"viscosity_hum_air_kw2", KViscosityHumAirKw2::nin, KViscosityHumAirKw2::nout,
     KViscosityHumAirKw2::eval},
    {"viscosity_hum_air_kwh", KViscosityHumAirKwh::nin, KViscosityHumAirKwh::nout,
     KViscosityHumAirKwh::eval},
    {"nozzle_qv_ptb", KNozzleQvPtb::nin, KNozzleQvPtb::nout, KNozzleQvPtb::eval},
    {"nozzle_qm_ptb", KNozzleQmPtb::nin, KNozzleQmPtb::nout, KNozzleQmPtb::eval},
    {"nozzle_qn_ptb", KNozzleQnPtb::nin, KNozzleQnPtb::nout, KNozzleQnPtb::eval},
    {"nozzle_qall_ptb", KNozzleQallPtb::nin, KNozzleQallPtb::nout, KNozzleQallPtb::eval},
    {"lfe_qall", 14, 3, nullptr},
};
constexpr int kLFEModeIndex = 7;
constexpr int kMaxIn = 14;
constexpr int kMaxOut = 3;
// A failing element's flows: the library's one NaN, as any NaN it writes.
constexpr double kNaN = kavlon::QuietNaN;

// ---- ufunc loops --------------------------------------------------------

// Below this many elements a loop calls the scalar routine element by
// element: the kernel's fixed cost (the dispatch target, the guard, a
// partial vector) would outweigh its speed.  _ufuncs._set_kernel_min changes
// it, for the tests (each path on the same data) and the benchmark (the
// scalar loop on large arrays).
constexpr npy_intp kKernelMinDefault = 8;
std::atomic<npy_intp> gKernelMin{kKernelMinDefault};

// Elements per block where an argument is strided (or converted): its
// values are gathered into a block on the stack, and a strided output is
// written from one, so the kernels see plain arrays and nothing is
// allocated.  A contiguous argument (step one double) is used in place, one
// repeated value (step 0) as a column of step 0; with every argument so, a
// loop call is one kernel call.
constexpr npy_intp kBlock = 256;

constexpr npy_intp kDouble = sizeof(double);

template <typename T>
T Load(const char* p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// The input column j of the block [i, i + m): the data in place, or
// gathered (and converted) into buf.
inline Column InputColumn(const char* base, npy_intp step, Conv conv, npy_intp i, npy_intp m,
                          double* buf) {
    if (step == 0) {
        if (conv == Conv::None) return Column{reinterpret_cast<const double*>(base), 0};
        double x = Load<double>(base);
        FpEnvFence1(x);  // no operation on it before the guard
        buf[0] = Convert(conv, x);
        return Column{buf, 0};
    }
    const char* p = base + i * step;
    if (step == kDouble && conv == Conv::None) return Column{reinterpret_cast<const double*>(p), 1};
    if (conv == Conv::None) {
        for (npy_intp k = 0; k < m; ++k)
            buf[k] = Load<double>(p + k * step);
    } else {
        for (npy_intp k = 0; k < m; ++k) {
            double x = Load<double>(p + k * step);
            FpEnvFence1(x);
            buf[k] = Convert(conv, x);
        }
    }
    return Column{buf, 1};
}

inline bool InPlace(npy_intp step, Conv conv) {
    return conv == Conv::None && (step == kDouble || step == 0);
}

inline void Scatter(char* base, npy_intp step, npy_intp i, npy_intp m, const double* buf) {
    char* p = base + i * step;
    for (npy_intp k = 0; k < m; ++k)
        std::memcpy(p + k * step, &buf[k], sizeof(double));
}

// The vector path of kernel K (inside the loop's guard; each kernel call
// installs its own, which then finds the default environment).
template <class K>
void VectorLoop(char** args, npy_intp n, const npy_intp* steps) {
    constexpr int nargs = K::nin + K::nout;
    bool blocks = false;
    for (int j = 0; j < K::nin; ++j)
        blocks = blocks || !InPlace(steps[j], K::conv[j]);
    for (int j = K::nin; j < nargs; ++j)
        blocks = blocks || steps[j] != kDouble;
    alignas(64) double buf[nargs][kBlock];
    const npy_intp block = blocks ? kBlock : n;
    for (npy_intp i = 0; i < n; i += block) {
        const npy_intp m = std::min(block, n - i);
        Column c[K::nin];
        double* o[K::nout];
        for (int j = 0; j < K::nin; ++j)
            c[j] = InputColumn(args[j], steps[j], K::conv[j], i, m, buf[j]);
        for (int j = 0; j < K::nout; ++j)
            o[j] = steps[K::nin + j] == kDouble
                       ? reinterpret_cast<double*>(args[K::nin + j] + i * kDouble)
                       : buf[K::nin + j];
        K::batch(static_cast<std::size_t>(m), c, o);
        for (int j = 0; j < K::nout; ++j)
            if (steps[K::nin + j] != kDouble)
                Scatter(args[K::nin + j], steps[K::nin + j], i, m, buf[K::nin + j]);
    }
}

// The loop of kernel K.  Only StatusOk can occur for these exports; a
// failing element would give NaN.
template <class K>
void KernelLoop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    constexpr int nargs = K::nin + K::nout;
    const npy_intp n = dims[0];
    const FlagsKept flags;  // before the guard: cleared after it gives back the control bits
    const FpEnvGuard guard;
    if constexpr (K::vector) {
        if (n >= gKernelMin.load(std::memory_order_relaxed)) {
            VectorLoop<K>(args, n, steps);
            return;
        }
    }
    char* p[nargs];
    npy_intp step[nargs];
    for (int j = 0; j < nargs; ++j)
        p[j] = args[j], step[j] = steps[j];
    // numpy hands inner loops aligned data (it buffers what is not), so
    // the results go straight to their elements, as to an export's
    // out-pointers.
    for (npy_intp i = 0; i < n; ++i) {
        double a[K::nin];
        double* o[K::nout];
        for (int j = 0; j < K::nin; ++j) {
            a[j] = *reinterpret_cast<const double*>(p[j]);
            FpEnvFence1(a[j]);  // no operation on it before the guard
        }
        for (int j = 0; j < K::nout; ++j)
            o[j] = reinterpret_cast<double*>(p[K::nin + j]);
        if (K::eval(a, o) != StatusOk)
            for (int j = 0; j < K::nout; ++j)
                *o[j] = kNaN;
        for (int j = 0; j < nargs; ++j)
            p[j] += step[j];
    }
}

// The vector path of lfe_qall: the mode of each element as the int32 the
// routine takes (LFEMode, gathered into a block), the statuses per element
// from the kernel, NaN flows where an element failed (the kernel leaves
// them untouched, as the export does).
template <class ModeT>
void LFEVectorLoop(char** args, npy_intp n, const npy_intp* steps) {
    constexpr int nin = 14, nout = 3;
    constexpr npy_intp kStatus = sizeof(KavlonStatus);
    static_assert(sizeof(KavlonStatus) == sizeof(int32_t));
    bool blocks = steps[kLFEModeIndex] != 0 || steps[nin + nout] != kStatus;
    for (int j = 0; j < nin; ++j)
        blocks = blocks || (j != kLFEModeIndex && !InPlace(steps[j], Conv::None));
    for (int j = nin; j < nin + nout; ++j)
        blocks = blocks || steps[j] != kDouble;
    alignas(64) double buf[nin + nout][kBlock];
    alignas(64) int32_t modes[kBlock];
    alignas(64) KavlonStatus status[kBlock];
    const npy_intp block = blocks ? kBlock : n;
    for (npy_intp i = 0; i < n; i += block) {
        const npy_intp m = std::min(block, n - i);
        Column c[nin];
        for (int j = 0; j < nin; ++j)
            if (j != kLFEModeIndex) c[j] = InputColumn(args[j], steps[j], Conv::None, i, m, buf[j]);
        bd::ColumnInt mode{modes, 1};
        if (steps[kLFEModeIndex] == 0) {
            modes[0] = LFEMode(Load<ModeT>(args[kLFEModeIndex]));
            mode.step = 0;
        } else {
            const char* p = args[kLFEModeIndex] + i * steps[kLFEModeIndex];
            for (npy_intp k = 0; k < m; ++k)
                modes[k] = LFEMode(Load<ModeT>(p + k * steps[kLFEModeIndex]));
        }
        double* o[nout];
        for (int j = 0; j < nout; ++j)
            o[j] = steps[nin + j] == kDouble
                       ? reinterpret_cast<double*>(args[nin + j] + i * kDouble)
                       : buf[nin + j];
        KavlonStatus* st = steps[nin + nout] == kStatus
                               ? reinterpret_cast<KavlonStatus*>(args[nin + nout] + i * kStatus)
                               : status;
        if (bd::LFEQall(static_cast<std::size_t>(m), c[0], c[1], c[2], c[3], c[4], c[5], c[6], mode,
                        c[8], c[9], c[10], c[11], c[12], c[13], o[0], o[1], o[2], st) != StatusOk) {
            for (npy_intp k = 0; k < m; ++k)
                if (st[k] != StatusOk) o[0][k] = o[1][k] = o[2][k] = kNaN;
        }
        for (int j = 0; j < nout; ++j)
            if (steps[nin + j] != kDouble)
                Scatter(args[nin + j], steps[nin + j], i, m, buf[nin + j]);
        if (st == status) {
            char* p = args[nin + nout] + i * steps[nin + nout];
            for (npy_intp k = 0; k < m; ++k)
                std::memcpy(p + k * steps[nin + nout], &status[k], sizeof(int32_t));
        }
    }
}

// lfe_qall: 14 inputs (the mode as int64 or as double), Qv, Qm, Qn and the
// int32 status.  A failing element gives NaN flows beside its status.
template <class ModeT>
void LFELoop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    const npy_intp n = dims[0];
    constexpr int nargs = 14 + 4;
    const FlagsKept flags;  // before the guard: cleared after it gives back the control bits
    const FpEnvGuard guard;
    if (n >= gKernelMin.load(std::memory_order_relaxed)) {
        LFEVectorLoop<ModeT>(args, n, steps);
        return;
    }
    char* p[nargs];
    for (int j = 0; j < nargs; ++j)
        p[j] = args[j];
    for (npy_intp i = 0; i < n; ++i) {
        double a[14];
        double* o[3] = {reinterpret_cast<double*>(p[14]), reinterpret_cast<double*>(p[15]),
                        reinterpret_cast<double*>(p[16])};
        for (int j = 0; j < 14; ++j)
            if (j != kLFEModeIndex) {
                std::memcpy(&a[j], p[j], sizeof(double));
                FpEnvFence1(a[j]);  // no operation on it before the guard
            }
        ModeT m;
        std::memcpy(&m, p[kLFEModeIndex], sizeof m);
        // The flows are written only on StatusOk, as by the export; else NaN.
        const KavlonStatus st = EvalLFE(a, LFEMode(m), o);
        if (st != StatusOk) *o[0] = *o[1] = *o[2] = kNaN;
        const int32_t st32 = st;
        std::memcpy(p[17], &st32, sizeof st32);
        for (int j = 0; j < nargs; ++j)
            p[j] += steps[j];
    }
}

constexpr int kKernelCount = sizeof kKernels / sizeof kKernels[0];

// Loop tables; numpy keeps pointers to them for the life of the process.
PyUFuncGenericFunction gKernelFuncs[kKernelCount][1] = {{KernelLoop<KDensityAir>},
                                                        {KernelLoop<KDensityAir2>},
                                                        {KernelLoop<KDensityAirH>},
                                                        {KernelLoop<KViscosityDryAirKw>},
                                                        {KernelLoop<KViscosityDryAirKw2>},
                                                        {KernelLoop<KViscosityHumAirKw>},
                                                        {KernelLoop<KViscosityHumAirKw2>},
                                                        {KernelLoop<KViscosityHumAirKwh>},
                                                        {KernelLoop<KNozzleQvPtb>},
                                                        {KernelLoop<KNozzleQmPtb>},
                                                        {KernelLoop<KNozzleQnPtb>},
                                                        {KernelLoop<KNozzleQallPtb>},
                                                        {nullptr}};
void* gKernelData[kKernelCount][1];
char gKernelTypes[kKernelCount][kMaxIn + kMaxOut];

// lfe_qall: first the loop with an integer mode (int8..int64, uint8..uint32
// and Python ints reach it by safe casting), then the one with a double
// mode (floats, uint64).
PyUFuncGenericFunction gLFEFuncs[2] = {LFELoop<int64_t>, LFELoop<double>};
void* gLFEData[2] = {nullptr, nullptr};
char gLFETypes[2 * 18];

// ---- scalar functions ---------------------------------------------------

// The argument names of each kernel, from the table (for error messages).
PyObject* gArgNames[kKernelCount];

// The package's errors of arguments (kavlon._errors), raised as the Python
// code raises them: the message, the function and the argument's name.
PyObject* gModeNotIntegral;   // ModeNotIntegralError (ValueError)
PyObject* gArgumentType;      // ArgumentTypeError (TypeError)
PyObject* gArgumentOverflow;  // ArgumentOverflowError (OverflowError)

void RaiseArgumentError(PyObject* type, PyObject* message, const char* function,
                        PyObject* argument) {
    if (!message) return;
    PyObject* e = PyObject_CallFunction(type, "OsO", message, function, argument);
    Py_DECREF(message);
    if (e) {
        PyErr_SetObject(type, e);
        Py_DECREF(e);
    }
}

bool ToDouble(PyObject* x, int kernel, int j, double* v) {
    *v = PyFloat_AsDouble(x);
    if (*v == -1.0 && PyErr_Occurred()) {
        PyObject* arg = PyTuple_GET_ITEM(gArgNames[kernel], j);
        const char* name = kKernels[kernel].name;
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            RaiseArgumentError(
                gArgumentOverflow,
                PyUnicode_FromFormat("kavlon.%s: argument %S is too large for a double (%R)", name,
                                     arg, x),
                name, arg);
        } else if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            RaiseArgumentError(
                gArgumentType,
                PyUnicode_FromFormat("kavlon.%s: argument %S must be a real number, not %s", name,
                                     arg, Py_TYPE(x)->tp_name),
                name, arg);
        }
        return false;
    }
    return true;
}

PyObject* Result(const double* o, int nout) {
    if (nout == 1) return PyFloat_FromDouble(o[0]);
    PyObject* t = PyTuple_New(nout);
    if (!t) return nullptr;
    for (int j = 0; j < nout; ++j) {
        PyObject* f = PyFloat_FromDouble(o[j]);
        if (!f) {
            Py_DECREF(t);
            return nullptr;
        }
        PyTuple_SET_ITEM(t, j, f);
    }
    return t;
}

// The scalar form of kernel K: Python floats and ints in; a float, or a
// tuple of floats, out; a non-zero status comes back as an int (the caller,
// kavlon/__init__.py, raises the matching KavlonError).
template <int K>
PyObject* Scalar(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    const Kernel& k = kKernels[K];
    if (nargs != k.nin) {
        PyErr_Format(PyExc_TypeError, "kavlon.%s takes %d arguments (%zd given)", k.name, k.nin,
                     nargs);
        return nullptr;
    }
    double a[kMaxIn], v[kMaxOut] = {};
    double* o[kMaxOut] = {&v[0], &v[1], &v[2]};
    for (int j = 0; j < k.nin; ++j)
        if (!ToDouble(args[j], K, j, &a[j])) return nullptr;
    KavlonStatus st;
    {
        const FpEnvGuard guard;
        for (int j = 0; j < k.nin; ++j)
            FpEnvFence1(a[j]);
        st = k.eval(a, o);
    }
    if (st != StatusOk) return PyLong_FromLong(st);
    return Result(v, k.nout);
}

// The calibration mode of a scalar call, as the package's array path takes
// it: a Python or numpy integer (outside int32 an invalid mode, never wrapped
// into range), or a Python or numpy float of integral value (1.0 is mode 1);
// a bool raises TypeError, a float that is not integral (1.5, NaN, inf)
// ValueError.
bool ScalarMode(PyObject* m, int32_t* mode) {
    PyObject* const kMode = PyTuple_GET_ITEM(gArgNames[kKernelCount - 1], kLFEModeIndex);
    if (PyBool_Check(m) || PyArray_IsScalar(m, Bool)) {
        RaiseArgumentError(
            gArgumentType,
            PyUnicode_FromString("kavlon.lfe_qall: mode must be an integer (0 or 1), not bool"),
            "lfe_qall", kMode);
        return false;
    }
    if (PyLong_Check(m) || PyArray_IsScalar(m, Integer)) {
        PyObject* i = PyNumber_Index(m);
        if (!i) return false;
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(i, &overflow);
        Py_DECREF(i);
        if (v == -1 && PyErr_Occurred()) return false;
        *mode = overflow ? -1 : LFEMode(static_cast<int64_t>(v));
        return true;
    }
    if (PyFloat_Check(m) || PyArray_IsScalar(m, Floating)) {
        const double v = PyFloat_AsDouble(m);
        if (v == -1.0 && PyErr_Occurred()) return false;
        if (!std::isfinite(v) || std::floor(v) != v) {
            // kavlon.ModeNotIntegralError, the ValueError of the array path.
            PyObject* e = PyObject_CallFunction(gModeNotIntegral, "sO", "lfe_qall", m);
            if (e) {
                PyErr_SetObject(gModeNotIntegral, e);
                Py_DECREF(e);
            }
            return false;
        }
        *mode = LFEMode(v);
        return true;
    }
    RaiseArgumentError(
        gArgumentType,
        PyUnicode_FromFormat("kavlon.lfe_qall: mode must be an integer (0 or 1), not %s",
                             Py_TYPE(m)->tp_name),
        "lfe_qall", kMode);
    return false;
}

PyObject* ScalarLFE(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    constexpr int K = kKernelCount - 1;
    if (nargs != 14) {
        PyErr_Format(PyExc_TypeError, "kavlon.lfe_qall takes 14 arguments (%zd given)", nargs);
        return nullptr;
    }
    double a[14], v[3] = {};
    double* o[3] = {&v[0], &v[1], &v[2]};
    for (int j = 0; j < 14; ++j)
        if (j != kLFEModeIndex && !ToDouble(args[j], K, j, &a[j])) return nullptr;
    int32_t mode;
    if (!ScalarMode(args[kLFEModeIndex], &mode)) return nullptr;
    a[kLFEModeIndex] = 0.0;  // unused: the mode travels as int32
    KavlonStatus st;
    {
        const FpEnvGuard guard;
        for (int j = 0; j < 14; ++j)
            FpEnvFence1(a[j]);
        st = EvalLFE(a, mode, o);
    }
    if (st != StatusOk) return PyLong_FromLong(st);
    return Result(v, 3);
}

// ---- the C loop of the benchmark -----------------------------------------

// _c_loop(name, out..., in...): a plain C loop over contiguous float64
// arrays calling the export's body (export_bodies.h) over the same routines, the floor the ufuncs
// are measured against (python/bench_ufuncs.py).  Only density_air and nozzle_qall_ptb.
const double* Data(PyObject* a, npy_intp n, bool writable) {
    if (!PyArray_Check(a) || PyArray_TYPE(reinterpret_cast<PyArrayObject*>(a)) != NPY_DOUBLE ||
        !PyArray_IS_C_CONTIGUOUS(reinterpret_cast<PyArrayObject*>(a)) ||
        PyArray_SIZE(reinterpret_cast<PyArrayObject*>(a)) != n ||
        (writable && !PyArray_ISWRITEABLE(reinterpret_cast<PyArrayObject*>(a)))) {
        PyErr_SetString(PyExc_TypeError, "_c_loop: contiguous float64 arrays of one size");
        return nullptr;
    }
    return static_cast<const double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(a)));
}

PyObject* CLoop(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 2 || !PyUnicode_Check(args[0]) || !PyArray_Check(args[1])) {
        PyErr_SetString(PyExc_TypeError, "_c_loop(name, out..., in...)");
        return nullptr;
    }
    const npy_intp n = PyArray_SIZE(reinterpret_cast<PyArrayObject*>(args[1]));
    const double* d[16];
    for (Py_ssize_t j = 1; j < nargs && j < 17; ++j)
        if (!(d[j - 1] = Data(args[j], n, true))) return nullptr;
    const char* name = PyUnicode_AsUTF8(args[0]);
    if (!name) return nullptr;
    const FpEnvGuard guard;
    if (std::strcmp(name, "density_air") == 0 && nargs == 5) {
        double* rho = const_cast<double*>(d[0]);
        const double *p = d[1], *T = d[2], *rh = d[3];
        for (npy_intp i = 0; i < n; ++i)
            (void)calls::DensityAir(p[i], T[i], rh[i], &rho[i]);
    } else if (std::strcmp(name, "nozzle_qall_ptb") == 0 && nargs == 12) {
        double *qv = const_cast<double*>(d[0]), *qm = const_cast<double*>(d[1]),
               *qn = const_cast<double*>(d[2]);
        const double* x = d[3];
        for (npy_intp i = 0; i < n; ++i)
            (void)calls::NozzleQallPTB(x[i], d[4][i], d[5][i], d[6][i], d[7][i], d[8][i], d[9][i],
                                       d[10][i], &qv[i], &qm[i], &qn[i]);
    } else {
        PyErr_SetString(PyExc_ValueError, "_c_loop: density_air or nozzle_qall_ptb");
        return nullptr;
    }
    Py_RETURN_NONE;
}

// _floor(nout, out..., in...): the benchmark's memory-traffic floor, a loop
// that reads the input arrays (float64) and writes the outputs (float64, or
// int32 for a status) with one addition per element: the bytes a ufunc
// call moves, without its arithmetic.
PyObject* Floor(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    const long nout = nargs > 0 ? PyLong_AsLong(args[0]) : -1;
    if (nout < 1 || nargs < nout + 2 || nargs > 24 || !PyArray_Check(args[1])) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "_floor(nout, out..., in...): up to 22 arrays");
        return nullptr;
    }
    const npy_intp n = PyArray_SIZE(reinterpret_cast<PyArrayObject*>(args[1]));
    const double* in[24];
    double* out[24];
    int32_t* status = nullptr;
    int nin = 0, nd = 0;
    for (Py_ssize_t j = 1; j < nargs; ++j) {
        auto* a = reinterpret_cast<PyArrayObject*>(args[j]);
        const bool isOut = j <= nout;
        if (isOut && PyArray_Check(args[j]) && PyArray_TYPE(a) == NPY_INT32 && !status &&
            PyArray_IS_C_CONTIGUOUS(a) && PyArray_SIZE(a) == n && PyArray_ISWRITEABLE(a)) {
            status = static_cast<int32_t*>(PyArray_DATA(a));
            continue;
        }
        const double* d = Data(args[j], n, isOut);
        if (!d) return nullptr;
        if (isOut)
            out[nd++] = const_cast<double*>(d);
        else
            in[nin++] = d;
    }
    // Column by column over blocks that stay in the first-level cache, so
    // that each pass is a plain vectorised loop and memory sees each input
    // read once and each output written once.
    alignas(64) double v[kBlock];
    for (npy_intp i = 0; i < n; i += kBlock) {
        const npy_intp m = std::min(kBlock, n - i);
        for (npy_intp e = 0; e < m; ++e)
            v[e] = 0.0;
        for (int k = 0; k < nin; ++k) {
            const double* x = in[k] + i;
            for (npy_intp e = 0; e < m; ++e)
                v[e] += x[e];
        }
        for (int k = 0; k < nd; ++k)
            std::memcpy(out[k] + i, v, static_cast<std::size_t>(m) * sizeof(double));
        if (status) std::memset(status + i, 0, static_cast<std::size_t>(m) * sizeof(int32_t));
    }
    Py_RETURN_NONE;
}

// _outside(rules, args): whether some argument may be out of range, for the
// range warnings of the package's functions at the cost of a comparison per
// number and one pass over a float64 array.  rules: a tuple of floats
// (position, low, high, ...); an argument is out of range below low or above
// high (NaN is neither).  True also for what is not tested here (another
// dtype, a layout that is not contiguous, an int beyond a double, an empty
// array): the package looks closer and builds the message (kavlon._ranges).
PyObject* Outside(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2 || !PyTuple_CheckExact(args[0]) || !PyTuple_CheckExact(args[1])) {
        PyErr_SetString(PyExc_TypeError, "_outside(rules, args): two tuples");
        return nullptr;
    }
    const Py_ssize_t nrules = PyTuple_GET_SIZE(args[0]) / 3;
    const Py_ssize_t nvalues = PyTuple_GET_SIZE(args[1]);
    for (Py_ssize_t r = 0; r < nrules; ++r) {
        PyObject* const* rule = &PyTuple_GET_ITEM(args[0], 3 * r);
        const double low = PyFloat_AsDouble(rule[1]), high = PyFloat_AsDouble(rule[2]);
        const auto at = static_cast<Py_ssize_t>(PyFloat_AsDouble(rule[0]));
        if (PyErr_Occurred()) return nullptr;
        if (at < 0 || at >= nvalues) Py_RETURN_TRUE;
        PyObject* x = PyTuple_GET_ITEM(args[1], at);
        if (PyFloat_CheckExact(x)) {
            const double v = PyFloat_AS_DOUBLE(x);
            if (v < low || v > high) Py_RETURN_TRUE;
            continue;
        }
        if (PyLong_CheckExact(x)) {
            const double v = PyLong_AsDouble(x);
            if (v == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();
                Py_RETURN_TRUE;
            }
            if (v < low || v > high) Py_RETURN_TRUE;
            continue;
        }
        if (!PyArray_CheckExact(x)) Py_RETURN_TRUE;
        auto* a = reinterpret_cast<PyArrayObject*>(x);
        const npy_intp n = PyArray_SIZE(a);
        if (PyArray_TYPE(a) != NPY_DOUBLE || !PyArray_ISALIGNED(a) || n == 0 ||
            !(PyArray_IS_C_CONTIGUOUS(a) || PyArray_IS_F_CONTIGUOUS(a)))
            Py_RETURN_TRUE;
        const double* v = static_cast<const double*>(PyArray_DATA(a));
        bool outside = false;
        for (npy_intp i = 0; i < n; ++i)
            outside |= (v[i] < low) | (v[i] > high);
        if (outside) Py_RETURN_TRUE;
    }
    Py_RETURN_FALSE;
}

// _set_kernel_min(n): the loops call the scalar routine below n elements
// and the kernels from n on; returns the previous n.  For the tests (every
// path on the same data) and the benchmark (the scalar loop on large
// arrays); 2**62 gives the scalar loops everywhere.
PyObject* SetKernelMin(PyObject*, PyObject* arg) {
    const long long v = PyLong_AsLongLong(arg);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    if (v < 0) {
        PyErr_SetString(PyExc_ValueError, "_set_kernel_min: n >= 0");
        return nullptr;
    }
    return PyLong_FromLongLong(gKernelMin.exchange(static_cast<npy_intp>(v)));
}

// _kernel_targets(): (the name of the target the kernels run, {name: bit}
// of the targets compiled in that this processor runs).
PyObject* KernelTargets(PyObject*, PyObject*) {
    namespace k = kavlon::kernels;
    PyObject* runs = PyDict_New();
    if (!runs) return nullptr;
    const std::int64_t compiled = k::CompiledTargets(), supported = k::SupportedTargets();
    for (int b = 0; b < 63; ++b) {
        const std::int64_t bit = std::int64_t{1} << b;
        if ((compiled & bit) == 0 || (supported & bit) == 0) continue;
        PyObject* v = PyLong_FromLongLong(bit);
        if (!v || PyDict_SetItemString(runs, k::TargetName(bit), v) != 0) {
            Py_XDECREF(v);
            Py_DECREF(runs);
            return nullptr;
        }
        Py_DECREF(v);
    }
    return Py_BuildValue("(sN)", k::TargetName(k::ActiveTarget()), runs);
}

// _set_targets_for_test(bits): restricts the kernels' choice to these
// targets (0: all again), so that the tests run every target the processor
// runs.
PyObject* SetTargetsForTest(PyObject*, PyObject* arg) {
    const long long v = PyLong_AsLongLong(arg);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    kavlon::kernels::SetTargetsForTest(v);
    Py_RETURN_NONE;
}

// _choice(): {"routines", "kernels", "runs", "processor", "compiled"}: what
// the library chose on this processor (kavlon::batch::Choice), and the
// names of the targets built in, best first.
PyObject* Choice(PyObject*, PyObject*) {
    const kavlon::batch::Dispatch d = kavlon::batch::Choice();
    std::string compiled;
    for (std::int64_t t = kavlon::kernels::CompiledTargets(); t != 0; t &= t - 1)
        compiled += std::string(compiled.empty() ? "" : " ") + kavlon::kernels::TargetName(t & -t);
    return Py_BuildValue("{s:s,s:s,s:s,s:s,s:s}", "routines", d.routines, "kernels", d.kernels,
                         "runs", d.runs, "processor", d.processor, "compiled", compiled.c_str());
}

// ---- the module -----------------------------------------------------------

#define KAVLON_SCALAR(i)                                                                 \
    {                                                                                    \
        nullptr, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Scalar<i>)), \
            METH_FASTCALL, nullptr                                                       \
    }
PyMethodDef gMethods[] = {
    KAVLON_SCALAR(0),
    KAVLON_SCALAR(1),
    KAVLON_SCALAR(2),
    KAVLON_SCALAR(3),
    KAVLON_SCALAR(4),
    KAVLON_SCALAR(5),
    KAVLON_SCALAR(6),
    KAVLON_SCALAR(7),
    KAVLON_SCALAR(8),
    KAVLON_SCALAR(9),
    KAVLON_SCALAR(10),
    KAVLON_SCALAR(11),
    {nullptr, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ScalarLFE)), METH_FASTCALL,
     nullptr},
    {"_c_loop", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CLoop)), METH_FASTCALL,
     "the benchmark's C loop over the inline routine"},
    {"_floor", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Floor)), METH_FASTCALL,
     "the benchmark's memory-traffic floor"},
    {"_outside", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Outside)),
     METH_FASTCALL, "whether some argument may be out of range (rules: position, low, high, ...)"},
    {"_set_kernel_min", SetKernelMin, METH_O,
     "below n elements the scalar loop, from n on the kernels; returns the previous n"},
    {"_kernel_targets", KernelTargets, METH_NOARGS,
     "(the kernels' target, {name: bit} of the targets this processor runs)"},
    {"_set_targets_for_test", SetTargetsForTest, METH_O,
     "restricts the kernels' targets to these bits (0: all)"},
    {"_choice", Choice, METH_NOARGS,
     "{routines, kernels, runs, processor, compiled}: what the library chose on this processor"},
    {nullptr, nullptr, 0, nullptr}};
#undef KAVLON_SCALAR
static_assert(sizeof gMethods / sizeof gMethods[0] == kKernelCount + 8);

PyModuleDef gModule = {PyModuleDef_HEAD_INIT,
                       "kavlon._ufuncs",
                       "numpy ufuncs and scalar functions over Kavlon's inline routines",
                       -1,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

// Adds kernel i's ufunc and scalar function to the module, with the names,
// argument names and docstrings of its row in the table.
bool AddKernel(PyObject* module, PyObject* docs_keep, PyObject* row, int i) {
    const Kernel& k = kKernels[i];
    PyObject* names = PyObject_GetAttrString(row, "arg_names");
    PyObject* nout = PyObject_GetAttrString(row, "ufunc_nout");
    PyObject* udoc = PyObject_GetAttrString(row, "ufunc_doc");
    PyObject* sdoc = PyObject_GetAttrString(row, "doc");
    bool ok = names && nout && udoc && sdoc && PyTuple_Check(names) && PyUnicode_Check(udoc) &&
              PyUnicode_Check(sdoc);
    const bool lfe = k.eval == nullptr;
    if (ok && (PyTuple_GET_SIZE(names) != k.nin || PyLong_AsLong(nout) != k.nout + (lfe ? 1 : 0))) {
        PyErr_Format(PyExc_ImportError,
                     "kavlon._ufuncs: %s has %d inputs and %d outputs, the table says otherwise",
                     k.name, k.nin, k.nout);
        ok = false;
    }
    PyObject* ufunc = nullptr;
    if (ok) {
        gArgNames[i] = names;
        Py_INCREF(names);
        ok = PyList_Append(docs_keep, udoc) == 0 && PyList_Append(docs_keep, sdoc) == 0;
    }
    if (ok) {
        const char* doc = PyUnicode_AsUTF8(udoc);  // kept alive in docs_keep
        if (lfe) {
            for (int t = 0; t < 2; ++t) {
                char* ty = gLFETypes + 18 * t;
                for (int j = 0; j < 17; ++j)
                    ty[j] = NPY_DOUBLE;
                ty[kLFEModeIndex] = t == 0 ? NPY_INT64 : NPY_DOUBLE;
                ty[17] = NPY_INT32;
            }
            ufunc = PyUFunc_FromFuncAndData(gLFEFuncs, gLFEData, gLFETypes, 2, 14, 4, PyUFunc_None,
                                            k.name, doc, 0);
        } else {
            gKernelData[i][0] = const_cast<Kernel*>(&k);
            for (int j = 0; j < k.nin + k.nout; ++j)
                gKernelTypes[i][j] = NPY_DOUBLE;
            ufunc = PyUFunc_FromFuncAndData(gKernelFuncs[i], gKernelData[i], gKernelTypes[i], 1,
                                            k.nin, k.nout, PyUFunc_None, k.name, doc, 0);
        }
        ok = ufunc && PyModule_AddObject(module, k.name, ufunc) == 0;
        if (!ok) Py_XDECREF(ufunc);
    }
    if (ok) {
        PyMethodDef& m = gMethods[i];
        m.ml_name = k.name;
        m.ml_doc = PyUnicode_AsUTF8(sdoc);
        PyObject* f = PyCFunction_NewEx(&m, nullptr, nullptr);
        PyObject* key = PyUnicode_FromFormat("scalar_%s", k.name);
        ok = f && key && PyModule_AddObject(module, PyUnicode_AsUTF8(key), f) == 0;
        if (!ok) Py_XDECREF(f);
        Py_XDECREF(key);
    }
    Py_XDECREF(names);
    Py_XDECREF(nout);
    Py_XDECREF(udoc);
    Py_XDECREF(sdoc);
    return ok;
}

}  // namespace

PyMODINIT_FUNC PyInit__ufuncs(void) {
    import_array();
    import_umath();
    PyObject* errors = PyImport_ImportModule("kavlon._errors");
    if (!errors) return nullptr;
    gModeNotIntegral = PyObject_GetAttrString(errors, "ModeNotIntegralError");
    gArgumentType = PyObject_GetAttrString(errors, "ArgumentTypeError");
    gArgumentOverflow = PyObject_GetAttrString(errors, "ArgumentOverflowError");
    Py_DECREF(errors);
    if (!gModeNotIntegral || !gArgumentType || !gArgumentOverflow) return nullptr;

    PyObject* table = PyImport_ImportModule("kavlon._table");
    if (!table) return nullptr;
    PyObject* rows = PyObject_GetAttrString(table, "UFUNC_ROWS");
    Py_DECREF(table);
    if (!rows) return nullptr;
    PyObject* module = PyModule_Create(&gModule);
    PyObject* keep = PyList_New(0);
    bool ok = module && keep && PyDict_Check(rows);
    for (int i = 0; ok && i < kKernelCount; ++i) {
        PyObject* row = PyDict_GetItemString(rows, kKernels[i].name);  // borrowed
        if (!row) {
            PyErr_Format(PyExc_ImportError, "kavlon._ufuncs: %s is not in kavlon._table",
                         kKernels[i].name);
            ok = false;
        } else {
            ok = AddKernel(module, keep, row, i);
        }
    }
    if (ok && PyDict_Size(rows) != kKernelCount) {
        PyErr_SetString(PyExc_ImportError, "kavlon._ufuncs: kavlon._table has other functions");
        ok = false;
    }
    Py_DECREF(rows);
    if (ok) {
        ok = PyModule_AddObject(module, "_docs", keep) == 0;
        if (ok) keep = nullptr;
    }
    if (ok) ok = PyModule_AddFunctions(module, &gMethods[kKernelCount]) == 0;
    Py_XDECREF(keep);
    if (!ok) {
        Py_XDECREF(module);
        return nullptr;
    }
    return module;
}
