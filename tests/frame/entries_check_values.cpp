// The check values (tests/checkvalues) through one routine of the exports
// chosen at load: the thirteen computing exports of check_values_test.cpp
// are renamed to kavlon::frame::KAVLON_ENTRIES_VARIANT's routines (baseline
// or fused, src/frame/computing_variants.cpp), so that each of the two, not only the one
// this processor's library chooses, holds every check value bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "air/moist_air.h"
#include "check_values.h"
#include "flow/lfe.h"
#include "frame/computing_exports.h"
#include "kavlon.h"

#define KAVLON_STRING(x) KAVLON_STRING_(x)
#define KAVLON_STRING_(x) #x

namespace {

// The fused routines only where the processor runs them (a visible skip
// elsewhere).
class Setup : public testing::Environment {
  public:
    void SetUp() override {
        __builtin_cpu_init();
        if (std::string(KAVLON_STRING(KAVLON_ENTRIES_VARIANT)) == "fused" &&
            !(__builtin_cpu_supports("avx") && __builtin_cpu_supports("fma")))
            GTEST_SKIP() << "this processor has no FMA: the fused routines cannot run";
    }
};
testing::Environment* const setup = testing::AddGlobalTestEnvironment(new Setup);

}  // namespace

#define KAVLON_V kavlon::frame::KAVLON_ENTRIES_VARIANT
#define DensityAir KAVLON_V::DensityAir
#define DensityAir2 KAVLON_V::DensityAir2
#define DensityAirH KAVLON_V::DensityAirH
#define ViscosityDryAirKW KAVLON_V::ViscosityDryAirKW
#define ViscosityDryAirKW2 KAVLON_V::ViscosityDryAirKW2
#define ViscosityHumAirKW KAVLON_V::ViscosityHumAirKW
#define ViscosityHumAirKW2 KAVLON_V::ViscosityHumAirKW2
#define ViscosityHumAirKWH KAVLON_V::ViscosityHumAirKWH
#define NozzleQvPTB KAVLON_V::NozzleQvPTB
#define NozzleQmPTB KAVLON_V::NozzleQmPTB
#define NozzleQnPTB KAVLON_V::NozzleQnPTB
#define NozzleQallPTB KAVLON_V::NozzleQallPTB
#define LFEQall KAVLON_V::LFEQall
#include "check_values_test.cpp"  // NOLINT: the test itself
