/*
 * load_env_host.c - loads the library from a thread whose floating-point
 * control is hostile (round toward zero, flush-to-zero, 24-bit x87, unmasked
 * exceptions, ...), as a host with such settings does, then checks:
 *   - loading neither trapped nor changed the thread's control bits;
 *   - the reference viscosity is the one of the default environment:
 *     LFEQall in mode 0 at the reference conditions (101325 Pa, 294.26 K,
 *     rh 0) with Y = 1 (s = 0, c0 = d = 1) gives Qv = (1*eta_ref)/eta,
 *     exactly 1 only when the viscosity it computes now, in the default
 *     environment, equals the reference constant.
 *   - on Windows: the host itself has not loaded USER32, and loading the
 *     DLL does not load it either (USER32's initialisation runs the window
 *     system's code in the thread's environment, which traps where the host
 *     has unmasked inexact: x87=0x0040, mxcsr=0xE040).
 *
 * Usage: load_env_host LIBRARY ENV   (ENV as for kavlon_states: mxcsr=0x7F80 ...)
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "host_fpenv.h"
#include "kavlon.h"

typedef KavlonStatus(KAVLON_CALL *LfeFn)(double, double, double, double, double, double, double,
                                         int32_t, double, double, double, double, double,
                                         double, double *, double *, double *);

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY ENV\n", argv[0]);
        return 2;
    }
    const HostEnv initial = host_env_get();
    HostEnv hostile = initial;
    if (!host_env_parse(argv[2], &hostile)) {
        fprintf(stderr, "%s: not a control register of this processor\n", argv[2]);
        return 2;
    }
#if defined(_WIN32)
    if (GetModuleHandleA("user32.dll") != NULL) {
        fprintf(stderr, "the host has loaded USER32 itself: the test would show nothing\n");
        return 2;
    }
    host_env_set(hostile);
    HMODULE lib = LoadLibraryA(argv[1]);
    const HostEnv after = host_env_get();
    host_env_set(initial);
    if (lib == NULL) {
        fprintf(stderr, "LoadLibraryA(%s) failed: %lu\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    if (GetModuleHandleA("user32.dll") != NULL) {
        fprintf(stderr, "FAIL: loading %s loaded USER32\n", argv[1]);
        return 1;
    }
    LfeFn lfe;
    {
        FARPROC f = GetProcAddress(lib, "LFEQall");
        memcpy(&lfe, &f, sizeof lfe);
    }
#else
    host_env_set(hostile);
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const HostEnv after = host_env_get();
    host_env_set(initial);
    if (lib == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    LfeFn lfe;
    {
        void *f = dlsym(lib, "LFEQall");
        memcpy(&lfe, &f, sizeof lfe);
    }
#endif
    int failures = 0;
    if (!host_env_same_control(after, hostile)) {
        fprintf(stderr, "FAIL: loading changed the control bits (x87 %04x mxcsr %08x fpcr %08llx)\n",
                (unsigned)after.x87, (unsigned)after.mxcsr, (unsigned long long)after.fpcr);
        ++failures;
    }
    double qv = -1.0, qm = -1.0, qn = -1.0;
    const KavlonStatus st = lfe(150.0, 101325.0, 294.26, 0.0, 101325.0, 273.15, 0.0, 0, 0.0, 1.0,
                                1.0, 0.0, 0.0, 0.0, &qv, &qm, &qn);
    if (st != StatusOk || qv != 1.0) {
        fprintf(stderr, "FAIL: loaded under %s: status %ld, Qv = %.17g (1 when the reference viscosity is the default one)\n",
                argv[2], (long)st, qv);
        ++failures;
    }
    if (failures == 0) printf("loaded under %s: control kept, reference viscosity as by default\n", argv[2]);
    return failures ? 1 : 0;
}
