// Viscosity of dry and humid air: the structure of the humidity factor and
// reference values from the literature.
#include <gtest/gtest.h>

#include "air/viscosity.h"
#include "bits.h"

using namespace kavlon;
using kavlon_test::NaN;
using kavlon_test::SameBits;

// (The dry-air polynomial's coefficients are held by the check values of
// tests/checkvalues, bit for bit, and by the validation record's faults.)

TEST(ViscosityFactorHumAir, DryFactorIsC0AndNotOne) {
    for (double T = 273.15; T <= 373.15; T += 5.0) {
        const double F = ViscosityFactorHumAir(101325.0, T, T, 0.0);
        EXPECT_TRUE(SameBits(F, ViscosityFactorFromXv(T, 0.0))) << T;
        EXPECT_NEAR(F, 1.0, 1e-3) << T;
    }
    EXPECT_NE(ViscosityFactorHumAir(101325.0, 293.15, 293.15, 0.0), 1.0);
    // Independent of p at rh = 0 (p other than 0).
    EXPECT_TRUE(SameBits(ViscosityFactorHumAir(50000.0, 300.0, 300.0, 0.0),
                         ViscosityFactorHumAir(200000.0, 300.0, 300.0, 0.0)));
    // p = 0 and rh = 0: the mole fraction is NaN, and so is F.
    EXPECT_TRUE(std::isnan(ViscosityFactorHumAir(0.0, 300.0, 300.0, 0.0)));
}

TEST(ViscosityFactorHumAir, HumidityTemperatureActsOnlyThroughTheMoleFraction) {
    const double p = 101325.0, T = 313.15, rh = 0.7;
    for (double Th : {283.15, 293.15, 303.15, 380.0})
        EXPECT_TRUE(SameBits(ViscosityFactorHumAir(p, T, Th, rh),
                             ViscosityFactorFromXv(T, MoleFractionVapour(p, Th, rh))));
    // Above boiling the mole fraction is capped at 1: F = c0 + (c1 + c2).
    EXPECT_TRUE(SameBits(ViscosityFactorHumAir(p, T, 380.0, 1.0), ViscosityFactorFromXv(T, 1.0)));
}

// Dynamic viscosity of dry air near atmospheric pressure, uPa s.  LJ2004:
// E. W. Lemmon, R. T. Jacobsen, Int. J. Thermophys. 25 (2004) 21-69 (Table V
// check value at 300 K, dilute gas; correlation values at 101325 Pa).  Those
// sources scatter by 0.3-0.5 %; this correlation stays within 0.2 % of them
// between 273 K and 300 K.
TEST(ViscosityDryAir, MatchesLemmonJacobsen) {
    struct Case {
        double T, eta_uPa_s, relTol;
    };
    const Case cases[] = {{300.0, 18.5230, 2e-3}, {273.15, 17.218, 2e-3}, {293.15, 18.206, 2e-3}};
    for (const Case& c : cases)
        EXPECT_NEAR(ViscosityDryAir(c.T) * 1e6, c.eta_uPa_s, c.eta_uPa_s * c.relTol) << c.T;
    EXPECT_NEAR(ViscosityDryAir(293.15), 1.8e-05, 0.05e-05);
}

// Measured ratio eta_humid/eta_dry at 101325 Pa (Hochrainer and Munczak,
// collected in P. T. Tsilingiris, Energy Conv. Mgmt. 49 (2008) 1098-1110,
// Table 2).  The library's ratio is the factor F.  The correlation follows
// the measurements to 1e-3 up to 30 degC and drifts away with the vapour
// content above that (about 7e-3 at 50 degC, 93 %): the tolerance column
// says so row by row.
TEST(ViscosityFactorHumAir, MatchesMeasuredHumidRatios) {
    struct Case {
        double t_C, rh_percent, ratio, tol;
    };
    const Case cases[] = {{20, 62, 0.99857, 1e-3}, {20, 93, 0.99769, 1e-3},
                          {30, 92, 0.99582, 1e-3}, {40, 93, 0.99393, 3e-3},
                          {50, 61, 0.99173, 5e-3}, {50, 93, 0.98749, 8e-3}};
    for (const Case& c : cases) {
        const double T = c.t_C + 273.15;
        EXPECT_NEAR(ViscosityFactorHumAir(101325.0, T, T, c.rh_percent * 0.01), c.ratio, c.tol)
            << c.t_C << " " << c.rh_percent;
    }
}
