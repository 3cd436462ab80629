// Critical flow nozzle: the reference state, the three factors, and the
// humidity factor against ideal-gas theory.
#include <gtest/gtest.h>

#include "flow/nozzle.h"
#include "bits.h"

using namespace kavlon;
using kavlon_test::SameBits;

namespace {
double Qv(double p, double T, double rh, double K, double k) {
    double q = -1.0;
    EXPECT_EQ(NozzleQvRef(p, T, rh, 100000.0, 293.15, K, k, &q), StatusOk);
    return q;
}
}  // namespace

TEST(NozzleQvRef, DryGasAtTheReferenceStateGivesExactlyK) {
    for (double K : {1.0, 0.0123, 350.0, -2.5})
        for (double k : {0.0, 1e-7, -3e-6, 1e30})
            EXPECT_TRUE(SameBits(Qv(100000.0, 293.15, 0.0, K, k), K)) << K << " " << k;
}

TEST(NozzleQvRef, DryGasAtReferenceTemperatureIsLinearInPressure) {
    const double K = 12.5, k = 2.5e-7;
    for (double p : {50000.0, 99000.0, 101325.0, 250000.0})
        EXPECT_TRUE(SameBits(Qv(p, 293.15, 0.0, K, k), (1.0 + k * (p - 100000.0)) * K)) << p;
}

// With k = 0 the pressure acts only through the mole fraction: the flow of
// a given xv is the same at every pressure, and the export's is that one.
TEST(NozzleQvRef, PressureActsOnlyThroughTheMoleFractionWhenKIsZero) {
    const double T = 303.15, rh = 0.6;
    for (double p : {80000.0, 101325.0, 150000.0}) {
        const double xv = MoleFractionVapour(p, T, rh);
        const double q = NozzleQvFromMoleFraction(p, T, xv, 100000.0, 293.15, 1.0, 0.0);
        EXPECT_TRUE(SameBits(Qv(p, T, rh, 1.0, 0.0), q)) << p;
        for (double other : {1.0, 50000.0, 1e7})
            EXPECT_TRUE(
                SameBits(NozzleQvFromMoleFraction(other, T, xv, 100000.0, 293.15, 1.0, 0.0), q))
                << p << " " << other;
    }
}

TEST(NozzleQvRef, HumidityFactorIsAtMostOnePlus0169) {
    // Above boiling xv is capped at 1.
    const double dry = Qv(101325.0, 380.0, 0.0, 1.0, 1e-7);
    EXPECT_NEAR(Qv(101325.0, 380.0, 1.0, 1.0, 1e-7) / dry, 1.169, 1e-15);
    EXPECT_NEAR(Qv(101325.0, 380.0, 50.0, 1.0, 1e-7) / dry, 1.169, 1e-15);
    EXPECT_TRUE(std::isnan(Qv(101325.0, -1.0, 0.0, 1.0, 0.0)));  // sqrt of a negative ratio
}

// Humidity factor of the volume flow through a critical nozzle at equal
// stagnation pressure and temperature, from ideal-gas theory for a mixture
// with gamma(air) = 1.4 and cp(vapour) = 4.04 R: Qv_humid/Qv_dry = 1.00853 at
// xv = 0.05 (slope 0.1705 over 0..0.05).  The linear factor 1 + 0.169*xv is
// within 1e-4 of it.
TEST(NozzleQvRef, HumidityFactorMatchesIdealGasTheory) {
    const double p = 100000.0, T = 293.15;
    // rh that gives xv = 0.05 at this state.
    const double rh = 0.05 / MoleFractionVapour(p, T, 1.0);
    EXPECT_NEAR(MoleFractionVapour(p, T, rh), 0.05, 1e-15);
    EXPECT_NEAR(Qv(p, T, rh, 1.0, 0.0), 1.00853, 1e-4);
}
