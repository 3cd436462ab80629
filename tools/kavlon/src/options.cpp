// options.cpp - the options every computing subcommand shares: their
// registration, their help and the subcommand they make.
#include "options.h"

#include <CLI/CLI.hpp>

#include <memory>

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
