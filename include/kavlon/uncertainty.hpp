// kavlon/uncertainty.hpp - measurement uncertainty for the library's
// results, in C++: the CMake target Kavlon::uncertainty (kavlon_unc), a
// static library, from the installed package on Linux,
//
//   find_package(Kavlon 1.0 REQUIRED COMPONENTS uncertainty)
//   target_link_libraries(prog PRIVATE Kavlon::uncertainty)
//
// or from a project that adds Kavlon with add_subdirectory.  The target
// compiles the program with -ffp-contract=off, the library's own rule: the
// formula templates below are compiled in the program and must give the
// exports' doubles (never use -ffast-math here).  None of this is part of
// the C interface: Kavlon.dll and libkavlon.so.1 keep their sixteen exports.
//
// What it gives
//   * Exact sensitivity coefficients.  kavlon::unc::Jet<N> is a value with N
//     partial derivatives; the library's formulas are templates over their
//     number type, and evaluated over Jet<N> they return their value (bit
//     for bit the double result) and its partial derivatives with respect
//     to the N inputs seeded as variables.
//   * The GUM uncertainty framework (JCGM 100:2008): inputs with standard
//     uncertainties or half-widths and distributions (4.3), degrees of
//     freedom, correlations; the law of propagation (5.1.2, 5.2.2),
//     Welch-Satterthwaite (G.4.1), the coverage factor from Student's t at a
//     coverage probability (95 % by default) or a fixed k, the expanded
//     uncertainty, the budget table, and the covariance of several outputs
//     (JCGM 102:2011).
//   * Monte Carlo after GUM Supplement 1 (JCGM 101:2008) with the adaptive
//     procedure (7.9), the probabilistically symmetric and the shortest
//     coverage intervals, and the validation of the framework (8).
//
//   * The library's quantities as ready models (unc/quantities.h): the
//     budget of a density (DensityAirBudget, DensityAirHBudget), of a
//     humid-air viscosity (ViscosityHumAirBudget), the three flows of a
//     nozzle or an LFE call with their covariance matrix (NozzleBudget,
//     LFEBudget), Monte Carlo of a density or a nozzle or LFE flow; the models
//     themselves (DensityOf, NozzleFlowsOf, LFEFlowsOf, ...) give over
//     double the exports' results bit for bit.  The density after an
//     edition of the CIPM equation from a humidity reading (EditionModel:
//     rh, a dew or frost point at p or p_h, xv, w; xCO2 an input):
//     EditionDensityBudget, EditionDensityMonteCarlo, the formula's own u_r
//     their last input ("formula u_r (CIPM-2007)"); over double
//     EditionDensityOf is kavlon/moist_air.hpp's DensityOf bit for bit.
//
//   const std::array<Input, 3> state = {
//       Input::Expanded("p", 101325.0, 10.0, 2.0),            // Pa
//       Input::Standard("T", 293.15, 0.02),                   // K
//       Input::HalfWidth("rh", 0.50, 0.02, Distribution::Rectangular)};
//   const Budget rho = DensityAirBudget(state);               // kg/m^3, 95 %
//
// A budget of any model (the end gauge of GUM H.1; lengths in mm):
//
//   #include <kavlon/uncertainty.hpp>
//   using namespace kavlon::unc;
//   const std::array<Input, 6> x = {
//       Input::Expanded("l_s", 50.000623, 0.075e-3, 3.0, 18.0),
//       Input::Standard("d", 215e-6, 9.7e-6, 25.6),
//       Input::HalfWidth("alpha_s", 11.5e-6, 2e-6, Distribution::Rectangular),
//       Input::Standard("theta", -0.1, 0.41),
//       Input::HalfWidth("delta_alpha", 0.0, 1e-6, Distribution::Rectangular,
//                        50.0),
//       Input::HalfWidth("delta_theta", 0.0, 0.05, Distribution::Rectangular,
//                        2.0)};
//   const auto length = [](const auto& v) {
//       return v[0] + v[1] - v[0] * (v[4] * v[3] + v[2] * v[5]);
//   };
//   const Budget b = Evaluate<6>(length, x, {}, Coverage::Probability(0.99));
//   std::fputs(BudgetTable(b, "mm").c_str(), stdout);
//
// The model is any callable taking std::array<R, N> (R = Jet<N> for the
// budget, double for Monte Carlo) and using + - * / with doubles and R,
// unary minus, and Exp, Sqrt and Min (found by argument-dependent lookup).
// docs/uncertainty.md has the worked examples with their output.
//
// Threads: every function here is reentrant; a Sampler or Random object
// belongs to one thread.  Nothing here allocates in the jets; budgets,
// tables and Monte Carlo results use the standard allocator.
#pragma once

#include "unc/jet.h"
#include "unc/monte_carlo.h"
#include "unc/propagation.h"
#include "unc/quantities.h"
#include "unc/statistics.h"
