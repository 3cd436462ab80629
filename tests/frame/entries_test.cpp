// The two routines of every computing export (src/frame/computing_variants.cpp: the
// baseline build and the build with fused multiply-add for exp), which the
// shared library chooses between at load, give the same doubles, NaN bits
// included, the same statuses, and leave the same outputs untouched.
//
// Over the state table of tests/states (its edge states, NaNs of every
// origin, every status of LFEQall and 4000 random states), in the default
// floating-point environment and in each hostile one: states.c is compiled
// into this test with the thirteen computing exports renamed to comparers,
// which call both routines (each with its own copies of the outputs, filled
// with the table's "untouched" pattern) and count every difference.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "frame/computing_exports.h"
#include "kavlon.h"

namespace {

long compared = 0, differences = 0;

std::uint64_t Bits64(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Both routines on the same arguments; the fused one writes into copies of
// the caller's outputs, the baseline one into the outputs themselves.
template <typename... A>
KavlonStatus Compare(const char* name, KavlonStatus(KAVLON_CALL* baseline)(A...),
                     KavlonStatus(KAVLON_CALL* fused)(A...), A... args) {
    double copies[3];
    double* originals[3];
    int n = 0;
    auto redirect = [&](auto a) {
        if constexpr (std::is_same_v<decltype(a), double*>) {
            copies[n] = *a;
            originals[n] = a;
            return &copies[n++];
        } else {
            return a;
        }
    };
    const std::tuple<A...> fusedArgs{redirect(args)...};  // left to right
    const KavlonStatus fusedStatus = std::apply(fused, fusedArgs);
    const KavlonStatus status = baseline(args...);
    ++compared;
    bool same = status == fusedStatus;
    for (int i = 0; i < n; ++i)
        same = same && Bits64(*originals[i]) == Bits64(copies[i]);
    if (!same && differences++ < 10) {
        std::fprintf(stderr, "%s: baseline status %d, fused %d;", name, static_cast<int>(status),
                     static_cast<int>(fusedStatus));
        for (int i = 0; i < n; ++i)
            std::fprintf(stderr, " %016llx/%016llx",
                         static_cast<unsigned long long>(Bits64(*originals[i])),
                         static_cast<unsigned long long>(Bits64(copies[i])));
        std::fprintf(stderr, "\n");
    }
    return status;
}

#define KAVLON_COMPARER(name, parameters, arguments, fenced)                               \
    KavlonStatus Compare##name parameters {                                                \
        return Compare(#name, &kavlon::frame::baseline::name, &kavlon::frame::fused::name, \
                       KAVLON_EXPAND arguments);                                           \
    }
#define KAVLON_EXPAND(...) __VA_ARGS__
KAVLON_COMPUTING_EXPORTS(KAVLON_COMPARER)
#undef KAVLON_COMPARER

int Discard(const char*, ...) { return 0; }

}  // namespace

#define DensityAir CompareDensityAir
#define DensityAir2 CompareDensityAir2
#define DensityAirH CompareDensityAirH
#define ViscosityDryAirKW CompareViscosityDryAirKW
#define ViscosityDryAirKW2 CompareViscosityDryAirKW2
#define ViscosityHumAirKW CompareViscosityHumAirKW
#define ViscosityHumAirKW2 CompareViscosityHumAirKW2
#define ViscosityHumAirKWH CompareViscosityHumAirKWH
#define NozzleQvPTB CompareNozzleQvPTB
#define NozzleQmPTB CompareNozzleQmPTB
#define NozzleQnPTB CompareNozzleQnPTB
#define NozzleQallPTB CompareNozzleQallPTB
#define LFEQall CompareLFEQall
#define printf Discard
#define main kavlon_states_main
#include "states.c"  // NOLINT: the table itself
#undef main
#undef printf

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/lfe.h"

namespace {

// The environments of the table's runs: the default one, then each hostile
// one of this processor (cmake/KavlonHostileEnvs.cmake).
std::vector<std::string> Environments() {
    std::vector<std::string> out = {"default"};
    const std::string list = KAVLON_TEST_FPENVS;
    for (std::size_t b = 0, e; b < list.size(); b = e + 1) {
        e = list.find(',', b);
        if (e == std::string::npos) e = list.size();
        out.push_back(list.substr(b, e - b));
    }
    return out;
}

bool ProcessorRunsFused() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
}

class EntriesOverStateTable : public testing::TestWithParam<std::string> {};

TEST_P(EntriesOverStateTable, FusedGivesTheBaselineBits) {
    if (!ProcessorRunsFused())
        GTEST_SKIP() << "this processor has no FMA: the fused routines cannot run";
    compared = differences = 0;
    std::string env = GetParam();
    char name[] = "kavlon_states", count[] = "4000";
    char* argv[] = {name, count, env.data(), nullptr};
    EXPECT_EQ(kavlon_states_main(env == "default" ? 2 : 3, argv), 0)
        << "the control settings changed under " << env;
    std::printf("%s: %ld calls compared, %ld differ\n", env.c_str(), compared, differences);
    EXPECT_GT(compared, 13 * 4000);
    EXPECT_EQ(differences, 0) << env;
}

INSTANTIATE_TEST_SUITE_P(Environments, EntriesOverStateTable, testing::ValuesIn(Environments()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string s = param.param;
                             for (char& c : s)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return s;
                         });

}  // namespace
