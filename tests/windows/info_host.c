/*
 * info_host.c - the information message of Kavlon.dll, end to end: the real
 * message box on a (virtual) display, read and answered by a second thread of
 * this host, as a user would see and close it.
 *
 * Usage:
 *   info_host info DLL EXPECTED_PATH   Info of DLL, loaded by that name or
 *                                      path (any file name, any length): the
 *                                      box shows EXPECTED_PATH, whole, and
 *                                      the version entries; Info returns 0
 *   info_host unmasked DLL EXPECTED_PATH
 *                                      the same, called with every x87 and
 *                                      SSE exception unmasked (x87 control
 *                                      word 0x0000, MXCSR 0x0000), which the
 *                                      call gives back unchanged
 *   info_host unicode DLL              Info of a copy of DLL in a folder
 *                                      named outside the ANSI code page
 *                                      ("测试", made beside DLL): the box
 *                                      shows that path, whole
 *   info_host error DLL COPY           COPY is made from DLL without its
 *                                      version resource: the error box;
 *                                      Info returns -1
 *   info_host version DLL              the version resource of DLL, read
 *                                      through the Windows version API
 *
 * This program carries no version resource of its own, so that a library
 * that took this program's version information for its own would fail.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "call_export.h"
#include "check.h"
#include "host_fpenv.h"
#include "version_data.h"


static const char Caption[] = "KAVLON.DLL INFO";

/* Room for the longest path a test uses and the message around it. */
#define TEXT_CHARS 4096

/* Loads `name` (ANSI, of any length) through the wide API, which takes paths
 * longer than MAX_PATH. */
static HMODULE load(const char *name) {
    WCHAR wide[TEXT_CHARS];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, TEXT_CHARS) == 0) return NULL;
    return LoadLibraryW(wide);
}

/* UTF-16 text as UTF-8, for comparing and printing ("" when it fails). */
static void to_utf8(const WCHAR *wide, char *out, int size) {
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, NULL, NULL) == 0) out[0] = '\0';
}

/* What the watcher thread saw of the box. */
typedef struct {
    int found;
    HWND owner;
    char text[TEXT_CHARS]; /* the message text, as UTF-8 */
    int texts;           /* static controls with text */
    int icons;           /* visible icon controls showing an icon */
    HICON icon;          /* the icon shown */
    int buttons;         /* push buttons */
    int okButton;        /* one of them is IDOK */
} Seen;

static BOOL CALLBACK child(HWND hwnd, LPARAM param) {
    Seen *seen = (Seen *)param;
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    if (lstrcmpiA(cls, "Static") == 0) {
        if ((style & SS_TYPEMASK) == SS_ICON) {
            const HICON icon = (HICON)SendMessageA(hwnd, STM_GETICON, 0, 0);
            if (IsWindowVisible(hwnd) && icon != NULL) {
                ++seen->icons;
                seen->icon = icon;
            }
        } else {
            WCHAR text[TEXT_CHARS];
            const int n = GetWindowTextW(hwnd, text, TEXT_CHARS);
            if (n > 0) {
                ++seen->texts;
                to_utf8(text, seen->text, sizeof seen->text);
            }
        }
    } else if (lstrcmpiA(cls, "Button") == 0) {
        ++seen->buttons;
        if (GetDlgCtrlID(hwnd) == IDOK) seen->okButton = 1;
    }
    return TRUE;
}

/* The visible top-level window of this process titled Caption (other
 * programs on the same display may show a box of the same title). */
static BOOL CALLBACK top_level(HWND hwnd, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char title[64] = "";
    GetWindowTextA(hwnd, title, sizeof title);
    if (process == GetCurrentProcessId() && IsWindowVisible(hwnd) && strcmp(title, Caption) == 0) {
        *(HWND *)param = hwnd;
        return FALSE;
    }
    return TRUE;
}

/* Waits for the box (up to a minute: Wine's first window on a fresh
 * display can be slow), records what it shows, and presses OK. */
static DWORD WINAPI watcher(LPVOID param) {
    Seen *seen = (Seen *)param;
    for (int tries = 0; tries < 1200; ++tries) {
        HWND box = NULL;
        EnumWindows(top_level, (LPARAM)&box);
        if (box != NULL) {
            seen->found = 1;
            seen->owner = GetWindow(box, GW_OWNER);
            EnumChildWindows(box, child, (LPARAM)seen);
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

/* The floating-point control of the call: the thread's own, or every x87
 * and SSE exception unmasked. */
static int unmasked = 0;

/* Calls Info of `dll` through the stdcall path with the stack check, while
 * the watcher answers the box. */
static int32_t info(HMODULE dll, Seen *seen) {
    const FARPROC fn = GetProcAddress(dll, "Info");
    CHECK(fn != NULL, "Info not exported");
    if (fn == NULL) return 1;
    const HANDLE thread = CreateThread(NULL, 0, watcher, seen, 0, NULL);
    int32_t imbalance = 12345;
    const HostEnv before = host_env_get();
    HostEnv during = before;
    host_env_parse("x87=0x0000", &during);
    host_env_parse("mxcsr=0x0000", &during);
    if (unmasked) host_env_set(during);
    const int32_t status = call_export((const void *)fn, NULL, 0, &imbalance);
    const HostEnv after = host_env_get();
    host_env_set(before);
    if (unmasked)
        CHECK(host_env_same_control(after, during), "Info left x87 %04lx, MXCSR %08lx", (unsigned long)after.x87,
              (unsigned long)after.mxcsr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CHECK(imbalance == 0, "Info: stack pointer off by %ld bytes", (long)imbalance);
    CHECK(seen->found, "no window titled \"%s\" appeared", Caption);
    CHECK(seen->owner == NULL, "the box has an owner window");
    CHECK(seen->texts == 1, "%d text controls in the box", seen->texts);
    CHECK(seen->buttons == 1 && seen->okButton, "%d buttons, OK among them: %d", seen->buttons, seen->okButton);
    return status;
}

/* Compares two texts line by line ("\n" separated), reporting the first
 * difference. */
static void compare_lines(const char *seen, const char *expected) {
    int line = 1;
    for (;;) {
        const char *a = strchr(seen, '\n'), *b = strchr(expected, '\n');
        const size_t na = a ? (size_t)(a - seen) : strlen(seen), nb = b ? (size_t)(b - expected) : strlen(expected);
        if (na != nb || memcmp(seen, expected, na) != 0 || (a == NULL) != (b == NULL)) {
            CHECK(0, "line %d of the message is \"%.*s\", expected \"%.*s\"", line, (int)na, seen, (int)nb, expected);
            return;
        }
        if (a == NULL) return;
        seen = a + 1;
        expected = b + 1;
        ++line;
    }
}

/* Info of the library `dll`, loaded from `expectedPath` (UTF-8). */
static int check_info(HMODULE dll, const char *dllName, const char *expectedPath) {
    WCHAR wideLoaded[TEXT_CHARS];
    char loaded[3 * TEXT_CHARS];
    const DWORD n = GetModuleFileNameW(dll, wideLoaded, TEXT_CHARS);
    to_utf8(wideLoaded, loaded, sizeof loaded);
    CHECK(n > 0 && n < TEXT_CHARS && lstrcmpiA(loaded, expectedPath) == 0, "loaded %s, expected %s", loaded,
          expectedPath);
    /* Under another file name no module "KAVLON.DLL" is loaded: the library
     * must find itself by its own handle. */
    const char *base = strrchr(expectedPath, '\\');
    base = base != NULL ? base + 1 : expectedPath;
    if (lstrcmpiA(base, "Kavlon.dll") != 0)
        CHECK(GetModuleHandleA("KAVLON.DLL") == NULL, "a module KAVLON.DLL is loaded");

    Seen seen = {0};
    const int32_t status = info(dll, &seen);
    CHECK(status == 0, "Info returned %ld", (long)status);
    CHECK(seen.icons == 0, "the information box shows an icon");

    /* The path; the description; "Version " and the file version; an empty
     * line, the company's lines; an empty line, the comment lines; a final
     * line feed.  Multi-line entries keep their CR LF. */
    char expected[3 * TEXT_CHARS];
    snprintf(expected, sizeof expected, "%s\n%s\nVersion 1.20\n\n%s\n\n%s\n", expectedPath,
             KAVLON_VI_FILEDESCRIPTION, KAVLON_VI_COMPANYNAME, KAVLON_VI_COMMENTS);
    compare_lines(seen.text, expected);
    CHECK(strcmp(seen.text, expected) == 0, "message differs from the expected text");
    printf("Info of %s, status %ld:\n%s", dllName, (long)status, seen.text);
    return failures ? 1 : 0;
}

static int run_info(const char *dllName, const char *expectedPath) {
    const HMODULE dll = load(dllName);
    CHECK(dll != NULL, "loading %s failed", dllName);
    if (dll == NULL) return 1;
    /* The expected path from the command line (ANSI) as UTF-8. */
    WCHAR wide[TEXT_CHARS];
    char expected[3 * TEXT_CHARS];
    CHECK(MultiByteToWideChar(CP_ACP, 0, expectedPath, -1, wide, TEXT_CHARS) > 0, "%s", expectedPath);
    to_utf8(wide, expected, sizeof expected);
    return check_info(dll, dllName, expected);
}

/* A copy of `dllName` in the folder "测试" (U+6D4B U+8BD5) beside it, which
 * no ANSI code page of Western Europe can name, loaded by its wide path. */
static int run_unicode(const char *dllName) {
    WCHAR source[TEXT_CHARS], folder[TEXT_CHARS], copy[TEXT_CHARS];
    WCHAR *file = NULL;
    CHECK(MultiByteToWideChar(CP_ACP, 0, dllName, -1, copy, TEXT_CHARS) > 0, "%s", dllName);
    CHECK(GetFullPathNameW(copy, TEXT_CHARS, source, &file) > 0 && file != NULL, "no full path of %s", dllName);
    if (failures) return 1;
    const size_t dir = (size_t)(file - source);
    memcpy(folder, source, dir * sizeof(WCHAR));
    lstrcpyW(folder + dir, L"\u6D4B\u8BD5");
    CHECK(CreateDirectoryW(folder, NULL) || GetLastError() == ERROR_ALREADY_EXISTS, "folder not made");
    lstrcpyW(copy, folder);
    lstrcatW(copy, L"\\Kavlon.dll");
    CHECK(CopyFileW(source, copy, FALSE), "copy into the folder failed");
    /* The folder's name indeed has no ANSI form here. */
    char ansi[TEXT_CHARS];
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, copy, -1, ansi, sizeof ansi, NULL, &lossy);
    CHECK(lossy, "the ANSI code page names the folder: %s", ansi);
    const HMODULE dll = LoadLibraryW(copy);
    CHECK(dll != NULL, "loading the copy failed");
    if (dll == NULL) return 1;
    char expected[3 * TEXT_CHARS];
    to_utf8(copy, expected, sizeof expected);
    return check_info(dll, expected, expected);
}

/* Makes `copy` from `dll` without its resources (the version resource is the
 * library's only one), through the Windows resource-update API. */
static int copy_without_version(const char *dll, const char *copy) {
    CHECK(CopyFileA(dll, copy, FALSE), "copying %s to %s failed", dll, copy);
    const HANDLE update = BeginUpdateResourceA(copy, TRUE /* delete the existing resources */);
    CHECK(update != NULL, "BeginUpdateResourceA(%s) failed", copy);
    if (update == NULL) return 0;
    CHECK(EndUpdateResourceA(update, FALSE), "EndUpdateResourceA(%s) failed", copy);
    DWORD handle = 0;
    CHECK(GetFileVersionInfoSizeA(copy, &handle) == 0, "%s still has version information", copy);
    return failures == 0;
}

static int run_error(const char *dllName, const char *copyName) {
    if (!copy_without_version(dllName, copyName)) return 1;
    const HMODULE dll = load(copyName);
    CHECK(dll != NULL, "loading %s failed", copyName);
    if (dll == NULL) return 1;

    Seen seen = {0};
    const int32_t status = info(dll, &seen);
    CHECK(status == -1, "Info returned %ld", (long)status);
    CHECK(strcmp(seen.text, "Error in about()!") == 0, "error box text \"%s\"", seen.text);
    /* MB_ICONERROR: the system's error icon, the one LoadIcon gives. */
    CHECK(seen.icons == 1 && seen.icon == LoadIconA(NULL, MAKEINTRESOURCEA(32513) /* IDI_HAND */),
          "%d icons, error icon shown: %d", seen.icons, seen.icon == LoadIconA(NULL, MAKEINTRESOURCEA(32513)));
    printf("Info of %s, status %ld: \"%s\"\n", copyName, (long)status, seen.text);
    return failures ? 1 : 0;
}

static const char Block[] = "\\StringFileInfo\\040704b0\\";

static void expect_entry(const void *block, const char *name, const char *value) {
    char query[128];
    snprintf(query, sizeof query, "%s%s", Block, name);
    char *text = NULL;
    UINT length = 0;
    const BOOL found = VerQueryValueA(block, query, (void **)&text, &length);
    CHECK(found && text != NULL, "no entry %s", name);
    if (found && text != NULL && value != NULL) CHECK(strcmp(text, value) == 0, "%s is \"%s\", expected \"%s\"", name, text, value);
    if (found && text != NULL && value == NULL) CHECK(text[0] != '\0', "%s is empty", name);
}

static int run_version(const char *dllName) {
    const HMODULE dll = LoadLibraryExA(dllName, NULL, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(dll != NULL, "LoadLibraryExA(%s) failed", dllName);
    if (dll == NULL) return 1;
    /* One version resource, ID 1, in German (Germany). */
    CHECK(FindResourceExA(dll, MAKEINTRESOURCEA(16) /* RT_VERSION */, MAKEINTRESOURCEA(1),
                          MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)) != NULL,
          "no version resource 1 in language 0x0407");
    FreeLibrary(dll);

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(dllName, &handle);
    CHECK(size > 0, "no version information");
    if (size == 0) return 1;
    static char block[65536];
    CHECK(size <= sizeof block && GetFileVersionInfoA(dllName, handle, size, block), "version information unreadable");

    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    CHECK(VerQueryValueA(block, "\\", (void **)&fixed, &length) && fixed != NULL, "no fixed file information");
    if (fixed == NULL) return 1;
    CHECK(fixed->dwSignature == 0xFEEF04BD, "signature %08lx", (unsigned long)fixed->dwSignature);
    CHECK(fixed->dwFileVersionMS == 0x00010002 && fixed->dwFileVersionLS == 0x00000000, "file version %08lx %08lx",
          (unsigned long)fixed->dwFileVersionMS, (unsigned long)fixed->dwFileVersionLS);
    CHECK(fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0, "product version %08lx %08lx",
          (unsigned long)fixed->dwProductVersionMS, (unsigned long)fixed->dwProductVersionLS);
    CHECK(fixed->dwFileFlagsMask == 0x3F && fixed->dwFileFlags == 0, "flags %lx/%lx",
          (unsigned long)fixed->dwFileFlagsMask, (unsigned long)fixed->dwFileFlags);
    CHECK(fixed->dwFileOS == 0x40004, "OS %lx", (unsigned long)fixed->dwFileOS);
    CHECK(fixed->dwFileType == 2 && fixed->dwFileSubtype == 0, "type %lu/%lu", (unsigned long)fixed->dwFileType,
          (unsigned long)fixed->dwFileSubtype);
    CHECK(fixed->dwFileDateMS == 0 && fixed->dwFileDateLS == 0, "file date set");

    WORD *translation = NULL;
    CHECK(VerQueryValueA(block, "\\VarFileInfo\\Translation", (void **)&translation, &length) && length == 4 &&
              translation[0] == 0x0407 && translation[1] == 1200,
          "Translation is not 0x0407/1200");

    expect_entry(block, "FileVersion", "1.20");
    expect_entry(block, "InternalName", "KAVLON");
    expect_entry(block, "OriginalFilename", "KAVLON.dll");
    expect_entry(block, "ProductName", "-");
    expect_entry(block, "ProductVersion", "22.01.04 Prerelease");
    expect_entry(block, "FileDescription", KAVLON_VI_FILEDESCRIPTION);
    expect_entry(block, "CompanyName", KAVLON_VI_COMPANYNAME);
    expect_entry(block, "Comments", KAVLON_VI_COMMENTS);
    expect_entry(block, "LegalCopyright", NULL);
    expect_entry(block, "LegalTrademarks", NULL);
    /* Several lines, separated by CR LF and nothing else. */
    for (const char *const *t = (const char *const[]){KAVLON_VI_COMPANYNAME, KAVLON_VI_COMMENTS, NULL}; *t; ++t) {
        const char *crlf = strstr(*t, "\r\n");
        CHECK(crlf != NULL, "\"%s\" has one line", *t);
        for (const char *c = *t; *c; ++c)
            CHECK(*c != '\n' || (c > *t && c[-1] == '\r'), "a line feed without carriage return in \"%s\"", *t);
    }
    return failures ? 1 : 0;
}

int main(int argc, char **argv) {
    if (argc >= 4 && strcmp(argv[1], "info") == 0) return run_info(argv[2], argv[3]);
    if (argc >= 4 && strcmp(argv[1], "unmasked") == 0) {
        unmasked = 1;
        return run_info(argv[2], argv[3]);
    }
    if (argc >= 3 && strcmp(argv[1], "unicode") == 0) return run_unicode(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "error") == 0) return run_error(argv[2], argv[3]);
    if (argc >= 3 && strcmp(argv[1], "version") == 0) return run_version(argv[2]);
    printf("usage: info_host info|unmasked DLL EXPECTED_PATH | unicode DLL | error DLL COPY | version DLL\n");
    return 2;
}
