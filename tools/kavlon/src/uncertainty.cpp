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
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "estimate.h"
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
        case UncDist::StudentT:
            return u::Distribution::StudentT;
        default:
            return u::Distribution::Normal;
    }
}

// The SI unit of an input: "Pa", "K", "1", "1/Pa", K's own unit.
std::string si_unit(const Job& job, Q q) {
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
    return unit;
}

// "p / Pa", "K / (m3/h)": the input's name with its SI unit.
std::string input_label(const Job& job, Q q) {
    const std::string unit = si_unit(job, q);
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

// The engine's input of q, as the user gave its uncertainty.
u::Input engine_input(const Job& job, Q q, const double* si, const UncSettings& unc) {
    const auto& g = unc.u[static_cast<std::size_t>(q)];
    // The names are for the table only: none (no allocation) without it.
    const std::string name = unc.budget ? input_label(job, q) : std::string();
    const double dof = g && g->dof > 0.0 ? g->dof : u::InfiniteDof;
    if (!g) return u::Input::Standard(name, si[q], 0.0);
    if (g->k > 0.0) return u::Input::Expanded(name, si[q], g->si, g->k, dof);
    if (g->dist == UncDist::Normal) return u::Input::Standard(name, si[q], g->si, dof);
    if (g->dist == UncDist::StudentT) return u::Input::TypeA(name, si[q], g->si, dof);
    return u::Input::HalfWidth(name, si[q], g->si, engine_dist(g->dist), dof);
}

template <int N>
std::array<u::Input, N> engine_inputs(const Job& job, const std::vector<Q>& qs, const double* si,
                                      const UncSettings& unc) {
    std::array<u::Input, N> in;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i)
        in[i] = engine_input(job, qs[i], si, unc);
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

[[noreturn]] void refuse(const Job& job, u::Status s) {
    throw InputError(std::string("the uncertainty of ") + job.export_name +
                     "'s results: " + u::StatusText(s));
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

std::string g4(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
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

std::string dof_text(double nu) { return std::isfinite(nu) ? g6(nu) : "inf"; }

// One input as the user gave it: the unit of its value, the value and its
// uncertainty in that unit (an uncertainty is a difference: no offset of
// the Celsius scale), the factor from a change in that unit to one in SI
// (c_i in the user's unit = c_i(SI) * per_si), what was given and its kind.
struct AsGiven {
    std::string unit;  // "hPa", "C", "%", "1"
    double value = 0.0;
    double u = 0.0;
    double per_si = 1.0;
    std::string given;  // "u = 0.05hPa", "U = 0.2hPa, k = 2", "a = 2%", "exact"
    std::string kind;   // standard, expanded, half-width, Type A, exact, column
    // The SI estimate as the user wrote it (decimal_si: 226780 Pa for
    // 2.2678 bar) where value converts back to the SI double exactly; the
    // SI double itself otherwise.
    double si_value = 0.0;
};

AsGiven as_given(const UncSettings& unc, Q q, double si_value, double si_u) {
    AsGiven a;
    const auto i = static_cast<std::size_t>(q);
    const Unit unit = unc.units[i] ? *unc.units[i] : *find_unit(q, "");
    a.unit = unit.label;
    a.si_value = si_value;
    switch (unit.op) {
        case Op::Mul:
            a.value = si_value / unit.c, a.u = si_u / unit.c, a.per_si = unit.c;
            break;
        case Op::Div:
            a.value = si_value * unit.c, a.u = si_u * unit.c, a.per_si = 1.0 / unit.c;
            break;
        case Op::Add:
            a.value = si_value - unit.c, a.u = si_u;
            break;
        case Op::None:
            a.value = si_value, a.u = si_u;
            break;
    }
    // The estimate as given: the user's own number, not the noise of the
    // conversion back (-49.99 C, not -49.99000000000001), and in SI the
    // decimal it stands for.
    a.value = estimate_in_unit(unit, si_value);
    if (to_si(unit, a.value) == si_value) {
        if (const std::optional<double> d = decimal_si(unit, a.value)) a.si_value = *d;
    }
    const auto& g = unc.u[i];
    if (!g) {
        a.given = "exact", a.kind = "exact";
    } else if (!g->column.empty()) {
        a.given = "column " + g->column, a.kind = "column";
        if (g->dist != UncDist::Normal && g->dist != UncDist::StudentT) a.kind = "half-width";
    } else if (g->k > 0.0) {
        a.given = "U = " + g->text + ", k = " + g6(g->k), a.kind = "expanded";
    } else if (g->dist == UncDist::StudentT) {
        a.given = "s = " + g->text + ", n = " + g6(g->dof + 1.0), a.kind = "Type A";
    } else if (g->dist != UncDist::Normal) {
        a.given = "a = " + g->text, a.kind = "half-width";
    } else {
        a.given = "u = " + g->text, a.kind = "standard";
    }
    return a;
}

// "(kg/m3)/hPa": the unit of c_i, the result's unit per the input's.
std::string per(const std::string& result, const std::string& input) {
    const std::string r = result.find('/') != std::string::npos ? "(" + result + ")" : result;
    if (input == "1") return r;
    const std::string i =
        input.find('/') != std::string::npos || input.find(' ') != std::string::npos
            ? "(" + input + ")"
            : input;
    return r + "/" + i;
}

// y and U for a certificate (GUM 7.2.6): U to two significant digits, y to
// the same decimal place; "%.1e" gives the two digits and their exponent
// (the C library's correct rounding, the same text on every host).
std::pair<std::string, std::string> rounded(double y, double U) {
    if (!(U > 0.0) || !std::isfinite(U)) return {g10(y), g4(U)};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1e", U);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    const int decimals = 1 - exponent;
    if (decimals <= 0) {
        // Whole units or coarser: U's two digits times 10^(e - 1).
        char yb[64], ub[64];
        double scale = 1.0;
        for (int e = 0; e < -decimals; ++e)
            scale *= 10.0;
        std::snprintf(yb, sizeof yb, "%.0f", std::nearbyint(y / scale) * scale);
        std::snprintf(ub, sizeof ub, "%.0f", std::strtod(buf, nullptr));
        return {yb, ub};
    }
    char yb[64], ub[64];
    std::snprintf(yb, sizeof yb, "%.*f", decimals, y);
    std::snprintf(ub, sizeof ub, "%.*f", decimals, std::strtod(buf, nullptr));
    return {yb, ub};
}

// Columns aligned: text left, numbers right.
std::string aligned(const std::vector<std::vector<std::string>>& rows,
                    const std::vector<bool>& left) {
    std::vector<std::size_t> width(rows[0].size(), 0);
    for (const auto& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c)
            width[c] = std::max(width[c], r[c].size());
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            const std::string pad(width[c] - r[c].size(), ' ');
            line += left[c] ? r[c] + pad : pad + r[c];
            if (c + 1 < r.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

// The budget of one result as a metrologist writes it: per input its
// index, quantity, value in the unit it was given in, what was given (u, a
// half-width, a certificate's U with k, a Type A s with n; exact), the
// distribution, u(x_i) and c_i in that unit, u_i(y), share and nu; then y
// and U rounded after GUM 7.2.6, u_c, nu_eff; then a note for every
// uncertain input that has no sensitivity at this state.  b is in the
// written unit of the result (scaled).
std::string budget_text(const std::vector<Q>& qs, const UncSettings& unc, const ResultColumn& rc,
                        const std::string& unit, const u::Budget& b) {
    std::vector<std::vector<std::string>> rows = {{"i", "quantity", "value", "unit", "as given",
                                                   "distribution", "u(x_i)", "c_i", "unit of c_i",
                                                   "u_i(y)", "share", "nu_i"}};
    std::string notes;
    for (std::size_t i = 0; i < b.rows.size(); ++i) {
        const u::BudgetRow& r = b.rows[i];
        const bool formula = i >= qs.size();
        const Q q = formula ? Q_count : qs[i];
        const AsGiven a = formula ? AsGiven{"1", r.value, r.u, 1.0, "u_r = " + g6(r.u), "standard"}
                                  : as_given(unc, q, r.value, r.u);
        const bool exact = a.kind == "exact";
        char share[24];
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * r.share);
        rows.push_back({std::to_string(i + 1), formula ? r.name : quantity(q).name, g10(a.value),
                        a.unit, a.given, exact ? "-" : u::DistributionName(r.distribution), g4(a.u),
                        g4(r.sensitivity * a.per_si), per(unit, a.unit), g4(r.contribution), share,
                        dof_text(r.dof)});
        if (!exact && r.u > 0.0 && r.sensitivity == 0.0 && !formula) {
            notes += std::string("Note: ") + quantity(q).name +
                     " has a sensitivity of 0 at this state: its uncertainty does not reach " +
                     rc.name;
            notes += quantity(q).kind == Kind::Humidity
                         ? " (the air is all vapour: the vapour mole fraction is capped at 1, "
                           "where the vapour's partial pressure would exceed p, so a change of the "
                           "humidity changes nothing)"
                         : " to first order";
            notes += ".\n";
        }
    }
    if (b.correlationShare != 0.0) {
        char share[24];
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * b.correlationShare);
        rows.push_back({"", "(correlations)", "", "", "", "", "", "", "", "", share, ""});
    }
    std::string out = aligned(
        rows, {false, true, false, true, true, true, false, false, true, false, false, false});
    const auto [y, U] = rounded(b.value, b.U);
    const std::string su = unit.empty() ? "" : " " + unit;
    out += rc.name + " = " + y + su + ", U = " + U + su + " (k = " + g4(b.k) +
           (std::isnan(b.p) ? ", fixed" : ", p = " + g6(100.0 * b.p) + " %") + ")\n";
    char uc[48];
    std::snprintf(uc, sizeof uc, "%.2g", b.u);
    out += "u_c = " + std::string(uc) + su + ", nu_eff = " + dof_text(b.dof) +
           " (U to two significant digits, GUM 7.2.6; full doubles with --json)\n";
    return out + notes;
}

nlohmann::json budget_json(const Job& job, const std::vector<Q>& qs, const UncSettings& unc,
                           const std::string& name, const std::string& unit, const u::Budget& b) {
    using nlohmann::json;
    json rows = json::array();
    for (std::size_t i = 0; i < b.rows.size(); ++i) {
        const u::BudgetRow& r = b.rows[i];
        const bool formula = i >= qs.size();
        const AsGiven a = formula ? AsGiven{"1", r.value, r.u, 1.0, "", "standard"}
                                  : as_given(unc, qs[i], r.value, r.u);
        json e = {
            {"index", i + 1},
            {"quantity", formula ? r.name : quantity(qs[i]).name},
            {"kind", a.kind},
            {"value", r.value},
            {"u", r.u},
            {"unit", formula ? "1" : si_unit(job, qs[i])},
            {"distribution", a.kind == "exact" ? "exact" : u::DistributionName(r.distribution)},
            {"sensitivity", r.sensitivity},
            {"sensitivity_unit", formula ? unit : per(unit, si_unit(job, qs[i]))},
            {"contribution", r.contribution},
            {"share", r.share},
            {"dof", std::isfinite(r.dof) ? json(r.dof) : json(nullptr)}};
        if (!formula) {
            e["as_given"] = {{"value", a.value}, {"u", a.u}, {"unit", a.unit}, {"given", a.given}};
            // The SI estimate as the user gave it; the double the unit's
            // conversion gave, which the computation used, beside it where
            // the two differ (2.2678 bar: 226780 and 226779.99999999997).
            e["value"] = a.si_value;
            if (a.si_value != r.value) e["value_computed"] = r.value;
        }
        rows.push_back(e);
    }
    const auto [y, U] = rounded(b.value, b.U);
    json j = {{"result", name},
              {"unit", unit},
              {"value", b.value},
              {"u", b.u},
              {"dof", std::isfinite(b.dof) ? json(b.dof) : json(nullptr)},
              {"k", b.k},
              {"U", b.U},
              {"rounded", {{"value", y}, {"U", U}}},
              {"inputs", rows}};
    if (!std::isnan(b.p)) j["p"] = b.p;
    if (b.correlationShare != 0.0) j["correlation_share"] = b.correlationShare;
    return j;
}

// The Monte Carlo result in the written unit, and the validation of the
// framework's U against it (JCGM 101 8.2, at the run's n_dig, against the
// interval the run was held to).
void add_mc(const u::MonteCarloResult& mc0, const u::Budget& b, double f, const std::string& unit,
            const UncSettings& unc, std::string& table, nlohmann::json& j) {
    u::MonteCarloResult mc = mc0;
    mc.value *= f;
    mc.u *= f;
    mc.tolerance *= f;
    mc.shortest = {mc.shortest.low * f, mc.shortest.high * f};
    mc.symmetric = {mc.symmetric.low * f, mc.symmetric.high * f};
    const u::IntervalKind kind =
        unc.symmetric ? u::IntervalKind::Symmetric : u::IntervalKind::Shortest;
    const u::Validation v = u::Validate(b, mc, unc.mc_digits, kind);
    const std::string pc = g6(100.0 * mc.p);
    const std::string digits = std::to_string(unc.mc_digits);
    std::string state;
    if (!mc.adaptive)
        state = "fixed M, not tested for convergence; delta = " + g6(mc.tolerance) + " " + unit +
                " (" + digits + " significant digits of u(y))";
    else if (mc.converged)
        state = "adaptive, converged: the " +
                std::string(unc.symmetric ? "symmetric" : "shortest") +
                " interval, y and u(y) stable to delta = " + g6(mc.tolerance) + " " + unit + " (" +
                digits + " significant digits of u(y))";
    else
        state = "adaptive, NOT converged: stopped at its limit of " + std::to_string(unc.mc_max) +
                " draws before the tolerance delta = " + g6(mc.tolerance) + " " + unit + " (" +
                digits + " significant digits of u(y)) was met; exit status 5";
    table += "Monte Carlo (JCGM 101): M = " + std::to_string(mc.draws) +
             (mc.runs > 1 ? " in " + std::to_string(mc.runs) + " runs" : std::string()) + ", " +
             state + "\n" + "  y = " + g10(mc.value) + " " + unit + ", u(y) = " + g6(mc.u) + " " +
             unit + "\n" + "  symmetric " + pc + " % interval [" + g10(mc.symmetric.low) + ", " +
             g10(mc.symmetric.high) + "] " + unit + ", shortest [" + g10(mc.shortest.low) + ", " +
             g10(mc.shortest.high) + "] " + unit + "\n" + "  GUM framework against the " +
             (unc.symmetric ? "symmetric" : "shortest") + " interval: d_low = " + g6(v.dLow) +
             ", d_high = " + g6(v.dHigh) + ", delta = " + g6(v.delta) + " " + unit + ": " +
             (v.validated ? "validated" : "not validated") + "\n";
    j["monte_carlo"] = {
        {"draws", mc.draws},
        {"runs", mc.runs},
        {"adaptive", mc.adaptive},
        {"converged", mc.adaptive ? nlohmann::json(mc.converged) : nlohmann::json(nullptr)},
        {"tolerance", mc.tolerance},
        {"digits", unc.mc_digits},
        {"interval", unc.symmetric ? "symmetric" : "shortest"},
        {"value", mc.value},
        {"u", mc.u},
        {"p", mc.p},
        {"shortest", {mc.shortest.low, mc.shortest.high}},
        {"symmetric", {mc.symmetric.low, mc.symmetric.high}},
        {"d_low", v.dLow},
        {"d_high", v.dHigh},
        {"delta", v.delta},
        {"validated", v.validated}};
    if (mc.adaptive && !mc.converged && unc.unconverged != nullptr) *unc.unconverged = true;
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
        const std::vector<Q> qs = model_inputs(job);
        out.table += "Budget of " + rc.name + " (" + job.export_name + "):\n" +
                     budget_text(qs, unc, rc, unit, b);
        nlohmann::json j = budget_json(job, qs, unc, rc.name, unit, b);
        if (unc.mc >= 0) add_mc(mc(static_cast<int>(i)), b, f, unit, unc, out.table, j);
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
    o.digits = unc.mc_digits;
    o.maxDraws = static_cast<std::size_t>(unc.mc_max);
    o.interval = unc.symmetric ? u::IntervalKind::Symmetric : u::IntervalKind::Shortest;
    return o;
}

// A state whose result or uncertainty is not finite (the export's own
// result NaN, a sensitivity that overflows): no u, U or k, as no result;
// the run reports the row's results as not finite.
void not_finite(UncRow& out, std::size_t n) {
    for (std::size_t a = 0; a < n; ++a)
        out.u[a] = out.U[a] = out.k[a] = std::numeric_limits<double>::quiet_NaN();
}

// u, U and k of result a of the fast path; the settings were checked, so
// only a state that is not finite remains.
void store(const Job& job, const u::Result& r, UncRow& out, std::size_t a) {
    if (r.status == u::Status::NotFinite) {
        out.u[a] = out.U[a] = out.k[a] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (r.status != u::Status::Ok) refuse(job, r.status);
    out.u[a] = r.u, out.U[a] = r.U, out.k[a] = r.k;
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
        store(job, r, out, 0);
        return;
    }
    const u::Budget b = u::Evaluate<N>(f, in, corr, cov);
    if (b.status == u::Status::NotFinite) return not_finite(out, 1);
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
    if (o.status == u::Status::NotFinite) return not_finite(out, 3);
    if (o.status != u::Status::Ok) refuse(job, o.status);
    if (o.size() != 3) return;
    const auto mc = [&](int which) {
        const u::MonteCarloResult r = monte_carlo(in, which, corr, mc_options(unc));
        if (r.status != u::Status::Ok) refuse(job, r.status);
        return r;
    };
    finish(job, o.budgets, unc, budget, out, mc, &o);
}

// The density of an edition (--equation, --co2, the humidity as a
// hygrometer gives it): the engine's EditionDensityBudget of the job's
// inputs, the formula's own relative standard uncertainty u_r (22e-6 for
// CIPM-2007, 1e-4 for CIPM-81 and CIPM-81/91) its last input, and its Monte
// Carlo with the formula's factor drawn too.  The tool's value is the API's
// DensityOf, the engine's the same double (unc/quantities.h).
void edition(const Job& job, const double* si, const UncSettings& unc, bool budget, UncRow& out) {
    const u::EditionModel m{static_cast<kavlon::Equation>(job.edition),
                            static_cast<u::EditionHumidity>(job.edition_humidity), job.edition_co2};
    const std::vector<Q> qs = model_inputs(job);
    std::vector<u::Input> in;
    in.reserve(qs.size());
    for (Q q : qs)
        in.push_back(engine_input(job, q, si, unc));
    const auto corr = engine_correlations(qs, unc);
    const u::Coverage cov =
        unc.k > 0.0 ? u::Coverage::Factor(unc.k) : u::Coverage::Probability(unc.p);
    const u::Budget b = u::EditionDensityBudget(m, in, corr, cov);
    if (b.status == u::Status::NotFinite) return not_finite(out, 1);
    if (b.status != u::Status::Ok) refuse(job, b.status);
    const auto mc = [&](int) {
        const auto r = u::EditionDensityMonteCarlo(m, in, corr, mc_options(unc));
        if (r.status != u::Status::Ok) refuse(job, r.status);
        return r;
    };
    finish(job, {b}, unc, budget, out, mc, nullptr);
}

}  // namespace

void evaluate_uncertainty(const Job& job, const double* si, const UncSettings& unc, bool budget,
                          UncRow& out) {
    const std::string e = job.export_name;
    if (job.edition >= 0)
        edition(job, si, unc, budget, out);
    else if (e == "DensityAir" || e == "DensityAir2")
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
            store(job, r, out, a);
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
        throw InputError(std::string("the uncertainty of ") + job.export_name +
                         ": not evaluated by the tool");
    }
}

}  // namespace kcli
