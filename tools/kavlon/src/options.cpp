// options.cpp - the options every computing subcommand shares, and its run.
#include "options.h"
#include "sign.h"

#include <CLI/CLI.hpp>
#include <kavlon/uncertainty.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>

#include "files.h"
#include "text.h"

namespace kcli {

namespace {

const char* type_name(Kind k) {
    switch (k) {
        case Kind::Pressure:
            return "PRESSURE";
        case Kind::Temperature:
            return "TEMPERATURE";
        case Kind::Humidity:
            return "HUMIDITY";
        case Kind::FlowConstant:
            return "FLOW";
        case Kind::PressureCoefficient:
            return "1/PRESSURE";
        case Kind::Mode:
            return "0|1";
        default:
            return "NUMBER";
    }
}

[[noreturn]] void fail(const std::string& msg) { throw InputError(msg); }

Gathered gather(const Sub& s, const Input* input, const Context& ctx) {
    Gathered g;
    for (Q q : s.accepted) {
        const std::string opt = std::string("--") + quantity(q).name;
        if (s.app->count(opt) == 0) continue;
        const std::string& t = s.text[static_cast<std::size_t>(q)];
        std::string why;
        auto v = parse_value(q, t, why);
        if (!v) fail(opt + ": " + why);
        g.present[static_cast<std::size_t>(q)] = v->unit;
        g.given[static_cast<std::size_t>(q)] = Given{*v, t};
    }
    if (input != nullptr) {
        g.input_name = input->reader->name();
        for (const InputColumn& c : input->columns)
            if (!c.q && !c.u_of && c.expected < 0) g.other_columns.push_back(c.header);
        for (const InputColumn& c : input->columns) {
            if (!c.q) continue;
            auto i = static_cast<std::size_t>(*c.q);
            if (g.given[i]) {
                // verify: the file's column holds what the option gave.
                if (!ctx.verify)
                    fail(std::string("--") + quantity(*c.q).name + " and the column " +
                         echo(c.header) + " of " + input->reader->name() + " both give " +
                         quantity(*c.q).name + "; keep one");
                g.given[i].reset();
            }
            g.present[i] = c.unit;
            g.from_column[i] = true;
        }
    }
    return g;
}

// "NAME=VALUE" of --map and --unit.
std::pair<std::string, std::string> key_value(const std::string& opt, const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        fail(opt + " " + echo(text) + ": give QUANTITY=" + (opt == "--map" ? "HEADER" : "UNIT"));
    return {std::string(trim(std::string_view(text).substr(0, eq))),
            std::string(trim(std::string_view(text).substr(eq + 1)))};
}

Q input_quantity(const Sub& s, const std::string& opt, const std::string& name) {
    auto q = quantity_by_name(name);
    if (!q || std::find(s.accepted.begin(), s.accepted.end(), *q) == s.accepted.end()) {
        std::vector<std::string> names;
        for (Q a : s.accepted)
            names.emplace_back(quantity(a).name);
        std::string guess = suggest(name, names);
        fail(opt + " " + echo(name) + ": not a quantity of kavlon " + s.app->get_name() +
             (guess.empty() ? std::string() : "; did you mean '" + guess + "'?"));
    }
    return *q;
}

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

}  // namespace

std::string units_help() {
    std::string h =
        "Units: a value may carry its unit (1013.25hPa, 20C, 50%); without one it is\n"
        "SI (Pa, K, fraction). Units taken:\n";
    const std::pair<const char*, Kind> kinds[] = {{"pressure", Kind::Pressure},
                                                  {"temperature", Kind::Temperature},
                                                  {"humidity", Kind::Humidity},
                                                  {"nozzle constant K", Kind::FlowConstant},
                                                  {"coefficient k", Kind::PressureCoefficient},
                                                  {"results rho", Kind::Density},
                                                  {"results eta", Kind::Viscosity},
                                                  {"results Qv, Qn", Kind::VolumeFlow},
                                                  {"results Qm", Kind::MassFlow}};
    for (const auto& [label, kind] : kinds)
        h += std::string("  ") + label + ": " + unit_help(kind) + "\n";
    h += "With p in hPa, T in C and rh in % together, the practical-unit export\n"
         "(DensityAir2, ViscosityHumAirKW2, ViscosityDryAirKW2 for T alone) is called.\n"
         "Batch: --input FILE.csv (or - for standard input), one state per row, the\n"
         "header naming the columns like the options, with optional units:\n"
         "p[hPa],T[C],rh[%]. UTF-8 (with or without BOM), Windows-1252 or UTF-16; ',' ';'\n"
         "or tab separators; a decimal comma with ';'. Options give the values common to\n"
         "every row. The output keeps the input columns and appends the results.\n"
         "Logger files: the header is the first line naming a quantity (the lines before\n"
         "it are a preamble; --header-line N names it); headers in loggers' styles are\n"
         "read (\"Abs Pres, kPa (LGR S/N: 1)\", \"Celsius(\xC2\xB0"
         "C)\", \"Feuchte [%rF]\"), with\n"
         "English and German names (Temp/Temperatur, RH/Feuchte/rF, Pres/Druck); --map\n"
         "takes a glob (--map \"p=Abs Pres*\"); short rows are filled with empty cells\n"
         "(--fill-down COLUMN repeats the cell above); event rows (Logged) are left out\n"
         "with --missing skip.\n"
         "Output: a table; --csv or --json (or by the extension of --output); the input's\n"
         "separator and decimal mark in every column (--decimal point|comma); --excel for\n"
         "Excel (';', decimal comma, BOM, CRLF). --output F.csv writes F.csv.meta.json,\n"
         "the record of the run with the SHA-256 of F.csv and of the input, beside it\n"
         "(kavlon verify F.csv checks and recomputes F.csv). F.csv and its record are\n"
         "fsynced and renamed over the earlier files together, under a lock: an earlier\n"
         "result stays whole until then; a write-protected one is refused (--force), one\n"
         "with several hard links keeps the earlier content under its other names\n"
         "(--in-place writes through them); --clean removes a killed run's temporary files.\n"
         "Uncertainty: --u-X is the standard uncertainty of the input X in a unit of X\n"
         "(--u-p 5Pa, --u-T 0.02K, --u-rh 1.5%; a temperature uncertainty is a\n"
         "difference: 0.02C = 0.02K; a bare number is SI, warned where X is not);\n"
         "with --dist-X rect|tri|u it is the half-width a of X's interval (u = a/sqrt(3),\n"
         "a/sqrt(6), a/sqrt(2)); --U-X U --k-X K take a certificate's expanded\n"
         "uncertainty (u = U/k); --dist-X t a Type A mean (u = s/sqrt(n)) with --dof-X\n"
         "n-1; --dof-X N its degrees of freedom (1 or more; default inf);\n"
         "--corr A,B=R correlates two inputs (--corr T,Tn=1; each pair once, the\n"
         "coefficients a positive semi-definite matrix). Beside each result X come\n"
         "u(X) and U(X) in X's unit and k(X): U = k*u, k from Student's t at the\n"
         "effective degrees of freedom for --coverage P (default 0.95), or\n"
         "--coverage-factor K. --budget prints the budget of a single state (per input\n"
         "the value as given, its kind and distribution, u(x_i), the sensitivity\n"
         "coefficient with its unit, contribution, share of u_c^2, dof; then y and U\n"
         "rounded to two significant digits of U, u_c, nu_eff, k); with --json one\n"
         "budget per row, every number a full double in SI units. --mc N adds Monte\n"
         "Carlo (JCGM 101) with N draws (at least 100/(1-p), 2000 at 95 %; 0: the\n"
         "adaptive procedure, --interval symmetric|shortest, --mc-digits N, --mc-max N;\n"
         "--seed S)\n"
         "and the validation of U against it. An input column u(X)[unit] gives each\n"
         "row its own uncertainty of X (u(p)[hPa]).\n"
         "Exit status: 0 ok, 1 a file could not be read or written, 2 bad input (or a\n"
         "warning under --strict), 3 the library returned a non-zero status, 4 verify\n"
         "found the file changed or rows that differ, 5 an adaptive Monte Carlo run\n"
         "stopped at its limit of draws before it converged (its results are written).";
    return h;
}

void add_common(Sub& s) {
    for (Q q : s.accepted) {
        std::string help =
            std::string(quantity(q).meaning) + " (" + unit_help(quantity(q).kind) + ")";
        s.app
            ->add_option(std::string("--") + quantity(q).name, s.text[static_cast<std::size_t>(q)],
                         help)
            ->type_name(type_name(quantity(q).kind))
            ->allow_extra_args(false);
    }
    if (std::find(s.accepted.begin(), s.accepted.end(), Q_co2) != s.accepted.end()) {
        s.app
            ->add_option("--equation", s.equation,
                         "edition of the density equation: cipm-81 (the exports'), cipm-81/91 "
                         "or cipm-2007")
            ->check(CLI::IsMember({"cipm-81", "cipm-81/91", "cipm-2007"}));
        s.app->add_flag("--supercooled", s.supercooled,
                        "a dew point Td below 0 C is over supercooled water (else refused: it "
                        "may be a frost point)");
    }
    s.app->add_option("--input", s.input, "CSV file of states, one per row ('-': standard input)")
        ->type_name("FILE");
    s.app
        ->add_option("--output", s.output,
                     "write the results to FILE (complete or not at all; '-': standard output)")
        ->type_name("FILE");
    s.app
        ->add_option("--pass", s.pass,
                     "carry the input column NAME through unchanged (repeatable, or a,b,c)")
        ->type_name("NAME")
        ->delimiter(',');
    s.app->add_flag("--pass-all", s.pass_all, "carry every column that is no quantity through");
    s.app
        ->add_option("--map", s.map,
                     "take the column HEADER as QUANTITY, e.g. --map \"p=P_abs [mbar]\"")
        ->type_name("QUANTITY=HEADER");
    s.app
        ->add_option("--unit", s.unit,
                     "the unit of an input column (--unit p=mbar) or of a result (--unit Qv=l/min)")
        ->type_name("QUANTITY=UNIT");
    s.app
        ->add_option(
            "--missing", s.missing,
            "a row with an empty or unreadable cell: error (stop), skip (leave it out) or empty "
            "(write it with empty results)")
        ->type_name("error|skip|empty")
        ->check(CLI::IsMember({"error", "skip", "empty"}));
    s.app
        ->add_option("--separator", s.separator,
                     "the input's separator (default: found from the header)")
        ->type_name("C");
    s.app->add_flag("--decimal-comma", s.decimal_comma,
                    "the input's decimal mark is a comma ('.' a thousands separator)");
    s.app->add_flag("--decimal-point", s.decimal_point,
                    "the input's decimal mark is a point (',' a thousands separator)");
    s.app
        ->add_option("--digits", s.digits,
                     "significant digits of the results (default: the shortest exact text)")
        ->type_name("N")
        ->check(CLI::Range(1, 17));
    s.app->add_flag("--excel", s.excel, "CSV for Excel: ';', decimal comma, UTF-8 BOM, CRLF");
    s.app
        ->add_option("--group", s.group,
                     "count, mean and standard deviation per group of rows with the same COLUMN")
        ->type_name("COLUMN");
    s.app->add_flag("--strict", s.strict, "every warning is an error (exit 2, no output file)");
    s.app->add_flag("--no-meta", s.no_meta, "no F.meta.json beside --output F");
    s.app
        ->add_option("--sign", s.sign,
                     "sign the record with the private key KEY (kavlon keygen NAME makes "
                     "NAME.key.pem): F.meta.json.sig beside --output F")
        ->type_name("KEY");
    s.app->add_flag("--force", s.force, "replace a write-protected --output file");
    s.app->add_flag(
        "--in-place", s.in_place,
        "an --output file with several hard links gets the new content through every link (copied "
        "in once it is complete and read back)");
    s.app->add_flag("--clean", s.clean,
                    "remove the temporary files that an interrupted run left beside --output");
    s.app
        ->add_option("--header-line", s.header_line,
                     "the header is line N of the input (default: the first line naming a "
                     "quantity; the lines "
                     "before it are a preamble)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    s.app
        ->add_option(
            "--fill-down", s.fill_down,
            "an empty or missing cell of COLUMN takes the value above it (a logger's serial number "
            "written on the first row only)")
        ->type_name("COLUMN")
        ->delimiter(',');
    s.app
        ->add_option("--decimal", s.decimal,
                     "the decimal mark of the output (default: the input's; comma with --excel)")
        ->type_name("point|comma")
        ->check(CLI::IsMember({"point", "comma"}));
    // Uncertainty: per input its standard uncertainty (or half-width, or a
    // certificate's U with its k), its distribution and degrees of freedom.
    for (Q q : s.accepted) {
        if (q == Q_mode) continue;
        const auto i = static_cast<std::size_t>(q);
        const std::string name = quantity(q).name;
        s.app
            ->add_option("--u-" + name, s.u_text[i],
                         "uncertainty of " + name +
                             " in a unit of its value (a difference: 0.05C = 0.05K); the "
                             "standard uncertainty, or with --dist-" +
                             name + " rect|tri|u the half-width")
            ->type_name(type_name(quantity(q).kind))
            ->allow_extra_args(false);
        s.app
            ->add_option("--U-" + name, s.U_text[i],
                         "expanded uncertainty of " + name + " from a certificate, with --k-" +
                             name + " its coverage factor (u = U/k)")
            ->type_name(type_name(quantity(q).kind))
            ->allow_extra_args(false);
        s.app
            ->add_option("--k-" + name, s.k_text[i],
                         "the coverage factor of --U-" + name + " (--k-" + name + " 2)")
            ->type_name("K")
            ->allow_extra_args(false);
        s.app
            ->add_option("--dist-" + name, s.dist_text[i],
                         "distribution of " + name +
                             " (default normal; t: a Type A mean, u = s/sqrt(n), with --dof-" +
                             name + " n-1)")
            ->type_name("normal|rect|tri|u|t")
            ->check(CLI::IsMember({"normal", "rect", "tri", "u", "t"}));
        s.app
            ->add_option("--dof-" + name, s.dof_text[i],
                         "degrees of freedom of u(" + name + "): 1 or more, or inf (the default)")
            ->type_name("N|inf");
    }
    s.app
        ->add_option("--corr", s.corr,
                     "correlation coefficient of two inputs' uncertainties (--corr T,Tn=1: one "
                     "thermometer; repeatable, each pair once)")
        ->type_name("A,B=R");
    auto* cov = s.app
                    ->add_option("--coverage", s.coverage,
                                 "coverage probability of U (default 0.95; k from Student's t at "
                                 "the effective degrees of freedom)")
                    ->type_name("P")
                    ->check(CLI::Range(0.5, 0.9999));
    auto* cf = s.app
                   ->add_option("--coverage-factor", s.coverage_factor,
                                "a fixed coverage factor k instead (--coverage-factor 2)")
                   ->type_name("K");
    cov->excludes(cf);
    s.app->add_flag("--budget", s.budget,
                    "the uncertainty budget of a single state (with --json one per row)");
    s.app
        ->add_option("--mc", s.mc,
                     "with the budget, Monte Carlo (JCGM 101) with N draws (at least 100/(1-p); 0: "
                     "the adaptive procedure) and the validation of the budget's U")
        ->type_name("N");
    s.app
        ->add_option("--interval", s.interval,
                     "the Monte Carlo coverage interval held to the tolerance and compared with "
                     "y +- U: symmetric (default) or shortest")
        ->type_name("symmetric|shortest")
        ->check(CLI::IsMember({"symmetric", "shortest"}));
    s.app
        ->add_option(
            "--mc-max", s.mc_max,
            "the adaptive procedure's limit of draws (default 2e7, at most 1e8); a run that "
            "reaches it unconverged exits with status 5")
        ->type_name("N");
    s.app
        ->add_option("--mc-digits", s.mc_digits,
                     "significant digits of u(y) that set the Monte Carlo tolerance (1 to 6, "
                     "default 2)")
        ->type_name("N");
    s.app->add_option("--seed", s.seed, "seed of the Monte Carlo draws (default 1)")
        ->type_name("N");
    auto* j = s.app->add_flag("--json", s.json, "JSON output");
    auto* c = s.app->add_flag("--csv", s.csv, "CSV output");
    j->excludes(c);
}

bool has(const Gathered& g, Q q) { return g.present[static_cast<std::size_t>(q)].has_value(); }

bool practical(const Gathered& g, std::initializer_list<Q> qs) {
    for (Q q : qs)
        if (!has(g, q) || !g.present[static_cast<std::size_t>(q)]->practical) return false;
    return true;
}

void check_job(const Job& job, const Sub& s, const Gathered& g, const std::string& why) {
    for (Q q : s.accepted)
        if (has(g, q) && std::find(job.inputs.begin(), job.inputs.end(), q) == job.inputs.end())
            fail(std::string(g.from_column[static_cast<std::size_t>(q)] ? "column " : "--") +
                 quantity(q).name + " is not used by " + job.export_name + why);
    for (Q q : job.inputs)
        if (!has(g, q)) {
            // The file's other columns, and the --map that takes one.
            std::string columns;
            if (!g.other_columns.empty()) {
                std::string list;
                for (const std::string& c : g.other_columns)
                    list += (list.empty() ? "" : ", ") + echo(c);
                const std::string guess = suggest(quantity(q).name, g.other_columns);
                const std::string& example = guess.empty() ? g.other_columns.front() : guess;
                columns = "; " + g.input_name + "'s other columns are " + list + " (--map " +
                          quantity(q).name + "=" + shell_word(example) + " takes one as " +
                          quantity(q).name + ")";
            }
            fail("missing value: " + job.command + " needs --" + quantity(q).name +
                 " (or a column " + quantity(q).name + ")" + why + columns);
        }
}

int run_sub(const Sub& s, MakeJob make, const Context& ctx) {
    const std::string command = "kavlon " + s.app->get_name();
    std::string input_path = ctx.verify ? ctx.verify_input : s.input;
    const bool has_input = ctx.verify || s.app->count("--input") > 0;
    Settings set;
    set.out.path = s.output;
    if (s.json) set.out.format = Format::Json;
    if (s.csv || s.excel) set.out.format = Format::Csv;
    set.digits = s.digits;
    set.excel = s.excel;
    set.strict = s.strict;
    set.meta = !s.no_meta;
    set.missing = s.missing == "skip"    ? Missing::Skip
                  : s.missing == "empty" ? Missing::Empty
                                         : Missing::Error;
    set.group = s.group;
    set.arguments = ctx.arguments;
    set.verify = ctx.verify;
    set.policy.force = s.force;
    set.policy.in_place = s.in_place;
    set.policy.clean = s.clean;
    set.sign_key = s.sign;
    set.decimal = s.decimal == "point" ? 1 : s.decimal == "comma" ? 2 : 0;
    if (s.decimal_comma && s.decimal_point)
        fail("--decimal-comma and --decimal-point: the input has one decimal mark; give one");
    set.input_decimal = s.decimal_point ? 1 : s.decimal_comma ? 2 : 0;
    set.fill_down = s.fill_down;
    set.command = command;
    set.policy.command = set.command.c_str();
    if (set.excel && s.json) fail("--excel writes CSV; it does not go with --json");

    // Refusals before anything is read.
    for (const char* ext : {".xlsx", ".xls", ".xlsm", ".ods"}) {
        const std::size_t n = std::strlen(ext);
        std::string low = s.output;
        for (char& ch : low)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (low.size() > n && low.compare(low.size() - n, n, ext) == 0)
            fail("--output " + clean(s.output) +
                 ": kavlon writes CSV, JSON or a text table, not a spreadsheet; --output " +
                 clean(s.output.substr(0, s.output.size() - n)) +
                 ".csv --excel writes a CSV that Excel opens with its numbers as numbers "
                 "(';', decimal comma, BOM, CRLF)");
    }
    if (!s.sign.empty() && !ctx.verify) {
        if (s.output.empty() || s.output == "-" || s.json || s.no_meta)
            fail(
                "--sign signs the record beside --output F.csv: it needs --output F.csv (not "
                "--json, not --no-meta)");
        sign_data({}, s.sign);  // the key is read (and refused) before the work
    }
    if (!s.output.empty() && s.output != "-" && has_input && input_path != "-" &&
        same_file(input_path, s.output))
        fail("--output " + clean(s.output) +
             " is the input file: give the results another name (the input is left untouched)");
    if (!s.output.empty() && s.output != "-" && has_input && input_path == "-" &&
        stdin_is(s.output))
        fail("--output " + clean(s.output) +
             " is the input file (standard input): give the results another name "
             "(the input is left untouched)");

    ColumnRules rules;
    rules.accepted = s.accepted;
    rules.pass = s.pass;
    rules.pass_all = s.pass_all || ctx.verify;  // verify: the file is our own output
    rules.expected = ctx.expected;
    rules.group = s.group;
    for (const std::string& m : s.map) {
        auto [name, header] = key_value("--map", m);
        rules.map.emplace_back(input_quantity(s, "--map", name), header);
    }
    std::vector<std::pair<std::string, std::string>> result_units;
    for (const std::string& u : s.unit) {
        auto [name, unit] = key_value("--unit", u);
        if (auto q = quantity_by_name(name);
            q && std::find(s.accepted.begin(), s.accepted.end(), *q) != s.accepted.end()) {
            auto found = find_unit(*q, unit);
            if (!found || unit.empty())
                fail("--unit " + clean(u) + ": unit " + echo(unit) + " does not fit " +
                     quantity(*q).meaning + " (" + unit_list(*q) + ")");
            rules.units.emplace_back(*q, *found);
        } else {
            result_units.emplace_back(name, unit);
        }
    }
    char delim = 0;
    if (!s.separator.empty()) {
        std::string sep = s.separator == "tab" || s.separator == "\\t" ? "\t" : s.separator;
        if (sep.size() != 1 || sep == "\"" || sep == "\n" || sep == "\r")
            fail("--separator " + echo(s.separator) + ": give one character (',', ';', tab)");
        delim = sep[0];
    }

    std::unique_ptr<Input> input;
    if (has_input) {
        CsvReader::Options o;
        o.delim = delim;
        o.decimal_comma = s.decimal_comma;
        o.command = command.c_str();
        o.header_line = s.header_line;
        input = std::make_unique<Input>(open_input(input_path, o, rules, command));
    } else {
        if (!s.pass.empty()) fail("--pass needs --input");
        if (!s.map.empty()) fail("--map needs --input");
        if (!rules.units.empty())
            fail("--unit " + std::string(quantity(rules.units[0].first).name) +
                 "=...: give the unit with the value (--" + quantity(rules.units[0].first).name +
                 " 1013.25hPa)");
        if (s.missing != "error") fail("--missing needs --input");
    }
    Gathered g = gather(s, input.get(), ctx);
    Job job = make(s, g);
    UncSettings unc = uncertainty_settings(s, g, job, choose_format(set.out), input.get());
    bool unconverged = false;
    unc.unconverged = &unconverged;
    set.unc = &unc;
    set.unc_fn = evaluate_uncertainty;
    for (const auto& entry : result_units) {
        // Named references, not a structured binding: the lambda below
        // captures name, which clang before 16 does not allow of a binding.
        const std::string& name = entry.first;
        const std::string& unit = entry.second;
        auto r = std::find_if(job.results.begin(), job.results.end(),
                              [&](const ResultColumn& c) { return c.name == name; });
        if (r == job.results.end()) {
            std::vector<std::string> names;
            for (Q a : s.accepted)
                names.emplace_back(quantity(a).name);
            for (const ResultColumn& c : job.results)
                names.push_back(c.name);
            std::string guess = suggest(name, names);
            fail("--unit " + echo(name) + ": neither a quantity nor a result of " + command +
                 (guess.empty() ? std::string() : "; did you mean '" + guess + "'?"));
        }
        if (*r->unit.text == '\0')
            fail("--unit " + name + "=" + clean(unit) + ": " + name +
                 " comes in the unit of K; give K a unit (--K 12.5m3/h)");
        auto found = find_unit(r->kind, unit);
        if (!found)
            fail("--unit " + name + "=" + clean(unit) + ": unit " + echo(unit) + " does not fit " +
                 name + " (" + unit_list(r->kind) + ")");
        r->out = *found;
    }
    const int rc = run(job, g.given, input.get(), set);
    // The results stand; the status says that a Monte Carlo run stopped at
    // its limit of draws before its tolerance was met.
    return rc == 0 && unconverged ? ExitUnconverged : rc;
}

CLI::App* add_computing(CLI::App& app, Context& ctx, const char* name, const char* description,
                        std::vector<Q> accepted, const std::string& footer, MakeJob make) {
    auto s = std::make_shared<Sub>();
    s->app = app.add_subcommand(name, description);
    s->accepted = std::move(accepted);
    s->app->footer(units_help() + "\n\n" + footer);
    add_common(*s);
    s->app->callback([s, make, &ctx]() { ctx.status = run_sub(*s, make, ctx); });
    return s->app;
}

}  // namespace kcli
