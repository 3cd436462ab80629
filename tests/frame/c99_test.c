/* The public header compiled as C99 and linked to the shared library: every
 * export called from C with the header's types and calling convention. */
#include <stdio.h>
#include <math.h>

#include "kavlon.h"

static int passed = 0, failed = 0;

static void check(int ok, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "failed: %s\n", what);
    }
}

int main(void) {
    double a = 0, b = 0, c = 0;
    KavlonStatus (KAVLON_CALL *fn)(double, double, double, double *) = DensityAir;

    check(fn(101325.0, 293.15, 0.5, &a) == StatusOk && fabs(a - 1.1992637) < 1e-7, "DensityAir");
    check(DensityAir2(1013.25, 20.0, 50.0, &b) == StatusOk && fabs(b - a) < 1e-12, "DensityAir2");
    check(DensityAirH(101325.0, 293.15, 0.5, 101325.0, 293.15, &b) == StatusOk && b == a,
          "DensityAirH");
    check(ViscosityDryAirKW(293.15, &a) == StatusOk && fabs(a - 1.8219e-5) < 1e-9,
          "ViscosityDryAirKW");
    check(ViscosityDryAirKW2(20.0, &b) == StatusOk && fabs(b - a) < 1e-18, "ViscosityDryAirKW2");
    check(ViscosityHumAirKW(101325.0, 293.15, 0.5, &a) == StatusOk && a > 1.7e-5, "ViscosityHumAirKW");
    check(ViscosityHumAirKW2(1013.25, 20.0, 50.0, &b) == StatusOk && fabs(b - a) < 1e-18,
          "ViscosityHumAirKW2");
    check(ViscosityHumAirKWH(101325.0, 293.15, 293.15, 0.5, &b) == StatusOk && b == a,
          "ViscosityHumAirKWH");
    check(NozzleQvPTB(100000.0, 293.15, 0.0, 7.5, 1e-7, &a) == StatusOk && a == 7.5, "NozzleQvPTB");
    check(NozzleQmPTB(100000.0, 293.15, 0.0, 7.5, 1e-7, &a) == StatusOk && a > 8.9, "NozzleQmPTB");
    check(NozzleQnPTB(100000.0, 293.15, 0.0, 100000.0, 293.15, 0.0, 7.5, 1e-7, &a) == StatusOk &&
              fabs(a - 7.5) < 1e-14,
          "NozzleQnPTB");
    check(NozzleQallPTB(100000.0, 293.15, 0.0, 101325.0, 273.15, 0.0, 7.5, 1e-7, &a, &b, &c) ==
                  StatusOk && a == 7.5,
          "NozzleQallPTB");
    check(NozzleGetCalConditions(&a, &b) == StatusOk && a == 100000.0 && b == 293.15,
          "NozzleGetCalConditions");
    check(NozzleSetCalConditions(99000.0, 300.0) == StatusOk, "NozzleSetCalConditions");
    check(NozzleGetCalConditions(&a, &b) == StatusOk && a == 99000.0 && b == 300.0,
          "NozzleGetCalConditions after set");
    a = b = c = -1.0;
    check(LFEQall(100.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 2, 1.0, 1.0, 0.0, 1.0, 0.0,
                  0.0, &a, &b, &c) == StatusLFEModeInvalid && a == -1.0 && b == -1.0 && c == -1.0,
          "LFEQall mode 2");
    check(LFEQall(100.0, 101325.0, 294.26, 0.0, 101325.0, 273.15, 0.0, 0, 1.0, 1.0, 0.0, 1.0, 0.0,
                  0.0, &a, &b, &c) == StatusOk && fabs(a - 100.0) < 1e-13,
          "LFEQall mode 0 at the reference conditions");
#ifndef _WIN32 /* on Windows Info opens a modal box: tested under Xvfb */
    check(Info() == StatusOk, "Info");
#endif
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
