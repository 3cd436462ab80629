// cmd_info.cpp - kavlon info: the library's file path and version, what it
// chose on this processor, and Info.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <climits>
#include <cstdlib>
#endif

#include "kavlon.h"
#include "meta.h"
#include "options.h"
#if defined(KAVLON_TOOL_KERNELS)
#include "kavlon/batch.hpp"
#elif defined(__x86_64__) || defined(__i386__)
#include "cpu/cpu.h"
#endif

namespace kcli {

namespace {

// The file of the loaded library as Info names it: on Linux the loader's
// name (libkavlon.so.1) resolved to the file itself (libkavlon.so.1.2.0),
// so that the tool and Info's message name one path.
std::string loaded_file() {
    std::string file = library_file();
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    char resolved[PATH_MAX];
    if (!file.empty() && realpath(file.c_str(), resolved) != nullptr) file = resolved;
#endif
    return file;
}

// The routine the exports run, the kernels' target and what the processor
// offers, one line each.
void print_choice() {
#if defined(KAVLON_TOOL_KERNELS)
    const kavlon::batch::Dispatch d = kavlon::batch::Choice();
    std::printf("routines: %s\nkernels: %s (this processor runs %s)\nprocessor: %s\n", d.routines,
                d.kernels, d.runs, d.processor);
#elif defined(__x86_64__) || defined(__i386__)
    // The DLL makes its choice from the same reading (cpu/cpu.h).
    const kavlon::cpu::Features f = kavlon::cpu::Read();
    std::printf("routines: %s\nkernels: none (this build has no vector kernels)\n",
                kavlon::cpu::RunsFused(f) ? "fused" : "baseline");
#endif
}

}  // namespace

void setup_info(CLI::App& app, Context& ctx) {
    CLI::App* info = app.add_subcommand("info", "the library's file path and version (Info)");
    info->callback([&ctx]() {
        // The version and file of the library that is loaded, whatever
        // standard output is (console, pipe, file): a message box alone is
        // easily missed, and a script reads this.
        const std::string version = library_version();
        std::printf("Kavlon library %s\n%s\n",
                    version.empty() ? "(version unknown)" : version.c_str(), loaded_file().c_str());
        print_choice();
        std::fflush(stdout);
        std::int32_t st = Info();
        if (st != 0) {
            std::fprintf(stderr, "kavlon info: Info returned %s (%d): %s\n", status_name(st),
                         static_cast<int>(st), status_meaning(st));
            ctx.status = 3;
            return;
        }
        ctx.status = 0;
    });
}

}  // namespace kcli
