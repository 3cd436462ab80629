// lfe.h - flow of humid air through a calibrated laminar flow element.
//
// A laminar flow element's differential pressure dp is, to first order,
// proportional to eta*Qv.  Its calibration record (s, d, c0..c3) gives a cubic
// polynomial Y = (c0 + c1*z + c2*z^2 + c3*z^3)/d in z = s*x, where
//   mode 0 (volume-flow calibration): x = dp and Y is the volume flow of a gas
//          with the reference viscosity; Qv = Y*eta_ref/eta;
//   mode 1 (dimensionless calibration): x = rho*dp/eta^2 and Y = Qm/eta.
#pragma once

#include <cmath>

#include "kavlon.h"

namespace kavlon {

// Reference conditions of the volume-flow calibration (mode 0).
inline constexpr double LFERefPressure_Pa = 101325.0;
inline constexpr double LFERefTemperature_K = 294.26;
inline constexpr double LFERefHumidity = 0.0;

// Smallest divisor magnitude LFECalPolynomial accepts: 2^-52.
inline constexpr double LFEMinDivisor = 2.220446049250313e-16;

// LFECalPolynomial - calibration polynomial of a laminar flow element.
//   given:    x        polynomial argument (dp, or rho*dp/eta^2)
//             s        argument scale
//             d        result divisor
//             c0..c3   coefficients
//   returned: Y        (((c3*z + c2)*z + c1)*z + c0)/d, z = s*x; written only
//                      on StatusOk
//   status:   StatusOk, or StatusLFEDivisorTooSmall when |d| < 2^-52 or d is
//             NaN (|d| = 2^-52 passes)
inline KavlonStatus LFECalPolynomial(double x, double s, double d, double c0, double c1,
                                     double c2, double c3, double* Y) {
    // Written as !(|d| >= limit) so that a NaN divisor is rejected too.
    if (!(std::fabs(d) >= LFEMinDivisor)) return StatusLFEDivisorTooSmall;
    const double z = s * x;
    *Y = (((c3 * z + c2) * z + c1) * z + c0) / d;
    return StatusOk;
}

// ReferenceViscosity - viscosity of humid air at the reference conditions
// (Pa s).  0 until InitReferenceViscosity has run at load; read-only after.
extern double ReferenceViscosity;

// InitReferenceViscosity - computes ReferenceViscosity as the humid-air
// viscosity at 101325.0 Pa, 294.26 K, rh 0.  Called once from the library's
// load hook.
//   status:   that of the viscosity computation (StatusOk)
KavlonStatus InitReferenceViscosity();

}  // namespace kavlon
