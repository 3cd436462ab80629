/*
 * kavlon.h - the C interface of Kavlon, calculation routines for gas flow
 * metering with air.
 *
 * Sixteen exports: density of moist air (CIPM-81), viscosity of dry and humid
 * air, the flows through a critical flow nozzle and through a laminar flow
 * element, and an information message.
 *
 * Conventions shared by every export:
 *  - every physical quantity is a double, in SI units (Pa, K, relative
 *    humidity as a fraction, 1 = saturated) unless the name ends in "2":
 *    those take hPa, degrees Celsius and percent;
 *  - inputs come first, out-pointers (double *, owned by the caller) last;
 *  - the function result is a status code (KavlonStatus); 0 is success;
 *  - no argument is tested for range or sense and no pointer for null: a
 *    zero, negative, infinite or NaN input flows through the formulas and the
 *    export still returns 0 (the only value tests are the mode and divisor
 *    tests of LFEQall);
 *  - every result is the same double on every build and platform (Linux
 *    x86-64 and AArch64, 32-bit and 64-bit Windows) for the same inputs;
 *    NozzleQallPTB gives bit for bit what NozzleQvPTB, NozzleQmPTB and
 *    NozzleQnPTB give, a "2" export what its SI export gives at the
 *    converted arguments, and an "H" export at a humidity state equal to the
 *    gas state what the export without "H" gives;
 *  - every NaN a computing export writes is the one quiet NaN with the bits
 *    0x7FF8000000000000 (positive, no payload), whatever made it: a NaN
 *    argument of any sign or payload, signalling or quiet, or an invalid
 *    operation such as 0*inf.  (IEEE 754 leaves the sign and payload of a
 *    NaN result open, and processors differ there.)  NozzleGetCalConditions
 *    computes nothing: it reports the two doubles stored, as they are;
 *  - every computing export computes in round to nearest with gradual
 *    underflow and every exception masked, whatever floating-point control
 *    settings the calling thread has (x87 control word, MXCSR, FPCR), never
 *    traps, and gives the caller back exactly its control settings (the
 *    sticky exception flags may gain what the computation raised);
 *  - every computing export is a short fixed sequence of double operations:
 *    no allocation, no lock, no I/O; all may run on any number of threads at
 *    once, except that the host serialises NozzleSetCalConditions and
 *    NozzleGetCalConditions itself.
 *
 * On 32-bit Windows every export is __stdcall (the callee removes its
 * arguments); elsewhere the platform's standard C calling convention holds.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef KAVLON_H
#define KAVLON_H

#include <stdint.h>

#include "kavlon_version.h"

/* KAVLON_API: the export macro.  KAVLON_BUILDING is defined only while the
 * library itself is compiled; users of the library get dllimport on Windows
 * and default visibility elsewhere.  Define KAVLON_STATIC when linking the
 * objects directly (no import). */
#if defined(KAVLON_STATIC)
#  define KAVLON_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#  if defined(KAVLON_BUILDING)
#    define KAVLON_API __declspec(dllexport)
#  else
#    define KAVLON_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define KAVLON_API __attribute__((visibility("default")))
#else
#  define KAVLON_API
#endif

/* KAVLON_CALL: the calling convention, stdcall in 32-bit Windows builds. */
#if defined(_WIN32) && !defined(_WIN64)
#  define KAVLON_CALL __stdcall
#else
#  define KAVLON_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status code of every export: a 32-bit signed integer. */
typedef int32_t KavlonStatus;

enum KavlonStatusCode {
    StatusOk = 0,                   /* success: every out-pointer written */
    StatusInfoFailed = -1,          /* Info: module path or version
                                       information unavailable; the error
                                       box has been shown */
    StatusLFEModeInvalid = -400,    /* LFEQall: mode is neither 0 nor 1 */
    StatusLFEDivisorTooSmall = -500 /* LFEQall: |d| < 2^-52 or d is NaN */
};

/* ---- Density of moist air, CIPM-81 ------------------------------------ */

/* DensityAir (ordinal 1)
 *   given:    p    pressure (Pa)
 *             T    temperature (K)
 *             rh   relative humidity (fraction, 1 = saturated)
 *   returned: rho  density of moist air (kg/m^3), always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL DensityAir(double p, double T, double rh,
                                               double *rho);

/* DensityAir2 (ordinal 2): DensityAir in practical units.
 *   given:    p    pressure (hPa)
 *             t    temperature (degrees Celsius)
 *             rh   relative humidity (percent)
 *   returned: rho  density (kg/m^3), always written
 *   status:   that of DensityAir(p*100, t+273.15, rh*0.01), hence 0 */
KAVLON_API KavlonStatus KAVLON_CALL DensityAir2(double p, double t, double rh,
                                                double *rho);

/* DensityAirH (ordinal 14): density of a gas whose humidity was measured at
 * another pressure and temperature.
 *   given:    p     pressure of the gas (Pa)
 *             T     temperature of the gas (K)
 *             rh_h  relative humidity at the humidity state (fraction)
 *             p_h   pressure at which rh_h was measured (Pa)
 *             T_h   temperature at which rh_h was measured (K)
 *   returned: rho   density at (p, T) (kg/m^3), always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL DensityAirH(double p, double T, double rh_h,
                                                double p_h, double T_h,
                                                double *rho);

/* ---- Viscosity of dry and humid air ----------------------------------- */

/* ViscosityDryAirKW (ordinal 3)
 *   given:    T    temperature (K)
 *   returned: eta  dynamic viscosity of dry air (Pa s), always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL ViscosityDryAirKW(double T, double *eta);

/* ViscosityDryAirKW2 (ordinal 4)
 *   given:    t    temperature (degrees Celsius)
 *   returned: eta  dynamic viscosity of dry air (Pa s), always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL ViscosityDryAirKW2(double t, double *eta);

/* ViscosityHumAirKW (ordinal 5)
 *   given:    p    pressure (Pa)
 *             T    temperature (K)
 *             rh   relative humidity (fraction)
 *   returned: eta  dynamic viscosity of humid air (Pa s), always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL ViscosityHumAirKW(double p, double T,
                                                      double rh, double *eta);

/* ViscosityHumAirKW2 (ordinal 6): ViscosityHumAirKW in practical units.
 *   given:    p    pressure (hPa)
 *             t    temperature (degrees Celsius)
 *             rh   relative humidity (percent)
 *   returned: eta  dynamic viscosity of humid air (Pa s), always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL ViscosityHumAirKW2(double p, double t,
                                                       double rh, double *eta);

/* ViscosityHumAirKWH (ordinal 15): humidity measured at another temperature.
 *   given:    p    pressure (Pa)
 *             T    temperature of the gas (K)
 *             Th   temperature at which rh was measured (K)
 *             rh   relative humidity at Th (fraction)
 *   returned: eta  dynamic viscosity of humid air at T (Pa s), always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL ViscosityHumAirKWH(double p, double T,
                                                       double Th, double rh,
                                                       double *eta);

/* ---- Critical flow nozzle --------------------------------------------- */
/* K is the nozzle constant (a volume flow in the caller's unit: the flow of
 * dry gas at 100000 Pa and 293.15 K), k the pressure coefficient (1/Pa).
 * Qv and Qn carry the unit of K, Qm that unit times kg/m^3. */

/* NozzleQvPTB (ordinal 7)
 *   given:    p, T, rh  flowing state (Pa, K, fraction)
 *             K, k      nozzle constant (unit of flow), pressure coeff. (1/Pa)
 *   returned: Qv        volume flow at the flowing state, always written
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL NozzleQvPTB(double p, double T, double rh,
                                                double K, double k, double *Qv);

/* NozzleQmPTB (ordinal 8)
 *   given:    p, T, rh  flowing state (Pa, K, fraction)
 *             K, k      nozzle constant, pressure coefficient (1/Pa)
 *   returned: Qm        mass flow, written only on status 0
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL NozzleQmPTB(double p, double T, double rh,
                                                double K, double k, double *Qm);

/* NozzleQnPTB (ordinal 9)
 *   given:    p, T, rh        flowing state (Pa, K, fraction)
 *             p_n, T_n, rh_n  normal state (Pa, K, fraction)
 *             K, k            nozzle constant, pressure coefficient (1/Pa)
 *   returned: Qn              normal volume flow, written only on status 0
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL NozzleQnPTB(double p, double T, double rh,
                                                double p_n, double T_n,
                                                double rh_n, double K, double k,
                                                double *Qn);

/* NozzleQallPTB (ordinal 10): the three flows at once.
 *   given:    as NozzleQnPTB
 *   returned: Qv, Qm, Qn (written in this order, only on status 0); bit for
 *             bit what NozzleQvPTB, NozzleQmPTB and NozzleQnPTB give
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL NozzleQallPTB(double p, double T, double rh,
                                                  double p_n, double T_n,
                                                  double rh_n, double K,
                                                  double k, double *Qv,
                                                  double *Qm, double *Qn);

/* NozzleSetCalConditions (ordinal 11): stores the module-wide nozzle
 * calibration conditions.  No flow export reads them.
 *   given:    p_cal  calibration pressure (Pa)
 *             T_cal  calibration temperature (K)
 *   status:   0
 *   notes:    not synchronised: a host calling it and NozzleGetCalConditions
 *             from several threads serialises the calls itself. */
KAVLON_API KavlonStatus KAVLON_CALL NozzleSetCalConditions(double p_cal,
                                                           double T_cal);

/* NozzleGetCalConditions (ordinal 12)
 *   returned: p_cal  calibration pressure (Pa), initially 100000.0
 *             T_cal  calibration temperature (K), initially 293.15
 *   status:   0 */
KAVLON_API KavlonStatus KAVLON_CALL NozzleGetCalConditions(double *p_cal,
                                                           double *T_cal);

/* ---- Laminar flow element --------------------------------------------- */

/* LFEQall (ordinal 16)
 *   given:    dp              differential pressure across the element (Pa)
 *             p, T, rh        flowing state (Pa, K, fraction)
 *             p_n, T_n, rh_n  normal state (Pa, K, fraction)
 *             mode            0: volume-flow calibration (polynomial in dp at
 *                             the reference viscosity of humid air at
 *                             101325 Pa, 294.26 K, rh 0);
 *                             1: dimensionless calibration (polynomial in
 *                             rho*dp/eta^2 gives Qm/eta)
 *             s, d            argument scale, result divisor
 *             c0..c3          polynomial coefficients
 *   returned: Qv, Qm, Qn      volume flow, mass flow, normal volume flow
 *                             (m^3/s, kg/s, m^3/s for an SI calibration);
 *                             written only on status 0
 *   status:   0, StatusLFEModeInvalid (-400, tested first),
 *             StatusLFEDivisorTooSmall (-500: |d| < 2^-52 or d NaN) */
KAVLON_API KavlonStatus KAVLON_CALL LFEQall(double dp, double p, double T,
                                            double rh, double p_n, double T_n,
                                            double rh_n, int32_t mode, double s,
                                            double d, double c0, double c1,
                                            double c2, double c3, double *Qv,
                                            double *Qm, double *Qn);

/* ---- Module information ----------------------------------------------- */

/* Info (ordinal 13): shows the library's file path, description, version,
 * company and comments in a modal message box (on Windows) or on standard
 * error (elsewhere), captioned "KAVLON.DLL INFO".  The path is that of the
 * library's own file, whatever it is called (a renamed Kavlon64.dll shows
 * itself), whole at any length.
 *   status:   0 when the path and the version information were read and the
 *             message was handed to the message box (or standard error:
 *             whether the box could be shown or the text written, for
 *             instance with standard error closed, is not reported),
 *             StatusInfoFailed (-1) when the library's path or version
 *             information could not be read (the error message
 *             "Error in about()!" is shown instead) */
KAVLON_API KavlonStatus KAVLON_CALL Info(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KAVLON_H */
