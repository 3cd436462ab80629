// io_baseline.cpp - the batch path of the kavlon tool without the library:
// reads a CSV of states, parses every column and writes the same rows with
// three appended numbers (copies of the first input values), exactly as
// `kavlon nozzle --csv` would, but calls no export.  The time of this program
// is the floor that the tool's batch speed is measured against.
//
// Usage: kavlon_io_baseline INPUT.csv OUTPUT.csv
#include <cstdio>
#include <exception>

#include "run.h"

namespace {

std::int32_t copy_inputs(const double *in, double *out) {
    out[0] = in[kcli::Q_p];
    out[1] = in[kcli::Q_T];
    out[2] = in[kcli::Q_rh];
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kavlon_io_baseline INPUT.csv OUTPUT.csv\n");
        return 2;
    }
    try {
        using namespace kcli;
        std::vector<Q> all;
        for (int i = 0; i < Q_count; ++i) all.push_back(static_cast<Q>(i));
        Input input = open_input(argv[1], all, {}, "kavlon_io_baseline");
        Job job{"kavlon_io_baseline", "copy", {}, copy_inputs, false,
                {{"Qv[m3/h]", "Qv", "m3/h"}, {"Qm[kg/h]", "Qm", "kg/h"}, {"Qn[m3/h]", "Qn", "m3/h"}}, false};
        std::array<std::optional<Given>, Q_count> given;
        OutputSpec out;
        out.path = argv[2];
        out.format = Format::Csv;
        return run(job, given, &input, out);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavlon_io_baseline: %s\n", e.what());
        return 1;
    }
}
