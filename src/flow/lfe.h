// lfe.h - flow of humid air through a calibrated laminar flow element.
//
// A laminar flow element's differential pressure dp is, to first order,
// proportional to eta*Qv.  Its calibration record (s, d, c0..c3) gives a cubic
// polynomial Y = (c0 + c1*z + c2*z^2 + c3*z^3)/d in z = s*x, where
//   mode 0 (volume-flow calibration): x = dp and Y is the volume flow of a gas
//          with the reference viscosity; Qv = Y*eta_ref/eta;
//   mode 1 (dimensionless calibration): x = rho*dp/eta^2 and Y = Qm/eta.
#pragma once

#include <cstdint>

#include "air/density.h"
#include "air/moist_air.h"
#include "air/real.h"
#include "air/viscosity.h"
#include "flow/flows.h"
#include "kavlon.h"

namespace kavlon {

// Reference conditions of the volume-flow calibration (mode 0).
inline constexpr double LFERefPressure_Pa = 101325.0;
inline constexpr double LFERefTemperature_K = 294.26;
inline constexpr double LFERefHumidity = 0.0;

// Smallest divisor magnitude LFEStatusOf accepts: 2^-52.
inline constexpr double LFEMinDivisor = 2.220446049250313e-16;

// LFEPolynomial - calibration polynomial of a laminar flow element.
//   given:    x        polynomial argument (dp, or rho*dp/eta^2)
//             s        argument scale
//             d        result divisor
//             c0..c3   coefficients
//   returned: Y        (((c3*z + c2)*z + c1)*z + c0)/d, z = s*x
//   notes:    no test of d: LFEStatusOf tests it before.
template <typename Real>
KAVLON_INLINE Real LFEPolynomial(Real x, Real s, Real d, Real c0, Real c1, Real c2, Real c3) {
    const Real z = s * x;
    return (((c3 * z + c2) * z + c1) * z + c0) / d;
}

// LFEDimensionlessArgument - the argument of the dimensionless calibration
// (mode 1): x = (rho*dp)/(eta*eta) (1), from the differential pressure dp
// (Pa), the density rho (kg/m^3) and the viscosity eta (Pa s) of the gas.
template <typename Real>
KAVLON_INLINE Real LFEDimensionlessArgument(Real dp, Real eta, Real rho) {
    return (rho * dp) / (eta * eta);
}

// LFEVolumeFlow - mode 0: the volume flow Qv = (Y*eta_ref)/eta of the
// flowing gas of viscosity eta from the polynomial's value Y, the volume flow
// of a gas with the reference viscosity eta_ref (Pa s).
template <typename Real>
KAVLON_INLINE Real LFEVolumeFlow(Real Y, Real eta_ref, Real eta) {
    return (Y * eta_ref) / eta;
}

// LFEMassFlow - mode 1: the mass flow Qm = eta*Y from the polynomial's value
// Y = Qm/eta and the viscosity eta (Pa s) of the flowing gas.
template <typename Real>
KAVLON_INLINE Real LFEMassFlow(Real eta, Real Y) {
    return eta * Y;
}

// LFEStatusOf - the status of LFEFlows for the calibration mode `mode` and
// the divisor d, decided before any flow is computed.
//   given:    mode  the mode's number type: std::int32_t beside double; a
//                   vector of modes beside a vector lane (src/kernels)
//             d     result divisor
//   returned: StatusLFEModeInvalid for a mode other than 0 and 1, else
//             StatusLFEDivisorTooSmall where |d| < 2^-52 or d is NaN (|d| =
//             2^-52 passes), else StatusOk; one status per lane for a vector
//   notes:    the divisor test is written !(|d| >= limit), as Choose of
//             |d| >= limit, so that a NaN divisor fails too.
template <typename Mode, typename Real>
KAVLON_INLINE auto LFEStatusOf(Mode mode, Real d) {
    const auto modeValid = (mode == 0) | (mode == 1);
    const auto divisorValid = Abs(d) >= LFEMinDivisor;
    return Choose(modeValid, Choose(divisorValid, StatusOk, StatusLFEDivisorTooSmall),
                  StatusLFEModeInvalid);
}

// LFEReferenceViscosity - viscosity of humid air at the reference
// conditions of the volume-flow calibration, 101325.0 Pa, 294.26 K, rh 0,
// the humidity taken at the gas temperature itself (Pa s).  At rh = 0 the
// mole fraction MoleFractionVapour gives is exactly +0 (psv/p*f is finite
// and positive), so the pressure does not enter and the value is
// ViscosityFromMoleFraction(294.26, 0), that is ViscosityDryAir(T)*c0(T):
// slightly different from the dry-air value.  A constant, computed by the
// compiler with the same IEEE operations in the same order as at run time;
// lfe_test holds it to ViscosityHumAir at those conditions, bit for bit.
static_assert(LFERefHumidity == 0.0, "the reference gas is dry: its mole fraction is 0");
inline constexpr double LFEReferenceViscosity = ViscosityFromMoleFraction(LFERefTemperature_K, 0.0);

// The gas of a laminar flow element: the viscosity eta (Pa s) and density
// rho (kg/m^3) of the flowing state, the density rho_n of the normal state.
template <typename Real>
struct LFEGas {
    Real eta, rho, rho_n;
};

// LFEGasOf - the gas of the flowing state (p, T, rh) and of the normal state
// (p_n, T_n, rh_n) (Pa, K, fraction): ViscosityFromMoleFraction and
// DensityFromMoleFraction from one mole fraction of the flowing state, and
// DensityFromMoleFraction of the normal one.
// LFEGasAtNormalDensity - LFEGasOf with the normal state's density rho_n
// (kg/m^3) given: for a caller that has it already (the vector kernels, when
// one normal state holds for every element); the same doubles.
template <typename Real>
KAVLON_INLINE LFEGas<Real> LFEGasAtNormalDensity(Real p, Real T, Real rh, Real rho_n) {
    const Real xv = MoleFractionVapour(p, T, rh);
    const Real eta = ViscosityFromMoleFraction(T, xv);
    const Real rho = DensityFromMoleFraction(p, T, xv);
    return {eta, rho, rho_n};
}

template <typename Real>
KAVLON_INLINE LFEGas<Real> LFEGasOf(Real p, Real T, Real rh, Real p_n, Real T_n, Real rh_n) {
    return LFEGasAtNormalDensity(p, T, rh, DensityOfMoistAir(p_n, T_n, rh_n, p_n, T_n));
}

// LFEFlowsOfGas - the three flows of a laminar flow element of calibration
// mode 0 or 1 through a known gas.
//   given:    dp            differential pressure (Pa)
//             gas           as LFEGasOf
//             mode          0 volume-flow, anything else the dimensionless
//                           calibration (LFEStatusOf has refused other modes)
//             s, d, c0..c3  calibration record (d not tested: LFEStatusOf)
//   returned: mode 0: FlowsFromVolumeFlow(LFEVolumeFlow(Y,
//             LFEReferenceViscosity, eta), rho, rho_n), Y =
//             LFEPolynomial(dp, ...); mode 1: FlowsFromMassFlow(
//             LFEMassFlow(eta, Y), rho, rho_n), Y = LFEPolynomial(
//             LFEDimensionlessArgument(dp, eta, rho), ...)
template <typename Real>
KAVLON_INLINE Flows<Real> LFEFlowsOfGas(Real dp, const LFEGas<Real>& gas, std::int32_t mode, Real s,
                                        Real d, Real c0, Real c1, Real c2, Real c3) {
    if (mode == 0) {
        const Real Y = LFEPolynomial(dp, s, d, c0, c1, c2, c3);
        return FlowsFromVolumeFlow(LFEVolumeFlow(Y, Real(LFEReferenceViscosity), gas.eta), gas.rho,
                                   gas.rho_n);
    }
    const Real Y =
        LFEPolynomial(LFEDimensionlessArgument(dp, gas.eta, gas.rho), s, d, c0, c1, c2, c3);
    return FlowsFromMassFlow(LFEMassFlow(gas.eta, Y), gas.rho, gas.rho_n);
}

// LFEFlowsOf - the three flows through a laminar flow element, over any
// number type: LFEFlowsOfGas(dp, LFEGasOf(p, T, rh, p_n, T_n, rh_n), mode,
// s, d, c0..c3), the composite that the export, the vector kernels and the
// uncertainty models all run (arguments as LFEFlows).
template <typename Real>
KAVLON_INLINE Flows<Real> LFEFlowsOf(Real dp, Real p, Real T, Real rh, Real p_n, Real T_n,
                                     Real rh_n, std::int32_t mode, Real s, Real d, Real c0, Real c1,
                                     Real c2, Real c3) {
    return LFEFlowsOfGas(dp, LFEGasOf(p, T, rh, p_n, T_n, rh_n), mode, s, d, c0, c1, c2, c3);
}

// LFEFlows - the three flows through a laminar flow element.
//   given:    dp              differential pressure (Pa)
//             p, T, rh        flowing state (Pa, K, fraction)
//             p_n, T_n, rh_n  normal state (Pa, K, fraction)
//             mode            0 volume-flow, 1 dimensionless calibration
//             s, d, c0..c3    calibration record
//   returned: Qv, Qm, Qn      those of LFEFlowsOf, written only on StatusOk
//                             (WriteResult): mode 0 Qv, Qm, Qn, mode 1 Qm,
//                             Qv, Qn, in this order (the flow the meter
//                             gives first)
//   status:   LFEStatusOf(mode, d)
KAVLON_INLINE KavlonStatus LFEFlows(double dp, double p, double T, double rh, double p_n,
                                    double T_n, double rh_n, std::int32_t mode, double s, double d,
                                    double c0, double c1, double c2, double c3, double* Qv,
                                    double* Qm, double* Qn) {
    const KavlonStatus status = LFEStatusOf(mode, d);
    if (status != StatusOk) return status;
    const Flows<double> q = LFEFlowsOf(dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3);
    if (mode == 0) {
        WriteResult(Qv, q.Qv);
        WriteResult(Qm, q.Qm);
    } else {
        WriteResult(Qm, q.Qm);
        WriteResult(Qv, q.Qv);
    }
    WriteResult(Qn, q.Qn);
    return StatusOk;
}

}  // namespace kavlon
