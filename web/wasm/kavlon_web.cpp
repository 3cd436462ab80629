// kavlon_web.cpp - the page's entry points into the WebAssembly module.
//
// The module holds the library (src/air, src/flow, src/frame: the exports
// themselves) and the kavlon tool without its main(): the page runs the
// tool's own command line on its in-memory files, so that units, column
// headers, decimal conventions, slip warnings, result formats and the record
// of a run are those of the tool, by the same code.  The state table of the
// build comparison (tests/states/states.c) is built in as well, for the test
// that holds the page's doubles against the native library's, and so is the
// grid of the humidity formulas and the density editions
// (tests/air/humidity_dump.cpp), whose SHA-256 every build gives.
#include <cstdio>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "options.h"

extern "C" int kavlon_states_main(int argc, char** argv);
int kavlon_humidity_dump_main();

extern "C" {

// The tool's command line, argv[0] = "kavlon": its exit status (0 done,
// 1 input or output failed, 2 usage error), its messages on the module's
// standard output and error.
EMSCRIPTEN_KEEPALIVE int kavlon_web_tool(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.emplace_back("kavlon");
    kcli::Context ctx;
    int status;
    try {
        status = kcli::kavlon_main(args, ctx);
    } catch (...) {
        std::fprintf(stderr, "kavlon: error: internal error\n");
        status = 70;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// The state table with `random` pseudo-random states, written to the file
// `path` of the module's file system; the program's exit status.
EMSCRIPTEN_KEEPALIVE int kavlon_web_states(int random, const char* path) {
    std::fflush(stdout);
    if (std::freopen(path, "w", stdout) == nullptr) return 1;
    std::string count = std::to_string(random);
    char name[] = "kavlon_states";
    char* argv[] = {name, count.data(), nullptr};
    const int status = kavlon_states_main(2, argv);
    std::fflush(stdout);
    std::freopen("/dev/tty", "w", stdout);
    return status;
}

// The humidity grid, written to the file `path` of the module's file
// system; the program's exit status.
EMSCRIPTEN_KEEPALIVE int kavlon_web_humidity_dump(const char* path) {
    std::fflush(stdout);
    if (std::freopen(path, "w", stdout) == nullptr) return 1;
    const int status = kavlon_humidity_dump_main();
    std::fflush(stdout);
    std::freopen("/dev/tty", "w", stdout);
    return status;
}

}  // extern "C"

// The shortest exponential form of v that reads back as v, the nearest such
// (ECMA-262 Number::toString rules): the digits of std::to_chars (see
// web/wasm/compat/charconv).
// The text is ASCII, at most 24 characters: written byte by byte, which
// costs a fraction of the general UTF-8 conversion.
EM_JS(void, kavlon_js_shortest, (double v, char* buf, int size), {
    var s = v.toExponential();
    var n = Math.min(s.length, size - 1);
    for (var i = 0; i < n; ++i)
        HEAPU8[buf + i] = s.charCodeAt(i);
    HEAPU8[buf + n] = 0;
});
