// A host that loads the shared library at run time, as bench software does:
// dlopen, bind all sixteen exports by name, call them through plain function
// pointers, and find nothing else of the library's insides exported.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>

#include "kavlon.h"

namespace {

int passed = 0, failed = 0;
void Check(bool ok, const char* what) {
    ok ? ++passed : ++failed;
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
}

template <typename F>
F Bind(void* lib, const char* name) {
    void* sym = dlsym(lib, name);
    Check(sym != nullptr, name);
    return reinterpret_cast<F>(sym);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s path/to/libkavlon.so\n", argv[0]);
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    using D3 = KavlonStatus (*)(double, double, double, double*);
    using D1 = KavlonStatus (*)(double, double*);
    using D4 = KavlonStatus (*)(double, double, double, double, double*);
    using D5 = KavlonStatus (*)(double, double, double, double, double, double*);
    using D8 =
        KavlonStatus (*)(double, double, double, double, double, double, double, double, double*);
    using D8x3 = KavlonStatus (*)(double, double, double, double, double, double, double, double,
                                  double*, double*, double*);
    using Set = KavlonStatus (*)(double, double);
    using Get = KavlonStatus (*)(double*, double*);
    using Void = KavlonStatus (*)();
    using Lfe =
        KavlonStatus (*)(double, double, double, double, double, double, double, int32_t, double,
                         double, double, double, double, double, double*, double*, double*);

    const auto densityAir = Bind<D3>(lib, "DensityAir");
    const auto densityAir2 = Bind<D3>(lib, "DensityAir2");
    const auto densityAirH = Bind<D5>(lib, "DensityAirH");
    const auto dry = Bind<D1>(lib, "ViscosityDryAirKW");
    const auto dry2 = Bind<D1>(lib, "ViscosityDryAirKW2");
    const auto hum = Bind<D3>(lib, "ViscosityHumAirKW");
    const auto hum2 = Bind<D3>(lib, "ViscosityHumAirKW2");
    const auto humH = Bind<D4>(lib, "ViscosityHumAirKWH");
    const auto qv = Bind<D5>(lib, "NozzleQvPTB");
    const auto qm = Bind<D5>(lib, "NozzleQmPTB");
    const auto qn = Bind<D8>(lib, "NozzleQnPTB");
    const auto qall = Bind<D8x3>(lib, "NozzleQallPTB");
    const auto set = Bind<Set>(lib, "NozzleSetCalConditions");
    const auto get = Bind<Get>(lib, "NozzleGetCalConditions");
    const auto info = Bind<Void>(lib, "Info");
    const auto lfe = Bind<Lfe>(lib, "LFEQall");
    if (failed != 0) return 1;

    double a = 0, b = 0, c = 0, d = 0;
    Check(densityAir(101325.0, 293.15, 0.5, &a) == 0 && std::fabs(a - 1.1992637) < 1e-7,
          "DensityAir value");
    Check(densityAir2(1013.25, 20.0, 50.0, &b) == 0 && std::fabs(a - b) < 1e-12, "DensityAir2");
    Check(densityAirH(101325.0, 293.15, 0.5, 101325.0, 293.15, &b) == 0 && a == b, "DensityAirH");
    Check(dry(293.15, &a) == 0 && dry2(20.0, &b) == 0 && std::fabs(a - b) < 1e-18, "dry viscosity");
    Check(hum(101325.0, 293.15, 0.5, &a) == 0 && humH(101325.0, 293.15, 293.15, 0.5, &b) == 0 &&
              a == b,
          "humid viscosity");
    Check(hum2(1013.25, 20.0, 50.0, &b) == 0 && std::fabs(a - b) < 1e-18, "ViscosityHumAirKW2");
    Check(qv(100000.0, 293.15, 0.0, 4.0, 1e-7, &a) == 0 && a == 4.0, "NozzleQvPTB");
    Check(qm(100000.0, 293.15, 0.0, 4.0, 1e-7, &b) == 0 && b > 4.0, "NozzleQmPTB");
    Check(qn(100000.0, 293.15, 0.0, 100000.0, 293.15, 0.0, 4.0, 1e-7, &c) == 0 &&
              std::fabs(c - 4.0) < 1e-14,
          "NozzleQnPTB");
    Check(qall(100000.0, 293.15, 0.0, 100000.0, 293.15, 0.0, 4.0, 1e-7, &a, &b, &d) == 0 && d == c,
          "NozzleQallPTB");
    Check(set(1.5, 2.5) == 0 && get(&a, &b) == 0 && a == 1.5 && b == 2.5, "cal conditions");
    // Mode 0 at the reference conditions gives back Y = dp (up to the
    // rounding of (Y*eta_ref)/eta) only with the reference viscosity in
    // place, whatever dlopen ran or did not run.
    Check(lfe(250.0, 101325.0, 294.26, 0.0, 101325.0, 273.15, 0.0, 0, 1.0, 1.0, 0.0, 1.0, 0.0, 0.0,
              &a, &b, &c) == 0 &&
              std::fabs(a - 250.0) <= 250.0 * 2.3e-16,
          "reference viscosity at load");
    Check(info() == 0, "Info");
    // Internal routines and state stay hidden.
    Check(dlsym(lib, "_ZN6kavlon19NozzleCalConditionsE") == nullptr, "NozzleCalConditions hidden");
    Check(dlsym(lib, "_ZN6kavlon5aboutEv") == nullptr, "about hidden");

    dlclose(lib);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
