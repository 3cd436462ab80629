// Humidity, the density editions and the formulas' ranges: the published
// check values, the dew point round trip, the phase as the caller names it,
// the CIPM-81 edition against the exports bit for bit, and the notes.
// (The 50-digit comparison of every formula is humidity_mpmath.py.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "air/density.h"
#include "air/editions.h"
#include "air/humidity.h"
#include "air/validity.h"
#include "bits.h"
#include "host_fpenv.h"
#include "kavlon/moist_air.hpp"

using namespace kavlon;
using kavlon_test::NaN;
using kavlon_test::SameBits;

namespace {

// Published check values, each to the digits printed; the tolerance is half
// a unit of the last printed digit.
struct CheckValue {
    const char* source;
    double T;     // K
    double p;     // Pa, as printed
    double half;  // Pa, half a unit of the last digit
    Phase phase;
};
const CheckValue Published[] = {
    // IAPWS: the triple point, and the normal boiling point on ITS-90.
    {"IAPWS saturation line, triple point", 273.16, 611.657, 0.0005, Phase::Water},
    {"IAPWS saturation line, 373.1243 K", 373.1243, 101325.0, 0.5, Phase::Water},
    // IAPWS R14-08(2011), Table 3 (sublimation pressure).
    {"IAPWS R14-08 Table 3, 230 K", 230.0, 8.94735, 0.000005, Phase::Ice},
    {"IAPWS R14-08, triple point", 273.16, 611.657, 0.0005, Phase::Ice},
};

}  // namespace

TEST(Humidity, PublishedVapourPressures) {
    for (const CheckValue& c : Published)
        EXPECT_NEAR(PressureVapour(c.T, c.phase), c.p, c.half) << c.source;
}

TEST(Humidity, EnhancementFactorIsOneWhereThePressureIsTheVapourPressure) {
    // f = exp(alpha*(1 - e_s/p) + beta*(p/e_s - 1)) = exp(0) at p = e_s.
    for (const double T : {263.15, 293.15, 333.15}) {
        EXPECT_TRUE(SameBits(EnhancementFactor(PressureVapourWater(T), T, Phase::Water), 1.0));
        EXPECT_TRUE(SameBits(EnhancementFactor(PressureVapourIce(T), T, Phase::Ice), 1.0));
    }
}

TEST(Humidity, EnhancementFactorAgreesWithTheCipmOneInItsRange) {
    // Both are fits to the same virial data (Hyland 1975); CIPM-81 states
    // its f to 1e-4 (one standard deviation): three times that.
    for (const double p : {60000.0, 101325.0, 110000.0})
        for (const double t : {0.5, 15.0, 20.0, 27.0}) {
            const double T = t + T0_K;
            const double cipm = 1.00062 + 3.14e-8 * p + 5.6e-7 * t * t;
            EXPECT_NEAR(EnhancementFactor(p, T, Phase::Water), cipm, 3e-4) << p << " " << t;
        }
}

TEST(Humidity, DewPointRoundTripWithin1e5K) {
    // Dew point -> vapour pressure -> dew point, -100..+100 degC, over water
    // (supercooled below 0 degC) and over ice up to the triple point; at a
    // low, the normal and a line pressure.
    for (const double p : {50000.0, 101325.0, 1e6})
        for (double t = -100.0; t <= 100.0; t += 0.37) {
            const double Td = t + T0_K;
            const double xw = MoleFractionFromDewPoint(p, Td, Phase::Water);
            EXPECT_NEAR(DewPointFromMoleFraction(p, xw, Phase::Water), Td, 1e-5) << p << " " << t;
            if (Td > 273.16) continue;
            const double xi = MoleFractionFromDewPoint(p, Td, Phase::Ice);
            EXPECT_NEAR(DewPointFromMoleFraction(p, xi, Phase::Ice), Td, 1e-5) << p << " " << t;
        }
}

TEST(Humidity, NewtonHasConvergedAfterItsThreeSteps) {
    // The promise of DewPointSteps: three steps are within 1e-9 K of a
    // seventh, over -100..+100 degC and 0.05..2 MPa, and the Magnus start
    // is within 3 K.
    for (const double p : {50000.0, 101325.0, 2e6})
        for (double t = -100.0; t <= 100.0; t += 2.5)
            for (const Phase phase : {Phase::Water, Phase::Ice}) {
                if (phase == Phase::Ice && t > 0.01) continue;
                const double x = MoleFractionFromDewPoint(p, t + T0_K, phase);
                const double seven = DewPointFromMoleFraction<7>(p, x, phase);
                EXPECT_NEAR(DewPointFromMoleFraction<3>(p, x, phase), seven, 1e-9) << p << " " << t;
                EXPECT_NEAR(DewPointFromMoleFraction<0>(p, x, phase), seven, 3.0) << p << " " << t;
                EXPECT_NEAR(DewPointFromMoleFraction(p, x, phase), seven, 1e-9);
            }
}

TEST(Humidity, ThePhaseIsTheCallersBelowZero) {
    // Air of frost point -10 degC: its dew point (over supercooled water) is
    // lower, about -11.2 degC (vapour pressure over ice below that over
    // water); asked for a dew point, the library answers over water.
    const double p = 101325.0;
    const double x = MoleFractionFromDewPoint(p, 263.15, Phase::Ice);
    const double Td = DewPointFromMoleFraction(p, x, Phase::Water);
    EXPECT_LT(Td, 263.15 - 1.0);
    EXPECT_GT(Td, 263.15 - 1.5);
    // The same temperature as a dew point and as a frost point: two states.
    EXPECT_GT(MoleFractionFromDewPoint(p, 263.15, Phase::Water) / x - 1.0, 0.09);
    // At the triple point both saturations meet: both formulations print
    // 611.657 Pa there, so they agree within a half unit of that digit.
    EXPECT_NEAR(PressureVapourWater(273.16) / PressureVapourIce(273.16), 1.0, 0.0005 / 611.657);
}

TEST(Humidity, HardysWaterSetsAreJoinedAtZero) {
    // Found by the Python round trip under hypothesis (t = -3.05e-5 degC at
    // 50 kPa came back 7.9e-5 K high): as published, the two water sets
    // give f a step at 0 degC (the set below larger by 5.7e-6 at 50 kPa,
    // smaller by 1.0e-4 at 2 MPa), so that dew points just below 0 degC
    // shared their xv with dew points just above.  Joined (JoinStep), f is
    // continuous at 0 degC, and the published set holds below -1 degC.
    using namespace humidity_detail;
    for (const double p : {50000.0, 101325.0, 1e6, 2e6}) {
        const double at0 = LogEnhancementOf(Phase::Water, p, 0.0, E0_Pa);
        const double below = LogEnhancementOf(Phase::Water, p, -1e-14, E0_Pa);
        // Rounding (~1e-16) and the slope of ln f over 1e-14 K (< 1e-16), not
        // the step of 5.7e-6..1.0e-4 of the published sets.
        EXPECT_NEAR(below, at0, 1e-15) << p;
        EXPECT_TRUE(SameBits(at0, LogEnhancement(WaterAbove0, p, 0.0, E0_Pa))) << p;
        for (const double t : {-1.0, -1.5, -20.0, -50.0}) {
            const double es = PressureVapourWater(t + T0_K);
            EXPECT_TRUE(SameBits(LogEnhancementOf(Phase::Water, p, t, es),
                                 LogEnhancement(WaterBelow0, p, t, es)))
                << p << " " << t;
        }
        // xv rises with the dew point through the join (a step of 1e-7 K
        // raises it by ~7e-9 relative, the join's slope change 1e-3 of that).
        double last = 0.0;
        for (double t = -1.2; t <= 0.2; t += 1e-3) {
            const double x = MoleFractionFromDewPoint(p, t + T0_K, Phase::Water);
            EXPECT_GT(x, last) << p << " " << t;
            last = x;
        }
    }
}

TEST(Humidity, DewPointRoundTripDenseGridWithin1e5K) {
    // The stated round trip, dew point -> xv -> dew point within 1e-5 K,
    // on a dense grid: -100..+100 degC by 0.01 K over water and up to the
    // triple point over ice, and each side of the join of the water sets
    // (0 degC, -1 degC) by 1e-6 K, at 50 kPa, 101325 Pa and 2 MPa.  The
    // bound kept is 1e-9 K, that of the Newton iteration (DewPointSteps).
    std::vector<double> grid;
    for (int i = -10000; i <= 10000; ++i)
        grid.push_back(0.01 * i);
    for (int i = -200; i <= 200; ++i) {
        grid.push_back(1e-6 * i);
        grid.push_back(-1.0 + 1e-6 * i);
    }
    for (const double p : {50000.0, 101325.0, 2e6}) {
        double worst = 0.0;
        for (const double t : grid) {
            const double Td = t + T0_K;
            const double back = DewPointFromMoleFraction(
                p, MoleFractionFromDewPoint(p, Td, Phase::Water), Phase::Water);
            worst = std::fmax(worst, std::fabs(back - Td));
            if (Td <= 273.16) {
                const double frost = DewPointFromMoleFraction(
                    p, MoleFractionFromDewPoint(p, Td, Phase::Ice), Phase::Ice);
                worst = std::fmax(worst, std::fabs(frost - Td));
            }
        }
        EXPECT_LT(worst, 1e-9) << p;
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", worst);
        RecordProperty("worst_round_trip_K_" + std::to_string(static_cast<long>(p)), text);
    }
}

TEST(Humidity, DryAirHasNoDewPoint) {
    EXPECT_TRUE(std::isnan(DewPointFromMoleFraction(101325.0, 0.0, Phase::Water)));
    EXPECT_TRUE(std::isnan(DewPointFromMoleFraction(101325.0, -1e-3, Phase::Ice)));
    EXPECT_TRUE(std::isnan(DewPointFromMoleFraction(101325.0, NaN, Phase::Water)));
}

TEST(Humidity, MassQuantitiesRoundTrip) {
    for (const double xv : {0.0, 1e-6, 0.0116, 0.05}) {
        EXPECT_NEAR(MoleFractionFromMixingRatio(MixingRatioFromMoleFraction(xv)), xv,
                    1e-16 + xv * 4e-16);
        EXPECT_NEAR(MoleFractionFromSpecificHumidity(SpecificHumidityFromMoleFraction(xv)), xv,
                    1e-16 + xv * 4e-16);
    }
    // 7.29 g/kg of vapour per kg of dry air: xv = w/(w + Mv/Ma).
    EXPECT_NEAR(MoleFractionFromMixingRatio(7.29e-3) / (7.29e-3 / (7.29e-3 + 18.01528 / 28.96546)),
                1.0, 1e-15);
}

// ---- The editions ------------------------------------------------------------

TEST(Editions, Cipm81AtTheDefaultCO2IsTheExportBitForBit) {
    for (const double p : {0.0, 60000.0, 101325.0, 1e6})
        for (const double T : {253.15, 293.15, 330.0})
            for (const double rh : {0.0, 0.5, 1.0, NaN}) {
                const double xv = MoleFractionVapour(p, T, rh);
                double rho = 0.0;
                kavlon::DensityAirH(p, T, rh, p, T, &rho);
                double edition = 0.0;
                WriteResult(&edition, DensityOfEdition(Equation::Cipm81, p, T, xv, XCO2Reference));
                EXPECT_TRUE(SameBits(edition, rho)) << p << " " << T << " " << rh;
                const air::Density d =
                    air::DensityOf(air::Equation::Cipm81, p, T,
                                   air::MoleFraction(air::Humidity::RelativeHumidity(rh, p, T)));
                EXPECT_TRUE(SameBits(d.rho, rho));
            }
}

TEST(Editions, NamesAndFormulaUncertainties) {
    EXPECT_STREQ(air::EquationName(air::Equation::Cipm81), "CIPM-81");
    EXPECT_STREQ(air::EquationName(air::Equation::Cipm81_91), "CIPM-81/91");
    EXPECT_STREQ(air::EquationName(air::Equation::Cipm2007), "CIPM-2007");
    // Picard et al. (2008): u_r = 22e-6 for the formula itself.
    EXPECT_EQ(air::DensityOf(air::Equation::Cipm2007, 101325.0, 293.15, 0.01).u_r, 22e-6);
    EXPECT_EQ(air::FormulaUncertainty(air::Equation::Cipm81), 1e-4);
}

TEST(Editions, TheRevisionsOfTheConstantsAsPublished) {
    // What each revision changes, against the published constants:
    //   81/91 -> 2007 (Picard et al. 2008): Ma 28.9635 -> 28.96546 g/mol and
    //   R 8.314510 -> 8.314472 J/(mol K): dry air denser by the factor
    //   (28.96546/28.9635)*(8.314510/8.314472) = 1 + 7.23e-5;
    //   81 -> 81/91 (Davis 1992): Z refitted, 1.70e-5 at 1 bar, 20 degC,
    //   8.76e-5 at 5 bar and 1.81e-4 at 10 bar (the figures of issue and
    //   record; rounding to three digits, so 5e-8 absolute).
    for (const double p : {60000.0, 101325.0, 110000.0})
        for (const double T : {288.15, 293.15, 300.15}) {
            const double r91 = DensityOfEdition(Equation::Cipm81_91, p, T, 0.0, 0.0004);
            const double r07 = DensityOfEdition(Equation::Cipm2007, p, T, 0.0, 0.0004);
            EXPECT_NEAR(r07 / r91 - 1.0, 28.96546 / 28.9635 * (8.314510 / 8.314472) - 1.0, 1e-15);
        }
    // 81 -> 81/91: 1 - Z81/Z91 for dry air at 20 degC, the figures of the
    // issue that asked for the editions (8.7e-5 at 5 bar, 1.8e-4 at 10 bar,
    // as printed: truncated to those digits).
    const double T = 293.15;
    const double dZ5 = 1.0 - CompressibilityAir(5e5, T, 0.0) / CompressibilityAir91(5e5, T, 0.0);
    const double dZ10 = 1.0 - CompressibilityAir(1e6, T, 0.0) / CompressibilityAir91(1e6, T, 0.0);
    EXPECT_GE(dZ5, 8.7e-5);
    EXPECT_LT(dZ5, 8.8e-5);
    EXPECT_GE(dZ10, 1.8e-4);
    EXPECT_LT(dZ10, 1.9e-4);
    // The CO2 fraction in dry air: Ma grows by 12.011 g/mol per mol/mol.
    for (const Equation eq : {Equation::Cipm81, Equation::Cipm81_91, Equation::Cipm2007}) {
        const double ma0 = eq == Equation::Cipm2007 ? 28.96546 : 28.9635;
        const double base = DensityOfEdition(eq, 101325.0, T, 0.0, 0.0004);
        const double more = DensityOfEdition(eq, 101325.0, T, 0.0, 0.00045);
        EXPECT_NEAR(more / base - 1.0, 12.011 * 50e-6 / ma0, 1e-15);
    }
}

TEST(Humidity, TheConstantsOfTheWaterSetChoiceAreTheLibrarysDoubles) {
    using namespace humidity_detail;
    EXPECT_TRUE(SameBits(PressureVapourWater(T0_K), E0_Pa));
    EXPECT_TRUE(SameBits(Log(E0_Pa), LnE0));
    EXPECT_TRUE(SameBits(Exp(WaterAbove0.B0), Beta0));
}

TEST(Editions, Cipm2007MoistAirAtTheReferenceState) {
    // 20 degC, 101325 Pa, 50 %rh, 400 umol/mol CO2 after CIPM-2007's own
    // psv, f and Z.  The figures are computed from the paper's coefficients
    // in 50-digit arithmetic (humidity_mpmath.py's model: xv =
    // 0.0115893401, rho = 1.1993138955 kg/m^3), not printed in the paper;
    // held here to half a unit of the digits written.
    const double xv = MoleFractionOfEdition(Equation::Cipm2007, 101325.0, 293.15, 0.5);
    EXPECT_NEAR(xv, 0.0115893401, 5e-11);
    EXPECT_NEAR(DensityOfEdition(Equation::Cipm2007, 101325.0, 293.15, xv, 0.0004), 1.1993138955,
                5e-11);
}

TEST(Editions, Cipm2007AgainstAPublishedWorkedValue) {
    // S. V. Gupta, Mass Metrology (Springer, 2012), the CIPM-2007 worked
    // value (validation/data/moist-air-density.csv): 730 mmHg = 97325.34 Pa,
    // 10 degC, 40 %rh, 400 umol/mol CO2 -> 1.19569 kg/m^3, to half a unit of
    // its last printed digit.
    const double xv = MoleFractionOfEdition(Equation::Cipm2007, 97325.34, 283.15, 0.4);
    EXPECT_NEAR(DensityOfEdition(Equation::Cipm2007, 97325.34, 283.15, xv, 0.0004), 1.19569, 5e-6);
}

// ---- Validity -----------------------------------------------------------------

TEST(Validity, NotesOfTheDensityEquation) {
    const struct {
        double p, T, xv;
        unsigned notes;
    } Cases[] = {
        {101325.0, 293.15, 0.01, 0},
        {60000.0, 288.15, 0.0, 0},  // the corners are inside
        {110000.0, 300.15, 0.0, 0},
        {59999.0, 293.15, 0.01, NoteDensityPressure},
        {5e5, 293.15, 0.0, NoteDensityPressure},  // a nozzle at 5 bar
        {101325.0, 273.15, 0.0, NoteDensityTemperature},
        {101325.0, 300.16, 0.0, NoteDensityTemperature},
        {101325.0, 293.15, 0.03, NoteDensityHumidity},  // above saturation (0.0231)
        {101325.0, 293.15, -1e-9, NoteDensityHumidity},
        {1e6, 350.0, 0.5, NoteDensityPressure | NoteDensityTemperature | NoteDensityHumidity},
        {NaN, 293.15, 0.0, NoteDensityPressure | NoteDensityHumidity},  // NaN: outside all
    };
    for (const auto& c : Cases)
        for (const Equation eq : {Equation::Cipm81, Equation::Cipm81_91, Equation::Cipm2007})
            EXPECT_EQ(CheckDensity(eq, c.p, c.T, c.xv), c.notes)
                << c.p << " " << c.T << " " << c.xv;
    // Saturated air is inside, as set by the equation's own rh = 1.
    EXPECT_EQ(CheckDensity(Equation::Cipm2007, 101325.0, 293.15,
                           MoleFractionOfEdition(Equation::Cipm2007, 101325.0, 293.15, 1.0)),
              0u);
}

TEST(Validity, TheNotesOfADensityFromRhAreThoseOfItsMoleFraction) {
    // DensityOf from a relative humidity at the gas state tests rh in [0, 1];
    // from the same state's xv, xv against saturation: the same notes.
    for (const double p : {50000.0, 101325.0, 5e5})
        for (const double T : {280.0, 293.15, 305.0})
            for (const double rh : {-0.1, 0.0, 0.5, 0.999, 1.0, 1.2})
                for (const air::Equation eq : {air::Equation::Cipm81, air::Equation::Cipm2007}) {
                    const air::Humidity h = air::Humidity::RelativeHumidity(rh, p, T);
                    EXPECT_EQ(air::DensityOf(eq, p, T, h).notes,
                              air::DensityOf(eq, p, T, air::MoleFraction(h, eq)).notes)
                        << p << " " << T << " " << rh;
                    EXPECT_TRUE(SameBits(air::DensityOf(eq, p, T, h).rho,
                                         air::DensityOf(eq, p, T, air::MoleFraction(h, eq)).rho));
                }
}

TEST(Validity, SaturationIsAboveTheFloorOfTheQuickTest) {
    // CheckDensity skips the saturation pressure for 0 <= xv <= 0.015 inside
    // the p and T range: saturation is above that at every corner there.
    for (const Equation eq : {Equation::Cipm81, Equation::Cipm81_91, Equation::Cipm2007})
        for (const double p : {60000.0, 110000.0})
            for (const double T : {288.15, 300.15})
                EXPECT_GT(MoleFractionOfEdition(eq, p, T, 1.0), 0.0155) << p << " " << T;
}

TEST(Validity, NotesOfTheSaturationFormulas) {
    const struct {
        double p, T;
        Phase phase;
        unsigned notes;
    } Cases[] = {
        {101325.0, 283.15, Phase::Water, 0},
        {101325.0, 263.15, Phase::Water, NoteVapourWater},  // supercooled
        {101325.0, 213.15, Phase::Water, NoteVapourWater | NoteEnhancement},
        {101325.0, 233.15, Phase::Ice, 0},
        {101325.0, 173.15, Phase::Ice, 0},
        {101325.0, 170.0, Phase::Ice, NoteEnhancement},
        {101325.0, 274.0, Phase::Ice, NoteVapourIce | NoteEnhancement},
        {3e6, 283.15, Phase::Water, NoteEnhancement},
        {101325.0, 380.0, Phase::Water, NoteEnhancement},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(CheckSaturation(c.p, c.T, c.phase), c.notes) << c.p << " " << c.T;
    EXPECT_EQ(CheckViscosity(293.15), 0u);
    EXPECT_EQ(CheckViscosity(323.15), static_cast<unsigned>(NoteViscosity));
    for (unsigned i = 0; i < NoteCount; ++i)
        EXPECT_STRNE(NoteRange(static_cast<Note>(1u << i)), "") << i;
}

TEST(Validity, TheApiNotesAReadingAndADensity) {
    const air::Humidity cold = air::Humidity::DewPoint(243.15, 101325.0);
    EXPECT_EQ(air::Notes(cold), static_cast<unsigned>(air::NoteVapourWater));
    EXPECT_EQ(air::Notes(air::Humidity::FrostPoint(243.15, 101325.0)), 0u);
    const air::Density d = air::DensityOf(air::Equation::Cipm2007, 5e5, 293.15, 0.001);
    EXPECT_EQ(d.notes, static_cast<unsigned>(air::NoteDensityPressure));
    EXPECT_EQ(d.equation, air::Equation::Cipm2007);
}

TEST(Api, ConversionsBothWays) {
    namespace a = kavlon::air;
    const double p = 101325.0, T = 293.15;
    const double xv = a::MoleFraction(a::Humidity::DewPoint(9.27 + 273.15, p));
    EXPECT_NEAR(a::FromMoleFraction(a::Quantity::DewPoint, xv, p, T), 9.27 + 273.15, 1e-9);
    EXPECT_NEAR(a::MoleFraction(a::Humidity::VapourPressure(
                    a::FromMoleFraction(a::Quantity::VapourPressure, xv, p, T), p)),
                xv, 1e-18);
    EXPECT_NEAR(
        a::MoleFraction(a::Humidity::Ppmv(a::FromMoleFraction(a::Quantity::Ppmv, xv, p, T))), xv,
        1e-18);
    EXPECT_NEAR(a::MoleFraction(a::Humidity::MixingRatio(
                    a::FromMoleFraction(a::Quantity::MixingRatio, xv, p, T))),
                xv, 1e-17);
    const double rh = a::FromMoleFraction(a::Quantity::RelativeHumidity, xv, p, T, a::Phase::Water,
                                          a::Equation::Cipm2007);
    EXPECT_NEAR(a::MoleFraction(a::Humidity::RelativeHumidity(rh, p, T), a::Equation::Cipm2007), xv,
                1e-17);
    const double rhi =
        a::FromMoleFraction(a::Quantity::RelativeHumidity, xv, p, 263.15, a::Phase::Ice);
    EXPECT_NEAR(a::MoleFraction(a::Humidity::RelativeHumidity(rhi, p, 263.15, a::Phase::Ice)), xv,
                1e-17);
    // NaN leaves as the library's one NaN.
    EXPECT_TRUE(SameBits(a::MoleFraction(a::Humidity::DewPoint(NaN, p)), QuietNaN));
    EXPECT_TRUE(SameBits(a::FromMoleFraction(a::Quantity::FrostPoint, 0.0, p, T), QuietNaN));
}

TEST(Api, TheCallersFloatingPointStateChangesNoResult) {
    // Round toward zero with flush-to-zero and denormals-are-zero (x86:
    // MXCSR 0xFFC0; AArch64: FPCR with round toward zero and FZ): the API
    // runs inside the library's guard, gives the same bits, and leaves the
    // caller's settings as they were.
    namespace a = kavlon::air;
    const auto results = [] {
        std::vector<double> r;
        for (const double p : {50000.0, 101325.0, 7e5})
            for (const double t : {-60.0, -5.0, 9.27, 30.0}) {
                const double Td = t + 273.15;
                const double xv = a::MoleFraction(a::Humidity::DewPoint(Td, p));
                r.push_back(xv);
                r.push_back(a::FromMoleFraction(a::Quantity::DewPoint, xv, p, 293.15));
                r.push_back(a::FromMoleFraction(a::Quantity::FrostPoint, xv, p, 293.15));
                r.push_back(a::DensityOf(a::Equation::Cipm2007, p, 293.15, xv, 450e-6).rho);
                r.push_back(a::DensityOf(a::Equation::Cipm81, p, Td + 10.0,
                                         a::Humidity::RelativeHumidity(0.5, p, Td + 10.0))
                                .rho);
                r.push_back(a::EnhancementFactor(p, Td, a::Phase::Ice));
            }
        return r;
    };
    const std::vector<double> plain = results();
    const HostEnv before = host_env_get();
    HostEnv hostile = before;
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_TRUE(host_env_parse("mxcsr=0xFFC0", &hostile));
#elif defined(__aarch64__)
    ASSERT_TRUE(host_env_parse("fpcr=0x01C00000", &hostile));
#endif
    host_env_set(hostile);
    const std::vector<double> under = results();
    const HostEnv after = host_env_get();
    host_env_set(before);
    EXPECT_TRUE(host_env_same_control(after, hostile));
    ASSERT_EQ(under.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_TRUE(SameBits(under[i], plain[i])) << i;
}

TEST(Api, SensitivitiesAreTheDensitysOwnDerivatives) {
    // The value is DensityOf's double; each partial within 1e-6 relative of
    // a central difference (step 1e-5 relative: truncation ~1e-10, rounding
    // ~1e-11 of the partial, times the condition of the chain, below 1e4).
    namespace a = kavlon::air;
    const a::Humidity readings[] = {
        a::Humidity::DewPoint(282.42, 7e5), a::Humidity::FrostPoint(240.0, 101325.0),
        a::Humidity::RelativeHumidity(0.5, 100000.0, 295.0), a::Humidity::MixingRatio(7.29e-3)};
    for (const a::Humidity& h : readings)
        for (const a::Equation eq : {a::Equation::Cipm81, a::Equation::Cipm2007}) {
            const double p = 101325.0, T = 293.15, co2 = 450e-6;
            const a::DensitySensitivities s = a::DensitySensitivitiesOf(eq, p, T, h, co2);
            EXPECT_TRUE(SameBits(s.rho, a::DensityOf(eq, p, T, h, co2).rho));
            const auto rho = [&](int i, double step) {
                double x[6] = {p, T, h.value, h.p, h.T, co2};
                x[i] += step;
                a::Humidity g = h;
                g.value = x[2], g.p = x[3], g.T = x[4];
                return a::DensityOf(eq, x[0], x[1], g, x[5]).rho;
            };
            const double d[6] = {s.d_p, s.d_T, s.d_value, s.d_p_m, s.d_T_m, s.d_co2};
            const double at[6] = {p, T, h.value, h.p, h.T, co2};
            for (int i = 0; i < 6; ++i) {
                if (at[i] == 0.0) {
                    EXPECT_EQ(d[i], 0.0) << i;  // a state the reading does not name
                    continue;
                }
                const double step = 1e-5 * std::fabs(at[i]);
                const double cd = (rho(i, step) - rho(i, -step)) / (2.0 * step);
                EXPECT_NEAR(d[i], cd, 1e-6 * std::fabs(cd) + 1e-15) << i;
            }
            EXPECT_EQ(s.u_r, a::FormulaUncertainty(eq));
        }
}
