// run.h - one calculation over one state (the options) or over every row of
// a CSV input, with the library's export chosen for the given quantities.
#ifndef KAVLON_TOOL_RUN_H
#define KAVLON_TOOL_RUN_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quantity.h"
#include "table.h"

namespace kcli {

// A value given as an option: "--p 1013.25hPa".
struct Given {
    std::string text;      // the number as written
    double raw = 0.0;      // in the given unit
    Unit unit{};
};

// The CSV input: header columns, each a quantity or a column carried through.
struct InputColumn {
    std::string header;
    std::optional<Q> q;
    Unit unit{};
};

struct Input {
    std::unique_ptr<LineReader> reader;
    char delim = ',';
    std::vector<InputColumn> columns;
};

// Reads the header line; columns must name quantities of `accepted` or be in
// `pass`.
Input open_input(const std::string &path, const std::vector<Q> &accepted,
                 const std::vector<std::string> &pass, const std::string &command);

// One export's call: the quantities it reads from in[], its results out[].
using Compute = std::int32_t (*)(const double *in, double *out);

struct Job {
    std::string command;          // "kavlon nozzle", for messages
    const char *export_name;      // "NozzleQallPTB"
    std::vector<Q> inputs;        // what the export takes
    Compute fn;
    bool practical;               // inputs passed in hPa, C and % unconverted
    std::vector<Column> results;  // the names and units of out[]
    bool status_column;
};

struct OutputSpec {
    std::string path;             // empty: standard output
    std::optional<Format> format; // nothing: by the extension of path, else a table
};

// The given quantities and their units, from the options and the header.
using Present = std::array<std::optional<Unit>, Q_count>;

// Runs the job; returns the exit status (0, or 3 when the library returned
// a non-zero status for some state).  Throws InputError and IoError.
int run(const Job &job, const std::array<std::optional<Given>, Q_count> &given, Input *input,
        const OutputSpec &out);

const char *status_name(std::int32_t status);
const char *status_meaning(std::int32_t status);

}  // namespace kcli

#endif
