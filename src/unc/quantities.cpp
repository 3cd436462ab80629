// quantities.cpp - budgets and Monte Carlo runs of the library's quantities
// (quantities.h).
#include "unc/quantities.h"

#include <cmath>
#include <cstddef>

#if KAVLON_UNC_KERNELS
#include "kavlon/batch_detail.hpp"
#endif

namespace kavlon::unc {

namespace {

// A model of N inputs with the formula's own uncertainty as input N: the
// result times that factor (estimate 1).
template <int N, typename Model>
Budget WithFormula(const Model& f, const std::array<Input, N>& inputs,
                   std::span<const Correlation> correlations, const Coverage& coverage,
                   FormulaUncertainty formula) {
    if (!(formula.relative > 0.0)) return Evaluate<N>(f, inputs, correlations, coverage);
    std::array<Input, N + 1> all;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        all[i] = inputs[i];
    all[N] = Input::Standard("formula", 1.0, formula.relative, formula.dof);
    return Evaluate<N + 1>(
        [&f](const auto& x) {
            using R = std::decay_t<decltype(x[0])>;
            std::array<R, N> head;
            for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
                head[i] = x[i];
            return f(head) * x[N];
        },
        all, correlations, coverage);
}

}  // namespace

Budget DensityAirBudget(const std::array<Input, 3>& inputs,
                        std::span<const Correlation> correlations, const Coverage& coverage,
                        FormulaUncertainty formula) {
    return WithFormula<3>([](const auto& x) { return DensityOf(x); }, inputs, correlations,
                          coverage, formula);
}

Budget DensityAirHBudget(const std::array<Input, 5>& inputs,
                         std::span<const Correlation> correlations, const Coverage& coverage,
                         FormulaUncertainty formula) {
    return WithFormula<5>([](const auto& x) { return DensityHOf(x); }, inputs, correlations,
                          coverage, formula);
}

Budget ViscosityHumAirBudget(const std::array<Input, 4>& inputs,
                             std::span<const Correlation> correlations, const Coverage& coverage,
                             FormulaUncertainty formula) {
    return WithFormula<4>([](const auto& x) { return ViscosityOf(x); }, inputs, correlations,
                          coverage, formula);
}

std::string EditionFormulaName(const EditionModel& m) {
    return std::string("formula u_r (") + EquationName(m.equation) + ")";
}

namespace {

// The edition's model of N inputs, with the formula's factor as input N
// where it has an uncertainty: the budget and the Monte Carlo of the same
// inputs.
template <int N>
std::array<Input, N + 1> WithFactor(const EditionModel& m, std::span<const Input> inputs,
                                    FormulaUncertainty formula) {
    std::array<Input, N + 1> all;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        all[i] = inputs[i];
    all[N] = Input::Standard(EditionFormulaName(m), 1.0, formula.relative, formula.dof);
    return all;
}

template <int N>
Budget EditionBudgetOf(const EditionModel& m, std::span<const Input> inputs,
                       std::span<const Correlation> correlations, const Coverage& coverage,
                       FormulaUncertainty formula) {
    if (!(formula.relative > 0.0)) {
        std::array<Input, N> in;
        for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
            in[i] = inputs[i];
        return Evaluate<N>([&m](const auto& x) { return EditionDensityOf(m, x.data()); }, in,
                           correlations, coverage);
    }
    return Evaluate<N + 1>([&m](const auto& x) { return EditionDensityOf(m, x.data()) * x[N]; },
                           WithFactor<N>(m, inputs, formula), correlations, coverage);
}

template <int N>
MonteCarloResult EditionMonteCarloOf(const EditionModel& m, std::span<const Input> inputs,
                                     std::span<const Correlation> correlations,
                                     const MonteCarloOptions& options, FormulaUncertainty formula,
                                     std::vector<double>* values) {
    if (!(formula.relative > 0.0)) {
        std::array<Input, N> in;
        for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
            in[i] = inputs[i];
        return MonteCarlo<N>(
            [&m](const std::array<double, N>& x) { return EditionDensityOf(m, x.data()); }, in,
            correlations, options, values);
    }
    return MonteCarlo<N + 1>(
        [&m](const std::array<double, N + 1>& x) { return EditionDensityOf(m, x.data()) * x[N]; },
        WithFactor<N>(m, inputs, formula), correlations, options, values);
}

}  // namespace

Budget EditionDensityBudget(const EditionModel& m, std::span<const Input> inputs,
                            std::span<const Correlation> correlations, const Coverage& coverage) {
    return EditionDensityBudget(m, inputs, correlations, coverage, EditionFormula(m));
}

Budget EditionDensityBudget(const EditionModel& m, std::span<const Input> inputs,
                            std::span<const Correlation> correlations, const Coverage& coverage,
                            FormulaUncertainty formula) {
    const std::size_t n = EditionInputCount(m);
    if (inputs.size() != n) {
        Budget b;
        b.status = Status::BadArgument;
        return b;
    }
    switch (n) {
        case 3:
            return EditionBudgetOf<3>(m, inputs, correlations, coverage, formula);
        case 4:
            return EditionBudgetOf<4>(m, inputs, correlations, coverage, formula);
        case 5:
            return EditionBudgetOf<5>(m, inputs, correlations, coverage, formula);
        default:
            return EditionBudgetOf<6>(m, inputs, correlations, coverage, formula);
    }
}

MonteCarloResult EditionDensityMonteCarlo(const EditionModel& m, std::span<const Input> inputs,
                                          std::span<const Correlation> correlations,
                                          const MonteCarloOptions& options,
                                          std::vector<double>* values) {
    return EditionDensityMonteCarlo(m, inputs, correlations, options, EditionFormula(m), values);
}

MonteCarloResult EditionDensityMonteCarlo(const EditionModel& m, std::span<const Input> inputs,
                                          std::span<const Correlation> correlations,
                                          const MonteCarloOptions& options,
                                          FormulaUncertainty formula, std::vector<double>* values) {
    const std::size_t n = EditionInputCount(m);
    if (inputs.size() != n) return Refused(Status::BadArgument);
    switch (n) {
        case 3:
            return EditionMonteCarloOf<3>(m, inputs, correlations, options, formula, values);
        case 4:
            return EditionMonteCarloOf<4>(m, inputs, correlations, options, formula, values);
        case 5:
            return EditionMonteCarloOf<5>(m, inputs, correlations, options, formula, values);
        default:
            return EditionMonteCarloOf<6>(m, inputs, correlations, options, formula, values);
    }
}

Outputs NozzleBudget(const std::array<Input, 8>& inputs, std::span<const Correlation> correlations,
                     const Coverage& coverage) {
    std::array<double, 8> x;
    for (std::size_t i = 0; i < 8; ++i)
        x[i] = inputs[i].value;
    const std::array<Jet<8>, 3> y = NozzleFlowsJet(x);
    std::array<double, 3> values;
    std::array<double, 24> c;
    for (std::size_t a = 0; a < 3; ++a) {
        values[a] = y[a].v;
        for (std::size_t i = 0; i < 8; ++i)
            c[a * 8 + i] = y[a].d[i];
    }
    return PropagateOutputs(values, c, inputs, correlations, coverage);
}

Outputs LFEBudget(std::int32_t mode, const std::array<Input, 13>& inputs, KavlonStatus* status,
                  std::span<const Correlation> correlations, const Coverage& coverage) {
    *status = LFEStatus(mode, inputs[8].value);
    if (*status != StatusOk) return Outputs{};
    return EvaluateOutputs<13, 3>([mode](const auto& x) { return LFEFlowsOf(x, mode); }, inputs,
                                  correlations, coverage);
}

namespace {

#if KAVLON_UNC_KERNELS
// The blocks of draws through the vector kernels (kavlon/batch_detail.hpp):
// each column is an array of n draws of one input.
using batch::detail::Column;
using batch::detail::ColumnInt;

Column Of(const double* x) { return {x, 1}; }

// Draw r of a block, as the model over doubles takes it.
template <int N>
std::array<double, N> DrawOf(const std::array<const double*, N>& x, std::size_t r) {
    std::array<double, N> v;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        v[i] = x[i][r];
    return v;
}

// A kernel writes any NaN as the one quiet NaN, as the exports write their
// results (WriteResult), where the model over doubles keeps the NaN that the
// arithmetic gave (its sign and payload).  The draws whose value is a NaN
// (none in a run that succeeds: one NaN ends it with Status::NaNDraws) take
// the model's value, so that the values handed back are the model's too.
template <int N, typename Model>
void ModelWhereNaN(const Model& f, std::size_t n, const std::array<const double*, N>& x,
                   double* y) {
    for (std::size_t r = 0; r < n; ++r) {
        if (std::isnan(y[r])) y[r] = f(DrawOf<N>(x, r));
    }
}
#endif

}  // namespace

MonteCarloResult DensityAirMonteCarlo(const std::array<Input, 3>& inputs,
                                      std::span<const Correlation> correlations,
                                      const MonteCarloOptions& options,
                                      std::vector<double>* values) {
    const auto f = [](const std::array<double, 3>& x) { return DensityOf(x); };
#if KAVLON_UNC_KERNELS
    return MonteCarloInBlocks<3>(
        [&f](std::size_t n, const std::array<const double*, 3>& x, double* y) {
            batch::detail::DensityAir(n, Of(x[0]), Of(x[1]), Of(x[2]), y);
            ModelWhereNaN<3>(f, n, x, y);
        },
        inputs, correlations, options, values);
#else
    return MonteCarlo<3>(f, inputs, correlations, options, values);
#endif
}

MonteCarloResult DensityAirHMonteCarlo(const std::array<Input, 5>& inputs,
                                       std::span<const Correlation> correlations,
                                       const MonteCarloOptions& options,
                                       std::vector<double>* values) {
    const auto f = [](const std::array<double, 5>& x) { return DensityHOf(x); };
#if KAVLON_UNC_KERNELS
    return MonteCarloInBlocks<5>(
        [&f](std::size_t n, const std::array<const double*, 5>& x, double* y) {
            batch::detail::DensityAirH(n, Of(x[0]), Of(x[1]), Of(x[2]), Of(x[3]), Of(x[4]), y);
            ModelWhereNaN<5>(f, n, x, y);
        },
        inputs, correlations, options, values);
#else
    return MonteCarlo<5>(f, inputs, correlations, options, values);
#endif
}

MonteCarloResult ViscosityHumAirMonteCarlo(const std::array<Input, 4>& inputs,
                                           std::span<const Correlation> correlations,
                                           const MonteCarloOptions& options,
                                           std::vector<double>* values) {
    const auto f = [](const std::array<double, 4>& x) { return ViscosityOf(x); };
#if KAVLON_UNC_KERNELS
    return MonteCarloInBlocks<4>(
        [&f](std::size_t n, const std::array<const double*, 4>& x, double* y) {
            batch::detail::ViscosityHumAir(n, Of(x[0]), Of(x[1]), Of(x[2]), Of(x[3]), y);
            ModelWhereNaN<4>(f, n, x, y);
        },
        inputs, correlations, options, values);
#else
    return MonteCarlo<4>(f, inputs, correlations, options, values);
#endif
}

MonteCarloResult NozzleMonteCarlo(const std::array<Input, 8>& inputs, int which,
                                  std::span<const Correlation> correlations,
                                  const MonteCarloOptions& options, std::vector<double>* values) {
    const std::size_t w = static_cast<std::size_t>(which);
    const auto f = [w](const std::array<double, 8>& x) { return NozzleFlowsOf(x)[w]; };
#if KAVLON_UNC_KERNELS
    return MonteCarloInBlocks<8>(
        [&f, w](std::size_t n, const std::array<const double*, 8>& x, double* y) {
            // The kernel computes only the flow asked for into y.
            double* q[3] = {nullptr, nullptr, nullptr};
            q[w] = y;
            batch::detail::NozzleQall(n, Of(x[0]), Of(x[1]), Of(x[2]), Of(x[3]), Of(x[4]), Of(x[5]),
                                      Of(x[6]), Of(x[7]), q[0], q[1], q[2]);
            ModelWhereNaN<8>(f, n, x, y);
        },
        inputs, correlations, options, values);
#else
    return MonteCarlo<8>(f, inputs, correlations, options, values);
#endif
}

MonteCarloResult LFEMonteCarlo(std::int32_t mode, const std::array<Input, 13>& inputs, int which,
                               KavlonStatus* status, std::span<const Correlation> correlations,
                               const MonteCarloOptions& options, std::vector<double>* values) {
    *status = LFEStatus(mode, inputs[8].value);
    if (*status != StatusOk) return MonteCarloResult{};
    const std::size_t w = static_cast<std::size_t>(which);
    const auto f = [mode, w](const std::array<double, 13>& x) { return LFEFlowsOf(x, mode)[w]; };
#if KAVLON_UNC_KERNELS
    return MonteCarloInBlocks<13>(
        [&f, mode, w](std::size_t n, const std::array<const double*, 13>& x, double* y) {
            // The mode and the divisor's estimate passed LFEStatus.  A
            // draw of the divisor that fails the kernel's test of each
            // element (|d| < 2^-52 or NaN) leaves its element unwritten:
            // the model over doubles, which does not test a draw, gives
            // its value, as it does for a NaN.
            KavlonStatus each[DrawsPerBlock];
            double* q[3] = {nullptr, nullptr, nullptr};
            q[w] = y;
            batch::detail::LFEQall(n, Of(x[0]), Of(x[1]), Of(x[2]), Of(x[3]), Of(x[4]), Of(x[5]),
                                   Of(x[6]), ColumnInt{&mode, 0}, Of(x[7]), Of(x[8]), Of(x[9]),
                                   Of(x[10]), Of(x[11]), Of(x[12]), q[0], q[1], q[2], each);
            for (std::size_t r = 0; r < n; ++r) {
                if (each[r] != StatusOk || std::isnan(y[r])) y[r] = f(DrawOf<13>(x, r));
            }
        },
        inputs, correlations, options, values);
#endif
    return MonteCarlo<13>(f, inputs, correlations, options, values);
}

}  // namespace kavlon::unc
