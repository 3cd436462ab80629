// target.cpp - the vector kernels for one dispatch target.
//
// Compiled once for each target (src/kernels/CMakeLists.txt), with that
// target's instruction set on the command line and Highway restricted to it
// (HWY_COMPILE_ONLY_STATIC, or HWY_COMPILE_ONLY_SCALAR for the portable one),
// so that the formula templates of src/air and src/flow, instantiated here
// with Lane, are compiled for the same instruction set as the vector
// operations inside them.  Everything defined here is in
// kavlon::kernels::HWY_NAMESPACE (a test reads the object files to hold
// that), and it reaches scalar code only through functions compiled for the
// baseline processor elsewhere (ExpLaneFallback).
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "air/density.h"
#include "air/editions.h"
#include "air/humidity.h"
#include "air/moist_air.h"
#include "air/real.h"
#include "air/viscosity.h"
#include "flow/flows.h"
#include "flow/lfe.h"
#include "flow/nozzle.h"
#include "kernels/lanes-inl.h"
#include "kernels/table.h"

namespace kavlon::kernels::HWY_NAMESPACE {

namespace {

// The vectors of a kernel's main loop: each formula issued for Unroll
// vectors at once (Group, lanes-inl.h), so that the latencies of one
// vector's divisions and exp overlap the others' work.  The counts are the
// fastest measured for the density (bench/run_kernels, AMD EPYC of family
// 26): four 128- or 256-bit vectors; two 512-bit ones, which fill the
// registers sooner.  The portable target stays at one element.
// KAVLON_KERNEL_UNROLL overrides the count (to measure another); 1 is the
// plain loop.
#if defined(KAVLON_KERNEL_UNROLL)
constexpr std::size_t Unroll = KAVLON_KERNEL_UNROLL;
#elif HWY_TARGET == HWY_SCALAR
constexpr std::size_t Unroll = 1;
#elif HWY_TARGET == HWY_AVX3
constexpr std::size_t Unroll = 2;
#else
constexpr std::size_t Unroll = 4;
#endif
// The exp alone: one 256-bit vector at a time was the fastest on AVX2
// (four took 1.06 of its time), the others as above.
#if defined(KAVLON_KERNEL_UNROLL)
constexpr std::size_t ExpUnroll = KAVLON_KERNEL_UNROLL;
#elif HWY_TARGET == HWY_AVX2
constexpr std::size_t ExpUnroll = 1;
#else
constexpr std::size_t ExpUnroll = Unroll;
#endif
// The flows hold three results and the normal density per element in
// registers: one 256- or 512-bit vector at a time was the fastest; of
// 128-bit ones two for the nozzle, four for the laminar flow element (its
// gas issued for the four, then each vector's flows).
#if defined(KAVLON_KERNEL_UNROLL)
constexpr std::size_t NozzleUnroll = KAVLON_KERNEL_UNROLL;
constexpr std::size_t LfeUnroll = KAVLON_KERNEL_UNROLL;
#elif HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
constexpr std::size_t NozzleUnroll = 1;
constexpr std::size_t LfeUnroll = 1;
#else
constexpr std::size_t NozzleUnroll = 2;
constexpr std::size_t LfeUnroll = 4;
#endif

// KAVLON_BODY - a body of Run (below) built into its loop, whole: left to
// itself the compiler calls the body of a group as a function, and the
// group's vectors then pass through memory on every call.  The nozzle's
// bodies, one 256- or 512-bit vector at a time, are left to the compiler:
// built in whole they were slower.
#define KAVLON_BODY __attribute__((always_inline))

// Element i.. of a column: N consecutive values, or the one value N times.
inline V LoadColumn(Column c, std::size_t i) {
    return c.step != 0 ? hn::LoadU(D(), c.data + i) : hn::Set(D(), *c.data);
}

// Run - a kernel over n elements: `body(x, y)` computes the outputs y[O] of
// one vector of elements (x and y of type Lane) or of U vectors (type
// Group<U>) from their inputs x[I]; body is one generic lambda, the same
// formula for both.  Groups of U vectors first, then whole vectors,
// then the last n mod N elements through stack buffers, padded with the
// tail's first element (whose results are dropped).  An output pointer may
// be null (not wanted).  Each element is loaded before its outputs are
// stored, so an output may be the very array of an input.
template <std::size_t U = Unroll, std::size_t I, std::size_t O, class Body>
HWY_INLINE void Run(std::size_t n, const Column (&in)[I], double* const (&out)[O], Body body) {
    const D d;
    const std::size_t N = hn::Lanes(d);
    std::size_t i = 0;
    if constexpr (U > 1) {
        Group<U> x[I], y[O];
        for (; i + U * N <= n; i += U * N) {
            for (std::size_t k = 0; k < I; ++k) {
                for (std::size_t u = 0; u < U; ++u)
                    x[k].l[u].v = LoadColumn(in[k], i + u * N);
            }
            body(x, y);
            for (std::size_t k = 0; k < O; ++k) {
                if (out[k] == nullptr) continue;
                for (std::size_t u = 0; u < U; ++u)
                    hn::StoreU(y[k].l[u].v, d, out[k] + i + u * N);
            }
        }
    }
    Lane x[I], y[O];
    for (; i + N <= n; i += N) {
        for (std::size_t k = 0; k < I; ++k)
            x[k].v = LoadColumn(in[k], i);
        body(x, y);
        for (std::size_t k = 0; k < O; ++k) {
            if (out[k] != nullptr) hn::StoreU(y[k].v, d, out[k] + i);
        }
    }
    if (i == n) return;
    const std::size_t rest = n - i;
    alignas(64) double buf[MaxLanes];
    for (std::size_t k = 0; k < I; ++k) {
        for (std::size_t l = 0; l < N; ++l)
            buf[l] = in[k].data[(i + (l < rest ? l : 0)) * in[k].step];
        x[k].v = hn::Load(d, buf);
    }
    body(x, y);
    for (std::size_t k = 0; k < O; ++k) {
        if (out[k] == nullptr) continue;
        hn::Store(y[k].v, d, buf);
        for (std::size_t l = 0; l < rest; ++l)
            out[k][i + l] = buf[l];
    }
}

void ExpLoop(std::size_t n, const double* x, double* y) {
    const Column in[1] = {{x, 1}};
    double* const out[1] = {y};
    Run<ExpUnroll>(n, in, out, [](const auto* a, auto* r) KAVLON_BODY { r[0] = Exp(a[0]); });
}

// The composite routines of src/air and src/flow, lane by lane: the same
// formula templates called in the same order on the same values as the
// scalar routine named beside each, every result through Written as the
// scalar one through WriteResult.

// DensityAirH (air/density.h); DensityAir is DensityAirH at (p, T).
void DensityAirHLoop(std::size_t n, Column p, Column T, Column rh_h, Column p_h, Column T_h,
                     double* rho) {
    const Column in[5] = {p, T, rh_h, p_h, T_h};
    double* const out[1] = {rho};
    Run(n, in, out, [](const auto* a, auto* r) KAVLON_BODY {
        r[0] = Written(kavlon::DensityOfMoistAir(a[0], a[1], a[2], a[3], a[4]));
    });
}

void DensityAirLoop(std::size_t n, Column p, Column T, Column rh, double* rho) {
    const Column in[3] = {p, T, rh};
    double* const out[1] = {rho};
    Run(n, in, out, [](const auto* a, auto* r) KAVLON_BODY {
        r[0] = Written(kavlon::DensityOfMoistAir(a[0], a[1], a[2], a[0], a[1]));
    });
}

// ViscosityHumAir (air/viscosity.h).
void ViscosityHumAirLoop(std::size_t n, Column p, Column T, Column Th, Column rh, double* eta) {
    const Column in[4] = {p, T, Th, rh};
    double* const out[1] = {eta};
    Run(n, in, out, [](const auto* a, auto* r) KAVLON_BODY {
        const auto xv = kavlon::MoleFractionVapour(a[0], a[2], a[3]);
        r[0] = Written(kavlon::ViscosityFromMoleFraction(a[1], xv));
    });
}

// NumberOf - of the two forms of one value, the one of a's number type
// (Lane or Group<U>), for a body of Run.
template <std::size_t U>
inline const Lane& NumberOf(const Lane*, const Lane& one, const Group<U>&) {
    return one;
}
template <std::size_t U>
inline const Group<U>& NumberOf(const Group<U>*, const Lane&, const Group<U>& wide) {
    return wide;
}

// NozzleFlows (flow/nozzle.h): NozzleFlowsOf.
// One normal state for every element (a column of step 0 each): its
// density, in every lane, computed once for the call.
inline bool OneState(Column p, Column T, Column rh) {
    return p.step == 0 && T.step == 0 && rh.step == 0;
}
inline Lane DensityOfOneState(Column p, Column T, Column rh) {
    return kavlon::DensityOfMoistAir(Lane(*p.data), Lane(*T.data), Lane(*rh.data), Lane(*p.data),
                                     Lane(*T.data));
}

void NozzleQallLoop(std::size_t n, Column p, Column T, Column rh, Column p_n, Column T_n,
                    Column rh_n, Column K, Column k, double* Qv, double* Qm, double* Qn) {
    double* const out[3] = {Qv, Qm, Qn};
    if (n != 0 && OneState(p_n, T_n, rh_n)) {
        const Column in[5] = {p, T, rh, K, k};
        const Lane rho_n = DensityOfOneState(p_n, T_n, rh_n);
        const Group<NozzleUnroll> rho_nw(rho_n);
        Run<NozzleUnroll>(n, in, out, [rho_n, rho_nw](const auto* a, auto* r) {
            const auto q = kavlon::NozzleFlowsAtNormalDensity(
                a[0], a[1], a[2], NumberOf(a, rho_n, rho_nw), a[3], a[4]);
            r[0] = Written(q.Qv);
            r[1] = Written(q.Qm);
            r[2] = Written(q.Qn);
        });
        return;
    }
    const Column in[8] = {p, T, rh, p_n, T_n, rh_n, K, k};
    Run<NozzleUnroll>(n, in, out, [](const auto* a, auto* r) {
        const auto q = kavlon::NozzleFlowsOf(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        r[0] = Written(q.Qv);
        r[1] = Written(q.Qm);
        r[2] = Written(q.Qn);
    });
}

// LFEFlows (flow/lfe.h), with a status per element, LFEStatusOf's; an
// element that fails keeps its outputs untouched.  LFEFlowsOf in its two
// steps: the gas once, then the flows of the calibration mode; where the
// lanes of a vector differ in mode, the flows of both modes, each lane
// taking its own.
struct LfeVector {
    Lane q[3];  // Qv, Qm, Qn
    V status;   // the status of each lane, as a double
};

// LfeFlows - the flows and statuses of one vector from its inputs a and
// its gas.
HWY_INLINE LfeVector LfeFlows(const Lane* a, LaneMode mode, const LFEGas<Lane>& gas) {
    const auto flows = [&](std::int32_t m) {
        return kavlon::LFEFlowsOfGas(a[0], gas, m, a[7], a[8], a[9], a[10], a[11], a[12]);
    };
    const LaneMask mode1 = mode == 1;
    Flows<Lane> q;
    if (AllTrue(mode == 0)) {
        q = flows(0);
    } else if (AllTrue(mode1)) {
        q = flows(1);
    } else {
        const Flows<Lane> q0 = flows(0), q1 = flows(1);
        q = {Choose(mode1, q1.Qv, q0.Qv), Choose(mode1, q1.Qm, q0.Qm), Choose(mode1, q1.Qn, q0.Qn)};
    }
    return {{Written(q.Qv), Written(q.Qm), Written(q.Qn)}, kavlon::LFEStatusOf(mode, a[8]).v};
}

// LfeGas - the gas of the inputs a (p, T, rh at 1..3, the normal state at
// 4..6), of a Lane or a Group: with the normal state's density rho_n where
// one normal state holds for every element (computed once for the call),
// else (null) its own.
template <class Num>
HWY_INLINE LFEGas<Num> LfeGas(const Num* a, const Num* rho_n) {
    return rho_n != nullptr ? kavlon::LFEGasAtNormalDensity(a[1], a[2], a[3], *rho_n)
                            : kavlon::LFEGasOf(a[1], a[2], a[3], a[4], a[5], a[6]);
}

// The modes of elements i.. as doubles (exact: int32 values), and the lanes
// of a tail padded with its first element.
HWY_INLINE LaneMode LoadModes(ColumnInt c, std::size_t i, std::size_t valid) {
    const D d;
    if (c.step == 0) return {hn::Set(d, static_cast<double>(*c.data))};
    alignas(64) double m[MaxLanes];
    for (std::size_t l = 0; l < hn::Lanes(d); ++l)
        m[l] = static_cast<double>(c.data[i + (l < valid ? l : 0)]);
    return {hn::Load(d, m)};
}

KavlonStatus LfeQallLoop(std::size_t n, Column dp, Column p, Column T, Column rh, Column p_n,
                         Column T_n, Column rh_n, ColumnInt mode, Column s, Column dv, Column c0,
                         Column c1, Column c2, Column c3, double* Qv, double* Qm, double* Qn,
                         KavlonStatus* status) {
    const D d;
    const std::size_t N = hn::Lanes(d);
    const Column in[13] = {dp, p, T, rh, p_n, T_n, rh_n, s, dv, c0, c1, c2, c3};
    double* const out[3] = {Qv, Qm, Qn};
    KavlonStatus first = StatusOk;
    alignas(64) double buf[MaxLanes], st[MaxLanes], q[3][MaxLanes];
    const bool oneState = n != 0 && OneState(p_n, T_n, rh_n);
    const Lane rho_n = oneState ? DensityOfOneState(p_n, T_n, rh_n) : Lane(0.0);
    // The results of `valid` elements from i on: stored where every lane
    // succeeded, else lane by lane, each with its status.
    const auto emit = [&](const LfeVector& r, std::size_t i, std::size_t valid) KAVLON_BODY {
        if (valid == N && hn::AllTrue(d, r.status == hn::Zero(d))) [[likely]] {
            for (std::size_t k = 0; k < 3; ++k) {
                if (out[k] != nullptr) hn::StoreU(r.q[k].v, d, out[k] + i);
            }
            for (std::size_t l = 0; l < N; ++l)
                status[i + l] = StatusOk;
            return;
        }
        hn::Store(r.status, d, st);
        for (std::size_t k = 0; k < 3; ++k)
            hn::Store(r.q[k].v, d, q[k]);
        for (std::size_t l = 0; l < valid; ++l) {
            const KavlonStatus e = static_cast<KavlonStatus>(st[l]);
            status[i + l] = e;
            if (e != StatusOk) {
                if (first == StatusOk) first = e;
                continue;
            }
            for (std::size_t k = 0; k < 3; ++k) {
                if (out[k] != nullptr) out[k][i + l] = q[k][l];
            }
        }
    };
    std::size_t i = 0;
    // Groups of LfeUnroll vectors: the gas (the exps and most divisions) issued
    // for all at once, then the flows of each vector.
    if constexpr (LfeUnroll > 1) {
        using G = Group<LfeUnroll>;
        const G rho_nw(rho_n);
        for (; i + LfeUnroll * N <= n; i += LfeUnroll * N) {
            Lane x[LfeUnroll][13];
            G xg[7];
            for (std::size_t u = 0; u < LfeUnroll; ++u) {
                for (std::size_t k = 0; k < 13; ++k)
                    x[u][k].v = LoadColumn(in[k], i + u * N);
                for (std::size_t k = 0; k < 7; ++k)
                    xg[k].l[u] = x[u][k];
            }
            const LFEGas<G> gas = LfeGas(xg, oneState ? &rho_nw : nullptr);
            for (std::size_t u = 0; u < LfeUnroll; ++u) {
                const LFEGas<Lane> g = {gas.eta.l[u], gas.rho.l[u], gas.rho_n.l[u]};
                emit(LfeFlows(x[u], LoadModes(mode, i + u * N, N), g), i + u * N, N);
            }
        }
    }
    Lane x[13];
    for (; i < n; i += N) {
        const std::size_t valid = n - i < N ? n - i : N;
        if (valid == N) {
            for (std::size_t k = 0; k < 13; ++k)
                x[k].v = LoadColumn(in[k], i);
        } else {
            for (std::size_t k = 0; k < 13; ++k) {
                for (std::size_t l = 0; l < N; ++l)
                    buf[l] = in[k].data[(i + (l < valid ? l : 0)) * in[k].step];
                x[k].v = hn::Load(d, buf);
            }
        }
        emit(LfeFlows(x, LoadModes(mode, i, valid), LfeGas(x, oneState ? &rho_n : nullptr)), i,
             valid);
    }
    return first;
}

// The humidity conversions and the density editions (air/humidity.h,
// air/editions.h), as the C++ API computes them (kavlon/moist_air.hpp):
// MoleFraction of a dew or frost point, FromMoleFraction to one, DensityOf
// from xv and from a dew or frost point.  The phase and the edition hold
// for the whole call.  One vector at a time (Run<1>): the humidity formulas'
// choices (PickSet, Choose) and logarithm are those of a Lane.
inline Phase PhaseOf(int phase) { return phase == 1 ? Phase::Ice : Phase::Water; }
inline Equation EquationOf(int eq) {
    return eq == 2 ? Equation::Cipm2007 : eq == 1 ? Equation::Cipm81_91 : Equation::Cipm81;
}

void MoleFractionFromDewPointLoop(std::size_t n, int phase, Column Td, Column p_m, double* xv) {
    const Column in[2] = {Td, p_m};
    double* const out[1] = {xv};
    const Phase ph = PhaseOf(phase);
    Run<1>(n, in, out, [ph](const Lane* a, Lane* r) {
        r[0] = Written(kavlon::MoleFractionFromDewPoint(a[1], a[0], ph));
    });
}

void DewPointFromMoleFractionLoop(std::size_t n, int phase, Column xv, Column p_m, double* Td) {
    const Column in[2] = {xv, p_m};
    double* const out[1] = {Td};
    const Phase ph = PhaseOf(phase);
    Run<1>(n, in, out, [ph](const Lane* a, Lane* r) {
        r[0] = Written(kavlon::DewPointFromMoleFraction(a[1], a[0], ph));
    });
}

void DensityOfEditionLoop(std::size_t n, int equation, Column p, Column T, Column xv, Column xCO2,
                          double* rho) {
    const Column in[4] = {p, T, xv, xCO2};
    double* const out[1] = {rho};
    const Equation eq = EquationOf(equation);
    Run<1>(n, in, out, [eq](const Lane* a, Lane* r) {
        r[0] = Written(kavlon::DensityOfEdition(eq, a[0], a[1], a[2], a[3]));
    });
}

void DensityFromDewPointLoop(std::size_t n, int equation, int phase, Column p, Column T, Column Td,
                             Column p_m, Column xCO2, double* rho) {
    const Column in[5] = {p, T, Td, p_m, xCO2};
    double* const out[1] = {rho};
    const Equation eq = EquationOf(equation);
    const Phase ph = PhaseOf(phase);
    Run<1>(n, in, out, [eq, ph](const Lane* a, Lane* r) {
        const Lane xv = kavlon::MoleFractionFromDewPoint(a[3], a[2], ph);
        r[0] = Written(kavlon::DensityOfEdition(eq, a[0], a[1], xv, a[4]));
    });
}

}  // namespace

// The most elements of one step of the main loops above.
constexpr std::size_t GroupLanes = std::max({Unroll, NozzleUnroll, LfeUnroll}) * MaxLanes;

extern const KernelTable Table;
const KernelTable Table = {HWY_TARGET,
                           GroupLanes,
                           &ExpLoop,
                           &DensityAirLoop,
                           &DensityAirHLoop,
                           &ViscosityHumAirLoop,
                           &NozzleQallLoop,
                           &LfeQallLoop,
                           &MoleFractionFromDewPointLoop,
                           &DewPointFromMoleFractionLoop,
                           &DensityOfEditionLoop,
                           &DensityFromDewPointLoop};

}  // namespace kavlon::kernels::HWY_NAMESPACE
