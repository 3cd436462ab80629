// humidity_dump - prints the library's doubles of the humidity formulas, the
// density editions and the logarithm on a fixed grid, one case a line:
//   name arg... = result
// each number with 17 significant digits (exactly the double).  The test
// humidity_mpmath.py evaluates the same cases in 50-digit arithmetic from
// the publications' coefficients, independently of this code.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "air/editions.h"
#include "air/humidity.h"
#include "air/log.h"

using namespace kavlon;

namespace {

void Line(const char* name, std::initializer_list<double> args, double result) {
    std::printf("%s", name);
    for (const double a : args)
        std::printf(" %.17g", a);
    std::printf(" = %.17g\n", result);
}

}  // namespace

int main() {
    // The logarithm: powers of ten and of two, both sides of the split at
    // sqrt(1/2), the neighbours of 1, subnormals.
    for (double x = 1e-300; x < 1e300; x *= 7.3)
        Line("log", {x}, Log(x));
    for (const double x : {0.5, 0.70710678118654746, 0.70710678118654757, 1.0, 1.0000000000000002,
                           0.99999999999999989, 2.0, 611.657, 22.064e6, 4.9406564584124654e-324,
                           2.2250738585072014e-308, 1.7976931348623157e308})
        Line("log", {x}, Log(x));
    // Saturation over water (IAPWS) and ice (R14-08).
    for (double T = 173.15; T <= 647.0; T += 3.7)
        Line("ew", {T}, PressureVapourWater(T));
    for (const double T : {273.16, 373.1243, 273.15, 223.15})
        Line("ew", {T}, PressureVapourWater(T));
    for (double T = 60.0; T <= 273.16; T += 2.9)
        Line("ei", {T}, PressureVapourIce(T));
    for (const double T : {230.0, 273.16, 273.15, 173.15})
        Line("ei", {T}, PressureVapourIce(T));
    // Enhancement factor and the conversions, both phases, 0.05 to 2 MPa.
    for (const double p : {50000.0, 101325.0, 500000.0, 2e6}) {
        for (double t = -100.0; t <= 100.0; t += 7.5) {
            const double T = t + 273.15;
            Line("fw", {p, T}, EnhancementFactor(p, T, Phase::Water));
            if (t <= 0.0) Line("fi", {p, T}, EnhancementFactor(p, T, Phase::Ice));
            const double xw = MoleFractionFromDewPoint(p, T, Phase::Water);
            Line("xdew", {p, T}, xw);
            Line("dew", {p, xw}, DewPointFromMoleFraction(p, xw, Phase::Water));
            if (t <= 0.0) {
                const double xi = MoleFractionFromDewPoint(p, T, Phase::Ice);
                Line("xfrost", {p, T}, xi);
                Line("frost", {p, xi}, DewPointFromMoleFraction(p, xi, Phase::Ice));
            }
        }
    }
    // The join of Hardy's two water sets (0 to -1 degC), and each side of
    // its ends.
    for (const double p : {50000.0, 101325.0, 2e6}) {
        for (const double t : {1e-6, -1e-6, -3.05e-5, -0.25, -0.5, -0.999, -1.0, -1.001}) {
            const double T = t + 273.15;
            Line("fw", {p, T}, EnhancementFactor(p, T, Phase::Water));
            const double xw = MoleFractionFromDewPoint(p, T, Phase::Water);
            Line("xdew", {p, T}, xw);
            Line("dew", {p, xw}, DewPointFromMoleFraction(p, xw, Phase::Water));
        }
    }
    for (const double w : {0.0, 0.001, 0.00729, 0.02, 0.1}) {
        Line("xw", {w}, MoleFractionFromMixingRatio(w));
        Line("xq", {w}, MoleFractionFromSpecificHumidity(w));
    }
    // The density editions (0 = CIPM-81, 1 = CIPM-81/91, 2 = CIPM-2007),
    // inside the range and out to 1 MPa, and their own rh conversion.
    for (int eq = 0; eq < 3; ++eq) {
        const Equation e = static_cast<Equation>(eq);
        for (const double p : {60000.0, 101325.0, 110000.0, 500000.0, 1e6})
            for (const double T : {288.15, 293.15, 300.15})
                for (const double xv : {0.0, 0.01, 0.025})
                    for (const double co2 : {0.0004, 0.00045, 0.0002})
                        Line("rho", {static_cast<double>(eq), p, T, xv, co2},
                             DensityOfEdition(e, p, T, xv, co2));
        for (const double T : {288.15, 293.15, 300.15})
            for (const double rh : {0.3, 1.0})
                Line("xrh", {static_cast<double>(eq), 101325.0, T, rh},
                     MoleFractionOfEdition(e, 101325.0, T, rh));
    }
    return 0;
}
