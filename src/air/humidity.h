// humidity.h - humidity as hygrometers give it: vapour pressure over water
// and over ice, the enhancement factor, and the conversions between the
// quantities a laboratory reads (dew point, frost point, relative humidity
// over water or over ice, vapour pressure, mole fraction and ppmv, mixing
// ratio, specific humidity) and the mole fraction of water vapour xv that
// the density and viscosity formulas take.
//
// Sources
//   water  the saturation line of IAPWS, W. Wagner, A. Pruss, J. Phys. Chem.
//          Ref. Data 31 (2002) 387-535, eq. (2.5) (the IAPWS 1992 revised
//          supplementary release); ITS-90; valid 273.16 K to 647.096 K.
//          Below the triple point it is used, extrapolated, for supercooled
//          water (a dew point below 0 degC): there it lies within 0.1 % of
//          the Wexler-Hardy formulation down to -30 degC and 1.8 % at
//          -100 degC (tests/air/humidity_test.cpp), which validity.h
//          reports as outside the range of the formula.
//   ice    IAPWS R14-08(2011), the sublimation pressure of ice Ih, eq. (6);
//          valid 50 K to 273.16 K.
//   f      the enhancement factor of moist air, B. Hardy, "ITS-90
//          formulations for vapor pressure, frostpoint temperature,
//          dewpoint temperature, and enhancement factors in the range -100
//          to +100 C", Proc. Third International Symposium on Humidity and
//          Moisture, London (1998): Greenspan's form (J. Res. NBS 80A (1976)
//          41-44) with ITS-90 coefficients, for water (-50..0 degC and
//          0..100 degC) and for ice (-100..0 degC), CO2-free air.  IAPWS
//          gives no enhancement factor; Hardy's is the one published for
//          the dew and frost points of a hygrometer over this range.
//
// The phase is always the caller's: PressureVapour(T, phase) and every
// conversion take Phase::Water or Phase::Ice, and nothing here chooses one
// by the temperature.  A dew point below 0 degC is a supercooled dew point
// (Phase::Water); a frost point is over ice (Phase::Ice).
//
// The measuring state: a hygrometer reads its quantity at its own pressure
// p_m (a chilled mirror at line pressure, a capacitive probe in the room)
// and, for relative humidity, its own temperature T_m.  The mole fraction
// xv is a property of the gas and is carried unchanged from that state to
// the one whose density is wanted; every conversion below therefore names
// the state it holds at.
//
// Templates over the arithmetic type Real (real.h), the order of every sum
// and product fixed; no argument is tested (validity.h tells whether a
// state lies inside each formula's range).
#pragma once

#include "moist_air.h"
#include "real.h"

namespace kavlon {

// Phase - the condensed phase a saturation refers to, named by the caller.
enum class Phase : int { Water = 0, Ice = 1 };

namespace humidity_detail {

// The critical point of water (Wagner & Pruss 2002, IAPWS).
inline constexpr double Tc_K = 647.096;    // K
inline constexpr double pc_Pa = 22.064e6;  // Pa
// The triple point of water (IAPWS R14-08).
inline constexpr double Tt_K = 273.16;    // K
inline constexpr double pt_Pa = 611.657;  // Pa

// ln(pc/Pa) and ln(pt/Pa), the nearest doubles (50-digit values checked in
// tests/air/humidity_test.cpp).
inline constexpr double LnPc = 16.90945787901522;  // ln(22.064e6)
inline constexpr double LnPt = 6.416171667880965;  // ln(611.657)

// LogWater - ln(p_s/pc) of the saturation line and its derivative in T.
//   L = (Tc/T)*S(tau), tau = 1 - T/Tc,
//   S = a1*tau + a2*tau^1.5 + a3*tau^3 + a4*tau^3.5 + a5*tau^4 + a6*tau^7.5,
//   dL/dT = -(L + S'(tau))/T, S' the derivative of S in tau.
template <typename Real>
struct LogAndSlope {
    Real L;   // ln of the pressure over its reference (1)
    Real dL;  // dL/dT (1/K)
};

template <typename Real>
KAVLON_INLINE Real WaterSum(Real tau, Real& dS) {
    constexpr double a1 = -7.85951783;  // 1
    constexpr double a2 = 1.84408259;   // 1
    constexpr double a3 = -11.7866497;  // 1
    constexpr double a4 = 22.6807411;   // 1
    constexpr double a5 = -15.9618719;  // 1
    constexpr double a6 = 1.80122502;   // 1
    const Real r = Sqrt(tau);           // tau^0.5
    const Real t2 = tau * tau;
    const Real t3 = t2 * tau;
    const Real t15 = tau * r;   // tau^1.5
    const Real t25 = t2 * r;    // tau^2.5
    const Real t35 = t3 * r;    // tau^3.5
    const Real t4 = t2 * t2;    // tau^4
    const Real t65 = t3 * t35;  // tau^6.5
    const Real t75 = t4 * t35;  // tau^7.5
    dS = ((((a1 + (1.5 * a2) * r) + (3.0 * a3) * t2) + (3.5 * a4) * t25) + (4.0 * a5) * t3) +
         (7.5 * a6) * t65;
    return ((((a1 * tau + a2 * t15) + a3 * t3) + a4 * t35) + a5 * t4) + a6 * t75;
}

template <typename Real>
KAVLON_INLINE LogAndSlope<Real> LogWater(Real T) {
    const Real tau = 1.0 - T / Tc_K;
    Real dS;
    const Real S = WaterSum(tau, dS);
    const Real L = (Tc_K / T) * S;
    return {L, -(L + dS) / T};
}

// ExpSmall - e^x for |x| below 0.02 (a temperature's exponent of the
// sublimation line times its logarithm), the Taylor series to x^7/5040:
// the first term left out is below 1e-19 of the sum there.
template <typename Real>
KAVLON_INLINE Real ExpSmall(Real x) {
    const Real x2 = x * x;
    const Real lo = (1.0 + x) + x2 * (0.5 + x * (1.0 / 6.0));
    const Real hi = (1.0 / 24.0 + x * (1.0 / 120.0)) + x2 * (1.0 / 720.0 + x * (1.0 / 5040.0));
    return lo + (x2 * x2) * hi;
}

// LogIce - ln(p_s/pt) of the sublimation line and its derivative in T.
//   L = (a1*theta^b1 + a2*theta^b2 + a3*theta^b3)/theta, theta = T/Tt,
//   dL/dT = (a1*(b1-1)*theta^b1 + a2*(b2-1)*theta^b2 + a3*(b3-1)*theta^b3)
//           /(theta*T).
// The powers from one logarithm lt = ln theta and one exponential:
//   theta^b1 = e^(b1*lt), and theta^b3 = theta^b2 * sqrt(theta) *
//   e^(-d*lt) with d = b2 + 0.5 - b3 = 0.00333334, both small exponents
//   (|b1*lt|, |d*lt| < 0.006 from 50 K to Tt) by ExpSmall; theta^b2 =
//   Exp(b2*lt).
template <typename Real>
KAVLON_INLINE LogAndSlope<Real> LogIce(Real T) {
    constexpr double a1 = -0.212144006e2;  // 1
    constexpr double a2 = 0.273203819e2;   // 1
    constexpr double a3 = -0.610598130e1;  // 1
    constexpr double b1 = 0.333333333e-2;  // 1
    constexpr double b2 = 0.120666667e1;   // 1
    constexpr double b3 = 0.170333333e1;   // 1
    constexpr double d = 0.333334e-2;      // 1, b2 + 0.5 - b3
    const Real theta = T / Tt_K;
    const Real lt = Log(theta);
    const Real p2 = Exp(b2 * lt);
    const Real e1 = a1 * ExpSmall(b1 * lt);
    const Real e2 = a2 * p2;
    const Real e3 = a3 * ((p2 * Sqrt(theta)) * ExpSmall(-d * lt));
    const Real L = ((e1 + e2) + e3) / theta;
    const Real dN = ((b1 - 1.0) * e1 + (b2 - 1.0) * e2) + (b3 - 1.0) * e3;
    return {L, dN / (theta * T)};
}

// The saturation over water at 0 degC, the library's doubles of
// PressureVapourWater(273.15) and of Log of it, and exp(B0) of the sets
// above and below 0 degC (tests/air/humidity_test.cpp holds all four to the
// bit).
inline constexpr double E0_Pa = 611.21284593985558;          // Pa
inline constexpr double LnE0 = 6.4154452552031982;           // 1
inline constexpr double Beta0 = 2.1257516659221509e-05;      // 1
inline constexpr double Beta0Below = 2.122353182768209e-05;  // 1

// The coefficients of Hardy's enhancement factor: alpha = sum A_i t^i,
// beta = exp(sum B_i t^i), t in degC (Greenspan's form; Hardy 1998 gives the
// same sets in kelvin as well, and tests/air/humidity_mpmath.py holds each
// set here to those within the rounding of the printed digits).
struct EnhancementSet {
    double A0, A1, A2, A3;  // 1, 1/degC, 1/degC^2, 1/degC^3
    double B0, B1, B2, B3;  // 1, 1/degC, 1/degC^2, 1/degC^3
};
// Water, 0 to 100 degC.
inline constexpr EnhancementSet WaterAbove0 = {3.53624e-4,    2.9328363e-5, 2.6168979e-7,
                                               8.5813609e-9,  -1.07588e1,   6.3268134e-2,
                                               -2.5368934e-4, 6.3405286e-7};
// Water, -50 to 0 degC (supercooled).
inline constexpr EnhancementSet WaterBelow0 = {3.62183e-4,    2.6061244e-5, 3.8667770e-7,
                                               3.8268958e-9,  -1.07604e1,   6.3987441e-2,
                                               -2.6351566e-4, 1.6725084e-6};
// Ice, -100 to 0 degC.
inline constexpr EnhancementSet IceSet = {3.64449e-4, 2.9367585e-5, 4.8874766e-7,  4.3669918e-9,
                                          -1.07271e1, 7.6215115e-2, -1.7490155e-4, 2.4668279e-6};

// PickSet - the set a where the condition holds, else b.  A scalar
// condition (a double or a number with derivatives) picks one set; a vector
// type brings an overload that picks per lane (kernels/lanes-inl.h).
KAVLON_INLINE const EnhancementSet& PickSet(bool condition, const EnhancementSet& a,
                                            const EnhancementSet& b) {
    return condition ? a : b;
}

// LogEnhancement - ln f = alpha*(1 - e_s/p) + beta*(p/e_s - 1), the set c
// (EnhancementSet, or a set per lane).
template <typename Set, typename Real>
KAVLON_INLINE Real LogEnhancement(const Set& c, Real p, Real t, Real es) {
    const Real alpha = ((c.A3 * t + c.A2) * t + c.A1) * t + c.A0;
    const Real beta = Exp(((c.B3 * t + c.B2) * t + c.B1) * t + c.B0);
    return alpha * (1.0 - es / p) + beta * (p / es - 1.0);
}

// The join of Hardy's two water sets.  At 0 degC they differ in ln f by
// JoinStep(p) = ln f_above - ln f_below, -5.7e-6 at 50 kPa, -2.9e-6 at
// 101325 Pa, +4.7e-5 at 1 MPa and +1.0e-4 at 2 MPa: taken as published, f
// would step there, and the dew point as a function of xv would be double
// valued (below 1 MPa: a band of xv that dew points on both sides of 0 degC
// map into) or undefined (above: a band no dew point maps into), so that a
// dew point just below 0 degC would not return to itself.  Below 0 degC the
// set below is therefore raised by JoinStep(p)*w(t), w = 1 - min(-t/W, 1)
// falling linearly from 1 at 0 degC to 0 at -W (W = JoinWidth): f is
// continuous, xv rises monotonically with the dew point (the slope of ln f
// changes by JoinStep/W, below 1.3e-3 of that of ln e_w), and below -W the
// published set holds bit for bit.  The change, at most |JoinStep|, is the
// two sets' own disagreement at their common end.
inline constexpr double JoinWidth = 1.0;  // K

template <typename Real>
KAVLON_INLINE Real JoinStep(Real p) {
    const Real r = E0_Pa / p;
    const Real q = p / E0_Pa;
    const Real above = WaterAbove0.A0 * (1.0 - r) + Beta0 * (q - 1.0);
    const Real below = WaterBelow0.A0 * (1.0 - r) + Beta0Below * (q - 1.0);
    return above - below;
}

// JoinWeight - w(t) = 1 - min(-t/W, 1) of the set below (1 at 0 degC, 0 at
// and below -W; W = 1 K, so -t/W is -t), and its slope dw/dT: 1/W above
// -W, else 0.
template <typename Real>
KAVLON_INLINE Real JoinWeight(Real t) {
    static_assert(JoinWidth == 1.0, "w = 1 - min(-t, 1) holds for W = 1 K");
    return 1.0 - Min(-t, 1.0);
}
template <typename Real>
KAVLON_INLINE Real JoinWeightSlope(Real t) {
    return Choose(t >= -JoinWidth, Real(1.0 / JoinWidth), Real(0.0));
}

// LogEnhancementOf - ln f over the phase named at (p, t) with the saturation
// pressure es: ice, IceSet; water, the set of the side of 0 degC that t
// lies on (per lane, for a vector), the set below joined to the one above
// (JoinStep).
template <typename Real>
KAVLON_INLINE Real LogEnhancementOf(Phase phase, Real p, Real t, Real es) {
    if (phase == Phase::Ice) return LogEnhancement(IceSet, p, t, es);
    const auto above = t >= 0.0;
    const Real lnf = LogEnhancement(PickSet(above, WaterAbove0, WaterBelow0), p, t, es);
    return lnf + JoinStep(p) * Choose(above, Real(0.0), JoinWeight(t));
}

// LogEnhancementSlope - ln f as LogEnhancement (beta = e^(ln beta) given),
// and its derivative in T along the saturation line (dL the slope of ln
// e_s):
//   d ln f/dT = alpha'*(1 - e_s/p) - alpha*(e_s/p)*dL
//             + beta*(b'*(p/e_s - 1) - (p/e_s)*dL),  b' = d ln beta/dt.
// At low temperature and high pressure (-100 degC, 2 MPa: f = 1.4) it is a
// third of dL, so that Newton's method needs it.
template <typename Set, typename Real>
KAVLON_INLINE LogAndSlope<Real> LogEnhancementSlope(const Set& c, Real p, Real t, Real es,
                                                    Real beta, Real dL) {
    const Real alpha = ((c.A3 * t + c.A2) * t + c.A1) * t + c.A0;
    const Real dalpha = ((3.0 * c.A3) * t + 2.0 * c.A2) * t + c.A1;
    const Real dlnbeta = ((3.0 * c.B3) * t + 2.0 * c.B2) * t + c.B1;
    const Real r = es / p;
    const Real q = p / es;
    const Real lnf = alpha * (1.0 - r) + beta * (q - 1.0);
    const Real slope =
        (dalpha * (1.0 - r) - (alpha * r) * dL) + beta * (dlnbeta * (q - 1.0) - q * dL);
    return {lnf, slope};
}

// LogBeta - ln beta = sum B_i t^i of the set c.
template <typename Set, typename Real>
KAVLON_INLINE Real LogBeta(const Set& c, Real t) {
    return ((c.B3 * t + c.B2) * t + c.B1) * t + c.B0;
}

// NewtonExp - e^x_new for the Newton steps of DewPointFromMoleFraction,
// which need e_s = p_ref*e^L and beta = e^(ln beta) at each iterate: the
// first NewtonExactSteps steps take Exp; every later one carries the
// previous value on by the factor e^(x_new - x_old) (ExpSmall), x_old that
// of the iterate before.  Over -100..+100 degC and 0 < p <= 2 MPa the
// iterate after the first step lies within 3.8e-2 K of the root and the
// second step moves it by at most that (DewPointSteps); the slopes of L
// (below 0.21 /K, ice at -100 degC) and of ln beta (below 0.19 /K) then
// bound the exponent of the third step by 8e-3, inside the range of
// ExpSmall.  The factor is exact there to ~1e-18 and multiplies a value
// Exp gave, so e_s and beta are as accurate as from Exp to a few ulps; they
// enter only ln f (whose sensitivity to ln e_s is below 0.3), and the root
// moves by less than 1e-14 K.  (The first step moves T by up to 2.7 K, an
// exponent of 0.45, where ExpSmall is not accurate: hence two Exp steps.)
inline constexpr int NewtonExactSteps = 2;

template <typename Real>
KAVLON_INLINE Real NewtonExp(int step, Real previous, Real x_new, Real x_old) {
    return step < NewtonExactSteps ? Exp(x_new) : previous * ExpSmall(x_new - x_old);
}

}  // namespace humidity_detail

// PressureVapourWater - saturation vapour pressure over (liquid, also
// supercooled) water, IAPWS (Wagner & Pruss 2002).
//   given:    T    temperature (K)
//   returned: e_w  saturation vapour pressure (Pa), pc*exp(L)
template <typename Real>
KAVLON_INLINE Real PressureVapourWater(Real T) {
    using namespace humidity_detail;
    return pc_Pa * Exp(LogWater(T).L);
}

// PressureVapourIce - sublimation pressure of ice Ih, IAPWS R14-08.
//   given:    T    temperature (K)
//   returned: e_i  sublimation pressure (Pa), pt*exp(L)
template <typename Real>
KAVLON_INLINE Real PressureVapourIce(Real T) {
    using namespace humidity_detail;
    return pt_Pa * Exp(LogIce(T).L);
}

// PressureVapour - saturation vapour pressure over the phase named (Pa).
template <typename Real>
KAVLON_INLINE Real PressureVapour(Real T, Phase phase) {
    return phase == Phase::Ice ? PressureVapourIce(T) : PressureVapourWater(T);
}

// EnhancementFactor - the enhancement factor f of water vapour in air
// (Hardy 1998): the vapour pressure of a saturated sample of air at total
// pressure p is f*e_s.
//   given:    p      total pressure (Pa)
//             T      temperature of saturation (K): the temperature of the
//                    air, or the dew or frost point
//             phase  the phase of the saturation
//   returned: f (1), exp(alpha*(1 - e_s/p) + beta*(p/e_s - 1)), e_s =
//             PressureVapour(T, phase); exactly 1 at p = e_s; over water
//             the set of the side of 0 degC that T lies on, the set below
//             joined to the one above within 1 K of 0 degC (JoinStep)
template <typename Real>
KAVLON_INLINE Real EnhancementFactor(Real p, Real T, Phase phase) {
    using namespace humidity_detail;
    const Real t = T - T0_K;
    return Exp(LogEnhancementOf(phase, p, t, PressureVapour(T, phase)));
}

// SaturationMoleFraction - mole fraction of water vapour of air saturated
// over the phase named at (p, T): f*e_s/p, evaluated as (e_s/p)*f.
template <typename Real>
KAVLON_INLINE Real SaturationMoleFraction(Real p, Real T, Phase phase) {
    using namespace humidity_detail;
    const Real t = T - T0_K;
    const Real es = PressureVapour(T, phase);
    return (es / p) * Exp(LogEnhancementOf(phase, p, t, es));
}

// ---- To the mole fraction of water vapour xv (mol/mol) ----------------------

// MoleFractionFromDewPoint - xv of air whose dew point (Phase::Water) or
// frost point (Phase::Ice) is Td, read at the pressure p_m (Pa):
// f(p_m, Td)*e_s(Td)/p_m.
template <typename Real>
KAVLON_INLINE Real MoleFractionFromDewPoint(Real p_m, Real Td, Phase phase) {
    return SaturationMoleFraction(p_m, Td, phase);
}

// MoleFractionFromRelativeHumidity - xv of air of relative humidity rh
// (fraction) over the phase named, read at (p_m, T_m): rh*f*e_s(T_m)/p_m,
// the relative humidity of the WMO (the ratio of xv to its value at
// saturation at the same p and T), evaluated as SaturationMoleFraction*rh.
template <typename Real>
KAVLON_INLINE Real MoleFractionFromRelativeHumidity(Real p_m, Real T_m, Real rh, Phase phase) {
    return SaturationMoleFraction(p_m, T_m, phase) * rh;
}

// MoleFractionFromVapourPressure - xv = e/p_m, e the partial pressure of the
// vapour (Pa) in air at the total pressure p_m (Pa).
template <typename Real>
KAVLON_INLINE Real MoleFractionFromVapourPressure(Real p_m, Real e) {
    return e / p_m;
}

// MoleFractionFromPpmv - xv from parts per million by volume (an amount
// fraction times 1e6, as trace hygrometers report it): ppmv*1e-6.
template <typename Real>
KAVLON_INLINE Real MoleFractionFromPpmv(Real ppmv) {
    return ppmv * 1e-6;
}

// Molar masses for the mass-based quantities (Picard et al., Metrologia 45
// (2008) 149-155): water vapour, and dry air of 400 umol/mol CO2.
inline constexpr double MolarMassVapour = 18.01528e-3;  // kg/mol
inline constexpr double MolarMassDryAir = 28.96546e-3;  // kg/mol
// epsilon = Mv/Ma (1), 0.6219573...
inline constexpr double MolarMassRatio = MolarMassVapour / MolarMassDryAir;

// MoleFractionFromMixingRatio - xv from the mixing ratio w (kg of vapour per
// kg of dry air): w/(w + epsilon).
template <typename Real>
KAVLON_INLINE Real MoleFractionFromMixingRatio(Real w) {
    return w / (w + MolarMassRatio);
}

// MoleFractionFromSpecificHumidity - xv from the specific humidity q (kg of
// vapour per kg of moist air): q/(q + epsilon*(1 - q)).
template <typename Real>
KAVLON_INLINE Real MoleFractionFromSpecificHumidity(Real q) {
    return q / (q + MolarMassRatio * (1.0 - q));
}

// ---- From xv ----------------------------------------------------------------

// VapourPressureFromMoleFraction - e = xv*p_m (Pa) at the total pressure p_m.
template <typename Real>
KAVLON_INLINE Real VapourPressureFromMoleFraction(Real p_m, Real xv) {
    return xv * p_m;
}

// PpmvFromMoleFraction - xv*1e6.
template <typename Real>
KAVLON_INLINE Real PpmvFromMoleFraction(Real xv) {
    return xv * 1e6;
}

// MixingRatioFromMoleFraction - w = epsilon*xv/(1 - xv) (kg/kg).
template <typename Real>
KAVLON_INLINE Real MixingRatioFromMoleFraction(Real xv) {
    return (MolarMassRatio * xv) / (1.0 - xv);
}

// SpecificHumidityFromMoleFraction - q = epsilon*xv/(1 - xv + epsilon*xv)
// (kg/kg).
template <typename Real>
KAVLON_INLINE Real SpecificHumidityFromMoleFraction(Real xv) {
    const Real exv = MolarMassRatio * xv;
    return exv / ((1.0 - xv) + exv);
}

// RelativeHumidityFromMoleFraction - rh (fraction) over the phase named at
// (p_m, T_m): xv/SaturationMoleFraction(p_m, T_m, phase).
template <typename Real>
KAVLON_INLINE Real RelativeHumidityFromMoleFraction(Real p_m, Real T_m, Real xv, Phase phase) {
    return xv / SaturationMoleFraction(p_m, T_m, phase);
}

// The number of Newton steps of DewPointFromMoleFraction: fixed, so that
// every build, every lane and every number type takes the same path.  From
// the starting value (Magnus: within 2.7 K over -100..+100 degC at 0.05-2
// MPa, the worst at -100 degC) the largest distance to the root over that
// range falls, quadratically, to 3.8e-2 K, 7.3e-6 K and 3.1e-13 K after one,
// two and three steps (to a seventh step, grid of 0.05 K);
// tests/air/humidity_test.cpp holds three within 1e-9 K of a seventh and the
// round trip on a dense grid that includes the join of Hardy's water sets.
inline constexpr int DewPointSteps = 3;

// DewPointFromMoleFraction - the dew point (Phase::Water, also below 0 degC:
// supercooled) or frost point (Phase::Ice) of air of mole fraction xv at the
// pressure p_m: the Td with f(p_m, Td)*e_s(Td) = xv*p_m.
//   given:    p_m    pressure at which the dew or frost point is wanted (Pa)
//             xv     mole fraction of water vapour (mol/mol)
//             phase  the phase of the condensate
//   returned: Td (K); NaN for xv <= 0 (dry air has none)
//   notes:    1. g(T) = L(T) + ln f(p_m, T) - ln(xv*p_m/p_ref), L = ln(e_s/
//                p_ref) of the phase (p_ref = pc for water, pt for ice).
//             2. Start: the Magnus form of Sonntag (1990), t0 = c*u/(b - u),
//                u = ln(xv*p_m/611.2 Pa), b = 17.62, c = 243.12 degC over
//                water, b = 22.46, c = 272.62 degC over ice.
//             3. Steps (DewPointSteps) steps T <- T - g(T)/g'(T), g' = L' +
//                d ln f/dT (LogEnhancementSlope, and the join's slope);
//                e^L and beta by Exp in the first two steps, then carried
//                on by the small factor of the step (NewtonExp).
//             4. Over water the side of 0 degC the root lies on is decided
//                once, by the partial pressure against f*e_w at 0 degC (the
//                same from both sides: the sets are joined there), so that
//                the steps run on one set (per lane, for a vector).
template <int Steps = DewPointSteps, typename Real>
KAVLON_INLINE Real DewPointFromMoleFraction(Real p_m, Real xv, Phase phase) {
    using namespace humidity_detail;
    constexpr double LnMagnusRef = 6.415424237852311;  // ln(611.2), Pa
    const bool ice = phase == Phase::Ice;
    const Real y = Log(xv * p_m);  // ln of the partial pressure (Pa)
    const Real u = y - LnMagnusRef;
    const double b = ice ? 22.46 : 17.62;    // 1
    const double c = ice ? 272.62 : 243.12;  // degC
    Real T = (c * u) / (b - u) + T0_K;
    const Real target = y - (ice ? LnPt : LnPc);
    if (ice) {
        Real eL(0.0), L0(0.0), beta(0.0), b0(0.0);  // e^L, L, beta, ln beta before
        for (int step = 0; step < Steps; ++step) {
            const LogAndSlope<Real> s = LogIce(T);
            const Real t = T - T0_K;
            const Real lnbeta = LogBeta(IceSet, t);
            eL = NewtonExp(step, eL, s.L, L0);
            beta = NewtonExp(step, beta, lnbeta, b0);
            L0 = s.L;
            b0 = lnbeta;
            const LogAndSlope<Real> lnf =
                LogEnhancementSlope(IceSet, p_m, t, pt_Pa * eL, beta, s.dL);
            const Real g = (s.L + lnf.L) - target;
            T = T - g / (s.dL + lnf.dL);
        }
        return T;
    }
    // ln(f*e_w) at 0 degC, the set above's (that below, joined, meets it).
    const Real lnf0 = WaterAbove0.A0 * (1.0 - E0_Pa / p_m) + Beta0 * (p_m / E0_Pa - 1.0);
    const auto above = (y - lnf0) >= LnE0 - 1e-12;
    const auto& set = PickSet(above, WaterAbove0, WaterBelow0);
    const Real join = Choose(above, Real(0.0), JoinStep(p_m));
    Real eL(0.0), L0(0.0), beta(0.0), b0(0.0);  // e^L, L, beta, ln beta before
    for (int step = 0; step < Steps; ++step) {
        const LogAndSlope<Real> s = LogWater(T);
        const Real t = T - T0_K;
        const Real lnbeta = LogBeta(set, t);
        eL = NewtonExp(step, eL, s.L, L0);
        beta = NewtonExp(step, beta, lnbeta, b0);
        L0 = s.L;
        b0 = lnbeta;
        const LogAndSlope<Real> lnf = LogEnhancementSlope(set, p_m, t, pc_Pa * eL, beta, s.dL);
        const Real g = ((s.L + lnf.L) + join * JoinWeight(t)) - target;
        T = T - g / ((s.dL + lnf.dL) + join * JoinWeightSlope(t));
    }
    return T;
}

// VapourPressureFromDewPoint - the partial pressure of the vapour (Pa) of
// air of dew or frost point Td read at p_m: f(p_m, Td)*e_s(Td).
template <typename Real>
KAVLON_INLINE Real VapourPressureFromDewPoint(Real p_m, Real Td, Phase phase) {
    return SaturationMoleFraction(p_m, Td, phase) * p_m;
}

}  // namespace kavlon
