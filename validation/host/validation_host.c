/*
 * validation_host.c - the calls of the validation report, made through
 * Kavlon.dll by a real Windows program (32-bit or 64-bit, run natively or
 * under Wine).
 *
 * The program loads the DLL named on its command line, binds the sixteen
 * exports by name and answers one request per line on standard input, one
 * line per request on standard output.  Every double crosses as the 16 hex
 * digits of its bit pattern, so nothing is lost or rounded in transit:
 *
 *   call NAME IN... OUT...   IN: the export's inputs (doubles as bits; the
 *                            mode of LFEQall as a decimal integer); OUT: the
 *                            initial bits of each out-pointer's double
 *     -> STATUS OUT...       the status and the bits of each out double
 *   info                     Info, its box read and closed by a second thread
 *     -> STATUS HEXTEXT      the status and the box's text as hex bytes
 *   fp MXCSR X87             the caller's floating-point state for the calls
 *                            that follow, as a host would set it: MXCSR and
 *                            the x87 control word (hex; the status flags of
 *                            both cleared first)
 *     -> ok
 *   fpget                    the state as it is now (flags left out)
 *     -> MXCSR X87
 *   quit
 *
 * The signatures are written here from the library's documented interface,
 * independently of its header: this program checks the calling convention
 * (stdcall in the 32-bit build) as every host compiled elsewhere meets it.
 */
#include <windows.h>
#include <xmmintrin.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN64)
#define KCALL
#else
#define KCALL __stdcall
#endif

typedef int32_t(KCALL *F_D1_O1)(double, double *);
typedef int32_t(KCALL *F_D3_O1)(double, double, double, double *);
typedef int32_t(KCALL *F_D4_O1)(double, double, double, double, double *);
typedef int32_t(KCALL *F_D5_O1)(double, double, double, double, double, double *);
typedef int32_t(KCALL *F_D8_O1)(double, double, double, double, double, double, double, double,
                                double *);
typedef int32_t(KCALL *F_D8_O3)(double, double, double, double, double, double, double, double,
                                double *, double *, double *);
typedef int32_t(KCALL *F_D2_O0)(double, double);
typedef int32_t(KCALL *F_D0_O2)(double *, double *);
typedef int32_t(KCALL *F_VOID)(void);
typedef int32_t(KCALL *F_LFE)(double, double, double, double, double, double, double, int32_t,
                              double, double, double, double, double, double, double *, double *,
                              double *);

enum Kind { D1_O1, D3_O1, D4_O1, D5_O1, D8_O1, D8_O3, D2_O0, D0_O2, VOID0, LFE };

static const struct {
    const char *name;
    enum Kind kind;
    int inputs, outputs;
} Exports[] = {
    {"DensityAir", D3_O1, 3, 1},
    {"DensityAir2", D3_O1, 3, 1},
    {"ViscosityDryAirKW", D1_O1, 1, 1},
    {"ViscosityDryAirKW2", D1_O1, 1, 1},
    {"ViscosityHumAirKW", D3_O1, 3, 1},
    {"ViscosityHumAirKW2", D3_O1, 3, 1},
    {"NozzleQvPTB", D5_O1, 5, 1},
    {"NozzleQmPTB", D5_O1, 5, 1},
    {"NozzleQnPTB", D8_O1, 8, 1},
    {"NozzleQallPTB", D8_O3, 8, 3},
    {"NozzleSetCalConditions", D2_O0, 2, 0},
    {"NozzleGetCalConditions", D0_O2, 0, 2},
    {"Info", VOID0, 0, 0},
    {"DensityAirH", D5_O1, 5, 1},
    {"ViscosityHumAirKWH", D4_O1, 4, 1},
    {"LFEQall", LFE, 14, 3},
};
#define EXPORT_COUNT (sizeof Exports / sizeof Exports[0])

static FARPROC Bound[EXPORT_COUNT];

/* The bits of `hex` into *x by memcpy: never through a double returned by
 * value, which the 32-bit convention passes through the x87 unit (and so
 * would quieten a signalling NaN). */
static void from_bits(const char *hex, double *x) {
    uint64_t b = 0;
    for (const char *c = hex; *c; ++c) {
        const int v = (*c >= '0' && *c <= '9') ? *c - '0'
                      : (*c >= 'a' && *c <= 'f') ? *c - 'a' + 10
                      : (*c >= 'A' && *c <= 'F') ? *c - 'A' + 10
                                                 : -1;
        if (v < 0) {
            fprintf(stderr, "validation_host: not a bit pattern: %s\n", hex);
            exit(2);
        }
        b = (b << 4) | (uint64_t)v;
    }
    memcpy(x, &b, sizeof *x);
}

static void put_bits(const double *x) {
    uint64_t b;
    memcpy(&b, x, sizeof b);
    printf(" %016llx", (unsigned long long)b);
}

/* Info's box: found by its caption among this process's windows, its text
 * read, OK pressed. */
static char BoxText[8192];
static int BoxFound;

static BOOL CALLBACK read_child(HWND hwnd, LPARAM param) {
    (void)param;
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && (GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
        char text[sizeof BoxText];
        if (GetWindowTextA(hwnd, text, sizeof text) > 0) memcpy(BoxText, text, sizeof text);
    }
    return TRUE;
}

static BOOL CALLBACK find_box(HWND hwnd, LPARAM param) {
    DWORD process = 0;
    char title[64] = "";
    GetWindowThreadProcessId(hwnd, &process);
    GetWindowTextA(hwnd, title, sizeof title);
    if (process == GetCurrentProcessId() && IsWindowVisible(hwnd) &&
        strcmp(title, "KAVLON.DLL INFO") == 0) {
        *(HWND *)param = hwnd;
        return FALSE;
    }
    return TRUE;
}

static DWORD WINAPI watcher(LPVOID param) {
    (void)param;
    for (int tries = 0; tries < 1200; ++tries) {
        HWND box = NULL;
        EnumWindows(find_box, (LPARAM)&box);
        if (box != NULL) {
            BoxFound = 1;
            EnumChildWindows(box, read_child, 0);
            const HWND ok = GetDlgItem(box, IDOK);
            if (ok != NULL)
                SendMessageA(ok, BM_CLICK, 0, 0);
            else
                PostMessageA(box, WM_CLOSE, 0, 0);
            return 0;
        }
        Sleep(50);
    }
    return 1;
}

static void info(void) {
    BoxText[0] = '\0';
    BoxFound = 0;
    HANDLE thread = CreateThread(NULL, 0, watcher, NULL, 0, NULL);
    const int32_t status = ((F_VOID)(void (*)(void))Bound[12])();
    WaitForSingleObject(thread, 70000);
    CloseHandle(thread);
    printf("%ld ", (long)status);
    for (const unsigned char *c = (const unsigned char *)BoxText; *c; ++c) printf("%02x", *c);
    if (!BoxFound) printf("-");
    printf("\n");
}

static void call(int index, char **tok, int ntok) {
    const int nin = Exports[index].inputs, nout = Exports[index].outputs;
    if (ntok != nin + nout) {
        fprintf(stderr, "validation_host: %s takes %d inputs and %d outputs, got %d values\n",
                Exports[index].name, nin, nout, ntok);
        exit(2);
    }
    double a[14] = {0};
    int32_t mode = 0;
    for (int i = 0; i < nin; ++i) {
        if (Exports[index].kind == LFE && i == 7)
            mode = (int32_t)strtol(tok[i], NULL, 10);
        else
            from_bits(tok[i], &a[i]);
    }
    double o[3] = {0};
    for (int i = 0; i < nout; ++i) from_bits(tok[nin + i], &o[i]);
    const FARPROC f = Bound[index];
    int32_t s = 0;
    switch (Exports[index].kind) {
    case D1_O1: s = ((F_D1_O1)(void (*)(void))f)(a[0], &o[0]); break;
    case D3_O1: s = ((F_D3_O1)(void (*)(void))f)(a[0], a[1], a[2], &o[0]); break;
    case D4_O1: s = ((F_D4_O1)(void (*)(void))f)(a[0], a[1], a[2], a[3], &o[0]); break;
    case D5_O1: s = ((F_D5_O1)(void (*)(void))f)(a[0], a[1], a[2], a[3], a[4], &o[0]); break;
    case D8_O1:
        s = ((F_D8_O1)(void (*)(void))f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], &o[0]);
        break;
    case D8_O3:
        s = ((F_D8_O3)(void (*)(void))f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], &o[0],
                                         &o[1], &o[2]);
        break;
    case D2_O0: s = ((F_D2_O0)(void (*)(void))f)(a[0], a[1]); break;
    case D0_O2: s = ((F_D0_O2)(void (*)(void))f)(&o[0], &o[1]); break;
    case LFE:
        s = ((F_LFE)(void (*)(void))f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], mode, a[8], a[9],
                                       a[10], a[11], a[12], a[13], &o[0], &o[1], &o[2]);
        break;
    case VOID0: break;
    }
    printf("%ld", (long)s);
    for (int i = 0; i < nout; ++i) put_bits(&o[i]);
    printf("\n");
}

/* MXCSR's control bits (rounding, FZ, DAZ, masks) and the x87 control word. */
static void fp_set(unsigned mxcsr, unsigned x87) {
    unsigned short cw = (unsigned short)x87;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
    _mm_setcsr(mxcsr & ~0x3Fu);
}

static void fp_get(void) {
    unsigned short cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    printf("%04x %04x\n", _mm_getcsr() & ~0x3Fu, (unsigned)cw);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: validation_host PATH\\Kavlon.dll\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (dll == NULL) {
        fprintf(stderr, "validation_host: cannot load %s (error %lu)\n", argv[1],
                (unsigned long)GetLastError());
        return 2;
    }
    for (size_t i = 0; i < EXPORT_COUNT; ++i) {
        Bound[i] = GetProcAddress(dll, Exports[i].name);
        if (Bound[i] == NULL) {
            fprintf(stderr, "validation_host: %s does not export %s\n", argv[1], Exports[i].name);
            return 2;
        }
    }
    printf("ready %d\n", (int)(8 * sizeof(void *)));
    fflush(stdout);
    static char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        char *tok[40];
        int n = 0;
        for (char *t = strtok(line, " \r\n"); t && n < 40; t = strtok(NULL, " \r\n")) tok[n++] = t;
        if (n == 0) continue;
        if (strcmp(tok[0], "quit") == 0) break;
        if (strcmp(tok[0], "info") == 0) {
            info();
        } else if (strcmp(tok[0], "fp") == 0 && n == 3) {
            fp_set((unsigned)strtoul(tok[1], NULL, 16), (unsigned)strtoul(tok[2], NULL, 16));
            printf("ok\n");
        } else if (strcmp(tok[0], "fpget") == 0) {
            fp_get();
        } else if (strcmp(tok[0], "call") == 0 && n >= 2) {
            size_t i = 0;
            while (i < EXPORT_COUNT && strcmp(Exports[i].name, tok[1]) != 0) ++i;
            if (i == EXPORT_COUNT) {
                fprintf(stderr, "validation_host: unknown export %s\n", tok[1]);
                return 2;
            }
            call((int)i, tok + 2, n - 2);
        } else {
            fprintf(stderr, "validation_host: unknown request %s\n", tok[0]);
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}
