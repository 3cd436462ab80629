// estimate.h - an input's estimate as the user gave it, for the budget's
// printing: the computation converts a value once into SI (hPa*100,
// t + 273.15, percent*0.01, as the practical-unit exports do) and that
// double carries the rounding of the conversion (2.2678 bar is
// 226779.99999999997 Pa, -49.99 C is 223.15999999999997 K, and back in C
// -49.99000000000001).  These give the decimal numbers the user wrote.
#pragma once

#include <optional>

#include "quantity.h"

namespace kcli {

// The estimate in the unit u from its SI double si: the shortest decimal
// (1 to 17 significant digits) whose conversion to_si(u, .) is si itself,
// so the user's own number wherever it converts to si (else the nearest
// double to the exact inverse conversion).
double estimate_in_unit(const Unit& u, double si);

// The SI value of the decimal number x (in the unit u) computed in decimal,
// then rounded once to the nearest double: 226780 Pa for 2.2678 bar,
// 223.16 K for -49.99 C.  Nothing for a unit that is no power-of-ten scale
// or decimal offset (psi), or a number of more digits than 18.
std::optional<double> decimal_si(const Unit& u, double x);

}  // namespace kcli
