// kavlon_ref.cpp - calls the library's exports directly and prints their
// results exactly, for the tests of the kavlon tool and of the Python
// package to compare against.
//
// Each line of standard input names an export and its arguments, e.g.
//     DensityAir 101325 293.15 0.5
//     LFEQall 250 101325 293.15 0.5 101325 273.15 0 1 1e-6 1 0 0.02 0 0
// and gives one line of output: the status, then each result in C's
// hexadecimal floating-point form (%a), which reads back exactly.  Results
// that the export leaves unwritten print as "-".  The exports are called
// through the adapter generated from the table of the exports
// (tests/common/export_rows.h).  With a file name as its
// argument it reads that file instead (Windows builds under Wine get no
// standard input).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "export_rows.h"
#include "kavlon.h"

namespace {

void print(KavlonStatus st, std::span<const double> r, bool written) {
    std::printf("%d", static_cast<int>(st));
    for (double v : r) {
        if (written)
            std::printf(" %a", v);
        else
            std::printf(" -");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* in_file = argc > 1 ? std::fopen(argv[1], "r") : stdin;
    if (in_file == nullptr) {
        std::fprintf(stderr, "kavlon_ref: cannot open %s\n", argv[1]);
        return 1;
    }
    char buf[4096];
    while (std::fgets(buf, sizeof buf, in_file) != nullptr) {
        std::istringstream in(buf);
        std::string name;
        in >> name;
        if (name.empty()) continue;
        std::vector<double> a;
        std::string tok;
        while (in >> tok)
            a.push_back(std::strtod(tok.c_str(), nullptr));
        a.resize(16, 0.0);
        const kavlon_test::ExportRow* row = kavlon_test::FindExportRow(name);
        if (row == nullptr) {
            std::fprintf(stderr, "kavlon_ref: unknown export %s\n", name.c_str());
            return 2;
        }
        double r[3] = {0, 0, 0};
        const KavlonStatus st = row->call(a.data(), r);
        print(st, std::span<const double>(r, row->nout), row->writesAlways || st == 0);
        std::fflush(stdout);
    }
    return 0;
}
