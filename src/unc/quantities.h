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
#pragma once

#include <array>
#include <cstdint>

#include "air/density.h"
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
