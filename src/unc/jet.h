// jet.h - forward-mode derivatives: a value and its N first partial
// derivatives, carried through the formulas of the library.
//
// A Jet<N> is a truncated Taylor polynomial of first order in N variables,
// x = v + sum_i d[i]*e_i with e_i*e_j = 0.  The formulas of src/air and
// src/flow are templates over their number type; instantiated over Jet<N>,
// each gives its value and the exact partial derivatives of that value with
// respect to the N inputs that were seeded with Jet<N>::Variable.
//
// The value part runs the very operations of the double instantiation, in
// the same order, on the same operands: every value computed over a Jet is
// bit for bit the double result.  Exp takes its value from the library's own
// correctly rounded kavlon::Exp; Log from kavlon::Log (air/log.h); Sqrt
// from std::sqrt (correctly rounded by IEEE 754).  The partials follow the usual rules, each
// evaluated in the order written below (the build uses -ffp-contract=off):
//   (a*b)'  = a'*b + a*b'          (a/b)'  = (a' - q*b')*(1/b),  q = a/b
//   exp(a)' = exp(a)*a'            sqrt(a)' = a'*(0.5/sqrt(a))
//   log(a)' = a'*(1/a)
// (the partials multiply by one reciprocal rather than divide N times: the
// value keeps its division, the partials may differ from a division by an
// ulp, far below any use of a sensitivity coefficient).
//   Min(a, c) = a where a <= c or a is NaN (derivatives kept), else the
//   constant c (derivatives 0); this is the cap of the mole fraction.
// Min is not differentiable where a == c; there the jet takes the branch
// the double code takes (a itself).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "air/exp.h"
#include "air/log.h"

namespace kavlon::unc {

template <int N>
struct Jet {
    static_assert(N >= 1, "a jet has at least one partial derivative");

    double v = 0.0;             // value
    std::array<double, N> d{};  // partial derivatives dv/dx_i

    constexpr Jet() = default;
    // A constant: value c, every partial derivative zero.  Implicit, so that
    // the formulas' double constants mix with jets as they do with doubles.
    constexpr Jet(double c) : v(c) {}  // NOLINT(google-explicit-constructor)

    // The i-th input variable (0 <= i < N): value x, d[i] = 1.
    static constexpr Jet Variable(double x, int i) {
        Jet j(x);
        j.d[static_cast<std::size_t>(i)] = 1.0;
        return j;
    }
};

// Unary minus.
template <int N>
constexpr Jet<N> operator-(const Jet<N>& a) {
    Jet<N> r(-a.v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = -a.d[i];
    return r;
}

template <int N>
constexpr Jet<N> operator+(const Jet<N>& a, const Jet<N>& b) {
    Jet<N> r(a.v + b.v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a.d[i] + b.d[i];
    return r;
}
template <int N>
constexpr Jet<N> operator+(const Jet<N>& a, double b) {
    Jet<N> r = a;
    r.v = a.v + b;
    return r;
}
template <int N>
constexpr Jet<N> operator+(double a, const Jet<N>& b) {
    Jet<N> r = b;
    r.v = a + b.v;
    return r;
}

template <int N>
constexpr Jet<N> operator-(const Jet<N>& a, const Jet<N>& b) {
    Jet<N> r(a.v - b.v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a.d[i] - b.d[i];
    return r;
}
template <int N>
constexpr Jet<N> operator-(const Jet<N>& a, double b) {
    Jet<N> r = a;
    r.v = a.v - b;
    return r;
}
template <int N>
constexpr Jet<N> operator-(double a, const Jet<N>& b) {
    Jet<N> r(a - b.v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = -b.d[i];
    return r;
}

template <int N>
constexpr Jet<N> operator*(const Jet<N>& a, const Jet<N>& b) {
    Jet<N> r(a.v * b.v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a.d[i] * b.v + a.v * b.d[i];
    return r;
}
template <int N>
constexpr Jet<N> operator*(const Jet<N>& a, double b) {
    Jet<N> r(a.v * b);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a.d[i] * b;
    return r;
}
template <int N>
constexpr Jet<N> operator*(double a, const Jet<N>& b) {
    Jet<N> r(a * b.v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a * b.d[i];
    return r;
}

template <int N>
constexpr Jet<N> operator/(const Jet<N>& a, const Jet<N>& b) {
    const double q = a.v / b.v;
    const double inverse = 1.0 / b.v;
    Jet<N> r(q);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = (a.d[i] - q * b.d[i]) * inverse;
    return r;
}
template <int N>
constexpr Jet<N> operator/(const Jet<N>& a, double b) {
    const double inverse = 1.0 / b;
    Jet<N> r(a.v / b);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a.d[i] * inverse;
    return r;
}
template <int N>
constexpr Jet<N> operator/(double a, const Jet<N>& b) {
    const double q = a / b.v;
    const double inverse = 1.0 / b.v;  // beside q, not after it
    const double slope = -(q * inverse);
    Jet<N> r(q);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = slope * b.d[i];
    return r;
}

template <int N>
inline Jet<N> Exp(const Jet<N>& a) {
    const double e = kavlon::Exp(a.v);
    Jet<N> r(e);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = e * a.d[i];
    return r;
}

template <int N>
inline Jet<N> Log(const Jet<N>& a) {
    const double slope = 1.0 / a.v;
    Jet<N> r(kavlon::Log(a.v));
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a.d[i] * slope;
    return r;
}

// The value, for a formula that chooses a coefficient set by it (real.h).
template <int N>
constexpr double ValueOf(const Jet<N>& a) {
    return a.v;
}

// a >= c on the value: a formula that picks a coefficient set or a branch
// by a comparison (humidity.h) takes the branch the double code takes, with
// that branch's derivatives.
template <int N>
constexpr bool operator>=(const Jet<N>& a, double c) {
    return a.v >= c;
}

template <int N>
inline Jet<N> Sqrt(const Jet<N>& a) {
    const double s = std::sqrt(a.v);
    const double slope = 0.5 / s;
    Jet<N> r(s);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[i] = a.d[i] * slope;
    return r;
}

// Widen - a jet of N variables as a jet of M >= N: partial i of a becomes
// partial index[i] of the result, the others zero.  The value is unchanged,
// so a model may run a part over fewer variables (a state over its own
// three) and join the parts over all of them.
template <int M, int N>
constexpr Jet<M> Widen(const Jet<N>& a, const std::array<int, static_cast<std::size_t>(N)>& index) {
    Jet<M> r(a.v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        r.d[static_cast<std::size_t>(index[i])] = a.d[i];
    return r;
}

// The cap of the double code, `a > c ? c : a`, with the derivatives of the
// branch taken.
template <int N>
constexpr Jet<N> Min(const Jet<N>& a, double c) {
    return a.v > c ? Jet<N>(c) : a;
}

}  // namespace kavlon::unc
