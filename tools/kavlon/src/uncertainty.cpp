// uncertainty.cpp - the uncertainty of a state's results (--u-X ...): the
// GUM budget of the export's quantity from the uncertainty engine
// (kavlon/uncertainty.hpp), whose models are the library's own formulas
// over a derivative type, and its Monte Carlo check (JCGM 101).
//
// The tool's value of each result stays the export's; the engine gives u,
// U and k (and the table) at the same inputs in SI units.  The engine's
// models take their inputs in the order of the export's arguments, which is
// the order of job.inputs (the LFE's mode is no input of the model).
#include <kavlon/uncertainty.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "options.h"

namespace kcli {

namespace {

namespace u = kavlon::unc;

u::Distribution engine_dist(UncDist d) {
    switch (d) {
        case UncDist::Rectangular:
            return u::Distribution::Rectangular;
        case UncDist::Triangular:
            return u::Distribution::Triangular;
        case UncDist::UShaped:
            return u::Distribution::UShaped;
        default:
            return u::Distribution::Normal;
    }
}

// "p / Pa", "K / (m3/h)": the input's name with its SI unit (the unit of K
// for K).
std::string input_label(const Job& job, Q q) {
    std::string unit;
    switch (quantity(q).kind) {
        case Kind::Pressure:
            unit = "Pa";
            break;
        case Kind::Temperature:
            unit = "K";
            break;
        case Kind::Humidity:
            unit = "1";
            break;
        case Kind::FlowConstant:
            unit = job.results.empty() || *job.results[0].unit.text == '\0'
                       ? "unit of K"
                       : job.results[0].unit.label;
            break;
        case Kind::PressureCoefficient:
            unit = "1/Pa";
            break;
        default:
            unit = "1";
    }
    return std::string(quantity(q).name) + " / " +
           (unit.find('/') != std::string::npos ? "(" + unit + ")" : unit);
}

// The model's inputs: job.inputs without the LFE's mode.
std::vector<Q> model_inputs(const Job& job) {
    std::vector<Q> qs;
    for (Q q : job.inputs)
        if (q != Q_mode) qs.push_back(q);
    return qs;
}

template <int N>
std::array<u::Input, N> engine_inputs(const Job& job, const std::vector<Q>& qs, const double* si,
                                      const UncSettings& unc) {
    std::array<u::Input, N> in;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i) {
        const Q q = qs[i];
        const auto& g = unc.u[static_cast<std::size_t>(q)];
        // The names are for the table only: none (no allocation) without it.
        const std::string name = unc.budget ? input_label(job, q) : std::string();
        const double dof = g && g->dof > 0.0 ? g->dof : u::InfiniteDof;
        if (!g)
            in[i] = u::Input::Standard(name, si[q], 0.0);
        else if (g->dist == UncDist::Normal)
            in[i] = u::Input::Standard(name, si[q], g->si, dof);
        else
            in[i] = u::Input::HalfWidth(name, si[q], g->si, engine_dist(g->dist), dof);
    }
    return in;
}

std::vector<u::Correlation> engine_correlations(const std::vector<Q>& qs, const UncSettings& unc) {
    std::vector<u::Correlation> c;
    for (const UncCorrelation& r : unc.corr) {
        std::size_t a = 0, b = 0;
        for (std::size_t i = 0; i < qs.size(); ++i) {
            if (qs[i] == r.a) a = i;
            if (qs[i] == r.b) b = i;
        }
        c.push_back(u::Correlation{a, b, r.r});
    }
    return c;
}

const char* status_text(u::Status s) {
    switch (s) {
        case u::Status::BadCorrelation:
            return "a correlation coefficient outside [-1, 1]";
        case u::Status::NotPositiveDefinite:
            return "the correlation matrix is not positive semi-definite (the coefficients "
                   "contradict each other)";
        case u::Status::NotNormal:
            return "Monte Carlo draws correlated inputs jointly only when they are normal "
                   "(--dist-X normal)";
        case u::Status::NaNDraws:
            return "a draw gave no finite result";
        default:
            return "the uncertainty could not be evaluated";
    }
}

[[noreturn]] void refuse(const Job& job, u::Status s) {
    throw InputError(std::string("the uncertainty of ") + job.export_name +
                     "'s results: " + status_text(s));
}

// The budget in the written unit of the result: y, u, U, c_i and u_i(y)
// scale by f (the share and the degrees of freedom do not).
u::Budget scaled(u::Budget b, double f) {
    // A zero contribution of a negative c_i is -0: shown as 0.
    for (u::BudgetRow& r : b.rows)
        if (r.contribution == 0.0) r.contribution = 0.0;
    if (f == 1.0) return b;
    b.value *= f;
    b.u *= f;
    b.U *= f;
    for (u::BudgetRow& r : b.rows) {
        r.sensitivity *= f;
        r.contribution *= f;
    }
    return b;
}

nlohmann::json budget_json(const std::string& name, const std::string& unit, const u::Budget& b) {
    using nlohmann::json;
    json rows = json::array();
    for (const u::BudgetRow& r : b.rows)
        rows.push_back({{"quantity", r.name},
                        {"value", r.value},
                        {"u", r.u},
                        {"distribution", u::DistributionName(r.distribution)},
                        {"sensitivity", r.sensitivity},
                        {"contribution", r.contribution},
                        {"share", r.share},
                        {"dof", std::isfinite(r.dof) ? json(r.dof) : json(nullptr)}});
    json j = {{"result", name},
              {"unit", unit},
              {"value", b.value},
              {"u", b.u},
              {"dof", std::isfinite(b.dof) ? json(b.dof) : json(nullptr)},
              {"k", b.k},
              {"U", b.U},
              {"inputs", rows}};
    if (!std::isnan(b.p)) j["p"] = b.p;
    if (b.correlationShare != 0.0) j["correlation_share"] = b.correlationShare;
    return j;
}

std::string g6(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Estimates and interval ends with 10 significant digits, as the budget's
// estimates: their differences are of the order of u.
std::string g10(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// The Monte Carlo result in the written unit, and the validation of the
// framework's U against it (JCGM 101 8.2, two significant digits).
void add_mc(const u::MonteCarloResult& mc0, const u::Budget& b, double f, const std::string& unit,
            std::string& table, nlohmann::json& j) {
    u::MonteCarloResult mc = mc0;
    mc.value *= f;
    mc.u *= f;
    mc.shortest = {mc.shortest.low * f, mc.shortest.high * f};
    mc.symmetric = {mc.symmetric.low * f, mc.symmetric.high * f};
    const u::Validation v = u::Validate(b, mc, 2);
    const std::string pc = g6(100.0 * mc.p);
    table += "Monte Carlo (JCGM 101): M = " + std::to_string(mc.draws) +
             (mc.runs > 1 ? " in " + std::to_string(mc.runs) + " runs" : std::string()) +
             ", y = " + g10(mc.value) + " " + unit + ", u(y) = " + g6(mc.u) + " " + unit + "\n" +
             "  shortest " + pc + " % interval [" + g10(mc.shortest.low) + ", " +
             g10(mc.shortest.high) + "] " + unit + ", symmetric [" + g10(mc.symmetric.low) + ", " +
             g10(mc.symmetric.high) + "] " + unit + "\n" +
             "  GUM framework: d_low = " + g6(v.dLow) + ", d_high = " + g6(v.dHigh) +
             ", delta = " + g6(v.delta) + " " + unit + ": " +
             (v.validated ? "validated" : "not validated") + "\n";
    j["monte_carlo"] = {{"draws", mc.draws},
                        {"value", mc.value},
                        {"u", mc.u},
                        {"p", mc.p},
                        {"shortest", {mc.shortest.low, mc.shortest.high}},
                        {"symmetric", {mc.symmetric.low, mc.symmetric.high}},
                        {"d_low", v.dLow},
                        {"d_high", v.dHigh},
                        {"delta", v.delta},
                        {"validated", v.validated}};
}

// Fills out from budgets (one per result, in the export's unit); mc(i) runs
// the Monte Carlo of result i.
template <typename MC>
void finish(const Job& job, const std::vector<u::Budget>& budgets, const UncSettings& unc,
            bool budget, UncRow& out, const MC& mc, const u::Outputs* outputs) {
    nlohmann::json all = nlohmann::json::array();
    for (std::size_t i = 0; i < budgets.size() && i < 3; ++i) {
        out.u[i] = budgets[i].u;
        out.U[i] = budgets[i].U;
        out.k[i] = budgets[i].k;
        if (!budget) continue;
        const ResultColumn& rc = job.results[i];
        const double f = rc.out.per_si / rc.unit.per_si;
        const u::Budget b = scaled(budgets[i], f);
        const std::string unit = rc.out.label;
        out.table +=
            "Budget of " + rc.name + " (" + job.export_name + "):\n" + u::BudgetTable(b, unit);
        nlohmann::json j = budget_json(rc.name, unit, b);
        if (unc.mc >= 0) add_mc(mc(static_cast<int>(i)), b, f, unit, out.table, j);
        out.table += "\n";
        all.push_back(j);
    }
    if (budget && outputs != nullptr && outputs->size() == 3) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "Correlation of the results: r(Qv,Qm) = %.4f, r(Qv,Qn) = %.4f, "
                      "r(Qm,Qn) = %.4f\n",
                      outputs->corr(0, 1), outputs->corr(0, 2), outputs->corr(1, 2));
        out.table += buf;
        nlohmann::json r = nlohmann::json::array();
        for (std::size_t a = 0; a < 3; ++a)
            r.push_back({outputs->corr(a, 0), outputs->corr(a, 1), outputs->corr(a, 2)});
        all.push_back({{"correlation", r}});
    }
    if (budget) out.json = all.dump();
}

u::MonteCarloOptions mc_options(const UncSettings& unc) {
    u::MonteCarloOptions o;
    o.seed = unc.seed;
    o.draws = static_cast<std::size_t>(unc.mc < 0 ? 0 : unc.mc);
    o.p = unc.k > 0.0 ? 0.95 : unc.p;
    return o;
}

// The Monte Carlo of a model over doubles, draw by draw.
template <int N, typename Model>
auto draw_by_draw(const Model& f) {
    return [f](const std::array<u::Input, N>& in, std::span<const u::Correlation> corr,
               const u::MonteCarloOptions& o) { return u::MonteCarlo<N>(f, in, corr, o); };
}

// A one-output model: its budget from the formula f, its Monte Carlo from
// monte_carlo (the same formula: draw by draw, or the engine's quantity,
// which evaluates the draws in blocks through the vector kernels).
template <int N, typename Model, typename MC>
void one(const Job& job, const double* si, const UncSettings& unc, bool budget, UncRow& out,
         const Model& f, const MC& monte_carlo) {
    const std::vector<Q> qs = model_inputs(job);
    const auto in = engine_inputs<N>(job, qs, si, unc);
    const auto corr = engine_correlations(qs, unc);
    const u::Coverage cov =
        unc.k > 0.0 ? u::Coverage::Factor(unc.k) : u::Coverage::Probability(unc.p);
    if (!budget && corr.empty()) {
        // Uncorrelated inputs without the table: the same Result from the
        // jet without allocating (the batch's path).
        const u::Result r = u::PropagateIndependent<N>(u::Linearise<N>(f, in), in, cov);
        out.u[0] = r.u, out.U[0] = r.U, out.k[0] = r.k;
        return;
    }
    const u::Budget b = u::Evaluate<N>(f, in, corr, cov);
    if (b.status != u::Status::Ok) refuse(job, b.status);
    const auto mc = [&](int) {
        const auto r = monte_carlo(in, corr, mc_options(unc));
        if (r.status != u::Status::Ok) refuse(job, r.status);
        return r;
    };
    finish(job, {b}, unc, budget, out, mc, nullptr);
}

// The three flows of the nozzle or the LFE: the engine's budget of the three
// (with their covariance) and its Monte Carlo of one flow.
template <int N, typename Budget3, typename MC1>
void three(const Job& job, const double* si, const UncSettings& unc, bool budget, UncRow& out,
           const Budget3& evaluate, const MC1& monte_carlo) {
    const std::vector<Q> qs = model_inputs(job);
    const auto in = engine_inputs<N>(job, qs, si, unc);
    const auto corr = engine_correlations(qs, unc);
    const u::Coverage cov =
        unc.k > 0.0 ? u::Coverage::Factor(unc.k) : u::Coverage::Probability(unc.p);
    const u::Outputs o = evaluate(in, corr, cov);
    if (o.status != u::Status::Ok) refuse(job, o.status);
    if (o.size() != 3) return;
    const auto mc = [&](int which) {
        const u::MonteCarloResult r = monte_carlo(in, which, corr, mc_options(unc));
        if (r.status != u::Status::Ok) refuse(job, r.status);
        return r;
    };
    finish(job, o.budgets, unc, budget, out, mc, &o);
}

}  // namespace

void evaluate_uncertainty(const Job& job, const double* si, const UncSettings& unc, bool budget,
                          UncRow& out) {
    const std::string e = job.export_name;
    if (e == "DensityAir" || e == "DensityAir2")
        one<3>(
            job, si, unc, budget, out, [](const auto& x) { return u::DensityOf(x); },
            [](const auto& in, auto corr, const auto& o) {
                return u::DensityAirMonteCarlo(in, corr, o);
            });
    else if (e == "DensityAirH")
        one<5>(
            job, si, unc, budget, out, [](const auto& x) { return u::DensityHOf(x); },
            [](const auto& in, auto corr, const auto& o) {
                return u::DensityAirHMonteCarlo(in, corr, o);
            });
    else if (e == "ViscosityDryAirKW" || e == "ViscosityDryAirKW2") {
        const auto f = [](const auto& x) { return kavlon::ViscosityDryAir(x[0]); };
        one<1>(job, si, unc, budget, out, f, draw_by_draw<1>(f));
    } else if (e == "ViscosityHumAirKW" || e == "ViscosityHumAirKW2") {
        // The humidity is that of the flowing temperature: Th = T, one
        // input drawn once for both (ViscosityHumAirMonteCarlo would draw
        // Th apart from T), so the draws go through the model.
        const auto f = [](const auto& x) {
            using R = std::decay_t<decltype(x[0])>;
            return u::ViscosityOf(std::array<R, 4>{x[0], x[1], x[1], x[2]});
        };
        one<3>(job, si, unc, budget, out, f, draw_by_draw<3>(f));
    } else if (e == "ViscosityHumAirKWH")
        one<4>(
            job, si, unc, budget, out, [](const auto& x) { return u::ViscosityOf(x); },
            [](const auto& in, auto corr, const auto& o) {
                return u::ViscosityHumAirMonteCarlo(in, corr, o);
            });
    else if (e == "NozzleQallPTB" && !budget && unc.corr.empty()) {
        // The batch's path: the three jets of NozzleBudget, each propagated
        // without allocating (the same Results).
        const auto in = engine_inputs<8>(job, model_inputs(job), si, unc);
        std::array<double, 8> x;
        for (std::size_t i = 0; i < 8; ++i)
            x[i] = in[i].value;
        const std::array<u::Jet<8>, 3> y = u::NozzleFlowsJet(x);
        const u::Coverage cov =
            unc.k > 0.0 ? u::Coverage::Factor(unc.k) : u::Coverage::Probability(unc.p);
        for (std::size_t a = 0; a < 3; ++a) {
            const u::Result r = u::PropagateIndependent<8>(y[a], in, cov);
            out.u[a] = r.u, out.U[a] = r.U, out.k[a] = r.k;
        }
    } else if (e == "NozzleQallPTB")
        three<8>(
            job, si, unc, budget, out,
            [](const auto& in, const auto& corr, const auto& cov) {
                return u::NozzleBudget(in, corr, cov);
            },
            [](const auto& in, int which, const auto& corr, const auto& o) {
                return u::NozzleMonteCarlo(in, which, corr, o);
            });
    else if (e == "LFEQall") {
        // The mode and the divisor are tested on the estimates, as the export
        // tests them; a non-zero status leaves the row's results empty.
        const auto mode = static_cast<std::int32_t>(si[Q_mode]);
        three<13>(
            job, si, unc, budget, out,
            [mode](const auto& in, const auto& corr, const auto& cov) {
                KavlonStatus status = StatusOk;
                return u::LFEBudget(mode, in, &status, corr, cov);
            },
            [mode](const auto& in, int which, const auto& corr, const auto& o) {
                KavlonStatus status = StatusOk;
                return u::LFEMonteCarlo(mode, in, which, &status, corr, o);
            });
    } else {
        // The editions of the density equation (kavlon/moist_air.hpp) have
        // no budget in the tool yet: refused, never a zero.
        throw InputError(std::string("the uncertainty of ") + job.export_name +
                         ": not evaluated by the tool (only the exports' results have "
                         "budgets); the formula's own relative standard uncertainty is 22e-6 "
                         "for CIPM-2007, 1e-4 for CIPM-81 and CIPM-81/91");
    }
}

}  // namespace kcli
