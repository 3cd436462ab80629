// unc_options.cpp - the uncertainty options, read against the job.
#include "unc_options.h"

#include <CLI/CLI.hpp>
#include <kavlon/uncertainty.hpp>

#include <algorithm>
#include <cmath>

#include "given.h"
#include "text.h"

namespace kcli {

namespace {

[[noreturn]] void fail(const std::string& msg) { throw InputError(msg); }

bool uses(const Job& job, Q q) {
    return q != Q_mode && std::find(job.inputs.begin(), job.inputs.end(), q) != job.inputs.end();
}

// The distribution of --dist-X (normal by default).
UncDist distribution_of(const std::string& d) {
    return d == "rect"  ? UncDist::Rectangular
           : d == "tri" ? UncDist::Triangular
           : d == "u"   ? UncDist::UShaped
           : d == "t"   ? UncDist::StudentT
                        : UncDist::Normal;
}

// --dof-X: a number of 1 or more, or inf (the default: a Type B evaluation
// taken as exact); 0 stands for infinite in UncGiven.
double dof_of(const std::string& opt, const std::string& text) {
    const std::string_view t = trim(text);
    if (t == "inf" || t == "infinite" || t == "Inf") return 0.0;
    const auto v = parse_number(t);
    if (!v || !(*v >= 1.0) || !std::isfinite(*v))
        fail(opt + " " + echo(text) +
             ": degrees of freedom are a number of 1 or more, or inf (infinite, the default)");
    return *v;
}

}  // namespace

// The uncertainty options, read against the job: each --u-X in a unit of
// X's kind, as a difference (no offset of the Celsius scale).
UncSettings uncertainty_settings(const Sub& s, const Gathered& g, const Job& job, Format format,
                                 const Input* input) {
    UncSettings unc;
    unc.units = g.present;
    const bool has_input = input != nullptr;
    for (Q q : s.accepted) {
        if (q == Q_mode) continue;
        const auto i = static_cast<std::size_t>(q);
        const std::string name = quantity(q).name;
        const std::string opt = "--u-" + name;
        const std::string Uopt = "--U-" + name, kopt = "--k-" + name;
        const std::string dopt = "--dof-" + name, distopt = "--dist-" + name;
        const bool certificate = s.app->count(Uopt) > 0;
        const bool u_given = s.app->count(opt) > 0 || certificate;
        if (s.app->count(opt) > 0 && certificate)
            fail(opt + " and " + Uopt + " both give the uncertainty of " + name + "; keep one");
        if (certificate != (s.app->count(kopt) > 0))
            fail(certificate ? Uopt + " needs " + kopt + " (the coverage factor of the certificate)"
                             : kopt + " needs " + Uopt + " (the expanded uncertainty it divides)");
        const UncDist dist = distribution_of(s.dist_text[i]);
        const double dof = s.app->count(dopt) > 0 ? dof_of(dopt, s.dof_text[i]) : 0.0;
        if (certificate && dist != UncDist::Normal)
            fail(Uopt + ": an expanded uncertainty is normal (leave out " + distopt + ")");
        if (dist == UncDist::StudentT && dof == 0.0)
            fail(distopt + " t needs " + dopt +
                 " (the n - 1 degrees of freedom of the mean of n observations)");
        const InputColumn* column = nullptr;
        if (input != nullptr)
            for (const InputColumn& c : input->columns)
                if (c.u_of == q) column = &c;
        if (column != nullptr) {
            // The uncertainty of every row from its column u(X)[unit].
            if (u_given)
                fail((certificate ? Uopt : opt) + " and the column " + echo(column->header) +
                     " of " + input->reader->name() + " both give u(" + name + "); keep one");
            if (!uses(job, q))
                fail("column " + echo(column->header) + ": " + name + " is not used by " +
                     job.export_name);
            UncGiven u;
            u.column = column->header;
            u.dist = dist;
            u.dof = dof;
            const Unit& value_unit = *g.present[i];
            if (!column->unit_given && quantity(q).kind != Kind::Temperature &&
                quantity(q).kind != Kind::FlowConstant &&
                std::string(value_unit.label) != find_unit(q, "")->label)
                unc.warnings.push_back("column " + echo(column->header) +
                                       " names no unit: taken as " + column->unit.label + ", but " +
                                       name + " is in " + value_unit.label + ": was it in " +
                                       value_unit.label + "? (name the unit in the header: u(" +
                                       name + ")[" + value_unit.label + "])");
            unc.u[i] = std::move(u);
            unc.on = true;
            continue;
        }
        if (!u_given) {
            if (s.app->count(distopt) > 0) fail(distopt + " needs " + opt);
            if (s.app->count(dopt) > 0) fail(dopt + " needs " + opt);
            continue;
        }
        const std::string& given = certificate ? Uopt : opt;
        if (!uses(job, q)) fail(given + ": " + name + " is not used by " + job.export_name);
        std::string why;
        const std::string& text = certificate ? s.U_text[i] : s.u_text[i];
        auto v = parse_value(q, text, why);
        if (!v) fail(given + ": " + why);
        UncGiven u;
        u.v = *v;
        u.text = text;
        u.si = v->unit.op == Op::Add ? v->raw : to_si(v->unit, v->raw);
        if (!(u.si >= 0.0) || !std::isfinite(u.si))
            fail(given + " " + echo(u.text) + ": an uncertainty is a finite number, 0 or more");
        if (certificate) {
            const auto k = parse_number(s.k_text[i]);
            if (!k || !(*k > 0.0) || !std::isfinite(*k))
                fail(kopt + " " + echo(s.k_text[i]) +
                     ": a coverage factor is a finite number above 0 (--k-" + name + " 2)");
            u.k = *k;
        }
        u.dist = dist;
        u.dof = dof;
        const Unit& value_unit = *g.present[i];
        if (quantity(q).kind == Kind::FlowConstant) {
            // K is not converted: its uncertainty comes in K's own unit.
            if (v->unit_given && std::string(v->unit.label) != value_unit.label)
                fail(given + " " + echo(u.text) + ": give it in the unit of K (" +
                     value_unit.label + ")");
        } else if (!v->unit_given && quantity(q).kind != Kind::Temperature &&
                   quantity(q).kind != Kind::Number &&
                   std::string(value_unit.label) != find_unit(q, "")->label) {
            // A bare number is SI; the value itself is not.
            const std::string taken = quantity(q).kind == Kind::Humidity
                                          ? "the fraction " + v->number
                                          : v->number + " " + v->unit.label;
            unc.warnings.push_back(given + " = " + v->number + " has no unit: taken as " + taken +
                                   ", but " + name + " is in " + value_unit.label + ": was it in " +
                                   value_unit.label + "? (give the unit: " + given + " " +
                                   v->number + value_unit.label + ")");
        } else if (!v->unit_given && quantity(q).kind == Kind::Humidity && v->raw >= 0.1) {
            unc.warnings.push_back(given + " = " + v->number +
                                   " is 0.1 or more (a fraction: 0.1 = 10 %rh): was it in "
                                   "percent (%)? (give the unit: " +
                                   given + " " + v->number + "%)");
        }
        unc.u[i] = std::move(u);
        unc.on = true;
    }
    for (const std::string& c : s.corr) {
        auto [pair, r_text] = key_value("--corr", c);
        auto comma = pair.find(',');
        auto r = parse_number(r_text);
        if (comma == std::string::npos || !r)
            fail("--corr " + echo(c) + ": give A,B=R (--corr T,Tn=1)");
        const Q a = input_quantity(s, "--corr", std::string(trim(pair.substr(0, comma))));
        const Q b = input_quantity(s, "--corr", std::string(trim(pair.substr(comma + 1))));
        if (!(*r >= -1.0 && *r <= 1.0))
            fail("--corr " + echo(c) + ": a correlation coefficient is in [-1, 1]");
        if (a == b) fail("--corr " + echo(c) + ": name two inputs");
        for (Q q : {a, b})
            if (!uses(job, q))
                fail("--corr " + echo(c) + ": " + quantity(q).name + " is not used by " +
                     job.export_name);
        for (const UncCorrelation& e : unc.corr)
            if ((e.a == a && e.b == b) || (e.a == b && e.b == a))
                fail("--corr " + echo(c) + ": the pair " + quantity(a).name + "," +
                     quantity(b).name + " is correlated twice; give each pair once");
        unc.corr.push_back({a, b, *r});
    }
    unc.p = s.coverage;
    if (s.app->count("--coverage-factor") > 0) {
        const auto k = parse_number(s.coverage_factor);
        if (!k || !(*k > 0.0) || !std::isfinite(*k))
            fail("--coverage-factor " + echo(s.coverage_factor) +
                 ": a coverage factor is a finite number above 0 (--coverage-factor 2)");
        unc.k = *k;
    }
    const bool mc = s.app->count("--mc") > 0;
    if (mc) {
        // A whole number, 1e6 too; 0: the adaptive procedure.
        const auto m = parse_number(s.mc);
        if (!m || !(*m >= 0.0) || std::floor(*m) != *m)
            fail("--mc " + echo(s.mc) +
                 ": give the number of draws, a whole number (--mc 1e6), or 0 for the adaptive "
                 "procedure");
        namespace ku = kavlon::unc;
        ku::MonteCarloOptions o;
        o.p = unc.k > 0.0 ? 0.95 : unc.p;
        o.digits = s.mc_digits;
        if (s.app->count("--mc-max") > 0) {
            const auto x = parse_number(s.mc_max);
            if (!x || !(*x >= 1.0) || std::floor(*x) != *x)
                fail(
                    "--mc-max " + echo(s.mc_max) +
                    ": give the limit of draws of the adaptive procedure, a whole number (--mc-max "
                    "1e7)");
            if (*m != 0.0) fail("--mc-max is the limit of the adaptive procedure: it needs --mc 0");
            o.maxDraws = *x > static_cast<double>(ku::MaximumDraws) ? ku::MaximumDraws + 1
                                                                    : static_cast<std::size_t>(*x);
            unc.mc_max = static_cast<long long>(o.maxDraws);
        }
        // Beyond the engine's largest M: refused there, before any size_t.
        o.draws = *m > static_cast<double>(ku::MaximumDraws) ? ku::MaximumDraws + 1
                                                             : static_cast<std::size_t>(*m);
        if (const ku::Status st = ku::CheckMonteCarloOptions(o); st != ku::Status::Ok)
            fail("--mc " + echo(s.mc) +
                 (s.app->count("--mc-digits") > 0 ? " --mc-digits " + std::to_string(s.mc_digits)
                                                  : std::string()) +
                 (s.app->count("--mc-max") > 0 ? " --mc-max " + echo(s.mc_max) : std::string()) +
                 ": " + ku::StatusText(st));
        if (o.draws > 0 && static_cast<double>(o.draws) < ku::RecommendedDraws(o.p))
            unc.warnings.push_back(
                "--mc " + echo(s.mc) + ": fewer draws than 10^4/(1 - p) = " +
                std::to_string(static_cast<long long>(std::ceil(ku::RecommendedDraws(o.p)))) +
                " (JCGM 101 7.2.2): the interval's ends are uncertain; "
                "--mc 0 runs the adaptive procedure");
        unc.mc = static_cast<long long>(o.draws);
    }
    unc.seed = s.seed;
    unc.symmetric = s.interval != "shortest";
    unc.mc_digits = s.mc_digits;
    unc.budget = s.budget || mc;
    const bool any = s.budget || mc || !s.corr.empty() || s.app->count("--coverage") > 0 ||
                     s.app->count("--coverage-factor") > 0 || s.app->count("--seed") > 0;
    if (any && !unc.on)
        fail("the uncertainty options need the uncertainty of an input (--u-p 5Pa)");
    if (s.app->count("--seed") > 0 && !mc) fail("--seed needs --mc");
    for (const char* o : {"--interval", "--mc-digits", "--mc-max"})
        if (s.app->count(o) > 0 && !mc) fail(std::string(o) + " needs --mc");
    if (unc.budget && has_input && format != Format::Json)
        fail(std::string(mc ? "--mc" : "--budget") +
             " with --input needs --json (one budget per row); a table is for a single state");
    if (unc.budget && !has_input && format == Format::Csv)
        fail(std::string(mc ? "--mc" : "--budget") +
             " prints a table: leave out --csv and --excel (or give --json)");
    return unc;
}

}  // namespace kcli
