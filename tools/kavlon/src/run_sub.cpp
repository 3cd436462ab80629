// run_sub.cpp - the run of a computing subcommand (options.h: run_sub,
// check_job): its options checked against one another and the job, the
// input opened, the state or the batch computed and written.
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "given.h"
#include "paths.h"
#include "sign.h"
#include "text.h"
#include "unc_options.h"

namespace kcli {

namespace {

[[noreturn]] void fail(const std::string& msg) { throw InputError(msg); }

}  // namespace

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

}  // namespace kcli
