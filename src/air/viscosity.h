// viscosity.h - dynamic viscosity of dry and of humid air.
//
// Dry air: a cubic polynomial in T (K), giving micropascal seconds.  Humid
// air: the dry-air viscosity at the same temperature times a humidity factor
// F, quadratic in the mole fraction of water vapour xv with coefficients that
// are themselves quadratic in T (K).
//
// Source of the coefficients: not established.  They are the library's
// fixed correlation ("KW" in the export names), but no publication at hand
// gives these numbers, and the letters are not confirmed to name one; so no
// source is cited here.  What is established is their agreement with
// published data, which the tests hold them to:
//   dry air    within 0.2 % of E. W. Lemmon, R. T. Jacobsen, Int. J.
//              Thermophys. 25 (2004) 21-69 (Table V check value at 300 K,
//              dilute gas, and that correlation at 101325 Pa) between 273 K
//              and 300 K, where those sources themselves scatter by
//              0.3-0.5 %;
//   humid air  F within 1e-3 of the ratios eta_humid/eta_dry measured by
//              Hochrainer and Munczak up to 30 degC (drifting to 7e-3 at
//              50 degC and 93 %), as collected by P. T. Tsilingiris, Energy
//              Convers. Manage. 49 (2008) 1098-1110, Table 2.
// Their exact doubles are held by the check values of tests/checkvalues.
//
// The three templates below are constexpr: the reference viscosity of the
// laminar flow element (flow/lfe.h) is computed with them by the compiler.
#pragma once

#include "kavlon.h"
#include "moist_air.h"
#include "real.h"

namespace kavlon {

// ViscosityDryAir - dynamic viscosity of dry air.
//   given:    T        temperature (K)
//   returned: eta_dry  dynamic viscosity (Pa s)
//   notes:    s = ((a3*T + a2)*T + a1)*T + a0 in uPa s, then s*1e-06.
template <typename Real>
constexpr KAVLON_INLINE Real ViscosityDryAir(Real T) {
    constexpr double a0 = -1.951657;      // uPa s
    constexpr double a1 = 0.09635324;     // uPa s/K
    constexpr double a2 = -0.0001197338;  // uPa s/K^2
    constexpr double a3 = 8.790226e-08;   // uPa s/K^3
    constexpr double MicroToSI = 1e-06;   // uPa s -> Pa s, a multiplication
    const Real s = ((a3 * T + a2) * T + a1) * T + a0;
    return s * MicroToSI;
}

// ViscosityFactorFromXv - humidity factor F of a known mole fraction.
//   given:    T    temperature of the gas (K)
//             xv   mole fraction of water vapour (mol/mol)
//   returned: F    eta_humid / eta_dry (1)
//   notes:    F = c0(T) + xv*(c1(T) + xv*c2(T)), ci(T) = bi0 + T*(bi1 + T*bi2).
template <typename Real>
constexpr KAVLON_INLINE Real ViscosityFactorFromXv(Real T, Real xv) {
    constexpr double b00 = 1.0341, b01 = -0.0002082736, b02 = 3.170069e-07;  // 1, 1/K, 1/K^2
    constexpr double b10 = -4.706597, b11 = 0.0273204, b12 = -4.051786e-05;  // per mol/mol
    constexpr double b20 = 186.1139, b21 = -1.116837, b22 = 0.001669042;     // per (mol/mol)^2
    const Real c2 = b20 + T * (b21 + T * b22);
    const Real c1 = b10 + T * (b11 + T * b12);
    const Real c0 = b00 + T * (b01 + T * b02);
    return c0 + xv * (c1 + xv * c2);
}

// ViscosityFactorHumAir - humidity factor of the viscosity of humid air.
//   given:    p    pressure (Pa), enters only xv
//             T    temperature of the gas (K), enters only c0, c1, c2
//             Th   temperature at which rh holds (K), enters only xv
//             rh   relative humidity at Th (fraction)
//   returned: F    eta_humid / eta_dry (1)
//   notes:    xv = MoleFractionVapour(p, Th, rh), capped at 1; with rh = 0,
//             F = c0(T), which is close to but not exactly 1.
template <typename Real>
KAVLON_INLINE Real ViscosityFactorHumAir(Real p, Real T, Real Th, Real rh) {
    const Real xv = MoleFractionVapour(p, Th, rh);
    return ViscosityFactorFromXv(T, xv);
}

// ViscosityFromMoleFraction - dynamic viscosity of humid air of a known mole
// fraction of water vapour xv (mol/mol) at T (K): ViscosityDryAir(T) *
// ViscosityFactorFromXv(T, xv) (Pa s).
template <typename Real>
constexpr KAVLON_INLINE Real ViscosityFromMoleFraction(Real T, Real xv) {
    const Real F = ViscosityFactorFromXv(T, xv);
    return ViscosityDryAir(T) * F;
}

// ViscosityHumAir - dynamic viscosity of humid air.
//   given:    p, T, Th, rh  as ViscosityFactorHumAir
//   returned: eta           ViscosityDryAir(T) * F (Pa s), always written
//                           (WriteResult)
//   status:   StatusOk
KAVLON_INLINE KavlonStatus ViscosityHumAir(double p, double T, double Th, double rh, double* eta) {
    const double xv = MoleFractionVapour(p, Th, rh);
    WriteResult(eta, ViscosityFromMoleFraction(T, xv));
    return StatusOk;
}

}  // namespace kavlon
