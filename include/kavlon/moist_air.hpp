// kavlon/moist_air.hpp - humidity as hygrometers give it, the editions of
// the CIPM density equation with a measured CO2 fraction, and the range of
// each formula, in C++ (C++20).  None of this is part of the C interface:
// Kavlon.dll and libkavlon.so.1 keep their sixteen exports, whose results
// are unchanged.
//
//   using namespace kavlon::air;
//   // A chilled mirror at line pressure reads a dew point of 9.27 degC:
//   const Humidity h = Humidity::DewPoint(9.27 + 273.15, 101325.0);
//   const double xv = MoleFraction(h);                  // mol/mol
//   const Density d = DensityOf(Equation::Cipm2007, 101325.0, 293.15, xv,
//                               450e-6);                // kg/m^3, CO2
//   // d.rho, d.equation (its name: EquationName), d.u_r (22e-6), d.notes
//
// Every function here computes what it is given (no argument is refused),
// allocates nothing and runs inside the library's floating-point guard (the
// caller's rounding mode or flush-to-zero changes no result); Notes() and the
// notes of a Density tell which formula's range a state leaves (NoteRange gives
// the range as text). Each result is one double on every build and host (the
// library's own exp and log; no fused multiply-add).
//
// The phase is the caller's: a dew point is over water (below 0 degC a
// supercooled dew point), a frost point over ice, a relative humidity over
// the phase named.  Nothing here picks a phase from a temperature.
//
// Link with Kavlon::uncertainty (or Kavlon::batch) from the installed
// package on Linux, or with kavlon_core from a project that adds Kavlon
// with add_subdirectory; docs/humidity.md has the worked examples.
#pragma once

namespace kavlon::air {

// The condensed phase of a saturation.
enum class Phase : int { Water = 0, Ice = 1 };

// The editions of the CIPM equation for the density of moist air:
// CIPM-81 (Giacomo 1982; the exports' equation), CIPM-81/91 (Davis 1992)
// and CIPM-2007 (Picard et al., Metrologia 45 (2008) 149-155).
enum class Equation : int { Cipm81 = 0, Cipm81_91 = 1, Cipm2007 = 2 };

// The humidity quantities, each with its unit.
enum class Quantity : int {
    RelativeHumidity =
        0,           // fraction (1 = saturated) over the phase named, at (p, T)
    DewPoint = 1,    // K, over water (supercooled below 0 degC), at p
    FrostPoint = 2,  // K, over ice, at p
    MoleFraction = 3,      // mol/mol
    Ppmv = 4,              // umol/mol (parts per million by volume)
    MixingRatio = 5,       // kg of vapour per kg of dry air
    SpecificHumidity = 6,  // kg of vapour per kg of moist air
    VapourPressure = 7,    // Pa, partial pressure of the vapour at p
};

// A humidity reading: the quantity, its value, and the state at which the
// hygrometer reads it (p for every quantity that depends on the pressure,
// T for relative humidity).
struct Humidity {
    Quantity quantity;
    double value;
    double p;     // Pa, the pressure of the measuring state
    double T;     // K, the temperature of the measuring state (rh)
    Phase phase;  // the phase of a relative humidity or of the saturation

    static constexpr Humidity RelativeHumidity(double rh, double p, double T,
                                               Phase phase = Phase::Water) {
        return {Quantity::RelativeHumidity, rh, p, T, phase};
    }
    static constexpr Humidity DewPoint(double Td, double p) {
        return {Quantity::DewPoint, Td, p, 0.0, Phase::Water};
    }
    static constexpr Humidity FrostPoint(double Tf, double p) {
        return {Quantity::FrostPoint, Tf, p, 0.0, Phase::Ice};
    }
    static constexpr Humidity MoleFraction(double xv) {
        return {Quantity::MoleFraction, xv, 0.0, 0.0, Phase::Water};
    }
    static constexpr Humidity Ppmv(double ppmv) {
        return {Quantity::Ppmv, ppmv, 0.0, 0.0, Phase::Water};
    }
    static constexpr Humidity MixingRatio(double w) {
        return {Quantity::MixingRatio, w, 0.0, 0.0, Phase::Water};
    }
    static constexpr Humidity SpecificHumidity(double q) {
        return {Quantity::SpecificHumidity, q, 0.0, 0.0, Phase::Water};
    }
    static constexpr Humidity VapourPressure(double e, double p) {
        return {Quantity::VapourPressure, e, p, 0.0, Phase::Water};
    }
};

// MoleFraction - the mole fraction of water vapour (mol/mol) of a reading.
// Relative humidity over water goes through the saturation vapour pressure
// and enhancement factor of the equation named (as the CIPM equation
// defines it; CIPM-81 gives the exports' xv bit for bit); every other
// quantity, and relative humidity over ice, through IAPWS (water: Wagner &
// Pruss 2002; ice: R14-08) and Hardy's enhancement factor (1998).
double MoleFraction(const Humidity &h, Equation eq = Equation::Cipm81) noexcept;

// FromMoleFraction - the quantity q of air of mole fraction xv, at the
// measuring state (p, T) and over the phase named (dew point: water; frost
// point: ice; a relative humidity: the phase given), with the same
// formulas as MoleFraction.  The dew and frost points: Newton's method, three
// steps (below 1e-9 K of the root over -100..+100 degC); NaN for xv <= 0.
double FromMoleFraction(Quantity q, double xv, double p, double T,
                        Phase phase = Phase::Water,
                        Equation eq = Equation::Cipm81) noexcept;

// Saturation vapour pressure (Pa) over the phase named at T (IAPWS), and
// the enhancement factor (Hardy 1998) at (p, T).
double VapourPressureSat(double T, Phase phase) noexcept;
double EnhancementFactor(double p, double T, Phase phase) noexcept;

// A density with the edition that gave it, the relative standard
// uncertainty of that formula (for the budget) and the notes of the ranges
// the state leaves.
struct Density {
    double rho;         // kg/m^3
    Equation equation;  // the edition; EquationName(equation) for printing
    double u_r;         // relative standard uncertainty of the formula
    unsigned notes;     // Note bits; 0 inside every range
};

// The CO2 mole fraction at which the equations' molar mass of dry air holds
// (mol/mol), the default of every call.
inline constexpr double DefaultCO2 = 0.0004;

// DensityOf - the density of moist air of mole fraction xv at (p, T) after
// the edition eq, with the CO2 mole fraction xCO2.  CIPM-81 at xCO2 =
// 0.0004 gives exactly the export DensityAirH's double for the same xv.
Density DensityOf(Equation eq, double p, double T, double xv,
                  double xCO2 = DefaultCO2) noexcept;
// The same from a reading: DensityOf(eq, p, T, MoleFraction(h, eq), xCO2)
// in one call, its notes those of the density and of the reading.
Density DensityOf(Equation eq, double p, double T, const Humidity &h,
                  double xCO2 = DefaultCO2) noexcept;

// A density with its exact partial derivatives (through the same formula
// templates, over the library's derivative type: the value is DensityOf's
// double bit for bit), for an uncertainty budget: the inputs p, T, the
// reading's value, its measuring state (h.p, h.T: zero where the quantity
// does not depend on them) and xCO2; u_r is the formula's own relative
// standard uncertainty, an input of the budget of its own (u(rho) from it:
// u_r*rho).
struct DensitySensitivities {
    double rho;      // kg/m^3
    double d_p;      // (kg/m^3)/Pa
    double d_T;      // (kg/m^3)/K
    double d_value;  // per unit of the reading's value
    double d_p_m;    // (kg/m^3)/Pa, the reading's pressure
    double d_T_m;    // (kg/m^3)/K, the reading's temperature
    double d_co2;    // (kg/m^3)/(mol/mol)
    double u_r;      // relative standard uncertainty of the formula
    Equation equation;
};
DensitySensitivities DensitySensitivitiesOf(Equation eq, double p, double T,
                                            const Humidity &h,
                                            double xCO2 = DefaultCO2) noexcept;

// EquationName - "CIPM-81", "CIPM-81/91", "CIPM-2007".
const char *EquationName(Equation eq) noexcept;

// FormulaUncertainty - the relative standard uncertainty of the formula
// itself: 22e-6 for CIPM-2007 (Picard et al. 2008, after the GUM), 1e-4
// for CIPM-81 and CIPM-81/91 (their authors' estimate).
double FormulaUncertainty(Equation eq) noexcept;

// The ranges of the formulas (bits of Density::notes and of Notes).
enum Note : unsigned {
    NoteDensityPressure = 1u << 0,     // CIPM: 600 hPa <= p <= 1100 hPa
    NoteDensityTemperature = 1u << 1,  // CIPM: 15 degC <= t <= 27 degC
    NoteDensityHumidity = 1u << 2,     // CIPM: 0 <= rh <= 1
    NoteVapourWater = 1u << 3,         // IAPWS water: 273.16..647.096 K
    NoteVapourIce = 1u << 4,           // IAPWS R14-08 ice: 50..273.16 K
    NoteEnhancement = 1u << 5,  // Hardy: water -50..100 degC, ice -100..0
                                // degC, p <= 2 MPa
    NoteViscosity = 1u << 6,    // viscosity, dry and humid air: 0..27 degC
};
inline constexpr unsigned NoteCount = 7;

// Notes - the ranges a reading's conversion leaves (the vapour pressure and
// enhancement factor at its saturation temperature: the dew or frost point,
// or the T of a relative humidity; 0 for quantities that need neither).
unsigned Notes(const Humidity &h) noexcept;

// ViscosityNotes - NoteViscosity where T leaves the range of the viscosity
// correlations of dry and of humid air (0..27 degC).
unsigned ViscosityNotes(double T) noexcept;

// NoteRange - the range a single note names, as text ("CIPM density
// equation: 600 hPa <= p <= 1100 hPa"); "" for anything else.
const char *NoteRange(Note note) noexcept;

}  // namespace kavlon::air
