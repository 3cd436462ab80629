// options.h - what every computing subcommand shares: its options, the
// values gathered from them and from the header, and the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run.h"

// Only the files that build the command line include CLI11 itself.
namespace CLI {
class App;
}

namespace kcli {

// What the command line run needs beyond its options: the arguments for
// the record, and for verify the file to check and its result columns.
struct Context {
    std::vector<std::string> arguments;
    bool verify = false;
    std::string verify_input;
    std::vector<std::string> expected;
    int status = 0;
};

struct Sub {
    CLI::App* app = nullptr;
    std::vector<Q> accepted;
    std::array<std::string, Q_count> text;
    std::string input, output, separator, missing = "error", group;
    std::vector<std::string> pass, map, unit;
    bool json = false, csv = false, excel = false, strict = false, no_meta = false,
         pass_all = false, decimal_comma = false, decimal_point = false, force = false,
         in_place = false, clean = false;
    std::string decimal;  // --decimal point|comma
    std::string sign;     // --sign KEY
    std::vector<std::string> fill_down;
    long header_line = 0;
    int digits = 0;
    // density: the edition of the equation, and a dew point below 0 C taken
    // over supercooled water
    std::string equation = "cipm-81";
    bool supercooled = false;
    // uncertainty
    std::array<std::string, Q_count> u_text, dist_text, dof_text, U_text, k_text;
    std::vector<std::string> corr;
    double coverage = 0.95;
    std::string coverage_factor, mc, mc_max, interval = "symmetric";
    int mc_digits = 2;
    bool budget = false;
    std::uint64_t seed = 1;
};

// The given quantities: options parsed into values and units, and the
// header's columns.
struct Gathered {
    GivenSet given;
    std::array<std::optional<Unit>, Q_count> present;
    std::array<bool, Q_count> from_column{};
    // The input's columns that are no quantity (for the message of one
    // that is missing), and the input's name.
    std::vector<std::string> other_columns;
    std::string input_name;
};

using MakeJob = Job (*)(const Sub&, const Gathered&);

// The exit status of a run whose adaptive Monte Carlo stopped at its limit
// of draws before it met its tolerance (its results are written, marked
// "converged": false).
inline constexpr int ExitUnconverged = 5;

// Adds the quantity options of s.accepted and the common options.
void add_common(Sub& s);
// The job's quantities checked against what was given, and the run of a
// subcommand (run_sub.cpp).
bool has(const Gathered& g, Q q);
bool practical(const Gathered& g, std::initializer_list<Q> qs);
// Everything the export needs must be there, once, and nothing it does not read.
void check_job(const Job& job, const Sub& s, const Gathered& g, const std::string& why);
int run_sub(const Sub& s, MakeJob make, const Context& ctx);

// The uncertainty of the results of one state (uncertainty.cpp): the
// engine's budget of the export's quantity; the UncFn of Settings.
void evaluate_uncertainty(const Job& job, const double* si, const UncSettings& unc, bool budget,
                          UncRow& out);

// The "Units: ..." part of the help texts, made from the unit tables.
std::string units_help();

// Registers a subcommand whose callback runs make over the options.
CLI::App* add_computing(CLI::App& app, Context& ctx, const char* name, const char* description,
                        std::vector<Q> accepted, const std::string& footer, MakeJob make);

void setup_density(CLI::App& app, Context& ctx);
void setup_viscosity(CLI::App& app, Context& ctx);
void setup_nozzle(CLI::App& app, Context& ctx);
void setup_lfe(CLI::App& app, Context& ctx);
void setup_info(CLI::App& app, Context& ctx);
void setup_verify(CLI::App& app, Context& ctx);
void setup_sign(CLI::App& app, Context& ctx);

// kavlon verify FILE: the results file against its record (cmd_verify.cpp).
struct VerifyArgs {
    std::string file, meta, original;
    bool repair = false;
    std::vector<std::string> keys;  // --key: trusted public keys
};
int verify_results(const VerifyArgs& args);

// The whole command line (args[0] is the program); returns the exit status.
int kavlon_main(const std::vector<std::string>& args, Context& ctx);

}  // namespace kcli
