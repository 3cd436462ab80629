/*
 * abi_host.c - Kavlon.dll seen from a Windows host program, the way Excel,
 * LabVIEW or a test bench binds it: LoadLibraryA, GetProcAddress by name and
 * by ordinal, and calls through plain function pointers.
 *
 * Every call goes through call_export() (call_export.c), which lays out the
 * arguments exactly as the platform's convention prescribes and measures the
 * stack pointer after the return: in the 32-bit build each export must
 * remove exactly its argument bytes (stdcall).
 *
 * Usage: abi_host   (Kavlon.dll is found beside the program or on PATH)
 */
#include <windows.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "call_export.h"
#include "check.h"

/* The export table: name, ordinal, argument kinds in order (d double,
 * i 32-bit int, o pointer to a double) and the bytes a 32-bit caller pushes. */
typedef struct {
    const char *name;
    unsigned ordinal;
    const char *kinds;
    unsigned bytes;
} Export;

static const Export Exports[] = {
    {"DensityAir", 1, "dddo", 28},
    {"DensityAir2", 2, "dddo", 28},
    {"ViscosityDryAirKW", 3, "do", 12},
    {"ViscosityDryAirKW2", 4, "do", 12},
    {"ViscosityHumAirKW", 5, "dddo", 28},
    {"ViscosityHumAirKW2", 6, "dddo", 28},
    {"NozzleQvPTB", 7, "dddddo", 44},
    {"NozzleQmPTB", 8, "dddddo", 44},
    {"NozzleQnPTB", 9, "ddddddddo", 68},
    {"NozzleQallPTB", 10, "ddddddddooo", 76},
    {"NozzleSetCalConditions", 11, "dd", 16},
    {"NozzleGetCalConditions", 12, "oo", 8},
    {"Info", 13, "", 0},
    {"DensityAirH", 14, "dddddo", 44},
    {"ViscosityHumAirKWH", 15, "ddddo", 36},
    {"LFEQall", 16, "dddddddiddddddooo", 120},
};
enum { ExportCount = sizeof Exports / sizeof Exports[0] };

static FARPROC ByName[ExportCount];

static const Export *find(const char *name) {
    for (int i = 0; i < ExportCount; ++i)
        if (strcmp(Exports[i].name, name) == 0) return &Exports[i];
    return NULL;
}

/* Results land in out[0..2]; each starts as a sentinel that no export
 * yields, so that untouched results can be told from written ones. */
static const double Sentinel = -7777.25;
static double out[3];

/* Calls export `name` with the numbers `in` (doubles, and the int of
 * LFEQall, in argument order), the out-pointers pointing to out[0], out[1],
 * out[2] in turn.  Checks the stack pointer; returns the status. */
static int32_t call(const char *name, const double *in) {
    const Export *e = find(name);
    unsigned char image[160];
    uint64_t slots[20];
    unsigned bytes = 0, nslots = 0, nin = 0, nout = 0;
    for (int i = 0; i < 3; ++i) out[i] = Sentinel;
    for (const char *k = e->kinds; *k; ++k) {
        uint64_t slot = 0;
        if (*k == 'd') {
            const double v = in[nin++];
            memcpy(&slot, &v, 8);
            memcpy(image + bytes, &v, 8);
            bytes += 8;
        } else if (*k == 'i') {
            const int32_t v = (int32_t)in[nin++];
            slot = (uint32_t)v;
            memcpy(image + bytes, &v, 4);
            bytes += 4;
        } else {
            double *p = &out[nout++];
            slot = (uint64_t)(uintptr_t)p;
            memcpy(image + bytes, &p, sizeof p);
            bytes += (unsigned)sizeof p;
        }
        slots[nslots++] = slot;
    }
    if (sizeof(void *) == 4) CHECK(bytes == e->bytes, "%s: %u argument bytes, table says %u", name, bytes, e->bytes);

    int32_t imbalance = 12345;
    const void *fn = (const void *)ByName[e - Exports];
    const int32_t status = sizeof(void *) == 4 ? call_export(fn, image, bytes, &imbalance)
                                               : call_export(fn, slots, nslots, &imbalance);
    CHECK(imbalance == 0, "%s: stack pointer off by %ld bytes after the call", name, (long)imbalance);
    return status;
}

static int same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

/* Every written result of a physical state is a finite positive number. */
static void expect_written(const char *name, int n) {
    for (int i = 0; i < n; ++i)
        CHECK(out[i] - out[i] == 0.0 && out[i] > 0.0 && !same_bits(out[i], Sentinel), "%s: result %d = %.17g", name, i,
              out[i]);
}

static void expect_untouched(const char *name) {
    for (int i = 0; i < 3; ++i) CHECK(same_bits(out[i], Sentinel), "%s: result %d written: %.17g", name, i, out[i]);
}

int main(void) {
    HMODULE dll = LoadLibraryA("Kavlon.dll");
    if (dll == NULL) {
        printf("FAIL: LoadLibraryA(\"Kavlon.dll\") failed, error %lu\n", (unsigned long)GetLastError());
        return 1;
    }

    /* Binding: by name and by ordinal, the same function; no decorated
     * alias; nothing beyond the sixteen ordinals. */
    for (int i = 0; i < ExportCount; ++i) {
        const Export *e = &Exports[i];
        ByName[i] = GetProcAddress(dll, e->name);
        const FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(e->ordinal));
        CHECK(ByName[i] != NULL, "%s not exported by name", e->name);
        CHECK(byOrdinal == ByName[i], "%s: ordinal %u gives another function", e->name, e->ordinal);
        char decorated[64];
        snprintf(decorated, sizeof decorated, "%s@%u", e->name, e->bytes);
        CHECK(GetProcAddress(dll, decorated) == NULL, "decorated alias %s exported", decorated);
        snprintf(decorated, sizeof decorated, "_%s@%u", e->name, e->bytes);
        CHECK(GetProcAddress(dll, decorated) == NULL, "decorated alias %s exported", decorated);
    }
    CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(ExportCount + 1)) == NULL, "an export beyond ordinal 16");
    if (failures) return 1;

    /* Flowing state 101325 Pa, 293.15 K, rh 0.5 and a normal state
     * 101325 Pa, 273.15 K, dry; nozzle K = 0.01 m^3/s, k = 1e-9 1/Pa. */
    const double p = 101325.0, T = 293.15, rh = 0.5, pn = 101325.0, Tn = 273.15, rhn = 0.0, K = 0.01, k = 1e-9;

    /* Every computing export with a physical state: status 0, results
     * written, stack balanced. */
    {
        const double a[] = {p, T, rh};
        CHECK(call("DensityAir", a) == 0, "DensityAir status");
        expect_written("DensityAir", 1);
        /* CIPM-81 at 101325 Pa, 20 degC, 50 %: 1.1992637 kg/m^3 (independent
         * evaluation, eight digits). */
        CHECK(fabs(out[0] - 1.1992637) < 1e-7, "DensityAir(101325, 293.15, 0.5) = %.9f", out[0]);
        const double rho = out[0];
        /* 1013.25 hPa, 20 degC, 50 % convert exactly to the same state. */
        const double b[] = {1013.25, 20.0, 50.0};
        CHECK(call("DensityAir2", b) == 0, "DensityAir2 status");
        CHECK(same_bits(out[0], rho), "DensityAir2 %.17g != DensityAir %.17g", out[0], rho);
        /* Humidity measured at the gas's own state: the same density. */
        const double c[] = {p, T, rh, p, T};
        CHECK(call("DensityAirH", c) == 0, "DensityAirH status");
        CHECK(same_bits(out[0], rho), "DensityAirH at its own state %.17g != %.17g", out[0], rho);
    }
    {
        const double a[] = {T};
        CHECK(call("ViscosityDryAirKW", a) == 0, "ViscosityDryAirKW status");
        expect_written("ViscosityDryAirKW", 1);
        CHECK(out[0] > 1.7e-5 && out[0] < 1.9e-5, "ViscosityDryAirKW(293.15) = %g Pa s", out[0]);
        const double b[] = {20.0};
        CHECK(call("ViscosityDryAirKW2", b) == 0, "ViscosityDryAirKW2 status");
        expect_written("ViscosityDryAirKW2", 1);
        const double c[] = {p, T, rh};
        CHECK(call("ViscosityHumAirKW", c) == 0, "ViscosityHumAirKW status");
        expect_written("ViscosityHumAirKW", 1);
        const double eta = out[0];
        const double d[] = {1013.25, 20.0, 50.0};
        CHECK(call("ViscosityHumAirKW2", d) == 0, "ViscosityHumAirKW2 status");
        CHECK(same_bits(out[0], eta), "ViscosityHumAirKW2 %.17g != ViscosityHumAirKW %.17g", out[0], eta);
        const double e[] = {p, T, T, rh};
        CHECK(call("ViscosityHumAirKWH", e) == 0, "ViscosityHumAirKWH status");
        CHECK(same_bits(out[0], eta), "ViscosityHumAirKWH at its own temperature %.17g != %.17g", out[0], eta);
    }
    {
        const double a[] = {p, T, rh, K, k};
        CHECK(call("NozzleQvPTB", a) == 0, "NozzleQvPTB status");
        expect_written("NozzleQvPTB", 1);
        const double qv = out[0];
        CHECK(call("NozzleQmPTB", a) == 0, "NozzleQmPTB status");
        expect_written("NozzleQmPTB", 1);
        const double qm = out[0];
        const double b[] = {p, T, rh, pn, Tn, rhn, K, k};
        CHECK(call("NozzleQnPTB", b) == 0, "NozzleQnPTB status");
        expect_written("NozzleQnPTB", 1);
        const double qn = out[0];
        CHECK(call("NozzleQallPTB", b) == 0, "NozzleQallPTB status");
        CHECK(same_bits(out[0], qv) && same_bits(out[1], qm) && same_bits(out[2], qn),
              "NozzleQallPTB (%.17g, %.17g, %.17g) differs from the single exports", out[0], out[1], out[2]);
    }
    {
        /* Initial calibration conditions, then a stored pair read back. */
        const double none[] = {0};
        CHECK(call("NozzleGetCalConditions", none) == 0, "NozzleGetCalConditions status");
        CHECK(out[0] == 100000.0 && out[1] == 293.15, "initial calibration conditions %.17g %.17g", out[0], out[1]);
        const double a[] = {123456.5, 301.25};
        CHECK(call("NozzleSetCalConditions", a) == 0, "NozzleSetCalConditions status");
        CHECK(call("NozzleGetCalConditions", none) == 0, "NozzleGetCalConditions status");
        CHECK(out[0] == 123456.5 && out[1] == 301.25, "calibration conditions read back %.17g %.17g", out[0], out[1]);
    }
    {
        /* LFEQall: dp, flowing state, normal state, mode, s, d, c0..c3.  The
         * int sits between doubles: a mode or divisor read from the wrong
         * place would not give these statuses. */
        struct {
            double mode, d;
            int32_t status;
        } const cases[] = {{0, 1.0, 0}, {1, 1.0, 0}, {2, 1.0, -400}, {-1, 1.0, -400}, {0, 0.0, -500}, {1, 0.0, -500},
                           {2, 0.0, -400}};
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            const double a[] = {500.0, p, T, rh, pn, Tn, rhn, cases[i].mode, 1.0, cases[i].d, 0.0, 1e-4, 0.0, 0.0};
            const int32_t status = call("LFEQall", a);
            CHECK(status == cases[i].status, "LFEQall mode %g, d %g: status %ld, expected %ld", cases[i].mode,
                  cases[i].d, (long)status, (long)cases[i].status);
            if (cases[i].status == 0)
                expect_written("LFEQall", 3);
            else
                expect_untouched("LFEQall");
        }
    }
    /* Info is called by the message-box test (info_host), which answers the
     * box; its stack balance is checked there through the same path. */

    if (failures == 0) printf("all %d exports bound by name and ordinal, stack balanced on every call\n", ExportCount);
    return failures ? 1 : 0;
}
