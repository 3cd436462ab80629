// editions.h - the three editions of the CIPM equation for the density of
// moist air, with the mole fraction of CO2 as an input:
//
//   CIPM-81     P. Giacomo, Metrologia 18 (1982) 33-40: the equation of the
//               density exports (density.h), its doubles unchanged;
//   CIPM-81/91  R. S. Davis, Metrologia 29 (1992) 67-70: ITS-90, the
//               saturation vapour pressure and the compressibility refitted,
//               R = 8.314510 J/(mol K);
//   CIPM-2007   A. Picard, R. S. Davis, M. Glaser, K. Fujii, Metrologia 45
//               (2008) 149-155: the argon content of air revised (Ma =
//               28.96546 g/mol at 400 umol/mol CO2), R = 8.314472 J/(mol K);
//               saturation vapour pressure, enhancement factor and
//               compressibility those of CIPM-81/91.
//
//   rho = p*Ma/(Z*R*T) * (1 - xv*(1 - Mv/Ma)),
//   Ma  = (Ma0 + 12.011*(xCO2 - 0.0004))*1e-3 kg/mol.
//
// All three hold for 600 hPa <= p <= 1100 hPa and 15 degC <= t <= 27 degC
// (validity.h).  Each carries the relative standard uncertainty of the
// formula itself (FormulaUncertainty): 22e-6 for CIPM-2007, the first one
// evaluated after the GUM (Picard et al. 2008); 1e-4 for the two earlier
// ones, the order their authors estimate (not an evaluation after the GUM).
//
// CIPM-81 keeps the library's two fixed constants (R_a = 287.0651322
// J/(kg K) and the vapour factor 0.378, density.h); the CO2 fraction enters
// it as the factor Ma(xCO2)/Ma(0.0004) = 1 + (12.011/28.9635)*(xCO2 -
// 0.0004), exactly 1 at xCO2 = 0.0004, so that the default gives the
// exports' doubles bit for bit.  (The factor leaves out the change of Mv/Ma
// in the vapour term, below 1e-8 relative for |xCO2 - 0.0004| < 1e-3.)
#pragma once

#include "density.h"
#include "moist_air.h"
#include "real.h"

namespace kavlon {

// Equation - an edition of the CIPM equation.
enum class Equation : int { Cipm81 = 0, Cipm81_91 = 1, Cipm2007 = 2 };

// The CO2 fraction at which Ma0 holds, and the default (mol/mol).
inline constexpr double XCO2Reference = 0.0004;

// FormulaUncertainty - relative standard uncertainty of the formula itself.
inline constexpr double FormulaUncertainty(Equation eq) {
    return eq == Equation::Cipm2007 ? 22e-6 : 1e-4;
}

// EquationName - the name printed with every result.
inline constexpr const char* EquationName(Equation eq) {
    return eq == Equation::Cipm2007    ? "CIPM-2007"
           : eq == Equation::Cipm81_91 ? "CIPM-81/91"
                                       : "CIPM-81";
}

namespace editions_detail {

// Molar mass of carbon, the CO2 term of Ma (g/mol).
inline constexpr double Carbon = 12.011;

}  // namespace editions_detail

// Saturation91 - the saturation vapour pressure of CIPM-81/91 and
// CIPM-2007 (ITS-90; Davis 1992), for PressureVapourSat<Saturation91>.
struct Saturation91 {
    static constexpr double A_s = 1.2378847e-05;   // 1/K^2
    static constexpr double B_s = -1.9121316e-02;  // 1/K
    static constexpr double C_s = 33.93711047;     // 1
    static constexpr double D_s = -6.3431645e+03;  // K
};

// Compressibility91 - the compressibility factor of CIPM-81/91 and
// CIPM-2007 (Davis 1992), for CompressibilityAir<Compressibility91>.
struct Compressibility91 {
    static constexpr double a0 = 1.58123e-06;  // K/Pa
    static constexpr double a1 = -2.9331e-08;  // 1/Pa
    static constexpr double a2 = 1.1043e-10;   // 1/(K Pa)
    static constexpr double b0 = 5.707e-06;    // K/Pa
    static constexpr double b1 = -2.051e-08;   // 1/Pa
    static constexpr double c0 = 1.9898e-04;   // K/Pa
    static constexpr double c1 = -2.376e-06;   // 1/Pa
    static constexpr double d = 1.83e-11;      // K^2/Pa^2
    static constexpr double e = -0.765e-08;    // K^2/Pa^2
};

// PressureVapourSat91, MoleFractionVapour91, CompressibilityAir91 - the
// formulas of moist_air.h with the constants of CIPM-81/91 and CIPM-2007.
template <typename Real>
KAVLON_INLINE Real PressureVapourSat91(Real T) {
    return PressureVapourSat<Saturation91>(T);
}
template <typename Real>
KAVLON_INLINE Real MoleFractionVapour91(Real p, Real T, Real rh) {
    return MoleFractionVapour<Saturation91>(p, T, rh);
}
template <typename Real>
KAVLON_INLINE Real CompressibilityAir91(Real p, Real T, Real xv) {
    return CompressibilityAir<Compressibility91>(p, T, xv);
}

// DensityFromState91 - rho = ((p*Ma)/((Z*T)*R))*(1 - xv*(1 - Mv/Ma)) with
// Ma = (Ma0 + 12.011*(xCO2 - 0.0004))*1e-3; kg/m^3.
template <typename Real>
KAVLON_INLINE Real DensityFromState91(Real p, Real T, Real xv, Real Z, Real xCO2, double R,
                                      double Ma0) {
    constexpr double Mv = 18.01528e-3;  // kg/mol, water
    const Real Ma = (Ma0 + editions_detail::Carbon * (xCO2 - XCO2Reference)) * 1e-3;  // kg/mol
    return ((p * Ma) / ((Z * T) * R)) * (1.0 - xv * (1.0 - Mv / Ma));
}

// DensityOfEdition - density of moist air of mole fraction xv (mol/mol) at
// (p, T) after the edition eq, with the CO2 mole fraction xCO2 (mol/mol).
//   CIPM-81:    DensityFromMoleFraction(p, T, xv)*(1 + (12.011/28.9635)*
//               (xCO2 - 0.0004)), a factor of exactly 1 at xCO2 = 0.0004;
//   CIPM-81/91: Z = CompressibilityAir91, R = 8.314510, Ma0 = 28.9635;
//   CIPM-2007:  Z = CompressibilityAir91, R = 8.314472, Ma0 = 28.96546.
template <typename Real>
KAVLON_INLINE Real DensityOfEdition(Equation eq, Real p, Real T, Real xv, Real xCO2) {
    constexpr double R91 = 8.314510;     // J/(mol K), CIPM-81/91
    constexpr double R2007 = 8.314472;   // J/(mol K), CIPM-2007
    constexpr double Ma81 = 28.9635;     // g/mol, CIPM-81 and CIPM-81/91
    constexpr double Ma2007 = 28.96546;  // g/mol, CIPM-2007
    if (eq == Equation::Cipm81) {
        const Real rho = DensityFromMoleFraction(p, T, xv);
        constexpr double slope = editions_detail::Carbon / Ma81;  // 1/(mol/mol)
        return rho * (1.0 + slope * (xCO2 - XCO2Reference));
    }
    const Real Z = CompressibilityAir91(p, T, xv);
    if (eq == Equation::Cipm81_91) return DensityFromState91(p, T, xv, Z, xCO2, R91, Ma81);
    return DensityFromState91(p, T, xv, Z, xCO2, R2007, Ma2007);
}

// MoleFractionOfEdition - xv from rh at (p, T) with the edition's own
// saturation vapour pressure and enhancement factor (CIPM-81: the exports'
// MoleFractionVapour).
template <typename Real>
KAVLON_INLINE Real MoleFractionOfEdition(Equation eq, Real p, Real T, Real rh) {
    return eq == Equation::Cipm81 ? MoleFractionVapour(p, T, rh) : MoleFractionVapour91(p, T, rh);
}

}  // namespace kavlon
