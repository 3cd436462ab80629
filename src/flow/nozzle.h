// nozzle.h - flow of humid air through a calibrated critical flow nozzle.
//
//   Qv = K * sqrt(T/T_ref) * (1 + 0.169*xv) * (1 + k*(p - p_ref))
//
// K is the volume flow of dry gas at the reference state (p_ref, T_ref), k the
// pressure coefficient (1/Pa).  The linear humidity factor 1 + 0.169*xv
// corrects the critical flow for the water vapour in the gas.
//
// Source of 0.169: not established; no publication at hand gives it, so none
// is cited.  It agrees with ideal-gas theory of the critical flow at equal
// stagnation pressure and temperature, Qv ~ sqrt(C*(gamma)^2 / M) with
// C*(gamma)^2 = gamma*(2/(gamma+1))^((gamma+1)/(gamma-1)): for a mixture of
// air (M = 28.965 g/mol, cp = 3.5 R) and water vapour (M = 18.015 g/mol,
// cp = 4.04 R) the relative change of Qv per mol/mol of vapour is 0.1677 at
// xv = 0 (0.189 from the lighter molar mass, -0.021 from the lower gamma),
// 0.1693 as the secant to xv = 0.03 and 0.1704 to xv = 0.05 (computed here
// with those values; the nozzle tests hold the factor to 1e-4 of that
// theory at xv = 0.05).
#pragma once

#include "air/density.h"
#include "air/moist_air.h"
#include "air/real.h"
#include "flow/flows.h"
#include "kavlon.h"

namespace kavlon {

// Reference state of the formula for every nozzle flow export.
inline constexpr double NozzleRefPressure_Pa = 100000.0;
inline constexpr double NozzleRefTemperature_K = 293.15;

// NozzleQvFromMoleFraction - volume flow through a critical flow nozzle.
//   given:    p, T         flowing state (Pa, K)
//             xv           mole fraction of water vapour (mol/mol)
//             p_ref, T_ref reference state of the formula (Pa, K)
//             K            nozzle constant (caller's unit of volume flow)
//             k            pressure coefficient (1/Pa)
//   returned: Qv           volume flow at the flowing state (unit of K)
//   notes:    the product is formed as
//             ((sqrt(T/T_ref)*(1 + 0.169*xv))*(1 + k*(p - p_ref)))*K.
template <typename Real>
KAVLON_INLINE Real NozzleQvFromMoleFraction(Real p, Real T, Real xv, Real p_ref, Real T_ref, Real K,
                                            Real k) {
    constexpr double HumidityCoefficient = 0.169;  // per mol/mol
    const Real temperatureFactor = Sqrt(T / T_ref);
    const Real humidityFactor = 1.0 + HumidityCoefficient * xv;
    const Real pressureFactor = 1.0 + k * (p - p_ref);
    return ((temperatureFactor * humidityFactor) * pressureFactor) * K;
}

// NozzleQvAtReference - NozzleQvFromMoleFraction at the reference state of
// the nozzle exports, 100000 Pa, 293.15 K.
template <typename Real>
KAVLON_INLINE Real NozzleQvAtReference(Real p, Real T, Real xv, Real K, Real k) {
    return NozzleQvFromMoleFraction(p, T, xv, Real(NozzleRefPressure_Pa),
                                    Real(NozzleRefTemperature_K), K, k);
}

// NozzleFlowsAtNormalDensity - NozzleFlowsOf with the normal state's
// density rho_n (kg/m^3) given: for a caller that has it already (the vector
// kernels, when one normal state holds for every element).  The same
// operations on the same values: the same doubles.
template <typename Real>
KAVLON_INLINE Flows<Real> NozzleFlowsAtNormalDensity(Real p, Real T, Real rh, Real rho_n, Real K,
                                                     Real k) {
    const Real xv = MoleFractionVapour(p, T, rh);
    const Real rho = DensityFromMoleFraction(p, T, xv);
    return FlowsFromVolumeFlow(NozzleQvAtReference(p, T, xv, K, k), rho, rho_n);
}

// NozzleFlowsOf - the three flows through a critical flow nozzle with a
// normal state, at the reference state 100000 Pa, 293.15 K, over any number
// type: the composite that the export, the vector kernels and the
// uncertainty models all run.
//   given:    p, T, rh        flowing state (Pa, K, fraction)
//             p_n, T_n, rh_n  normal state (Pa, K, fraction)
//             K, k            nozzle constant, pressure coefficient (1/Pa)
//   returned: FlowsFromVolumeFlow(Qv, rho, rho_n): Qv = NozzleQvAtReference
//             with xv = MoleFractionVapour(p, T, rh), rho and rho_n the
//             DensityFromMoleFraction of the two states (one mole fraction
//             per state for its density and its flow)
template <typename Real>
KAVLON_INLINE Flows<Real> NozzleFlowsOf(Real p, Real T, Real rh, Real p_n, Real T_n, Real rh_n,
                                        Real K, Real k) {
    return NozzleFlowsAtNormalDensity(p, T, rh, DensityOfMoistAir(p_n, T_n, rh_n, p_n, T_n), K, k);
}

// NozzleQvRef - volume flow through a critical flow nozzle.
//   given:    p, T, rh     flowing state (Pa, K, fraction)
//             p_ref, T_ref reference state of the formula (Pa, K)
//             K, k         nozzle constant, pressure coefficient (1/Pa)
//   returned: Qv           NozzleQvFromMoleFraction with xv =
//                          MoleFractionVapour(p, T, rh) (at most 1); always
//                          written (WriteResult)
//   status:   StatusOk
KAVLON_INLINE KavlonStatus NozzleQvRef(double p, double T, double rh, double p_ref, double T_ref,
                                       double K, double k, double* Qv) {
    const double xv = MoleFractionVapour(p, T, rh);
    WriteResult(Qv, NozzleQvFromMoleFraction(p, T, xv, p_ref, T_ref, K, k));
    return StatusOk;
}

// NozzleQm - mass flow through a critical flow nozzle at the reference state
// 100000 Pa, 293.15 K.
//   given:    p, T, rh  flowing state (Pa, K, fraction)
//             K, k      nozzle constant, pressure coefficient (1/Pa)
//   returned: Qm        the Qm of NozzleFlowsOf (without a normal state):
//                       MassFromVolumeFlow(Qv, rho), with Qv as
//                       NozzleQvAtReference and rho as DensityAir of the
//                       flowing state, whose mole fraction is found once for
//                       both; always written (WriteResult)
//   status:   StatusOk
KAVLON_INLINE KavlonStatus NozzleQm(double p, double T, double rh, double K, double k, double* Qm) {
    const double xv = MoleFractionVapour(p, T, rh);
    const double rho = DensityFromMoleFraction(p, T, xv);
    WriteResult(Qm, MassFromVolumeFlow(NozzleQvAtReference(p, T, xv, K, k), rho));
    return StatusOk;
}

// NozzleFlows - the three flows of NozzleFlowsOf over double.
//   given:    p, T, rh        flowing state (Pa, K, fraction)
//             p_n, T_n, rh_n  normal state (Pa, K, fraction)
//             K, k            nozzle constant, pressure coefficient (1/Pa)
//   returned: Qv, Qm, Qn      always written (WriteResult), in this order
//   status:   StatusOk
KAVLON_INLINE KavlonStatus NozzleFlows(double p, double T, double rh, double p_n, double T_n,
                                       double rh_n, double K, double k, double* Qv, double* Qm,
                                       double* Qn) {
    const Flows<double> q = NozzleFlowsOf(p, T, rh, p_n, T_n, rh_n, K, k);
    WriteResult(Qv, q.Qv);
    WriteResult(Qm, q.Qm);
    WriteResult(Qn, q.Qn);
    return StatusOk;
}

// NozzleCalConditions - module-wide calibration pressure (Pa) and temperature
// (K) that the host may store and read back; (100000.0, 293.15) at load.  No
// flow computation reads them.  Plain doubles, written and read without a
// lock one after the other: the host serialises concurrent use.
struct CalConditions {
    double pressure_Pa;
    double temperature_K;
};
extern CalConditions NozzleCalConditions;

}  // namespace kavlon
