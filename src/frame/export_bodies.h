// export_bodies.h - the bodies of the thirteen computing exports (the sixteen but
// NozzleSetCalConditions, NozzleGetCalConditions and Info).
//
// Each routine here is the whole computation of the export of the same
// name: it converts practical units where the name ends in "2" and calls the
// composite routine of src/air or src/flow, which writes the out-pointers
// (every NaN as the one quiet NaN, real.h) and returns the status.
// exports.cpp sets up the floating-point environment (fp/fpenv.h) and
// calls these; the numpy loops of the Python package (python/ext) do the
// same, so an array element is the very double the export returns.
#pragma once

#include <cstdint>

#include "air/density.h"
#include "air/real.h"
#include "air/viscosity.h"
#include "flow/lfe.h"
#include "flow/nozzle.h"
#include "kavlon.h"

namespace kavlon::calls {

// Practical units to SI: multiplications and one addition, never divisions.
inline constexpr double HectopascalToPa = 100.0;   // Pa/hPa
inline constexpr double CelsiusToKelvin = 273.15;  // K, added
inline constexpr double PercentToFraction = 0.01;  // 1/%

KAVLON_INLINE KavlonStatus DensityAir(double p, double T, double rh, double* rho) {
    return kavlon::DensityAir(p, T, rh, rho);
}

KAVLON_INLINE KavlonStatus DensityAir2(double p, double t, double rh, double* rho) {
    return kavlon::DensityAir(p * HectopascalToPa, t + CelsiusToKelvin, rh * PercentToFraction,
                              rho);
}

KAVLON_INLINE KavlonStatus DensityAirH(double p, double T, double rh_h, double p_h, double T_h,
                                       double* rho) {
    return kavlon::DensityAirH(p, T, rh_h, p_h, T_h, rho);
}

KAVLON_INLINE KavlonStatus ViscosityDryAirKW(double T, double* eta) {
    WriteResult(eta, kavlon::ViscosityDryAir(T));
    return StatusOk;
}

KAVLON_INLINE KavlonStatus ViscosityDryAirKW2(double t, double* eta) {
    WriteResult(eta, kavlon::ViscosityDryAir(t + CelsiusToKelvin));
    return StatusOk;
}

KAVLON_INLINE KavlonStatus ViscosityHumAirKW(double p, double T, double rh, double* eta) {
    return kavlon::ViscosityHumAir(p, T, T, rh, eta);
}

KAVLON_INLINE KavlonStatus ViscosityHumAirKW2(double p, double t, double rh, double* eta) {
    // Converted in this order: temperature, humidity, pressure.
    const double T = t + CelsiusToKelvin;
    const double rhFraction = rh * PercentToFraction;
    const double pPa = p * HectopascalToPa;
    return kavlon::ViscosityHumAir(pPa, T, T, rhFraction, eta);
}

KAVLON_INLINE KavlonStatus ViscosityHumAirKWH(double p, double T, double Th, double rh,
                                              double* eta) {
    return kavlon::ViscosityHumAir(p, T, Th, rh, eta);
}

KAVLON_INLINE KavlonStatus NozzleQvPTB(double p, double T, double rh, double K, double k,
                                       double* Qv) {
    return kavlon::NozzleQvRef(p, T, rh, kavlon::NozzleRefPressure_Pa,
                               kavlon::NozzleRefTemperature_K, K, k, Qv);
}

KAVLON_INLINE KavlonStatus NozzleQmPTB(double p, double T, double rh, double K, double k,
                                       double* Qm) {
    return kavlon::NozzleQm(p, T, rh, K, k, Qm);
}

KAVLON_INLINE KavlonStatus NozzleQnPTB(double p, double T, double rh, double p_n, double T_n,
                                       double rh_n, double K, double k, double* Qn) {
    double qv, qm;
    return kavlon::NozzleFlows(p, T, rh, p_n, T_n, rh_n, K, k, &qv, &qm, Qn);
}

KAVLON_INLINE KavlonStatus NozzleQallPTB(double p, double T, double rh, double p_n, double T_n,
                                         double rh_n, double K, double k, double* Qv, double* Qm,
                                         double* Qn) {
    return kavlon::NozzleFlows(p, T, rh, p_n, T_n, rh_n, K, k, Qv, Qm, Qn);
}

KAVLON_INLINE KavlonStatus LFEQall(double dp, double p, double T, double rh, double p_n, double T_n,
                                   double rh_n, std::int32_t mode, double s, double d, double c0,
                                   double c1, double c2, double c3, double* Qv, double* Qm,
                                   double* Qn) {
    return kavlon::LFEFlows(dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3, Qv, Qm, Qn);
}

}  // namespace kavlon::calls
