// Density of moist air: identities between the variants, the limits, and
// CIPM-81 / CIPM-2007 reference values.
#include <gtest/gtest.h>

#include "air/density.h"
#include "bits.h"

using namespace kavlon;
using kavlon_test::NaN;
using kavlon_test::SameBits;

namespace {

double Rho(double p, double T, double rh) {
    double rho = -1.0;
    EXPECT_EQ(kavlon::DensityAir(p, T, rh, &rho), StatusOk);
    return rho;
}

double RhoH(double p, double T, double rh_h, double p_h, double T_h) {
    double rho = -1.0;
    EXPECT_EQ(kavlon::DensityAirH(p, T, rh_h, p_h, T_h, &rho), StatusOk);
    return rho;
}

struct State {
    double p, T, rh;
};
const State States[] = {{101325.0, 293.15, 0.5}, {101325.0, 273.15, 0.0}, {95000.0, 303.15, 0.9},
                        {150000.0, 283.15, 1.5}, {0.0, 293.15, 0.5},      {101325.0, 380.0, 1.0},
                        {101325.0, 293.15, NaN}, {-5.0, 293.15, 0.5},     {101325.0, 0.0, 0.5}};

}  // namespace

TEST(DensityAirH, EqualsDensityAirWhenHumidityStateIsTheGasState) {
    for (const State& s : States)
        EXPECT_TRUE(SameBits(RhoH(s.p, s.T, s.rh, s.p, s.T), Rho(s.p, s.T, s.rh)))
            << s.p << " " << s.T << " " << s.rh;
}

TEST(DensityAirH, DryHumidityStateGivesTheDryDensityOfTheGas) {
    for (double p_h : {50000.0, 101325.0, 300000.0})
        for (double T_h : {250.0, 293.15, 350.0})
            EXPECT_TRUE(SameBits(RhoH(120000.0, 310.0, 0.0, p_h, T_h), Rho(120000.0, 310.0, 0.0)));
}

TEST(DensityAirH, CarriesTheMoleFractionNotTheRelativeHumidity) {
    // Humidity measured in a cooler place: the same vapour content is a lower
    // relative humidity at the warmer gas, so the gas is denser than a gas
    // given that relative humidity directly.
    EXPECT_GT(RhoH(101325.0, 313.15, 0.8, 101325.0, 293.15), Rho(101325.0, 313.15, 0.8));
}

// Dry air: p/(rho*Z*T) is one gas constant whatever the state, R/Ma =
// 8.31441/0.0289635 = 287.0650992 J/(kg K) of CIPM-81 (Giacomo 1982) within
// the 1.15e-7 relative by which the library's R_a exceeds it (density.h),
// held to 2e-7; a temperature or pressure entering otherwise, or Z twice,
// moves it by far more.
TEST(DensityAir, DryAirIsTheIdealGasLawWithCompressibility) {
    for (double p : {60000.0, 101325.0, 150000.0}) {
        for (double T : {253.15, 293.15, 333.15}) {
            const double R = p / (Rho(p, T, 0.0) * CompressibilityAir(p, T, 0.0) * T);
            EXPECT_NEAR(R / 287.0650992 - 1.0, 1.15e-7, 2e-8) << p << " " << T;
        }
    }
}

TEST(DensityAir, LimitsOfTheMoleFraction) {
    // Capped: xv exactly 1, the density of pure vapour in the CIPM-81 form,
    // lighter than dry air of the same Z by the ratio of the molar masses,
    // Mv/Ma = 18.015/28.9635 = 0.62199 (Giacomo 1982), within the 1.0e-5
    // by which 0.378 rounds 1 - Mv/Ma (density.h).
    const double p = 101325.0, T = 380.0;
    EXPECT_TRUE(SameBits(Rho(p, T, 1.0), DensityFromMoleFraction(p, T, 1.0)));
    const double ratio = (Rho(p, T, 1.0) * CompressibilityAir(p, T, 1.0)) /
                         (DensityFromState(p, T, 0.0, CompressibilityAir(p, T, 0.0)) *
                          CompressibilityAir(p, T, 0.0));
    EXPECT_NEAR(ratio, 18.015 / 28.9635, 1.1e-5);
    // Zero pressure with vapour: xv = 1, Z = 1, rho = 0.
    EXPECT_TRUE(SameBits(Rho(0.0, 293.15, 0.5), 0.0));
    // Not a number in, not a number out, still status 0.
    EXPECT_TRUE(std::isnan(Rho(101325.0, 293.15, NaN)));
    // Humidity above saturation is used in full: lighter still.
    EXPECT_LT(Rho(101325.0, 293.15, 1.5), Rho(101325.0, 293.15, 1.0));
    // Humid air is lighter than dry air.
    EXPECT_LT(Rho(101325.0, 293.15, 0.5), Rho(101325.0, 293.15, 0.0));
}

// Reference densities (kg/m^3).  CIPM81: an independent implementation of the
// CIPM-81 equation (P. Giacomo, Metrologia 18 (1982) 33-40), xCO2 = 0.0004,
// eight digits.  CIPM2007: the worked value of the revised equation (Picard et
// al., Metrologia 45 (2008) 149-155; S. V. Gupta, Mass Metrology), which
// differs from CIPM-81 by about 1e-4 relative.  Orientation: dry air at
// 101325 Pa is about 1.20 kg/m^3 at 20 degC and 1.29 kg/m^3 at 0 degC.
TEST(DensityAir, MatchesReferenceValues) {
    struct Case {
        double p, t, rh, rho, relTol;
        const char* source;
    };
    const Case cases[] = {
        {101325.0, 20.0, 0.5, 1.1992637, 1e-7, "CIPM81"},
        {101325.0, 21.1111, 0.0, 1.1999445, 1e-7, "CIPM81"},
        {97325.34, 10.0, 0.4, 1.19569, 2e-4, "CIPM2007"},
        {101325.0, 20.0, 0.0, 1.20, 5e-3, "orientation"},
        {101325.0, 0.0, 0.0, 1.29, 5e-3, "orientation"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Rho(c.p, c.t + 273.15, c.rh), c.rho, c.rho * c.relTol)
            << c.source << " " << c.t;
}
