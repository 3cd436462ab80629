// lanes-inl.h - Lane, the number type of the vector kernels: one Highway
// vector of doubles with the operations that the formula templates of
// src/air and src/flow use (+ - * / between Lanes and with double constants,
// unary minus, Exp, Sqrt, Min), each lane computing what the scalar routine
// computes for its element.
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

#include <cstdint>

#include "air/exp.h"
#include "air/real.h"
#include "kernels/exp_fallback.h"

namespace kavlon::kernels::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
using DU = hn::RebindToUnsigned<D>;
using DI = hn::RebindToSigned<D>;

// The most lanes a vector of this target holds (for stack buffers).
inline constexpr std::size_t MaxLanes = HWY_MAX_BYTES / sizeof(double);

// TFast[j][2], A + B rounded, is the double sum of TFast[j][0] and TFast[j][1].
constexpr bool TableSumsAreRounded() {
    for (int j = 0; j < exp_detail::TableSize; ++j) {
        if (exp_detail::TFast[j][2] != exp_detail::TFast[j][0] + exp_detail::TFast[j][1])
            return false;
    }
    return true;
}
static_assert(TableSumsAreRounded(), "the vector exp forms A + B rounded itself");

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

// ExpVec - kavlon::Exp in every lane, bit for bit.
//   The fast path of exp.h (ExpFast<true>) on all lanes at once: k from the
//   same rounding of x*N/ln2, the table values of 2^(j/N) loaded per lane and
//   scaled by 2^e, the same degree-5 polynomial and the same rounding test
//   s + (rest -+ E).  Where the target has fused multiply-add, the
//   polynomial and the sums of the rest use it: every step then rounds at
//   most once where it rounded twice, so the error stays below the bound that
//   E covers, and a lane that passes the test holds the correctly rounded
//   e^x, as without FMA (held to MPFR by tests/air/exp_mpfr_test on every target).
//   Lanes outside FastLow < x < FastHigh (NaN included) or failing the test
//   (about one in 2^15) take the scalar path, ExpLaneFallback.
inline V ExpVec(V x) {
    using namespace exp_detail;
    const D d;
    const DU du;
    // k = nearest integer to x N/ln 2 through the shift, read from the bits;
    // k = 512 e + j.  The scale 2^e is built as (e + 1023) << 52 from k - j.
    const V kd0 = x * hn::Set(d, InvLn2N) + hn::Set(d, Shift);
    const auto kbits = hn::BitCast(du, kd0) - hn::Set(du, __builtin_bit_cast(std::uint64_t, Shift));
    const auto j = kbits & hn::Set(du, std::uint64_t{TableSize - 1});
    const V scale = hn::BitCast(
        d, hn::ShiftLeft<52 - TableBits>(kbits - j) + hn::Set(du, std::uint64_t{1023} << 52));
    const V kd = kd0 - hn::Set(d, Shift);

    // 2^(j/N) = A + B (A a multiple of 2^-31), each times 2^e; AB = A + B
    // rounded, which is the table's third column (held at compile time
    // above), so only the first two are loaded.  Scaling by 2^e commutes
    // with the rounding of the sum (the terms stay normal).
    V A, B;
    TablePairs(j, A, B);
    A = A * scale;
    B = B * scale;
    const V AB = A + B;

    const V r1 = x - kd * hn::Set(d, Ln2N_1);  // exact
    const V rk = kd * hn::Set(d, Ln2N_2f);
    const V rhh = (r1 + hn::Set(d, RoundTo2m21)) - hn::Set(d, RoundTo2m21);
    const V rlo = (r1 - rhh) - rk;
    const V s = A + A * rhh;  // exact
    const V c2 = hn::Set(d, InvFact[2][0]), c3 = hn::Set(d, InvFact[3][0]);
    const V c4 = hn::Set(d, InvFact[4][0]), c5 = hn::Set(d, InvFact[5][0]);
    const V E = hn::Set(d, FastErrorBound) * scale;
#if HWY_NATIVE_FMA
    const V rh = hn::NegMulAdd(kd, hn::Set(d, Ln2N_2f), r1);
    const V rr = rh * rh;
    const V q2 = hn::MulAdd(rr, hn::MulAdd(rh, c3, c2), (rr * rr) * hn::MulAdd(rh, c5, c4));
    const V lo1 = hn::MulAdd(A, rlo, hn::MulAdd(B, rh, B));
    const V up = s + hn::MulAdd(AB, q2, lo1 + E);
    const V down = s + hn::MulAdd(AB, q2, lo1 - E);
#else
    // The operations of ExpFast, in its order.
    const V rh = r1 - rk;
    const V rr = rh * rh;
    const V q2 = rr * (c2 + rh * c3) + (rr * rr) * (c4 + rh * c5);
    const V lo1 = A * rlo + (B + B * rh);
    const V tail = AB * q2;
    const V up = s + ((lo1 + E) + tail);
    const V down = s + ((lo1 - E) + tail);
#endif
    const M decided =
        hn::And(up == down, hn::And(x > hn::Set(d, FastLow), x < hn::Set(d, FastHigh)));
    if (hn::AllTrue(d, decided)) [[likely]]
        return up;

    alignas(64) double xs[MaxLanes], ys[MaxLanes], ok[MaxLanes];
    hn::Store(x, d, xs);
    hn::Store(up, d, ys);
    hn::Store(hn::VecFromMask(d, decided), d, ok);
    for (std::size_t i = 0; i < hn::Lanes(d); ++i) {
        if (__builtin_bit_cast(std::uint64_t, ok[i]) == 0) ys[i] = ExpLaneFallback(xs[i]);
    }
    return hn::Load(d, ys);
}

// Lane - the number type of the formula templates in the kernels.
struct Lane {
    V v;
};

inline Lane Broadcast(double c) { return {hn::Set(D(), c)}; }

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

inline Lane Exp(Lane x) { return {ExpVec(x.v)}; }
inline Lane Sqrt(Lane x) { return {hn::Sqrt(x.v)}; }
// Min - c where x > c, else x (a NaN x passes), as kavlon::Min (air/real.h).
inline Lane Min(Lane x, double c) {
    const V cv = hn::Set(D(), c);
    return {hn::IfThenElse(x.v > cv, cv, x.v)};
}

// Written - a result as WriteResult (air/real.h) writes it: any NaN as the
// one quiet NaN 0x7FF8000000000000.
inline Lane Written(Lane x) { return {hn::IfThenElse(x.v == x.v, x.v, hn::Set(D(), QuietNaN))}; }

}  // namespace kavlon::kernels::HWY_NAMESPACE
