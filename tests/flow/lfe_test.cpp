// Laminar flow element: the tests of the mode and the divisor, the
// calibration polynomial, and the reference viscosity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

#include "air/viscosity.h"
#include "bits.h"
#include "flow/lfe.h"

using namespace kavlon;
using kavlon_test::NaN;
using kavlon_test::SameBits;

namespace {
constexpr double Eps = 2.220446049250313e-16;  // 2^-52
const double Rejected[] = {0.0,   -0.0, NaN, std::nextafter(Eps, 0.0), -std::nextafter(Eps, 0.0),
                           1e-300};
const double Accepted[] = {Eps, -Eps, 1.0, -3.0, kavlon_test::Inf};
}  // namespace

TEST(LFEStatusOf, RejectsSmallAndNotANumberDivisors) {
    for (std::int32_t mode : {0, 1}) {
        for (double d : Rejected)
            EXPECT_EQ(LFEStatusOf(mode, d), StatusLFEDivisorTooSmall) << mode << " " << d;
        for (double d : Accepted)
            EXPECT_EQ(LFEStatusOf(mode, d), StatusOk) << mode << " " << d;
    }
}

// The mode is tested first: an invalid mode with an invalid divisor is an
// invalid mode.
TEST(LFEStatusOf, RefusesEveryOtherModeBeforeTheDivisor) {
    for (std::int32_t mode : {-1, 2, 3, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(LFEStatusOf(mode, 1.0), StatusLFEModeInvalid) << mode;
        EXPECT_EQ(LFEStatusOf(mode, 0.0), StatusLFEModeInvalid) << mode;
        EXPECT_EQ(LFEStatusOf(mode, NaN), StatusLFEModeInvalid) << mode;
    }
}

TEST(LFEFlows, WritesNothingOnAFailedTest) {
    for (const auto& [mode, d, want] :
         {std::tuple{0, 0.0, StatusLFEDivisorTooSmall},
          std::tuple{1, NaN, StatusLFEDivisorTooSmall}, std::tuple{2, 1.0, StatusLFEModeInvalid}}) {
        double Qv = 42.0, Qm = 43.0, Qn = 44.0;
        EXPECT_EQ(LFEFlows(120.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, mode, 1e-3, d, 1e-4,
                           3e-2, -4e-4, 2e-6, &Qv, &Qm, &Qn),
                  want);
        EXPECT_TRUE(SameBits(Qv, 42.0) && SameBits(Qm, 43.0) && SameBits(Qn, 44.0)) << mode;
    }
}

TEST(LFEPolynomial, EvaluatesHornerForEveryAcceptedDivisor) {
    const double c0 = 0.5, c1 = -2.0, c2 = 0.25, c3 = 1e-3;
    for (double d : Accepted) {
        const double z = 3.5;
        EXPECT_TRUE(SameBits(LFEPolynomial(7.0, 0.5, d, c0, c1, c2, c3),
                             (((c3 * z + c2) * z + c1) * z + c0) / d));
    }
    // s = 0 or x = 0: Y = c0/d.
    EXPECT_TRUE(SameBits(LFEPolynomial(123.0, 0.0, 4.0, c0, c1, c2, c3), c0 / 4.0));
    EXPECT_TRUE(SameBits(LFEPolynomial(0.0, 9.0, 4.0, c0, c1, c2, c3), c0 / 4.0));
}

// The compiler's constant is the viscosity that the library computes at run
// time at the reference conditions, bit for bit (a constant computed
// otherwise, at other conditions or with the dry-air viscosity, fails here);
// its value is that of humid air at rh = 0, not the dry-air one, near the
// 18.26 uPa s that published data give for air at 21 degC.
TEST(LFEReferenceViscosity, IsTheHumidAirViscosityAtTheReferenceConditions) {
    double eta = 0.0;
    ASSERT_EQ(ViscosityHumAir(LFERefPressure_Pa, LFERefTemperature_K, LFERefTemperature_K,
                              LFERefHumidity, &eta),
              StatusOk);
    EXPECT_TRUE(SameBits(LFEReferenceViscosity, eta));
    EXPECT_EQ(LFERefPressure_Pa, 101325.0);
    EXPECT_EQ(LFERefTemperature_K, 294.26);
    EXPECT_EQ(LFERefHumidity, 0.0);
    EXPECT_NE(LFEReferenceViscosity, ViscosityDryAir(294.26));
    EXPECT_NEAR(LFEReferenceViscosity, 1.826e-05, 0.01e-05);
}
