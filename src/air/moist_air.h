// moist_air.h - thermodynamic state of moist air after CIPM-81.
//
// Reference: P. Giacomo, "Equation for the determination of the density of
// moist air (1981)", Metrologia 18 (1982) 33-40.
//
// Pure functions of their arguments: no state, no status, no argument test.
// Templates over the arithmetic type Real (real.h: the operations they may
// use), defined inline here so that the exports built on them compile to one
// straight run of double operations.  The order of every sum and product is
// fixed and part of the library's contract (the build uses -ffp-contract=off,
// so no fused multiply-add alters it): the double instantiation is the
// library's result.
#pragma once

#include "real.h"

namespace kavlon {

// Saturation81 - the constants of the saturation vapour pressure of
// CIPM-81 (IPTS-68), psv = exp(A_s*T^2 + B_s*T + C_s + D_s/T).  Every
// edition of the CIPM equation has a type like it (editions.h), which the
// formulas below take as their first template argument.
struct Saturation81 {
    static constexpr double A_s = 1.2811805e-05;  // 1/K^2
    static constexpr double B_s = -0.019509874;   // 1/K
    static constexpr double C_s = 34.04926034;    // 1
    static constexpr double D_s = -6353.6311;     // K
};

// PressureVapourSat - saturation vapour pressure of water over liquid water.
//   given:    T    temperature (K)
//   returned: psv  saturation vapour pressure (Pa)
//   notes:    psv = exp(A_s*T^2 + B_s*T + C_s + D_s/T), the exponent formed
//             as (D_s/T + (A_s*T + B_s)*T) + C_s; exp is the library's own
//             correctly rounded Exp (exp.h), the same double on every build.
//             The constants are those of C, CIPM-81's unless an edition
//             names its own.
template <typename C = Saturation81, typename Real>
KAVLON_INLINE Real PressureVapourSat(Real T) {
    const Real L = (C::D_s / T + (C::A_s * T + C::B_s) * T) + C::C_s;
    return Exp(L);
}

// Celsius zero point: t = T - T0 (K).
inline constexpr double T0_K = 273.15;

// Upper limit of the mole fraction of water vapour (mol/mol).
inline constexpr double XvMax = 1.0;

// MoleFractionVapour - mole fraction of water vapour in moist air.
//   given:    p    pressure (Pa)
//             T    temperature at which rh holds (K)
//             rh   relative humidity (fraction, 1 = saturated)
//   returned: xv   mole fraction of water vapour (mol/mol), at most 1
//   notes:    1. Enhancement factor f = alpha + beta*p + gamma*t^2, formed as
//                (beta*p + gamma*(t*t)) + alpha, with t = T - 273.15.
//             2. xv = ((psv/p)*f)*rh, psv = PressureVapourSat(T).
//             3. xv > 1 (the vapour's partial pressure would exceed p) gives
//                exactly 1 (Min); NaN is not > 1 and passes unchanged; there
//                is no lower limit.  rh above 1 is used in full.
//             4. The saturation line is that of C (CIPM-81's unless an
//                edition names its own); the enhancement factor is the same
//                in every edition of the CIPM equation.
template <typename C = Saturation81, typename Real>
KAVLON_INLINE Real MoleFractionVapour(Real p, Real T, Real rh) {
    constexpr double alpha = 1.00062;  // 1
    constexpr double beta = 3.14e-08;  // 1/Pa
    constexpr double gamma = 5.6e-07;  // 1/K^2
    const Real t = T - T0_K;
    // gamma*t^2 is evaluated as gamma*(t*t).
    const Real f = (beta * p + gamma * (t * t)) + alpha;
    const Real psv = PressureVapourSat<C>(T);
    const Real xv = ((psv / p) * f) * rh;
    return Min(xv, XvMax);
}

// Compressibility81 - the constants of the compressibility factor of
// CIPM-81 (Giacomo 1982).
struct Compressibility81 {
    static constexpr double a0 = 1.62419e-06;  // K/Pa
    static constexpr double a1 = -2.8969e-08;  // 1/Pa
    static constexpr double a2 = 1.088e-10;    // 1/(K Pa)
    static constexpr double b0 = 5.757e-06;    // K/Pa
    static constexpr double b1 = -2.589e-08;   // 1/Pa
    static constexpr double c0 = 0.00019297;   // K/Pa
    static constexpr double c1 = -2.285e-06;   // 1/Pa
    static constexpr double d = 1.73e-11;      // K^2/Pa^2
    static constexpr double e = -1.034e-08;    // K^2/Pa^2
};

// CompressibilityAir - compressibility factor of moist air.
//   given:    p    pressure (Pa)
//             T    temperature (K)
//             xv   mole fraction of water vapour (mol/mol)
//   returned: Z    compressibility factor (1)
//   notes:    Z = 1 - (p/T)*[a0 + a1*t + a2*t^2 + (b0 + b1*t)*xv
//                 + (c0 + c1*t)*xv^2] + (p/T)^2*(d + e*xv^2), t = T - 273.15,
//             evaluated as (p*p)/(T*T)*(d + e*(xv*xv)) - ((p/T)*bracket - 1)
//             with bracket = (((c0 + c1*t)*xv + (b0 + b1*t))*xv
//                             + (a1 + a2*t)*t) + a0.
//             The constants are those of C, CIPM-81's unless an edition
//             names its own (editions.h).
template <typename C = Compressibility81, typename Real>
KAVLON_INLINE Real CompressibilityAir(Real p, Real T, Real xv) {
    const Real t = T - T0_K;
    const Real bracket =
        (((C::c0 + C::c1 * t) * xv + (C::b0 + C::b1 * t)) * xv + (C::a1 + C::a2 * t) * t) + C::a0;
    // e*xv^2 is evaluated as e*(xv*xv).
    return (p * p) / (T * T) * (C::d + C::e * (xv * xv)) - ((p / T) * bracket - 1.0);
}

}  // namespace kavlon
