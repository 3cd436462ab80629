// force_target.cpp - a library that the tests of the tool's batch preload
// into kavlon (LD_PRELOAD), so that the tool itself carries no test switch.
//
// Before main() it restricts the instruction sets that the library's vector
// kernels may choose from to the one named by KAVLON_TEST_TARGET (Highway's
// name: AVX3, AVX2, SSE4, SSSE3, SCALAR), through Highway's own
// hwy::SetSupportedTargetsForTest in libhwy.so.1, whose choice the kernels
// of the tool follow (src/kernels/dispatch.cpp).  The targets this
// processor runs are the library's own (src/kernels/os_targets.h):
// Highway's detection less the targets whose registers the operating system
// does not save, so that a processor whose OS has not enabled AVX reports
// no AVX target, as the kernels choose none.  A target that the processor
// cannot run is refused (exit status 77) instead of being tried.
// At exit it writes to the file KAVLON_TEST_TARGET_REPORT:
//   processor AVX3 AVX2 SSE4 SCALAR   the targets this processor runs
//   forced AVX2                       the restriction (or "forced none")
//   kernels ran                       a kernel was called ("kernels idle": none was)
#include <hwy/targets.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernels/os_targets.h"

namespace {

std::int64_t processor_targets = 0;
std::string forced = "none";

std::string names(std::int64_t targets) {
    std::string s;
    for (std::int64_t rest = targets; rest != 0; rest &= rest - 1) {
        const std::int64_t bit = rest & -rest;
        s += std::string(s.empty() ? "" : " ") + hwy::TargetName(bit);
    }
    return s;
}

__attribute__((constructor)) void force_target() {
    // Detection first; it also marks Highway's choice as made, which only
    // the kernels' own choice is to do.
    processor_targets = kavlon::kernels::ProcessorTargets();
    hwy::GetChosenTarget().DeInit();
    const char* want = std::getenv("KAVLON_TEST_TARGET");
    if (want == nullptr || *want == '\0') return;
    for (int shift = 0; shift < 63; ++shift) {
        const std::int64_t bit = std::int64_t{1} << shift;
        if (std::strcmp(hwy::TargetName(bit), want) != 0) continue;
        if ((processor_targets & bit) == 0) {
            std::fprintf(stderr, "force_target: this processor does not run %s (it runs %s)\n",
                         want, names(processor_targets).c_str());
            std::_Exit(77);
        }
        hwy::SetSupportedTargetsForTest(bit);
        forced = want;
        return;
    }
    std::fprintf(stderr, "force_target: %s is no target of Highway\n", want);
    std::_Exit(77);
}

__attribute__((destructor)) void report() {
    const char* path = std::getenv("KAVLON_TEST_TARGET_REPORT");
    if (path == nullptr || *path == '\0') return;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) return;
    std::fprintf(f, "processor %s\nforced %s\nkernels %s\n", names(processor_targets).c_str(),
                 forced.c_str(), hwy::GetChosenTarget().IsInitialized() ? "ran" : "idle");
    std::fclose(f);
}

}  // namespace
