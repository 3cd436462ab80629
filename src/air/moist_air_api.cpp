// moist_air_api.cpp - the C++ API of kavlon/moist_air.hpp over the formula
// templates of humidity.h, editions.h and validity.h, instantiated for
// double.  Every function that computes runs inside the library's
// floating-point guard (fp/fpenv.h), as the exports do: the caller's
// rounding mode, flush-to-zero or x87 precision change no result, and its
// environment is restored after.
#include "kavlon/moist_air.hpp"

#include "air/editions.h"
#include "air/humidity.h"
#include "air/validity.h"
#include "fp/fpenv.h"
#include "unc/jet.h"

namespace kavlon::air {

namespace {

kavlon::Phase Internal(Phase phase) {
    return phase == Phase::Ice ? kavlon::Phase::Ice : kavlon::Phase::Water;
}

kavlon::Equation Internal(Equation eq) {
    switch (eq) {
        case Equation::Cipm81_91:
            return kavlon::Equation::Cipm81_91;
        case Equation::Cipm2007:
            return kavlon::Equation::Cipm2007;
        case Equation::Cipm81:
            break;
    }
    return kavlon::Equation::Cipm81;
}

// The public notes are the internal ones, bit for bit.
static_assert(static_cast<unsigned>(NoteDensityPressure) == kavlon::NoteDensityPressure);
static_assert(static_cast<unsigned>(NoteDensityTemperature) == kavlon::NoteDensityTemperature);
static_assert(static_cast<unsigned>(NoteDensityHumidity) == kavlon::NoteDensityHumidity);
static_assert(static_cast<unsigned>(NoteVapourWater) == kavlon::NoteVapourWater);
static_assert(static_cast<unsigned>(NoteVapourIce) == kavlon::NoteVapourIce);
static_assert(static_cast<unsigned>(NoteEnhancement) == kavlon::NoteEnhancement);
static_assert(static_cast<unsigned>(NoteViscosity) == kavlon::NoteViscosity);
static_assert(NoteCount == kavlon::NoteCount);

// A NaN leaves with the library's one NaN.
double Result(double x) {
    double out;
    WriteResult(&out, x);
    return out;
}

// The mole fraction of a reading (MoleFraction), built into each caller.
inline __attribute__((always_inline)) double MoleFractionOf(const Humidity& h, Equation eq) {
    const kavlon::Phase phase = Internal(h.phase);
    double xv = 0.0;
    switch (h.quantity) {
        case Quantity::RelativeHumidity:
            xv = h.phase == Phase::Water
                     ? MoleFractionOfEdition(Internal(eq), h.p, h.T, h.value)
                     : MoleFractionFromRelativeHumidity(h.p, h.T, h.value, phase);
            break;
        case Quantity::DewPoint:
            xv = MoleFractionFromDewPoint(h.p, h.value, kavlon::Phase::Water);
            break;
        case Quantity::FrostPoint:
            xv = MoleFractionFromDewPoint(h.p, h.value, kavlon::Phase::Ice);
            break;
        case Quantity::MoleFraction:
            xv = h.value;
            break;
        case Quantity::Ppmv:
            xv = MoleFractionFromPpmv(h.value);
            break;
        case Quantity::MixingRatio:
            xv = MoleFractionFromMixingRatio(h.value);
            break;
        case Quantity::SpecificHumidity:
            xv = MoleFractionFromSpecificHumidity(h.value);
            break;
        case Quantity::VapourPressure:
            xv = MoleFractionFromVapourPressure(h.p, h.value);
            break;
        default:
            xv = QuietNaN;
            break;
    }
    return xv;
}

Density DensityOfState(Equation eq, double p, double T, double xv, double xCO2) {
    const kavlon::Equation e = Internal(eq);
    return {Result(DensityOfEdition(e, p, T, xv, xCO2)), eq, kavlon::FormulaUncertainty(e),
            CheckDensity(e, p, T, xv)};
}

// The mole fraction of a reading over any number type (the derivative
// type for the sensitivities): the formulas of MoleFractionOf.
template <typename Real>
Real MoleFractionOfReal(const Humidity& h, Equation eq, Real value, Real pm, Real Tm) {
    switch (h.quantity) {
        case Quantity::RelativeHumidity:
            return h.phase == Phase::Water
                       ? MoleFractionOfEdition(Internal(eq), pm, Tm, value)
                       : MoleFractionFromRelativeHumidity(pm, Tm, value, kavlon::Phase::Ice);
        case Quantity::DewPoint:
            return MoleFractionFromDewPoint(pm, value, kavlon::Phase::Water);
        case Quantity::FrostPoint:
            return MoleFractionFromDewPoint(pm, value, kavlon::Phase::Ice);
        case Quantity::MoleFraction:
            return value;
        case Quantity::Ppmv:
            return MoleFractionFromPpmv(value);
        case Quantity::MixingRatio:
            return MoleFractionFromMixingRatio(value);
        case Quantity::SpecificHumidity:
            return MoleFractionFromSpecificHumidity(value);
        case Quantity::VapourPressure:
            return MoleFractionFromVapourPressure(pm, value);
    }
    return Real(QuietNaN);
}

}  // namespace

DensitySensitivities DensitySensitivitiesOf(Equation eq, double p, double T, const Humidity& h,
                                            double xCO2) noexcept {
    const FpEnvGuard guard;
    using J = kavlon::unc::Jet<6>;
    const J jp = J::Variable(p, 0), jT = J::Variable(T, 1), jv = J::Variable(h.value, 2),
            jpm = J::Variable(h.p, 3), jTm = J::Variable(h.T, 4), jc = J::Variable(xCO2, 5);
    const J xv = MoleFractionOfReal(h, eq, jv, jpm, jTm);
    const J rho = DensityOfEdition(Internal(eq), jp, jT, xv, jc);
    return {Result(rho.v),
            rho.d[0],
            rho.d[1],
            rho.d[2],
            rho.d[3],
            rho.d[4],
            rho.d[5],
            kavlon::FormulaUncertainty(Internal(eq)),
            eq};
}

double MoleFraction(const Humidity& h, Equation eq) noexcept {
    const FpEnvGuard guard;
    return Result(MoleFractionOf(h, eq));
}

double FromMoleFraction(Quantity q, double xv, double p, double T, Phase phase,
                        Equation eq) noexcept {
    const FpEnvGuard guard;
    double y = 0.0;
    switch (q) {
        case Quantity::RelativeHumidity:
            y = phase == Phase::Water ? xv / MoleFractionOfEdition(Internal(eq), p, T, 1.0)
                                      : RelativeHumidityFromMoleFraction(p, T, xv, Internal(phase));
            break;
        case Quantity::DewPoint:
            y = DewPointFromMoleFraction(p, xv, kavlon::Phase::Water);
            break;
        case Quantity::FrostPoint:
            y = DewPointFromMoleFraction(p, xv, kavlon::Phase::Ice);
            break;
        case Quantity::MoleFraction:
            y = xv;
            break;
        case Quantity::Ppmv:
            y = PpmvFromMoleFraction(xv);
            break;
        case Quantity::MixingRatio:
            y = MixingRatioFromMoleFraction(xv);
            break;
        case Quantity::SpecificHumidity:
            y = SpecificHumidityFromMoleFraction(xv);
            break;
        case Quantity::VapourPressure:
            y = VapourPressureFromMoleFraction(p, xv);
            break;
        default:
            y = QuietNaN;
            break;
    }
    return Result(y);
}

double VapourPressureSat(double T, Phase phase) noexcept {
    const FpEnvGuard guard;
    return Result(PressureVapour(T, Internal(phase)));
}

double EnhancementFactor(double p, double T, Phase phase) noexcept {
    const FpEnvGuard guard;
    return Result(kavlon::EnhancementFactor(p, T, Internal(phase)));
}

Density DensityOf(Equation eq, double p, double T, double xv, double xCO2) noexcept {
    const FpEnvGuard guard;
    return DensityOfState(eq, p, T, xv, xCO2);
}

Density DensityOf(Equation eq, double p, double T, const Humidity& h, double xCO2) noexcept {
    const FpEnvGuard guard;
    const double xv = MoleFractionOf(h, eq);
    if (h.quantity == Quantity::RelativeHumidity && h.phase == Phase::Water && h.p == p &&
        h.T == T) {
        // The relative humidity of the gas itself: its range is that of rh.
        const kavlon::Equation e = Internal(eq);
        return {Result(DensityOfEdition(e, p, T, xv, xCO2)), eq, kavlon::FormulaUncertainty(e),
                CheckDensityRh(p, T, h.value)};
    }
    const Density d = DensityOfState(eq, p, T, xv, xCO2);
    return {d.rho, d.equation, d.u_r, d.notes | Notes(h)};
}

const char* EquationName(Equation eq) noexcept { return kavlon::EquationName(Internal(eq)); }

double FormulaUncertainty(Equation eq) noexcept { return kavlon::FormulaUncertainty(Internal(eq)); }

unsigned Notes(const Humidity& h) noexcept {
    const FpEnvGuard guard;
    switch (h.quantity) {
        case Quantity::RelativeHumidity:
            // Over water through the density equation's own formula, whose
            // range CheckDensity holds; over ice through IAPWS and Hardy.
            return h.phase == Phase::Ice ? CheckSaturation(h.p, h.T, kavlon::Phase::Ice) : 0u;
        case Quantity::DewPoint:
            return CheckSaturation(h.p, h.value, kavlon::Phase::Water);
        case Quantity::FrostPoint:
            return CheckSaturation(h.p, h.value, kavlon::Phase::Ice);
        default:
            return 0u;
    }
}

unsigned ViscosityNotes(double T) noexcept {
    const FpEnvGuard guard;
    return CheckViscosity(T);
}

const char* NoteRange(Note note) noexcept {
    return kavlon::NoteRange(static_cast<kavlon::Note>(static_cast<unsigned>(note)));
}

}  // namespace kavlon::air
