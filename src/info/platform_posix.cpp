// platform_posix.cpp - the information message's services on Linux and other
// ELF platforms.
//
//   own module         an address inside this library
//   module file name   the library's absolute path, resolved once when the
//                      library is loaded: realpath() of the name that dladdr()
//                      reports, which is the name the host gave dlopen() and
//                      may be relative ("./libkavlon.so").  Resolved later,
//                      after the host has changed its working directory, it
//                      would name some other file or none.
//   version info       the library's own version data (version_data.h),
//                      serialised into a block of zero-terminated pairs
//                      "query path", "value", closed by an empty string
//   message box        caption and text on standard error
#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "info/platform.h"
#include "version_data.h"

namespace kavlon {
namespace {

#define KAVLON_QUERY(name) "\\StringFileInfo\\" KAVLON_VERSION_BLOCK "\\" name

struct Entry {
    const char* query;
    const char* value;
};

constexpr Entry VersionEntries[] = {
    {KAVLON_QUERY("CompanyName"), KAVLON_VI_COMPANYNAME},
    {KAVLON_QUERY("FileDescription"), KAVLON_VI_FILEDESCRIPTION},
    {KAVLON_QUERY("FileVersion"), KAVLON_VI_FILEVERSION},
    {KAVLON_QUERY("InternalName"), KAVLON_VI_INTERNALNAME},
    {KAVLON_QUERY("LegalCopyright"), KAVLON_VI_LEGALCOPYRIGHT},
    {KAVLON_QUERY("LegalTrademarks"), KAVLON_VI_LEGALTRADEMARKS},
    {KAVLON_QUERY("OriginalFilename"), KAVLON_VI_ORIGINALFILENAME},
    {KAVLON_QUERY("ProductName"), KAVLON_VI_PRODUCTNAME},
    {KAVLON_QUERY("ProductVersion"), KAVLON_VI_PRODUCTVERSION},
    {KAVLON_QUERY("Comments"), KAVLON_VI_COMMENTS},
};

#undef KAVLON_QUERY

// The library's absolute path; empty when it could not be resolved.
char OwnPath[PATH_MAX] = "";

void* OwnModule() { return reinterpret_cast<void*>(&OwnPath); }

// Runs when the dynamic loader maps the library, before dlopen() returns or
// main() starts, in the working directory that a relative name refers to.
// In WebAssembly there is no loader and no file: the library is part of the
// module the page carries, which is named instead.
__attribute__((constructor)) void ResolveOwnPath() {
#ifdef __EMSCRIPTEN__
    std::strcpy(OwnPath, "kavlon.html (WebAssembly module)");
#else
    Dl_info info;
    if (dladdr(OwnModule(), &info) == 0 || info.dli_fname == nullptr ||
        realpath(info.dli_fname, OwnPath) == nullptr)
        OwnPath[0] = '\0';
#endif
}

std::uint32_t ModuleFileName(void* module, char* path, std::uint32_t size) {
    if (module != OwnModule() || size == 0) return 0;
    std::size_t n = std::strlen(OwnPath);
    if (n > size) n = size;
    std::memcpy(path, OwnPath, n);
    return static_cast<std::uint32_t>(n);
}

// True when `path` names this library's own file.
bool IsOwnFile(const char* path) { return OwnPath[0] != '\0' && std::strcmp(OwnPath, path) == 0; }

std::uint32_t VersionInfoSize(const char* path, std::uint32_t* handle) {
    *handle = 0;
    if (!IsOwnFile(path)) return 0;
    std::size_t size = 1;  // closing empty string
    for (const Entry& e : VersionEntries)
        size += std::strlen(e.query) + 1 + std::strlen(e.value) + 1;
    return static_cast<std::uint32_t>(size);
}

int VersionInfo(const char* path, std::uint32_t handle, std::uint32_t size, void* block) {
    (void)handle;
    std::uint32_t handleAgain = 0;
    if (size == 0 || VersionInfoSize(path, &handleAgain) != size) return 0;
    char* out = static_cast<char*>(block);
    for (const Entry& e : VersionEntries) {
        for (const char* s : {e.query, e.value}) {
            const std::size_t n = std::strlen(s) + 1;
            std::memcpy(out, s, n);
            out += n;
        }
    }
    *out = '\0';
    return 1;
}

int VersionQuery(const void* block, const char* query, const char** value) {
    const char* at = static_cast<const char*>(block);
    while (*at != '\0') {
        const char* entryValue = at + std::strlen(at) + 1;
        if (std::strcmp(at, query) == 0) {
            *value = entryValue;
            return 1;
        }
        at = entryValue + std::strlen(entryValue) + 1;
    }
    return 0;
}

void MessageBox(const char* text, const char* caption, unsigned style) {
    (void)style;  // no icon on a text stream
    std::fprintf(stderr, "%s\n%s", caption, text);
    const std::size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

void* Allocate(std::size_t size) { return std::malloc(size); }
void Release(void* block) { std::free(block); }

constexpr Platform Posix = {OwnModule,    ModuleFileName, VersionInfoSize, VersionInfo,
                            VersionQuery, MessageBox,     Allocate,        Release};

}  // namespace

const Platform& NativePlatform() { return Posix; }

}  // namespace kavlon
