// chosen_host - which routine the shared library's loader chose for each
// computing export: loads the library, binds the thirteen by name (dlsym
// answers with the routine that the export's resolver chose) and prints
// each one's offset in the file, after the choice this processor should get
// ("fused" with FMA and AVX, else "baseline").  check_chosen.cmake compares
// the offsets with those of the library's own symbols.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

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
    __builtin_cpu_init();
    const bool fused = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
    std::printf("expect %s\n", fused ? "fused" : "baseline");
    const char* const names[] = {"DensityAir",
                                 "DensityAir2",
                                 "DensityAirH",
                                 "ViscosityDryAirKW",
                                 "ViscosityDryAirKW2",
                                 "ViscosityHumAirKW",
                                 "ViscosityHumAirKW2",
                                 "ViscosityHumAirKWH",
                                 "NozzleQvPTB",
                                 "NozzleQmPTB",
                                 "NozzleQnPTB",
                                 "NozzleQallPTB",
                                 "LFEQall"};
    for (const char* name : names) {
        void* sym = dlsym(lib, name);
        Dl_info info;
        if (sym == nullptr || dladdr(sym, &info) == 0) {
            std::fprintf(stderr, "%s: not found\n", name);
            return 1;
        }
        const auto offset = reinterpret_cast<std::uintptr_t>(sym) -
                            reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        std::printf("%s %llx\n", name, static_cast<unsigned long long>(offset));
    }
    return 0;
}
