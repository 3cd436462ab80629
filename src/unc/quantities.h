// quantities.h - the library's quantities as models of the uncertainty
// engine: density, viscosity, the flows of a critical nozzle and of a
// laminar flow element, each evaluated over any number type, and their
// budgets and Monte Carlo runs.
//
// The models compose the formula templates of src/air and src/flow in the
// order in which the exports compose them (one mole fraction per state, the
// density and the viscosity of the flowing state from the same xv): over
// double they give the exports' results bit for bit (quantities_test.cpp
// holds them to it), over Jet<N> the same values with their partial
// derivatives: the flows are the composites of src/flow themselves, here
// over arrays of inputs.  The LFE's mode and divisor tests are decided on
// doubles before any arithmetic, as the export decides them (LFEStatusOf).
//
// Input order of each model (the order of the export's arguments):
//   density     p (Pa), T (K), rh (1)
//   density H   p, T (Pa, K), rh_h (1), p_h (Pa), T_h (K)
//   viscosity   p (Pa), T (K), Th (K), rh (1)
//   nozzle      p, T, rh, p_n, T_n, rh_n, K (unit of flow), k (1/Pa)
//   LFE         dp (Pa), p, T, rh, p_n, T_n, rh_n, s, d, c0, c1, c2, c3
//   edition     p (Pa), T (K), the humidity's inputs (EditionHumidity),
//               then xCO2 (mol/mol) where the model takes it
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "air/density.h"
#include "air/editions.h"
#include "air/humidity.h"
#include "air/viscosity.h"
#include "flow/flows.h"
#include "flow/lfe.h"
#include "flow/nozzle.h"
#include "unc/monte_carlo.h"
#include "unc/propagation.h"

namespace kavlon::unc {

// The density of DensityAir and DensityAirH: the export's own template.
template <typename Real>
Real DensityOf(const std::array<Real, 3>& x) {
    return DensityOfMoistAir(x[0], x[1], x[2], x[0], x[1]);
}

template <typename Real>
Real DensityHOf(const std::array<Real, 5>& x) {
    return DensityOfMoistAir(x[0], x[1], x[2], x[3], x[4]);
}

template <typename Real>
Real ViscosityOf(const std::array<Real, 4>& x) {
    return ViscosityFromMoleFraction(x[1], MoleFractionVapour(x[0], x[2], x[3]));
}

// Qv, Qm, Qn of NozzleFlows: NozzleFlowsOf (flow/nozzle.h).
template <typename Real>
std::array<Real, 3> NozzleFlowsOf(const std::array<Real, 8>& x) {
    const Flows<Real> q = kavlon::NozzleFlowsOf(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    return {q.Qv, q.Qm, q.Qn};
}

// Qv, Qm, Qn of LFEFlows for mode 0 or 1 (the caller has tested the mode and
// the divisor: LFEStatus): LFEFlowsOf (flow/lfe.h).
template <typename Real>
std::array<Real, 3> LFEFlowsOf(const std::array<Real, 13>& x, std::int32_t mode) {
    const Flows<Real> q = kavlon::LFEFlowsOf(x[0], x[1], x[2], x[3], x[4], x[5], x[6], mode, x[7],
                                             x[8], x[9], x[10], x[11], x[12]);
    return {q.Qv, q.Qm, q.Qn};
}

// EditionHumidity - the humidity of an edition's density model as the
// hygrometer gives it, and the inputs it takes after p and T:
enum class EditionHumidity : int {
    RelativeHumidity,    // rh (1), over water at (p, T)
    RelativeHumidityAt,  // rh_h (1), p_h (Pa), T_h (K): over water at (p_h, T_h)
    DewPoint,            // Td (K), over water (also supercooled), read at p
    DewPointAt,          // Td (K), p_h (Pa): read at p_h
    FrostPoint,          // Tf (K), over ice, read at p
    FrostPointAt,        // Tf (K), p_h (Pa): read at p_h
    MoleFraction,        // xv (mol/mol): ppmv as an amount fraction
    MixingRatio,         // w (kg/kg)
};

// EditionModel - the density of moist air after an edition of the CIPM
// equation (air/editions.h) from a humidity reading; co2: xCO2 is an input
// (the last), else the equation's 400 umol/mol.
struct EditionModel {
    Equation equation = Equation::Cipm81;
    EditionHumidity humidity = EditionHumidity::RelativeHumidity;
    bool co2 = false;
};

// The count of the model's inputs (the formula's own factor not counted).
constexpr std::size_t EditionInputCount(const EditionModel& m) {
    const EditionHumidity h = m.humidity;
    const std::size_t humidity =
        h == EditionHumidity::RelativeHumidityAt                                 ? 3
        : h == EditionHumidity::DewPointAt || h == EditionHumidity::FrostPointAt ? 2
                                                                                 : 1;
    return 2 + humidity + (m.co2 ? 1 : 0);
}

// EditionDensityOf - the model over any number type, x[0..EditionInputCount)
// in the order above: the reading's mole fraction (humidity.h, or the
// edition's own saturation line and enhancement factor for a relative
// humidity: MoleFractionOfEdition), then DensityOfEdition, the formulas that
// kavlon/moist_air.hpp's DensityOf composes in the same order: over double
// its value bit for bit (a NaN aside, which the API writes as the one quiet
// NaN).
template <typename Real>
Real EditionDensityOf(const EditionModel& m, const Real* x) {
    const Real& p = x[0];
    const Real& T = x[1];
    Real xv;
    switch (m.humidity) {
        case EditionHumidity::RelativeHumidityAt:
            xv = MoleFractionOfEdition(m.equation, x[3], x[4], x[2]);
            break;
        case EditionHumidity::DewPoint:
            xv = MoleFractionFromDewPoint(p, x[2], Phase::Water);
            break;
        case EditionHumidity::DewPointAt:
            xv = MoleFractionFromDewPoint(x[3], x[2], Phase::Water);
            break;
        case EditionHumidity::FrostPoint:
            xv = MoleFractionFromDewPoint(p, x[2], Phase::Ice);
            break;
        case EditionHumidity::FrostPointAt:
            xv = MoleFractionFromDewPoint(x[3], x[2], Phase::Ice);
            break;
        case EditionHumidity::MoleFraction:
            xv = x[2];
            break;
        case EditionHumidity::MixingRatio:
            xv = MoleFractionFromMixingRatio(x[2]);
            break;
        case EditionHumidity::RelativeHumidity:
        default:
            xv = MoleFractionOfEdition(m.equation, p, T, x[2]);
            break;
    }
    const Real xCO2 = m.co2 ? x[EditionInputCount(m) - 1] : Real(XCO2Reference);
    return DensityOfEdition(m.equation, p, T, xv, xCO2);
}

// NozzleFlowsJet - NozzleFlowsOf over Jet<8> by its steps (flow/nozzle.h),
// each state over its own three variables, the volume flow over (p, T, rh,
// K, k), joined by Widen for FlowsFromVolumeFlow: the same values bit for
// bit and the same partials (the chain rule in another grouping), at some
// half the cost.
inline std::array<Jet<8>, 3> NozzleFlowsJet(const std::array<double, 8>& x) {
    using J3 = Jet<3>;
    using J5 = Jet<5>;
    const J3 p = J3::Variable(x[0], 0), T = J3::Variable(x[1], 1), rh = J3::Variable(x[2], 2);
    const J3 pn = J3::Variable(x[3], 0), Tn = J3::Variable(x[4], 1), rhn = J3::Variable(x[5], 2);
    const J3 xv = MoleFractionVapour(p, T, rh);
    const J3 xv_n = MoleFractionVapour(pn, Tn, rhn);
    const J3 rho = DensityFromMoleFraction(p, T, xv);
    const J3 rho_n = DensityFromMoleFraction(pn, Tn, xv_n);
    constexpr std::array<int, 3> first3 = {0, 1, 2};
    const J5 qv =
        NozzleQvAtReference(Widen<5>(p, first3), Widen<5>(T, first3), Widen<5>(xv, first3),
                            J5::Variable(x[6], 3), J5::Variable(x[7], 4));
    const Flows<Jet<8>> q = FlowsFromVolumeFlow(Widen<8>(qv, {0, 1, 2, 6, 7}),
                                                Widen<8>(rho, first3), Widen<8>(rho_n, {3, 4, 5}));
    return {q.Qv, q.Qm, q.Qn};
}

// The status LFEFlows returns for this mode and divisor before it computes:
// LFEStatusOf (flow/lfe.h), StatusLFEModeInvalid, StatusLFEDivisorTooSmall
// or StatusOk.
inline KavlonStatus LFEStatus(std::int32_t mode, double d) { return LFEStatusOf(mode, d); }

// The formula's own uncertainty, as the user states it: a relative standard
// uncertainty of the result (0: none, the default).  It enters the budget as
// one more input, "formula", a factor of 1 on the result with that standard
// uncertainty; Kavlon states none of its own (docs/uncertainty.md).
struct FormulaUncertainty {
    double relative = 0.0;
    double dof = InfiniteDof;
};

// The formula's own uncertainty of an edition, as its source states it
// (air/editions.h: 22e-6 for CIPM-2007, 1e-4 for CIPM-81 and CIPM-81/91),
// and the name of its input in the budget: "formula u_r (CIPM-2007)".
inline FormulaUncertainty EditionFormula(const EditionModel& m) {
    return {kavlon::FormulaUncertainty(m.equation), InfiniteDof};
}
std::string EditionFormulaName(const EditionModel& m);

// Budgets of one state.  inputs in the order above; correlations by those
// indices.
Budget DensityAirBudget(const std::array<Input, 3>& inputs,
                        std::span<const Correlation> correlations = {},
                        const Coverage& coverage = Coverage::Probability(),
                        FormulaUncertainty formula = {});
Budget DensityAirHBudget(const std::array<Input, 5>& inputs,
                         std::span<const Correlation> correlations = {},
                         const Coverage& coverage = Coverage::Probability(),
                         FormulaUncertainty formula = {});
Budget ViscosityHumAirBudget(const std::array<Input, 4>& inputs,
                             std::span<const Correlation> correlations = {},
                             const Coverage& coverage = Coverage::Probability(),
                             FormulaUncertainty formula = {});
// The density of an edition (EditionModel): inputs, EditionInputCount(m)
// of them, in the model's order; the formula's own uncertainty is the last
// input of the budget, named EditionFormulaName(m), a factor of 1 on the
// result with the standard uncertainty formula.relative (the edition's by
// default; 0 leaves it out).  Inputs of another count: Status::BadArgument.
Budget EditionDensityBudget(const EditionModel& m, std::span<const Input> inputs,
                            std::span<const Correlation> correlations = {},
                            const Coverage& coverage = Coverage::Probability());
Budget EditionDensityBudget(const EditionModel& m, std::span<const Input> inputs,
                            std::span<const Correlation> correlations, const Coverage& coverage,
                            FormulaUncertainty formula);
// The three flows with their covariance matrix (JCGM 102 6.2.1.3): values
// and budgets in the order Qv, Qm, Qn.
Outputs NozzleBudget(const std::array<Input, 8>& inputs,
                     std::span<const Correlation> correlations = {},
                     const Coverage& coverage = Coverage::Probability());
// status: LFEStatus(mode, d) of the divisor's estimate; on anything but
// StatusOk the Outputs are empty.
Outputs LFEBudget(std::int32_t mode, const std::array<Input, 13>& inputs, KavlonStatus* status,
                  std::span<const Correlation> correlations = {},
                  const Coverage& coverage = Coverage::Probability());

// Monte Carlo of the same quantities: the values of the double routines
// over the draws.  Where the vector kernels are built (Linux on x86-64 and
// AArch64, src/kernels), the draws are evaluated in blocks through them
// (MonteCarloInBlocks), which give the very doubles of the routines over
// double: the result is that of MonteCarlo with the model over double, bit
// for bit, for every seed, and the same on every build.
MonteCarloResult DensityAirMonteCarlo(const std::array<Input, 3>& inputs,
                                      std::span<const Correlation> correlations = {},
                                      const MonteCarloOptions& options = {},
                                      std::vector<double>* values = nullptr);
MonteCarloResult DensityAirHMonteCarlo(const std::array<Input, 5>& inputs,
                                       std::span<const Correlation> correlations = {},
                                       const MonteCarloOptions& options = {},
                                       std::vector<double>* values = nullptr);
MonteCarloResult ViscosityHumAirMonteCarlo(const std::array<Input, 4>& inputs,
                                           std::span<const Correlation> correlations = {},
                                           const MonteCarloOptions& options = {},
                                           std::vector<double>* values = nullptr);
// The density of an edition by Monte Carlo: the model over doubles draw by
// draw, the formula's factor drawn as an input too (normal, estimate 1,
// standard uncertainty formula.relative; the edition's by default), as in
// the budget.  Inputs of another count: Status::BadArgument.
MonteCarloResult EditionDensityMonteCarlo(const EditionModel& m, std::span<const Input> inputs,
                                          std::span<const Correlation> correlations = {},
                                          const MonteCarloOptions& options = {},
                                          std::vector<double>* values = nullptr);
MonteCarloResult EditionDensityMonteCarlo(const EditionModel& m, std::span<const Input> inputs,
                                          std::span<const Correlation> correlations,
                                          const MonteCarloOptions& options,
                                          FormulaUncertainty formula,
                                          std::vector<double>* values = nullptr);
// One flow of the nozzle: which = 0 (Qv), 1 (Qm), 2 (Qn).
MonteCarloResult NozzleMonteCarlo(const std::array<Input, 8>& inputs, int which,
                                  std::span<const Correlation> correlations = {},
                                  const MonteCarloOptions& options = {},
                                  std::vector<double>* values = nullptr);
// One flow of the LFE (which as above); status as LFEBudget, of the
// divisor's estimate (a draw of d is not tested again: give d no
// uncertainty that reaches 2^-52).
MonteCarloResult LFEMonteCarlo(std::int32_t mode, const std::array<Input, 13>& inputs, int which,
                               KavlonStatus* status, std::span<const Correlation> correlations = {},
                               const MonteCarloOptions& options = {},
                               std::vector<double>* values = nullptr);

}  // namespace kavlon::unc
