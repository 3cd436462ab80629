// run.h - one calculation over one state (the options) or over every row of
// a CSV input, with the library's export chosen for the given quantities.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columns.h"
#include "output_file.h"
#include "quantity.h"
#include "table.h"

namespace kcli {

// A value given as an option: "--p 1013.25hPa".
struct Given {
    Value v;
    std::string text;  // the option's text as given
};
using GivenSet = std::array<std::optional<Given>, Q_count>;

// One export's call: the quantities it reads from in[], its results out[].
using Compute = std::int32_t (*)(const double* in, double* out);

struct ResultColumn {
    std::string name;  // "Qv"
    Kind kind;         // for --unit
    Unit unit;         // as the export gives it (label may be "unit of K")
    Unit out;          // as written
};

struct Job {
    std::string command;      // "kavlon nozzle", for messages
    const char* export_name;  // "NozzleQallPTB"
    std::vector<Q> inputs;    // what the export takes
    Compute fn;
    bool practical;  // inputs passed in hPa, C and % unconverted
    std::vector<ResultColumn> results;
    bool status_column;
    // The ranges a state leaves (kavlon/moist_air.hpp's Note bits, and
    // NotePhaseUnnamed), for the jobs of the density editions; none for the
    // exports' jobs.
    unsigned (*notes)(const double* in) = nullptr;
    // The density editions' jobs: the uncertainty engine's model
    // (kavlon::unc::EditionModel: the equation, the humidity reading, xCO2
    // an input); edition -1 for the exports' jobs.
    int edition = -1;
    int edition_humidity = 0;
    bool edition_co2 = false;
};

// A dew point below 0 C without --supercooled: over water or a frost point?
inline constexpr unsigned NotePhaseUnnamed = 1u << 31;

struct OutputTarget {
    std::string path;              // empty or "-": standard output
    std::optional<Format> format;  // nothing: by the extension of path, else a table
};

enum class Missing { Error, Skip, Empty };

// The uncertainty of the inputs (--u-X, --dist-X, --dof-X, --corr) and what
// is made of it (--coverage, --coverage-factor, --budget, --mc).
enum class UncDist { Normal, Rectangular, Triangular, UShaped, StudentT };
struct UncGiven {
    Value v;                         // as given: "0.05K", "2%"
    std::string text;                // the option's text
    double si = 0.0;                 // a difference in the SI unit (0.05 C = 0.05 K)
    UncDist dist = UncDist::Normal;  // normal, t: si is u; else the half-width a
    double dof = 0.0;                // 0: infinite (a Type B evaluation taken as exact)
    double k = 0.0;                  // > 0: si is U of a certificate with this k (--U-X, --k-X)
    std::string column;              // from this input column, per row (v, text and si unused)
};
struct UncCorrelation {
    Q a, b;
    double r;
};
struct UncSettings {
    bool on = false;  // some --u-X was given
    std::array<std::optional<UncGiven>, Q_count> u;
    std::vector<UncCorrelation> corr;
    double p = 0.95;              // coverage probability
    double k = 0.0;               // > 0: a fixed coverage factor instead
    bool budget = false;          // --budget
    long long mc = -1;            // --mc N (0: adaptive); -1: none
    std::uint64_t seed = 1;       // --seed
    bool symmetric = true;        // --interval symmetric|shortest
    int mc_digits = 2;            // --mc-digits: n_dig of the tolerance
    long long mc_max = 20000000;  // --mc-max: the adaptive procedure's limit of draws
    bool* unconverged = nullptr;  // set when an adaptive run did not converge
    std::array<std::optional<Unit>, Q_count> units;  // the unit each input was given in
    std::vector<std::string> warnings;               // bare numbers that look like a unit slip
};
// One state's uncertainty: per result (in the export's unit) u, U and k;
// with a budget its table (text) and its JSON object.
struct UncRow {
    double u[3] = {}, U[3] = {}, k[3] = {};
    std::string table, json;
};
// Evaluates the uncertainty of job's results at the SI inputs si[Q_count];
// throws InputError on a correlation the engine refuses.
using UncFn = void (*)(const Job& job, const double* si, const UncSettings& unc, bool budget,
                       UncRow& out);

struct Settings {
    OutputTarget out;
    int digits = 0;
    bool excel = false;
    bool strict = false;
    bool meta = true;
    Missing missing = Missing::Error;
    std::string group;                   // --group COLUMN
    std::vector<std::string> arguments;  // the command line, for the record
    bool verify = false;                 // compare with the file's result columns
    OutputPolicy policy;                 // --force, --in-place, --clean
    std::string sign_key;                // --sign KEY: the record is signed
    int decimal = 0;                     // --decimal: 0 as the input, 1 point, 2 comma
    int input_decimal = 0;  // the input's: 0 from its rows, 1 --decimal-point, 2 --decimal-comma
    std::vector<std::string> fill_down;  // --fill-down COLUMN
    std::string command;                 // "kavlon density"
    const UncSettings* unc = nullptr;    // uncertainty columns when unc->on
    UncFn unc_fn = nullptr;
};

// Runs the job; returns the exit status (0; 3 when the library returned a
// non-zero status for some state; 4 when verify found rows that differ).
// Throws InputError and IoError.
int run(const Job& job, const GivenSet& given, Input* input, const Settings& settings);

Format choose_format(const OutputTarget& out);
// The result columns in their order, name and unit ("" for none): each
// result, and with uncertainties u(X), U(X) in its unit and k(X) beside it.
std::vector<std::pair<std::string, std::string>> result_headers(const Job& job, const Settings& s);
const char* status_name(std::int32_t status);
const char* status_meaning(std::int32_t status);

}  // namespace kcli
