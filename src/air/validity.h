// validity.h - whether a state lies inside the range of each formula it
// passes through, so that a caller can say so beside the result.  The
// formulas themselves compute whatever they are given; these tests only
// report.  Each returns a set of Note bits, 0 when the state is inside
// every range tested.
#pragma once

#include "editions.h"
#include "humidity.h"

namespace kavlon {

// Note - one range left.  The ranges, with their sources:
enum Note : unsigned {
    // The CIPM equation (every edition): 600 hPa <= p <= 1100 hPa.
    NoteDensityPressure = 1u << 0,
    // The CIPM equation: 15 degC <= t <= 27 degC.
    NoteDensityTemperature = 1u << 1,
    // The CIPM equation: 0 <= xv <= the saturation value at (p, T), i.e.
    // 0 <= rh <= 1 (the humidity range of the equation).
    NoteDensityHumidity = 1u << 2,
    // IAPWS saturation line (Wagner & Pruss 2002): 273.16 K <= T <= 647.096
    // K; below, supercooled water, the formula is extrapolated.
    NoteVapourWater = 1u << 3,
    // IAPWS R14-08 sublimation line: 50 K <= T <= 273.16 K.
    NoteVapourIce = 1u << 4,
    // Hardy's enhancement factor (1998): water -50..100 degC, ice -100..0
    // degC, total pressure up to 2 MPa.
    NoteEnhancement = 1u << 5,
    // The viscosity correlations of dry and of humid air (viscosity.h):
    // 0..27 degC, where the library establishes their agreement with
    // published data.
    NoteViscosity = 1u << 6,
};

inline constexpr unsigned NoteCount = 7;

// NoteRange - the range a note names, for a message.
inline constexpr const char* NoteRange(Note note) {
    switch (note) {
        case NoteDensityPressure:
            return "CIPM density equation: 600 hPa <= p <= 1100 hPa";
        case NoteDensityTemperature:
            return "CIPM density equation: 15 degC <= t <= 27 degC";
        case NoteDensityHumidity:
            return "CIPM density equation: 0 <= rh <= 1 (xv up to saturation)";
        case NoteVapourWater:
            return "IAPWS vapour pressure over water: 273.16 K <= T <= 647.096 K "
                   "(supercooled: extrapolated)";
        case NoteVapourIce:
            return "IAPWS R14-08 vapour pressure over ice: 50 K <= T <= 273.16 K";
        case NoteEnhancement:
            return "enhancement factor (Hardy 1998): water -50..100 degC, ice -100..0 degC, "
                   "p <= 2 MPa";
        case NoteViscosity:
            return "viscosity correlations (dry and humid air): 0 degC <= t <= 27 degC";
    }
    return "";
}

namespace validity_detail {

inline bool Outside(double x, double lo, double hi) { return !(x >= lo && x <= hi); }

}  // namespace validity_detail

// CheckDensityState - the pressure and temperature range of the CIPM
// equation; NaN is outside.
inline unsigned CheckDensityState(double p, double T) {
    using validity_detail::Outside;
    unsigned notes = 0;
    if (Outside(p, 60000.0, 110000.0)) notes |= NoteDensityPressure;
    if (Outside(T, 288.15, 300.15)) notes |= NoteDensityTemperature;
    return notes;
}

// CheckDensityRh - the range of the CIPM equation for a gas at (p, T) whose
// relative humidity rh (over water, at that same state) is known: 0 <= rh
// <= 1 is the humidity range itself.
inline unsigned CheckDensityRh(double p, double T, double rh) {
    const unsigned notes = CheckDensityState(p, T);
    return validity_detail::Outside(rh, 0.0, 1.0) ? notes | NoteDensityHumidity : notes;
}

// CheckDensity - the range of the CIPM equation for a gas at (p, T) of mole
// fraction xv; the humidity test uses the edition's own saturation (rh = 1).
//   notes:    NaN is outside every range.
inline unsigned CheckDensity(Equation eq, double p, double T, double xv) {
    using validity_detail::Outside;
    unsigned notes = CheckDensityState(p, T);
    // Inside the pressure and temperature range, saturation lies above
    // XvSaturationFloor (its least value, at 1100 hPa and 15 degC, is 0.0155
    // in every edition): a humidity up to that needs no saturation pressure.
    constexpr double XvSaturationFloor = 0.015;  // mol/mol
    if (notes == 0 && xv >= 0.0 && xv <= XvSaturationFloor) return notes;
    const double xs = MoleFractionOfEdition(eq, p, T, 1.0);
    // The saturation value, widened by one part in 1e12: a state set to
    // rh = 1 by another route is not outside by its last bits.
    if (Outside(xv, 0.0, xs * (1.0 + 1e-12))) notes |= NoteDensityHumidity;
    return notes;
}

// CheckSaturation - the ranges of the vapour pressure of the phase named at
// T and of the enhancement factor at (p, T): the formulas that a dew or
// frost point, or a relative humidity over water or ice, passes through.
inline unsigned CheckSaturation(double p, double T, Phase phase) {
    using validity_detail::Outside;
    unsigned notes = 0;
    if (phase == Phase::Ice) {
        if (Outside(T, 50.0, 273.16)) notes |= NoteVapourIce;
        if (Outside(T, 173.15, 273.15) || Outside(p, 0.0, 2e6)) notes |= NoteEnhancement;
    } else {
        if (Outside(T, 273.16, 647.096)) notes |= NoteVapourWater;
        if (Outside(T, 223.15, 373.15) || Outside(p, 0.0, 2e6)) notes |= NoteEnhancement;
    }
    return notes;
}

// CheckViscosity - the range of the viscosity correlations at T.
inline unsigned CheckViscosity(double T) {
    return validity_detail::Outside(T, 273.15, 300.15) ? NoteViscosity : 0u;
}

}  // namespace kavlon
