// cmd_info.cpp - kavlon info: the library's file path and version, what it
// chose on this processor, and Info.
#include <CLI/CLI.hpp>

#include <cstdio>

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
                    version.empty() ? "(version unknown)" : version.c_str(),
                    library_file().c_str());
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
