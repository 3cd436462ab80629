// lanes-inl.h - Lane, the number type of the vector kernels: one Highway
// vector of doubles with the operations that the formula templates of
// src/air and src/flow use (+ - * / between Lanes and with double constants,
// unary minus, constants, Exp, Log, Sqrt, Min, the tests of LFEStatusOf and
// the choices of the humidity formulas), each lane computing what the scalar
// routine computes for its element.
//
// Included only by target.cpp, which is compiled once for each dispatch
// target with that target's instruction set (HWY_NAMESPACE names it):
// everything here lives in kavlon::kernels::HWY_NAMESPACE, so that no code
// compiled for one instruction set can stand in for another's at link time.
//
// Why the same bits: + - * / and sqrt are correctly rounded in a SIMD lane
// as in a scalar register (IEEE 754, round to nearest under the guard), and
// the formula templates keep their order of evaluation whatever the number
// type; the build contracts nothing into fused multiply-adds
// (-ffp-contract=off).  Exp is the library's own algorithm (air/exp.h),
// lane-parallel, and its result is the correctly rounded e^x: one definite
// double however it was reached.  Hence FMA is used inside Exp (where the
// target has it) and nowhere else.
#pragma once

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "air/exp.h"
#include "air/humidity.h"
#include "air/log.h"
#include "air/real.h"
#include "kavlon.h"
#include "kernels/exp_fallback.h"
#include "kernels/log_fallback.h"

namespace kavlon::kernels::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
using DU = hn::RebindToUnsigned<D>;
using DI = hn::RebindToSigned<D>;

// The most lanes a vector of this target holds (for stack buffers).
inline constexpr std::size_t MaxLanes = HWY_MAX_BYTES / sizeof(double);

// Lane - the number type of the formula templates in the kernels.
struct Lane {
    V v;
    Lane() = default;
    Lane(V x) : v(x) {}  // NOLINT(google-explicit-constructor)
    // Real(c), a constant of the formulas: c in every lane.
    explicit Lane(double c) : v(hn::Set(D(), c)) {}
};

inline Lane operator+(Lane a, Lane b) { return {a.v + b.v}; }
inline Lane operator-(Lane a, Lane b) { return {a.v - b.v}; }
inline Lane operator*(Lane a, Lane b) { return {a.v * b.v}; }
inline Lane operator/(Lane a, Lane b) { return {a.v / b.v}; }
inline Lane operator+(Lane a, double b) { return {a.v + hn::Set(D(), b)}; }
inline Lane operator-(Lane a, double b) { return {a.v - hn::Set(D(), b)}; }
inline Lane operator*(Lane a, double b) { return {a.v * hn::Set(D(), b)}; }
inline Lane operator/(Lane a, double b) { return {a.v / hn::Set(D(), b)}; }
inline Lane operator+(double a, Lane b) { return {hn::Set(D(), a) + b.v}; }
inline Lane operator-(double a, Lane b) { return {hn::Set(D(), a) - b.v}; }
inline Lane operator*(double a, Lane b) { return {hn::Set(D(), a) * b.v}; }
inline Lane operator/(double a, Lane b) { return {hn::Set(D(), a) / b.v}; }
inline Lane operator-(Lane a) { return {hn::Neg(a.v)}; }  // the sign bit flipped, as -x

// TablePairs - A = TFast[j][0] and B = TFast[j][1] for the j of each lane.
// The two are neighbours in memory: each lane's pair is one 16-byte load,
// and the pairs are put side by side and unpacked into A and B, cheaper
// than two gathers (measured on AVX-512: 1.0 ns per exp against 1.3 ns with
// gathers).  One lane: the two loads themselves.
template <class VU>
HWY_INLINE void TablePairs(VU j, V& A, V& B) {
    using exp_detail::TFast;
    const D d;
#if HWY_TARGET == HWY_SCALAR
    const std::size_t i = static_cast<std::size_t>(hn::GetLane(j));
    A = hn::Set(d, TFast[i][0]);
    B = hn::Set(d, TFast[i][1]);
#else
    constexpr std::size_t N = MaxLanes;
    alignas(64) std::uint64_t idx[N];
    hn::Store(j, DU(), idx);
    const hn::Full128<double> d2;
    // lane l of A (of B) is the low (high) half of pair l
    auto pair = [&](std::size_t l) { return hn::LoadU(d2, &TFast[idx[l]][0]); };
#if HWY_TARGET == HWY_AVX3
    const hn::Full256<double> d4;
    // the 128-bit blocks: [p0 | p2 | p4 | p6] and [p1 | p3 | p5 | p7]
    const V even =
        hn::Combine(d, hn::Combine(d4, pair(6), pair(4)), hn::Combine(d4, pair(2), pair(0)));
    const V odd =
        hn::Combine(d, hn::Combine(d4, pair(7), pair(5)), hn::Combine(d4, pair(3), pair(1)));
#elif HWY_TARGET == HWY_AVX2
    const V even = hn::Combine(d, pair(2), pair(0));  // [p0 | p2]
    const V odd = hn::Combine(d, pair(3), pair(1));   // [p1 | p3]
#else
    static_assert(N == 2, "128-bit vectors");
    const V even = pair(0), odd = pair(1);
#endif
    A = hn::InterleaveLower(d, even, odd);
    B = hn::InterleaveUpper(d, even, odd);
#endif
}

// TableOf - the look-up of exp's fast path (air/exp.h) in every lane: from
// kd0 = x*N/ln2 + Shift, whose low bits hold k = 512 e + j, the pair A + B =
// 2^(j/N) of each lane (TablePairs) and the scale 2^e, built as (e + 1023)
// << 52 from the bits of k - j.
inline void TableOf(Lane kd0, Lane& A, Lane& B, Lane& scale) {
    using namespace exp_detail;
    const D d;
    const DU du;
    const auto kbits =
        hn::BitCast(du, kd0.v) - hn::Set(du, __builtin_bit_cast(std::uint64_t, Shift));
    const auto j = kbits & hn::Set(du, std::uint64_t{TableSize - 1});
    scale.v = hn::BitCast(
        d, hn::ShiftLeft<52 - TableBits>(kbits - j) + hn::Set(du, std::uint64_t{1023} << 52));
    TablePairs(j, A.v, B.v);
}

// The fused multiply-adds of exp's fast path, where the target has them.
#if HWY_NATIVE_FMA
inline Lane MulAdd(Lane a, Lane b, Lane c) { return {hn::MulAdd(a.v, b.v, c.v)}; }
inline Lane NegMulAdd(Lane a, Lane b, Lane c) { return {hn::NegMulAdd(a.v, b.v, c.v)}; }
#endif

// ExpUndecided - the fast path's results `up` of the arguments x, each lane
// outside `decided` replaced by the scalar path's (ExpLaneFallback).
HWY_INLINE Lane ExpUndecided(Lane x, Lane up, M decided) {
    const D d;
    alignas(64) double xs[MaxLanes], ys[MaxLanes], ok[MaxLanes];
    hn::Store(x.v, d, xs);
    hn::Store(up.v, d, ys);
    hn::Store(hn::VecFromMask(d, decided), d, ok);
    for (std::size_t i = 0; i < hn::Lanes(d); ++i) {
        if (__builtin_bit_cast(std::uint64_t, ok[i]) == 0) ys[i] = ExpLaneFallback(xs[i]);
    }
    return {hn::Load(d, ys)};
}

// Exp - kavlon::Exp in every lane, bit for bit: the fast path of exp.h
// (ExpFastSum, prescaled, fused where the target has fused multiply-add) on
// all lanes at once.  A lane that passes the rounding test holds the
// correctly rounded e^x, as the scalar path's (held to MPFR on every target
// by tests/air/exp_mpfr_test).  Lanes outside FastLow < x <
// FastHigh (NaN included) or failing the test (about one in 2^15) take the
// scalar path, ExpLaneFallback.
inline Lane Exp(Lane x) {
    using namespace exp_detail;
    const D d;
    const FastSum<Lane> f = ExpFastSum<true, HWY_NATIVE_FMA != 0>(x);
    const M decided =
        hn::And(f.up.v == f.down.v, hn::And(x.v > hn::Set(d, FastLow), x.v < hn::Set(d, FastHigh)));
    if (hn::AllTrue(d, decided)) [[likely]]
        return f.up;
    return ExpUndecided(x, f.up, decided);
}

// Log - kavlon::Log (air/log.h) in every lane, bit for bit: x = m * 2^k
// split from the bits of each lane as frexp splits it (the exponent field
// set to that of [0.5, 1) gives m, the field less 1022 gives k; both
// exact), m doubled below sqrt(1/2) (exact), and the same series and sum
// (log_detail::LogOfSplit).  Lanes that are not positive normal doubles
// (zero, subnormals, negative numbers, infinities, NaN) take the scalar
// routine, LogLaneFallback.
inline Lane Log(Lane x) {
    const D d;
    const DU du;
    const DI di;
    constexpr std::uint64_t Fraction = 0x000FFFFFFFFFFFFFu;  // bits of the fraction
    constexpr std::uint64_t Half = 0x3FE0000000000000u;      // exponent field of [0.5, 1)
    const auto bits = hn::BitCast(du, x.v);
    const Lane m0{hn::BitCast(d, hn::Or(hn::And(bits, hn::Set(du, Fraction)), hn::Set(du, Half)))};
    const auto e = hn::BitCast(di, hn::ShiftRight<52>(bits)) - hn::Set(di, std::int64_t{1022});
    const Lane k0{hn::ConvertTo(d, e)};
    const M small = m0.v < hn::Set(d, log_detail::Sqrt1_2);
    const Lane m{hn::IfThenElse(small, (m0 * 2.0).v, m0.v)};
    const Lane kd{hn::IfThenElse(small, (k0 - 1.0).v, k0.v)};
    const Lane y = log_detail::LogOfSplit(m, kd);
    const M normal =
        hn::And(x.v >= hn::Set(d, 2.2250738585072014e-308), x.v < hn::Set(d, exp_detail::Infinity));
    if (hn::AllTrue(d, normal)) [[likely]]
        return y;
    alignas(64) double xs[MaxLanes], ys[MaxLanes], ok[MaxLanes];
    hn::Store(x.v, d, xs);
    hn::Store(y.v, d, ys);
    hn::Store(hn::VecFromMask(d, normal), d, ok);
    for (std::size_t i = 0; i < hn::Lanes(d); ++i) {
        if (__builtin_bit_cast(std::uint64_t, ok[i]) == 0) ys[i] = LogLaneFallback(xs[i]);
    }
    return {hn::Load(d, ys)};
}

inline Lane Sqrt(Lane x) { return {hn::Sqrt(x.v)}; }
// Min - c where x > c, else x (a NaN x passes), as kavlon::Min (air/real.h).
inline Lane Min(Lane x, double c) {
    const V cv = hn::Set(D(), c);
    return {hn::IfThenElse(x.v > cv, cv, x.v)};
}

// The tests of an argument, lane by lane (LFEStatusOf, flow/lfe.h): a mode
// per lane (an int32 value as a double, exact), the masks of comparisons,
// and a status per lane as a double.
struct LaneMode {
    V v;
};
struct LaneMask {
    M m;
};
struct LaneStatus {
    V v;
};
inline LaneMask operator==(LaneMode a, int b) {
    return {a.v == hn::Set(D(), static_cast<double>(b))};
}
inline LaneMask operator|(LaneMask a, LaneMask b) { return {hn::Or(a.m, b.m)}; }
inline LaneMask operator>=(Lane a, double c) { return {a.v >= hn::Set(D(), c)}; }
inline Lane Abs(Lane x) { return {hn::Abs(x.v)}; }
inline Lane Choose(LaneMask c, Lane a, Lane b) { return {hn::IfThenElse(c.m, a.v, b.v)}; }
inline LaneStatus Choose(LaneMask c, KavlonStatus a, KavlonStatus b) {
    return {hn::IfThenElse(c.m, hn::Set(D(), static_cast<double>(a)),
                           hn::Set(D(), static_cast<double>(b)))};
}
inline LaneStatus Choose(LaneMask c, LaneStatus a, KavlonStatus b) {
    return {hn::IfThenElse(c.m, a.v, hn::Set(D(), static_cast<double>(b)))};
}
inline bool AllTrue(LaneMask c) { return hn::AllTrue(D(), c.m); }

// A set of Hardy's enhancement factor per lane (air/humidity.h): PickSet
// with a condition per lane takes each coefficient of the set a where the
// lane's condition holds, else that of b, so that every lane computes with
// the coefficients the scalar routine picks for its element.
struct LaneSet {
    Lane A0, A1, A2, A3, B0, B1, B2, B3;
};
inline LaneSet PickSet(LaneMask c, const humidity_detail::EnhancementSet& a,
                       const humidity_detail::EnhancementSet& b) {
    const auto pick = [&](double x, double y) {
        return Lane{hn::IfThenElse(c.m, hn::Set(D(), x), hn::Set(D(), y))};
    };
    return {pick(a.A0, b.A0), pick(a.A1, b.A1), pick(a.A2, b.A2), pick(a.A3, b.A3),
            pick(a.B0, b.B0), pick(a.B1, b.B1), pick(a.B2, b.B2), pick(a.B3, b.B3)};
}

// Written - a result as WriteResult (air/real.h) writes it: any NaN as the
// one quiet NaN 0x7FF8000000000000.
inline Lane Written(Lane x) { return {hn::IfThenElse(x.v == x.v, x.v, hn::Set(D(), QuietNaN))}; }

// Group<K> - K vectors as one number of the formula templates: every
// operation is issued for the K vectors back to back, so that K independent
// chains of the same formula are in flight at once (the divider and the
// exp's table loads of one vector overlap the others' latencies instead of
// waiting on their own results).  Each vector computes what a Lane computes
// for its elements, operation for operation: the same bits.
template <std::size_t K>
struct Group {
    Lane l[K];
    Group() = default;
    // Real(c), a constant of the formulas: c in every lane of every vector.
    explicit Group(double c) {
        for (Lane& x : l)
            x = Lane(c);
    }
    // One value for all: x in each of the K vectors.
    explicit Group(Lane x) {
        for (Lane& y : l)
            y = x;
    }
};

// Each - r.l[k] = f(a.l[k], ...) for each of the K vectors.
template <std::size_t K, class F>
HWY_INLINE Group<K> Each(F f, const Group<K>& a) {
    Group<K> r;
    for (std::size_t k = 0; k < K; ++k)
        r.l[k] = f(a.l[k]);
    return r;
}
template <std::size_t K, class F>
HWY_INLINE Group<K> Each(F f, const Group<K>& a, const Group<K>& b) {
    Group<K> r;
    for (std::size_t k = 0; k < K; ++k)
        r.l[k] = f(a.l[k], b.l[k]);
    return r;
}
template <std::size_t K, class F>
HWY_INLINE Group<K> Each(F f, const Group<K>& a, const Group<K>& b, const Group<K>& c) {
    Group<K> r;
    for (std::size_t k = 0; k < K; ++k)
        r.l[k] = f(a.l[k], b.l[k], c.l[k]);
    return r;
}

#define KAVLON_GROUP_OPERATOR(op)                                           \
    template <std::size_t K>                                                \
    HWY_INLINE Group<K> operator op(const Group<K>& a, const Group<K>& b) { \
        return Each([](Lane x, Lane y) { return x op y; }, a, b);           \
    }                                                                       \
    template <std::size_t K>                                                \
    HWY_INLINE Group<K> operator op(const Group<K>& a, double b) {          \
        const Lane c(b);                                                    \
        return Each([c](Lane x) { return x op c; }, a);                     \
    }                                                                       \
    template <std::size_t K>                                                \
    HWY_INLINE Group<K> operator op(double a, const Group<K>& b) {          \
        const Lane c(a);                                                    \
        return Each([c](Lane y) { return c op y; }, b);                     \
    }
KAVLON_GROUP_OPERATOR(+)
KAVLON_GROUP_OPERATOR(-)
KAVLON_GROUP_OPERATOR(*)
KAVLON_GROUP_OPERATOR(/)
#undef KAVLON_GROUP_OPERATOR

template <std::size_t K>
HWY_INLINE Group<K> operator-(const Group<K>& a) {
    return Each([](Lane x) { return -x; }, a);
}

template <std::size_t K>
HWY_INLINE void TableOf(const Group<K>& kd0, Group<K>& A, Group<K>& B, Group<K>& scale) {
    for (std::size_t k = 0; k < K; ++k)
        TableOf(kd0.l[k], A.l[k], B.l[k], scale.l[k]);
}

#if HWY_NATIVE_FMA
template <std::size_t K>
HWY_INLINE Group<K> MulAdd(const Group<K>& a, const Group<K>& b, const Group<K>& c) {
    return Each([](Lane x, Lane y, Lane z) { return MulAdd(x, y, z); }, a, b, c);
}
template <std::size_t K>
HWY_INLINE Group<K> NegMulAdd(const Group<K>& a, const Group<K>& b, const Group<K>& c) {
    return Each([](Lane x, Lane y, Lane z) { return NegMulAdd(x, y, z); }, a, b, c);
}
#endif

// Exp - Exp of each vector (above), the fast path issued for the K at once;
// a vector with an undecided lane takes the scalar path for it.
template <std::size_t K>
HWY_INLINE Group<K> Exp(const Group<K>& x) {
    using namespace exp_detail;
    const D d;
    const FastSum<Group<K>> f = ExpFastSum<true, HWY_NATIVE_FMA != 0>(x);
    M decided[K];
    bool all = true;
    for (std::size_t k = 0; k < K; ++k) {
        decided[k] =
            hn::And(f.up.l[k].v == f.down.l[k].v,
                    hn::And(x.l[k].v > hn::Set(d, FastLow), x.l[k].v < hn::Set(d, FastHigh)));
        all = all && hn::AllTrue(d, decided[k]);
    }
    if (all) [[likely]]
        return f.up;
    Group<K> r = f.up;
    for (std::size_t k = 0; k < K; ++k) {
        if (!hn::AllTrue(d, decided[k])) r.l[k] = ExpUndecided(x.l[k], f.up.l[k], decided[k]);
    }
    return r;
}

template <std::size_t K>
HWY_INLINE Group<K> Sqrt(const Group<K>& x) {
    return Each([](Lane y) { return Sqrt(y); }, x);
}
template <std::size_t K>
HWY_INLINE Group<K> Min(const Group<K>& x, double c) {
    return Each([c](Lane y) { return Min(y, c); }, x);
}
template <std::size_t K>
HWY_INLINE Group<K> Written(const Group<K>& x) {
    return Each([](Lane y) { return Written(y); }, x);
}

}  // namespace kavlon::kernels::HWY_NAMESPACE
