// every_export.h - calls each of the fifteen exports other than Info once with an
// ordinary laboratory state (LFEQall also on its error paths), and after
// each call hands its name to `after`, for tests that watch what a call does
// to the process (rounding mode, allocator).
#pragma once

#include "kavlon.h"

namespace kavlon_test {

template <typename After>
void CallEveryComputingExport(After&& after) {
    double a, b, c, p = 0, T = 0;
    DensityAir(101325.0, 293.15, 0.5, &a), after("DensityAir");
    DensityAir2(1013.25, 20.0, 50.0, &a), after("DensityAir2");
    DensityAirH(101325.0, 293.15, 0.5, 100000.0, 290.0, &a), after("DensityAirH");
    ViscosityDryAirKW(293.15, &a), after("ViscosityDryAirKW");
    ViscosityDryAirKW2(20.0, &a), after("ViscosityDryAirKW2");
    ViscosityHumAirKW(101325.0, 293.15, 0.5, &a), after("ViscosityHumAirKW");
    ViscosityHumAirKW2(1013.25, 20.0, 50.0, &a), after("ViscosityHumAirKW2");
    ViscosityHumAirKWH(101325.0, 293.15, 290.0, 0.5, &a), after("ViscosityHumAirKWH");
    NozzleQvPTB(101325.0, 293.15, 0.5, 1.0, 1e-7, &a), after("NozzleQvPTB");
    NozzleQmPTB(101325.0, 293.15, 0.5, 1.0, 1e-7, &a), after("NozzleQmPTB");
    NozzleQnPTB(101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 1.0, 1e-7, &a), after("NozzleQnPTB");
    NozzleQallPTB(101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 1.0, 1e-7, &a, &b, &c),
        after("NozzleQallPTB");
    NozzleGetCalConditions(&p, &T), after("NozzleGetCalConditions");
    NozzleSetCalConditions(p, T), after("NozzleSetCalConditions");  // stores what it read
    for (int32_t mode : {0, 1, 2})
        for (double d : {1.0, 0.0})
            LFEQall(100.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, mode, 1e-3, d, 0.0, 1.0,
                    0.0, 0.0, &a, &b, &c),
                after("LFEQall");
}

}  // namespace kavlon_test
