// exp.h - the exponential function of the library, correctly rounded.
//
// Exp(x) is e^x rounded to the nearest double, ties to even, for every double
// x: NaN gives NaN, +inf gives +inf, -inf and every x below the underflow edge
// give +0, overflow gives +inf, results below 2^-1022 are the nearest
// subnormal (or 0), and -0 and +0 give exactly 1.  Being correctly rounded,
// the result is one definite double, the same on every platform and with
// every compiler: it does not depend on any libm.
//
// Assumptions: the caller's floating-point environment is the default one
// (round to nearest, no flush-to-zero, no denormals-are-zero).  The exports
// establish that environment before they compute; under another rounding
// mode or with FTZ/DAZ the result may be off.  Plain double arithmetic only:
// no x87 extended precision, no contraction into fused multiply-adds
// (-ffp-contract=off), and no integer type wider than 64 bits.  The one
// exception is the fast path of a translation unit compiled for a processor
// with fused multiply-add (see ExpFast below).
//
// Method (Tang's table-driven exponential with a Ziv rounding test):
//   x = (k/N) ln 2 + r,  k = nearest integer to x N/ln 2,  N = 512,
//   |r| <= ln2/(2N) (about 6.8e-4),  k = 512 e + j,  0 <= j < 512,
//   exp(x) = 2^e * 2^(j/N) * exp(r).
// ln 2/N is split into parts with few significant bits, so that k times each
// part is exact.  2^(j/N) comes from a table (exp_table.h, computed with
// mpmath by tools/gen_exp_table.py).
//  * Fast path: 2^(j/N) as a 32-bit head A plus a double tail, exp(r) - 1
//    as the Taylor polynomial of degree 5, A times the 11-bit head of r
//    added to A without error, the result as s + rest with |error| below
//    2^-70.5 (measured: below 2^-71.5 over 10^7 arguments; the result lies in
//    [0.99, 2)).  If s + (rest - 2^-68) and s + (rest + 2^-68) round to the
//    same double, that double is the correctly rounded result.  Otherwise
//    (about one argument in 2^15):
//  * Accurate path: the same reduction with r, the table value and the
//    Taylor series to degree 11 in triple-double arithmetic (relative error
//    below 2^-130), rounded exactly.  The hardest cases known for exp
//    (Lefevre and Muller's searches) lie some 2^-107 to 2^-120 (relative)
//    from a rounding boundary; 2^-130 leaves a margin.
// The fast path takes -707 < x < 704; with -656 < x < 704 (nearly every
// call) the table values come scaled by 2^e, so that the correctly rounded
// sum needs no scaling after it.  Larger |x| (results near overflow and in
// the subnormal range, where the last scaling would have to round) always
// take the accurate path.
//
// Compiled for a processor with fused multiply-add (x86 with -mfma, where
// __FMA__ is defined, and every AArch64 processor, whose base architecture
// has it), the fast path uses fused multiply-adds where the vector exp of the
// kernels does (src/kernels/lanes-inl.h), and nowhere else.  Everything
// below then lives in an inline namespace `fused`: kavlon::Exp still
// names it, but no function compiled for that instruction set can stand in,
// at link time, for one of the same name compiled without it (the linker
// keeps one copy of an inline function).  The same goes for exp_detail,
// whose functions are then those of kavlon::exp_detail::fused.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "exp_table.h"

#if defined(__FMA__) || defined(__aarch64__)
#define KAVLON_EXP_FUSED 1
#else
#define KAVLON_EXP_FUSED 0
#endif

namespace kavlon {

namespace exp_detail {

#if KAVLON_EXP_FUSED
inline namespace fused {
#endif

inline constexpr int TableSize = 1 << TableBits;

// (The compiler's own bit cast, which std::bit_cast wraps: no library
// function remains to be emitted out of line, even unoptimised.)
inline std::uint64_t Bits(double x) { return __builtin_bit_cast(std::uint64_t, x); }
inline double FromBits(std::uint64_t b) { return __builtin_bit_cast(double, b); }

// 2^n for -1022 <= n <= 1023, built from its bits.
inline double Pow2(int n) { return FromBits(static_cast<std::uint64_t>(n + 1023) << 52); }

// s + err = a + b exactly (Knuth's two-sum; any magnitudes).
inline void TwoSum(double a, double b, double& s, double& err) {
    s = a + b;
    const double bb = s - a;
    err = (a - (s - bb)) + (b - bb);
}

// s + err = a + b exactly, for |a| >= |b| (Dekker's fast two-sum).
inline void FastTwoSum(double a, double b, double& s, double& err) {
    s = a + b;
    err = b - (s - a);
}

// p + err = a*b exactly (Dekker's product with Veltkamp's split; no FMA).
// Valid for |a|, |b| < 2^995 and a product above 2^-969.
inline void TwoProd(double a, double b, double& p, double& err) {
    constexpr double Splitter = 134217729.0;  // 2^27 + 1
    p = a * b;
    const double ca = Splitter * a, cb = Splitter * b;
    const double ah = ca - (ca - a), bh = cb - (cb - b);
    const double al = a - ah, bl = b - bh;
    err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// A triple double h + m + l, |m| <= ulp(h), |l| <= ulp(m).
struct TripleDouble {
    double h, m, l;
};

// The exact sum of v[0..n) (n <= 12) rounded to a triple double: the
// terms are accumulated into a nonoverlapping expansion without error
// (Shewchuk's grow-expansion with zero elimination), compressed, and the
// three largest components kept.
inline TripleDouble Renormalize(const double* v, int n) {
    double e[12];
    int len = 0;
    for (int i = 0; i < n; ++i) {
        double q = v[i];
        int out = 0;
        for (int k = 0; k < len; ++k) {
            double s, err;
            TwoSum(q, e[k], s, err);
            if (err != 0) e[out++] = err;
            q = s;
        }
        if (q != 0) e[out++] = q;
        len = out;
    }
    if (len == 0) return {0.0, 0.0, 0.0};
    // Compress (Shewchuk): from the top down, then from the bottom up.
    double g[12];
    int bottom = len - 1;
    double Q = e[len - 1];
    for (int i = len - 2; i >= 0; --i) {
        double s, q;
        FastTwoSum(Q, e[i], s, q);
        if (q != 0) {
            g[bottom--] = s;
            Q = q;
        } else {
            Q = s;
        }
    }
    g[bottom] = Q;
    double h[12];
    int top = 0;
    for (int i = bottom + 1; i < len; ++i) {
        double s, q;
        FastTwoSum(g[i], Q, s, q);
        if (q != 0) h[top++] = q;
        Q = s;
    }
    h[top++] = Q;
    return {h[top - 1], top >= 2 ? h[top - 2] : 0.0, top >= 3 ? h[top - 3] : 0.0};
}

inline TripleDouble Add(const TripleDouble& a, const TripleDouble& b) {
    const double v[6] = {a.l, b.l, a.m, b.m, a.h, b.h};
    return Renormalize(v, 6);
}

// a*b; the dropped partial products are below 2^-155 |a b|.
inline TripleDouble Mul(const TripleDouble& a, const TripleDouble& b) {
    double v[9];
    TwoProd(a.h, b.h, v[8], v[5]);
    TwoProd(a.h, b.m, v[7], v[3]);
    TwoProd(a.m, b.h, v[6], v[4]);
    v[0] = a.h * b.l;
    v[1] = a.m * b.m;
    v[2] = a.l * b.h;
    return Renormalize(v, 9);
}

// Rounds h + m + l to the nearest double, ties to even, exactly: m + l is
// rounded to odd (two-sum, then the last bit forced to 1 if the sum was
// inexact), which keeps the information of l as a sticky bit far below the
// last place of h, so the one rounding of h + (m + l) is the correct one.
inline double RoundNearest(const TripleDouble& y) {
    double m, l;
    TwoSum(y.m, y.l, m, l);
    if (l != 0) {
        std::uint64_t b = Bits(m);
        if ((b & 1u) == 0) {
            // one step away from zero if l has m's sign, else towards zero
            b = ((l > 0) == (m > 0)) ? b + 1u : b - 1u;
            m = FromBits(b);
        }
    }
    return y.h + m;
}

// Rounds z = h + m + l, 0 <= z < 2^53, to the nearest integer (ties to
// even) and returns that integer times 2^-1074: the correctly rounded
// subnormal (or smallest normal) result of 2^-1074 z.
inline double RoundSubnormal(const TripleDouble& z) {
    constexpr double Two52 = 0x1p52;
    const double n = z.h >= Two52 ? z.h : (z.h + Two52) - Two52;  // nearest integer to h
    const double f0 = z.h - n;                                    // exact, |f0| <= 1/2
    double a, b;
    TwoSum(f0, z.m, a, b);
    const double c = b + z.l;  // sign of (b + l) is exact; |b + l| < ulp(a)
    const bool odd = (static_cast<std::uint64_t>(n) & 1u) != 0;
    double adjust = 0.0;
    if (a >= 0.25) {
        const double d = a - 0.5;  // exact; nonzero d has |d| >= ulp(a) > |c|
        if (d > 0 || (d == 0 && (c > 0 || (c == 0 && odd)))) adjust = 1.0;
    } else if (a <= -0.25) {
        const double d = a + 0.5;
        if (d < 0 || (d == 0 && (c < 0 || (c == 0 && odd)))) adjust = -1.0;
    }
    return (n + adjust) * 0x1p-1074;
}

inline constexpr double Shift = 0x1.8p52;  // x*N/ln2 + Shift rounds to an integer

// Constants of the fast path (ExpFast), at namespace scope so that the
// lane-parallel fast path of the vector kernels (src/kernels) runs on the
// very same values: (r + RoundTo2m21) - RoundTo2m21 rounds r to a multiple of
// 2^-21; FastErrorBound (before the 2^e scale) is the E of the rounding test.
inline constexpr double RoundTo2m21 = 0x1.8p31;
inline constexpr double FastErrorBound = 0x1p-68;

// exp(x) = 2^e * (h + m + l) with relative error below 2^-130, for
// -745.2 <= x <= 709.8.  h + m + l lies in [0.99, 2.01].
inline TripleDouble ExpAccurate(double x, int& e) {
    const double kd0 = x * InvLn2N + Shift;
    const int k = static_cast<int>(static_cast<std::int64_t>(Bits(kd0) - Bits(Shift)));
    const double kd = kd0 - Shift;
    e = k >> TableBits;  // floor division
    const int j = k & (TableSize - 1);
    // r = x - kd ln2/N: kd*Ln2N_1, _2, _3 are exact (|k| < 2^20), the first
    // difference is exact by Sterbenz's lemma, kd*Ln2N_4 errs by < 2^-142.
    const double parts[4] = {-(kd * Ln2N_4), -(kd * Ln2N_3), -(kd * Ln2N_2), x - kd * Ln2N_1};
    const TripleDouble r = Renormalize(parts, 4);
    // exp(r) = sum_{n<=7} r^n/n! + r^8 (1/8! + r/9! + r^2/10! + r^3/11!) + O(2^-154);
    // the tail (below 2^-99) needs only double precision.
    const double rh = r.h;
    const double tail =
        ((InvFact[11][0] * rh + InvFact[10][0]) * rh + InvFact[9][0]) * rh + InvFact[8][0];
    TripleDouble p{tail, 0.0, 0.0};
    for (int n = 7; n >= 0; --n) {
        p = Add(Mul(p, r), TripleDouble{InvFact[n][0], InvFact[n][1], InvFact[n][2]});
    }
    return Mul(TripleDouble{TAcc[j][0], TAcc[j][1], TAcc[j][2]}, p);
}

// Correctly rounded exp(x) from the accurate path, for -745.2 <= x <= 709.8.
// Kept out of line (one argument in 2^15 comes here), so that Exp's fast
// path can be built into every caller.
__attribute__((noinline)) inline double ExpFromAccurate(double x) {
    int e;
    const TripleDouble y = ExpAccurate(x, e);
    if (e <= -1022) {
        // Result below 2^-1021: round on the grid of 2^-1074.  Scaling by
        // 2^(e+1074), 2^-2 <= 2^(e+1074) <= 2^52, is exact.
        const double s = Pow2(e + 1074);
        return RoundSubnormal(TripleDouble{y.h * s, y.m * s, y.l * s});
    }
    // Normal result: round the significand, then scale exactly in two
    // steps (e may be 1024); a rounded value of 2^1024 or more is +inf.
    const int e1 = e / 2;
    return (RoundNearest(y) * Pow2(e1)) * Pow2(e - e1);
}

// Arguments of the fast path with the prescaled table: -656 < x < 704
// (-947 <= e <= 1015).  Outside it, -707 < x <= -656 takes the fast path
// with the scale applied after the last sum.
inline constexpr double FastLow = -656.0, FastHigh = 704.0;

// MulAdd(a, b, c) - a*b + c rounded once (IEEE 754 fusedMultiplyAdd), and
// NegMulAdd(a, b, c) = -(a*b) + c rounded once.  Only the fused fast path
// uses them, and only where the processor has the instruction.
#if KAVLON_EXP_FUSED
inline double MulAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }
inline double NegMulAdd(double a, double b, double c) { return __builtin_fma(-a, b, c); }
#endif

// TableSumsAreRounded - TFast[j][2] is the double sum A + B of TFast[j][0]
// and TFast[j][1] for every j: the fast path forms A + B itself (the vector
// exp of the kernels loads only the pair).
constexpr bool TableSumsAreRounded() {
    for (int j = 0; j < TableSize; ++j) {
        if (TFast[j][2] != TFast[j][0] + TFast[j][1]) return false;
    }
    return true;
}
static_assert(TableSumsAreRounded(), "the fast path forms A + B rounded itself");

// TableOf - the look-up of the fast path for double: from kd0 = x*N/ln2 +
// Shift, whose low bits hold k = 512 e + j, the table pair A + B = 2^(j/N)
// (A a multiple of 2^-31) and the scale 2^e.  The vector lane of the kernels
// has its own (src/kernels/lanes-inl.h), found by argument-dependent lookup.
inline void TableOf(double kd0, double& A, double& B, double& scale) {
    const int k = static_cast<int>(static_cast<std::int64_t>(Bits(kd0) - Bits(Shift)));
    const int e = k >> TableBits;  // floor division; |k| < 2^19
    const int j = k & (TableSize - 1);
    A = TFast[j][0];
    B = TFast[j][1];
    scale = Pow2(e);
}

// The fast path's result before its rounding test: up = s + (rest + E),
// down = s + (rest - E), and the scale 2^e still to be applied where the
// path is not Prescaled.
template <typename Real>
struct FastSum {
    Real up, down, scale;
};

// ExpFastSum - the fast path over the number type Real: double here (ExpFast
// below), a vector lane in the kernels (src/kernels/lanes-inl.h), the one
// algorithm for both.  Real brings + - * with Reals and double constants,
// TableOf and, where Fused, MulAdd and NegMulAdd.  For -707 < x < 704;
// Prescaled only for FastLow < x < FastHigh.  If up == down, that double
// (times scale unless Prescaled) is the correctly rounded e^x.
//
// Fused (fused multiply-add: KAVLON_EXP_FUSED for double, the target's own
// for a lane): the polynomial, r and the sums of the rest are formed with
// it: rh = r1 - kd*Ln2N_2f, q2 = rr*(c2 + rh*c3) + (rr*rr)*(c4 + rh*c5),
// lo1 = A*rlo + (B + B*rh) and the tail AB*q2 added to lo1 -+ E.  Each of
// these steps then rounds at most once where it rounded twice, and never
// more often, so the error of s + rest stays below the 2^-70.5 that E =
// 2^-68 covers with the roundings of the two sums: a result that passes the
// rounding test is the correctly rounded e^x, the same double as without
// fusion, and an argument that fails it takes the same accurate path.  The
// exact steps (r1, rhh, s) are the same operations in both forms.  (Held to
// MPFR by tests/air/exp_mpfr_test, the vector lanes of every target too.)
template <bool Prescaled, bool Fused, typename Real>
inline __attribute__((always_inline)) FastSum<Real> ExpFastSum(Real x) {
    // k = nearest integer to x N/ln 2 through the shift, read from the bits
    // by TableOf; kd = k as a double, |k| < 2^19.
    const Real kd0 = x * InvLn2N + Shift;
    Real A, B, scale;
    TableOf(kd0, A, B, scale);
    const Real kd = kd0 - Shift;
    // Prescaled: the table values (and with them every term) carry 2^e, so
    // that no multiplication follows the last sum.  Scaling by 2^e commutes
    // with every rounding here while the terms stay normal (e >= -947), the
    // rounding of A + B included: AB is the table's third column, scaled.
    if constexpr (Prescaled) {
        A = A * scale;
        B = B * scale;
    }
    const Real AB = A + B;

    // r = x - kd ln2/N = r1 - rk with |error| < 2^-75: r1 exact, |rk| < 2^-22.
    const Real r1 = x - kd * Ln2N_1;  // exact (Sterbenz)
    const Real rk = kd * Ln2N_2f;

    // rhh: r1 rounded to a multiple of 2^-21 (|rhh| < 2^-10), so that
    // A*rhh is a multiple of 2^-52 and s = A + A*rhh is exact (s < 2).
    const Real rhh = (r1 + RoundTo2m21) - RoundTo2m21;
    const Real rlo = (r1 - rhh) - rk;  // r - rhh; r1 - rhh exact, |rlo| < 2^-21
    const Real s = A + A * rhh;        // exact (up to the scale)

    // exp(r) - 1 - r = q2 = r^2 (1/2 + r/6) + r^4 (1/24 + r/120) + O(2^-72.7)
    // (A + B)(1 + rhh + rlo + q2) = s + [A rlo + B (1 + rh)] + (A + B) q2 + O(2^-74);
    // the sum of s and the rest errs by less than 2^-70.5 in all.
    //
    // Ziv's rounding test: if s + (rest - E) and s + (rest + E) round to the
    // same double, with E above the error bound plus the roundings of the
    // two sums, that double is e^x/2^e correctly rounded.
    const Real E = Prescaled ? scale * FastErrorBound : Real(FastErrorBound);
    constexpr double c2 = InvFact[2][0], c3 = InvFact[3][0];
    constexpr double c4 = InvFact[4][0], c5 = InvFact[5][0];
    if constexpr (Fused) {
        const Real rh = NegMulAdd(kd, Real(Ln2N_2f), r1);  // r1 - rk, one rounding
        const Real rr = rh * rh;
        const Real q2 =
            MulAdd(rr, MulAdd(rh, Real(c3), Real(c2)), (rr * rr) * MulAdd(rh, Real(c5), Real(c4)));
        const Real lo1 = MulAdd(A, rlo, MulAdd(B, rh, B));
        return {s + MulAdd(AB, q2, lo1 + E), s + MulAdd(AB, q2, lo1 - E), scale};
    } else {
        const Real rh = r1 - rk;  // r to 2^-64, for the polynomial
        const Real rr = rh * rh;
        const Real q2 = rr * (c2 + rh * c3) + (rr * rr) * (c4 + rh * c5);
        const Real lo1 = A * rlo + (B + B * rh);
        const Real tail = AB * q2;
        return {s + ((lo1 + E) + tail), s + ((lo1 - E) + tail), scale};
    }
}

// ExpFast - the fast path for double: true and the correctly rounded e^x in
// `result`, or false when the rounding test cannot decide.
template <bool Prescaled>
inline bool ExpFast(double x, double& result) {
    const FastSum<double> f = ExpFastSum<Prescaled, KAVLON_EXP_FUSED != 0>(x);
    if (f.up != f.down) return false;
    result = Prescaled ? f.up : f.up * f.scale;
    return true;
}

// +inf, as a constant: no call of numeric_limits' function remains in the
// code, even unoptimised.
inline constexpr double Infinity = std::numeric_limits<double>::infinity();

// Arguments outside FastLow < x < FastHigh, and NaN (out of line, as
// ExpFromAccurate).
__attribute__((noinline)) inline double ExpOutside(double x) {
    if (x != x) return x + x;  // NaN, quietened
    // Largest double with e^x below the overflow threshold 2^1024 - 2^970.
    constexpr double OverflowEdge = 0x1.62e42fefa39efp+9;  // 709.782712893384
    if (x > OverflowEdge) return Infinity;
    // e^-745.2 < 2^-1075: rounds to +0 (as does -inf).
    if (x < -745.2) return 0.0;
    double y;
    if (x > -707.0 && x < 0.0 && ExpFast<false>(x, y)) return y;
    return ExpFromAccurate(x);
}

#if KAVLON_EXP_FUSED
}  // namespace fused
#endif

}  // namespace exp_detail

#if KAVLON_EXP_FUSED
inline namespace fused {
#endif

// Exp - e raised to the power x, correctly rounded to nearest (ties to even).
//   given:    x  any double
//   returned: e^x as the nearest double; NaN for NaN, +inf on overflow,
//             subnormals and +0 on underflow, 1 for +-0
//   notes:    assumes round to nearest without FTZ/DAZ (see the top of this
//             file).  No errno, no table beyond the constants of
//             exp_table.h, no allocation, no state.
inline double Exp(double x) {
    using namespace exp_detail;
    if (!(x > FastLow && x < FastHigh)) return ExpOutside(x);  // NaN included
    double y;
    if (ExpFast<true>(x, y)) return y;
    return ExpFromAccurate(x);
}

#if KAVLON_EXP_FUSED
}  // namespace fused
#endif

}  // namespace kavlon
