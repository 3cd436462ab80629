// log.h - the natural logarithm of the formula templates, for double: the
// same double on every build and host.
//
// The platform's log is not the same routine everywhere (glibc, MinGW's C
// runtime and emscripten's musl differ in their last bit), so the humidity
// formulas, which take logarithms of pressures and temperatures, use this
// one: a fixed run of + - * / on the exact split x = m * 2^k, under the
// library's -ffp-contract=off, hence one result for one input.
//
// Method (the atanh series): with m in [sqrt(1/2), sqrt(2)) and
// s = (m - 1)/(m + 1), |s| <= 0.1716,
//   ln m = 2 atanh s = 2 s (1 + s^2/3 + s^4/5 + ... ),
// summed to the term s^20/21 (the next is below 2^-62 of the sum), and
//   ln x = k ln 2 + ln m,
// ln 2 split into a head with 11 trailing zero bits (k*Ln2Hi is exact for
// every k of a double) and a tail.
// Error: m - 1 is exact (Sterbenz), m + 1 and the quotient add one rounding
// each, the series and the sum one more: at most 2 ulp of the result
// (tests/air/log_test.cpp holds it to that against 50-digit values).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "exp.h"

namespace kavlon {

namespace log_detail {

// LogOfSplit - ln x from its split x = m * 2^k, m in [sqrt(1/2), sqrt(2))
// (exact), k as a double (kd): the series and the sum of the method above,
// over the arithmetic type of its caller (a double here, a vector lane in
// the kernels, which split x in every lane from its bits).
template <typename Real>
inline __attribute__((always_inline)) Real LogOfSplit(Real m, Real kd) {
    constexpr double Ln2Hi = 6.93147180369123816490e-01;  // ln 2, head (0x3FE62E42FEE00000)
    constexpr double Ln2Lo = 1.90821492927058770002e-10;  // ln 2 - Ln2Hi
    const Real s = (m - 1.0) / (m + 1.0);
    const Real z = s * s;
    // q = z/3 + z^2/5 + ... + z^10/21 (the next term is below 2^-62 of
    // the sum), in Estrin's order: four levels of products instead of ten.
    constexpr double c1 = 1.0 / 3.0, c2 = 1.0 / 5.0, c3 = 1.0 / 7.0, c4 = 1.0 / 9.0,
                     c5 = 1.0 / 11.0, c6 = 1.0 / 13.0, c7 = 1.0 / 15.0, c8 = 1.0 / 17.0,
                     c9 = 1.0 / 19.0, c10 = 1.0 / 21.0;
    const Real z2 = z * z;
    const Real z4 = z2 * z2;
    const Real z8 = z4 * z4;
    const Real p01 = c1 + c2 * z;
    const Real p23 = c3 + c4 * z;
    const Real p45 = c5 + c6 * z;
    const Real p67 = c7 + c8 * z;
    const Real p89 = c9 + c10 * z;
    const Real q = z * (((p01 + z2 * p23) + z4 * (p45 + z2 * p67)) + z8 * p89);
    const Real twos = s + s;
    const Real lnm = twos + twos * q;
    return kd * Ln2Hi + (kd * Ln2Lo + lnm);
}

// The split point of m.
inline constexpr double Sqrt1_2 = 0.70710678118654752440;  // 1, sqrt(1/2)

}  // namespace log_detail

// Log - natural logarithm.
//   given:    x  any double
//   returned: ln x within 2 ulp; -inf for +-0, +inf for +inf, NaN for NaN
//             and for x < 0
inline __attribute__((always_inline)) double Log(double x) {
    if (!(x > 0.0))
        return x == 0.0 ? -exp_detail::Infinity : std::numeric_limits<double>::quiet_NaN();
    if (x == exp_detail::Infinity) return x;
    int k = 0;
    double m;
    // x = m * 2^k, m in [0.5, 1), exact: from the bits for a normal x (no
    // call), by frexp for a subnormal one.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int field = static_cast<int>(bits >> 52);  // x > 0: the sign bit is 0
    if (field != 0) {
        k = field - 1022;
        m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
    } else {
        m = std::frexp(x, &k);
    }
    if (m < log_detail::Sqrt1_2) {
        m = m * 2.0;
        k = k - 1;
    }
    return log_detail::LogOfSplit(m, static_cast<double>(k));
}

}  // namespace kavlon
