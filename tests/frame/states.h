// states.h - a table of input states for the export tests: ordinary
// laboratory states and the edges where the arithmetic gives zero, infinity
// or NaN (which the library passes on with status 0).
#pragma once

#include "bits.h"

namespace kavlon_test {

struct AirState {
    double p, T, rh;  // Pa, K, fraction
};

inline constexpr AirState AirStates[] = {
    {101325.0, 293.15, 0.5},  {100000.0, 293.15, 0.0}, {101325.0, 273.15, 0.8},
    {95000.0, 303.15, 0.9},   {250000.0, 283.15, 1.5}, {60000.0, 313.15, 0.3},
    {101325.0, 294.26, 0.0},  {101325.0, 380.0, 1.0},  {0.0, 293.15, 0.5},
    {0.0, 293.15, 0.0},       {101325.0, 293.15, NaN}, {-1000.0, 293.15, 0.4},
    {101325.0, 0.0, 0.5},     {101325.0, -10.0, 0.5},  {Inf, 293.15, 0.5},
    {101325.0, 293.15, -0.2},
};

}  // namespace kavlon_test
