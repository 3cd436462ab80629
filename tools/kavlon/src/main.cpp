// main.cpp - the kavlon command: subcommands, options and the choice of the
// library export for the quantities given.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kavlon.h"
#include "quantity.h"
#include "run.h"

using namespace kcli;

namespace {

// ---- the exports, called with the quantities of in[] --------------------

std::int32_t f_density(const double *in, double *out) { return DensityAir(in[Q_p], in[Q_T], in[Q_rh], out); }
std::int32_t f_density2(const double *in, double *out) { return DensityAir2(in[Q_p], in[Q_T], in[Q_rh], out); }
std::int32_t f_density_h(const double *in, double *out) {
    return DensityAirH(in[Q_p], in[Q_T], in[Q_rhh], in[Q_ph], in[Q_Th], out);
}
std::int32_t f_visc_dry(const double *in, double *out) { return ViscosityDryAirKW(in[Q_T], out); }
std::int32_t f_visc_dry2(const double *in, double *out) { return ViscosityDryAirKW2(in[Q_T], out); }
std::int32_t f_visc_hum(const double *in, double *out) {
    return ViscosityHumAirKW(in[Q_p], in[Q_T], in[Q_rh], out);
}
std::int32_t f_visc_hum2(const double *in, double *out) {
    return ViscosityHumAirKW2(in[Q_p], in[Q_T], in[Q_rh], out);
}
std::int32_t f_visc_hum_h(const double *in, double *out) {
    return ViscosityHumAirKWH(in[Q_p], in[Q_T], in[Q_Th], in[Q_rhh], out);
}
std::int32_t f_nozzle(const double *in, double *out) {
    return NozzleQallPTB(in[Q_p], in[Q_T], in[Q_rh], in[Q_pn], in[Q_Tn], in[Q_rhn], in[Q_K], in[Q_k], &out[0],
                         &out[1], &out[2]);
}
std::int32_t f_lfe(const double *in, double *out) {
    return LFEQall(in[Q_dp], in[Q_p], in[Q_T], in[Q_rh], in[Q_pn], in[Q_Tn], in[Q_rhn],
                   static_cast<std::int32_t>(in[Q_mode]), in[Q_s], in[Q_d], in[Q_c0], in[Q_c1], in[Q_c2], in[Q_c3],
                   &out[0], &out[1], &out[2]);
}

// ---- units in option help texts ------------------------------------------

const char *unit_help(Q q) {
    switch (quantity(q).kind) {
    case Kind::Pressure: return "Pa; or hPa, mbar, kPa, bar, MPa";
    case Kind::Temperature: return "K; or C (degC)";
    case Kind::Humidity: return "fraction, 1 = saturated; or %";
    case Kind::FlowConstant: return "a volume flow: m3/h, m3/min, m3/s, l/min, l/h, l/s, or no unit";
    case Kind::PressureCoefficient: return "1/Pa; or 1/hPa, 1/kPa, 1/bar";
    case Kind::Mode: return "0: volume-flow calibration, 1: dimensionless calibration";
    case Kind::Number: return "no unit";
    }
    return "";
}

const char *type_name(Q q) {
    switch (quantity(q).kind) {
    case Kind::Pressure: return "PRESSURE";
    case Kind::Temperature: return "TEMPERATURE";
    case Kind::Humidity: return "HUMIDITY";
    case Kind::FlowConstant: return "FLOW";
    case Kind::PressureCoefficient: return "1/PRESSURE";
    case Kind::Mode: return "0|1";
    case Kind::Number: return "NUMBER";
    }
    return "";
}

const char *kUnitsHelp =
    "Units: a value may carry its unit (1013.25hPa, 101.325kPa, 1.01325bar,\n"
    "20C or 20degC, 293.15K, 50%); without one it is SI (Pa, K, fraction).\n"
    "With p in hPa, T in C and rh in % together, the practical-unit export\n"
    "(DensityAir2, ViscosityHumAirKW2, ViscosityDryAirKW2 for T alone) is called.\n"
    "Batch: --input FILE.csv (or - for standard input), one state per row, the\n"
    "header naming the columns like the options, with optional units:\n"
    "p[hPa],T[C],rh[%]. Options give the values common to every row. The output\n"
    "keeps the input columns and appends the results.\n"
    "Output: a table; --csv or --json (or by the extension of --output).\n"
    "Exit status: 0 ok, 1 file error, 2 bad input, 3 the library returned a\n"
    "non-zero status.";

struct Sub {
    CLI::App *app = nullptr;
    std::vector<Q> accepted;
    std::array<std::string, Q_count> text;
    std::string input, output;
    std::vector<std::string> pass;
    bool json = false, csv = false;
};

void add_common(Sub &s) {
    for (Q q : s.accepted) {
        std::string help = std::string(quantity(q).meaning) + " (" + unit_help(q) + ")";
        s.app->add_option(std::string("--") + quantity(q).name, s.text[static_cast<std::size_t>(q)], help)
            ->type_name(type_name(q))
            ->allow_extra_args(false);
    }
    s.app->add_option("--input", s.input, "CSV file of states, one per row ('-': standard input)")
        ->type_name("FILE");
    s.app->add_option("--output", s.output, "write the results to FILE (complete or not at all)")->type_name("FILE");
    s.app->add_option("--pass", s.pass, "carry the input column NAME through unchanged")
        ->type_name("NAME")
        ->delimiter(',');
    auto *j = s.app->add_flag("--json", s.json, "JSON output");
    auto *c = s.app->add_flag("--csv", s.csv, "CSV output");
    j->excludes(c);
}

[[noreturn]] void fail(const std::string &msg) { throw InputError(msg); }

// The given quantities: options parsed into values and units, and the
// header's columns.  Everything the export needs must be there, once, and
// nothing it does not read.
struct Gathered {
    std::array<std::optional<Given>, Q_count> given;
    Present present;
    std::array<bool, Q_count> from_column{};
};

Gathered gather(const Sub &s, const Input *input) {
    Gathered g;
    for (Q q : s.accepted) {
        const std::string &t = s.text[static_cast<std::size_t>(q)];
        if (s.app->count(std::string("--") + quantity(q).name) == 0) continue;
        std::string opt = std::string("--") + quantity(q).name;
        Given v;
        if (quantity(q).kind == Kind::Mode) {
            auto m = parse_int(t);
            if (!m) fail(opt + ": cannot read '" + t + "' as an integer (0 or 1)");
            v.text = std::string(trim(t));
            v.raw = *m;
            v.unit = *find_unit(q, "");
        } else {
            auto vt = split_value(t);
            if (!vt) fail(opt + ": cannot read '" + t + "' as a number" + (t.empty() ? " (missing value)" : ""));
            auto u = find_unit(q, vt->unit);
            if (!u && !vt->unit.starts_with("1/") && vt->unit.find_first_of("0123456789") != std::string_view::npos)
                fail(opt + ": cannot read '" + t + "' as a number");
            if (!u)
                fail(opt + ": unit '" + std::string(vt->unit) + "' does not fit " + quantity(q).meaning + " (" +
                     unit_list(q) + ")");
            v.text = std::string(vt->number);
            v.raw = vt->value;
            v.unit = *u;
        }
        g.present[static_cast<std::size_t>(q)] = v.unit;
        g.given[static_cast<std::size_t>(q)] = std::move(v);
    }
    if (input != nullptr) {
        for (const InputColumn &c : input->columns) {
            if (!c.q) continue;
            auto i = static_cast<std::size_t>(*c.q);
            if (g.given[i])
                fail(std::string("--") + quantity(*c.q).name + " and the column " + c.header + " of " +
                     input->reader->name() + " both give " + quantity(*c.q).name + "; keep one");
            g.present[i] = c.unit;
            g.from_column[i] = true;
        }
    }
    return g;
}

bool has(const Gathered &g, Q q) { return g.present[static_cast<std::size_t>(q)].has_value(); }

bool practical(const Gathered &g, std::initializer_list<Q> qs) {
    for (Q q : qs)
        if (!has(g, q) || !g.present[static_cast<std::size_t>(q)]->practical) return false;
    return true;
}

void check_job(const Job &job, const Sub &s, const Gathered &g, const std::string &why) {
    for (Q q : s.accepted)
        if (has(g, q) && std::find(job.inputs.begin(), job.inputs.end(), q) == job.inputs.end())
            fail(std::string(g.from_column[static_cast<std::size_t>(q)] ? "column " : "--") + quantity(q).name +
                 " is not used by " + job.export_name + why);
    for (Q q : job.inputs)
        if (!has(g, q))
            fail("missing value: " + job.command + " needs --" + quantity(q).name + " (or a column " +
                 quantity(q).name + ")" + why);
}

Job density_job(const Sub &s, const Gathered &g) {
    Job j{"kavlon density", "", {}, nullptr, false, {{"rho[kg/m3]", "rho", "kg/m3"}}, false};
    std::string why;
    if (has(g, Q_rhh) || has(g, Q_ph) || has(g, Q_Th)) {
        j.export_name = "DensityAirH";
        j.inputs = {Q_p, Q_T, Q_rhh, Q_ph, Q_Th};
        j.fn = f_density_h;
        why = " (the humidity rhh measured at ph, Th)";
    } else if (practical(g, {Q_p, Q_T, Q_rh})) {
        j.export_name = "DensityAir2";
        j.inputs = {Q_p, Q_T, Q_rh};
        j.fn = f_density2;
        j.practical = true;
    } else {
        j.export_name = "DensityAir";
        j.inputs = {Q_p, Q_T, Q_rh};
        j.fn = f_density;
    }
    check_job(j, s, g, why);
    return j;
}

Job viscosity_job(const Sub &s, const Gathered &g) {
    Job j{"kavlon viscosity", "", {}, nullptr, false, {{"eta[Pa s]", "eta", "Pa s"}}, false};
    std::string why;
    if (has(g, Q_Th) || has(g, Q_rhh)) {
        j.export_name = "ViscosityHumAirKWH";
        j.inputs = {Q_p, Q_T, Q_Th, Q_rhh};
        j.fn = f_visc_hum_h;
        why = " (humid air, the humidity rhh measured at Th)";
    } else if (has(g, Q_p) || has(g, Q_rh)) {
        j.inputs = {Q_p, Q_T, Q_rh};
        j.practical = practical(g, {Q_p, Q_T, Q_rh});
        j.export_name = j.practical ? "ViscosityHumAirKW2" : "ViscosityHumAirKW";
        j.fn = j.practical ? f_visc_hum2 : f_visc_hum;
        why = " (humid air)";
    } else {
        j.inputs = {Q_T};
        j.practical = practical(g, {Q_T});
        j.export_name = j.practical ? "ViscosityDryAirKW2" : "ViscosityDryAirKW";
        j.fn = j.practical ? f_visc_dry2 : f_visc_dry;
        why = " (dry air)";
    }
    check_job(j, s, g, why);
    return j;
}

Job nozzle_job(const Sub &s, const Gathered &g) {
    Unit ku = has(g, Q_K) ? *g.present[Q_K] : *find_unit(Q_K, "");
    std::string v = ku.label, m = mass_flow_label(ku);
    Job j{"kavlon nozzle",
          "NozzleQallPTB",
          {Q_p, Q_T, Q_rh, Q_pn, Q_Tn, Q_rhn, Q_K, Q_k},
          f_nozzle,
          false,
          {{"Qv[" + v + "]", "Qv", v}, {"Qm[" + m + "]", "Qm", m}, {"Qn[" + v + "]", "Qn", v}},
          false};
    check_job(j, s, g, "");
    return j;
}

Job lfe_job(const Sub &s, const Gathered &g) {
    Job j{"kavlon lfe",
          "LFEQall",
          {Q_dp, Q_p, Q_T, Q_rh, Q_pn, Q_Tn, Q_rhn, Q_mode, Q_s, Q_d, Q_c0, Q_c1, Q_c2, Q_c3},
          f_lfe,
          false,
          {{"Qv[m3/s]", "Qv", "m3/s"}, {"Qm[kg/s]", "Qm", "kg/s"}, {"Qn[m3/s]", "Qn", "m3/s"}},
          true};
    check_job(j, s, g, "");
    return j;
}

int run_sub(const Sub &s, Job (*make)(const Sub &, const Gathered &)) {
    std::string command = std::string("kavlon ") + s.app->get_name();
    std::unique_ptr<Input> input;
    if (s.app->count("--input")) input = std::make_unique<Input>(open_input(s.input, s.accepted, s.pass, command));
    else if (!s.pass.empty()) fail("--pass needs --input");
    Gathered g = gather(s, input.get());
    Job job = make(s, g);
    OutputSpec out;
    out.path = s.output;
    if (s.json) out.format = Format::Json;
    if (s.csv) out.format = Format::Csv;
    return run(job, g.given, input.get(), out);
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"kavlon " KAVLON_VERSION_STRING
                 ": gas-flow metering with air - density, viscosity, critical nozzle and\n"
                 "laminar flow element flows, computed by the Kavlon library."};
    app.footer(std::string(kUnitsHelp) +
               "\n\nExamples:\n"
               "  kavlon density --p 1013.25hPa --T 20C --rh 50%\n"
               "  kavlon nozzle --input run.csv --K 12.5m3/h --k 3.6e-9 --pn 1013.25hPa --Tn 0C --rhn 0\n"
               "Each subcommand's --help lists its quantities and an example.");
    app.require_subcommand(1);
    app.set_version_flag("--version", KAVLON_VERSION_STRING);

    Sub density, viscosity, nozzle, lfe;
    density.app = app.add_subcommand("density", "density of moist air (kg/m3), CIPM-81");
    density.accepted = {Q_p, Q_T, Q_rh, Q_ph, Q_Th, Q_rhh};
    density.app->footer(std::string(kUnitsHelp) +
                        "\n\nWith --p, --T, --rh: DensityAir (DensityAir2 in hPa, C, %).\n"
                        "With --p, --T and the humidity state --rhh, --ph, --Th: DensityAirH.\n\n"
                        "Examples:\n"
                        "  kavlon density --p 1013.25hPa --T 20C --rh 50%\n"
                        "  kavlon density --p 2bar --T 293.15 --rhh 0.4 --ph 1bar --Th 295.15\n"
                        "  kavlon density --input states.csv --csv    (header: p[hPa],T[C],rh[%])");
    viscosity.app = app.add_subcommand("viscosity", "dynamic viscosity of dry or humid air (Pa s)");
    viscosity.accepted = {Q_p, Q_T, Q_rh, Q_Th, Q_rhh};
    viscosity.app->footer(std::string(kUnitsHelp) +
                          "\n\nWith --T alone: dry air, ViscosityDryAirKW (ViscosityDryAirKW2 in C).\n"
                          "With --p, --T, --rh: humid air, ViscosityHumAirKW (...KW2 in hPa, C, %).\n"
                          "With --p, --T and --rhh measured at --Th: ViscosityHumAirKWH.\n\n"
                          "Examples:\n"
                          "  kavlon viscosity --T 20C\n"
                          "  kavlon viscosity --p 1013.25hPa --T 20C --rh 50%\n"
                          "  kavlon viscosity --p 101325 --T 313.15 --Th 293.15 --rhh 0.6");
    nozzle.app = app.add_subcommand("nozzle", "flows through a critical flow nozzle: Qv, Qm, Qn");
    nozzle.accepted = {Q_p, Q_T, Q_rh, Q_pn, Q_Tn, Q_rhn, Q_K, Q_k};
    nozzle.app->footer(std::string(kUnitsHelp) +
                       "\n\nNozzleQallPTB: the flowing state (--p, --T, --rh), the normal state\n"
                       "(--pn, --Tn, --rhn), the nozzle constant --K (its unit, e.g. m3/h, is the\n"
                       "unit of Qv and Qn; Qm comes in kg/h then) and the pressure coefficient --k.\n\n"
                       "Examples:\n"
                       "  kavlon nozzle --p 1013.25hPa --T 20C --rh 40% --pn 101325 --Tn 273.15 --rhn 0 \\\n"
                       "         --K 12.5m3/h --k 2e-9\n"
                       "  kavlon nozzle --input examples/nozzle-run.csv --pass point --K 12.4983m3/h \\\n"
                       "         --k 3.6e-9 --pn 1013.25hPa --Tn 0C --rhn 0");
    lfe.app = app.add_subcommand("lfe", "flows through a laminar flow element: Qv, Qm, Qn");
    lfe.accepted = {Q_dp, Q_p, Q_T, Q_rh, Q_pn, Q_Tn, Q_rhn, Q_mode, Q_s, Q_d, Q_c0, Q_c1, Q_c2, Q_c3};
    lfe.app->footer(std::string(kUnitsHelp) +
                    "\n\nLFEQall: the differential pressure --dp, the flowing state, the normal state\n"
                    "and the calibration record: --mode (0: polynomial in dp gives Qv at the\n"
                    "reference viscosity; 1: polynomial in rho*dp/eta^2 gives Qm/eta), the scale\n"
                    "--s, the divisor --d and the coefficients --c0..--c3. An SI calibration gives\n"
                    "Qv, Qn in m3/s and Qm in kg/s. A non-zero status (StatusLFEModeInvalid -400,\n"
                    "StatusLFEDivisorTooSmall -500) is reported per state; the exit status is 3.\n\n"
                    "Examples:\n"
                    "  kavlon lfe --dp 250 --p 1013.25hPa --T 20C --rh 45% --pn 1013.25hPa --Tn 0C \\\n"
                    "         --rhn 0 --mode 1 --s 1e-12 --d 1 --c0 0.0312 --c1 119.84 --c2 -2.137 --c3 0.352\n"
                    "  kavlon lfe --input examples/lfe-run.csv --pass point --pn 1013.25hPa --Tn 0C \\\n"
                    "         --rhn 0 --mode 1 --s 1e-12 --d 1 --c0 0.0312 --c1 119.84 --c2 -2.137 \\\n"
                    "         --c3 0.352 --csv");
    auto *info = app.add_subcommand("info", "the library's file path and version (Info)");
    for (Sub *s : {&density, &viscosity, &nozzle, &lfe}) add_common(*s);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::string msg = e.what();
        std::replace(msg.begin(), msg.end(), '\n', ' ');
        std::fprintf(stderr, "kavlon: error: %s (kavlon --help lists the subcommands and options)\n", msg.c_str());
        return 2;
    }

    try {
        if (density.app->parsed()) return run_sub(density, density_job);
        if (viscosity.app->parsed()) return run_sub(viscosity, viscosity_job);
        if (nozzle.app->parsed()) return run_sub(nozzle, nozzle_job);
        if (lfe.app->parsed()) return run_sub(lfe, lfe_job);
        if (info->parsed()) {
            std::int32_t st = Info();
            if (st != 0) {
                std::fprintf(stderr, "kavlon info: Info returned %s (%d): %s\n", status_name(st),
                             static_cast<int>(st), status_meaning(st));
                return 3;
            }
            return 0;
        }
    } catch (const InputError &e) {
        std::fprintf(stderr, "kavlon %s: error: %s\n", app.get_subcommands().front()->get_name().c_str(), e.what());
        return 2;
    } catch (const IoError &e) {
        std::fprintf(stderr, "kavlon %s: error: %s\n", app.get_subcommands().front()->get_name().c_str(), e.what());
        return 1;
    }
    return 2;
}
