// A host that loads the library by a relative name from a deep folder (a
// path of more than 255 characters), then changes its working directory to
// a folder that holds another file of the same name, and calls Info: the
// message must name the library's own file, whole, and its version data.
//
// Usage: relative_host LIBRARY WORK_DIR
//   LIBRARY   the built libkavlon.so, copied into WORK_DIR/<deep folder>
//   WORK_DIR  a scratch folder, made afresh
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "version_data.h"

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& what) {
    std::fprintf(stdout, "FAIL: %s\n", what.c_str());
    return 1;
}

// Runs `call` with standard error in `file`; returns what it wrote there.
template <typename F>
std::string CaptureStderr(const fs::path& file, F call) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    call();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIBRARY WORK_DIR\n", argv[0]);
        return 2;
    }
    const fs::path work = fs::absolute(argv[2]);
    fs::remove_all(work);
    fs::path deep = work;
    for (int i = 0; i < 5; ++i)
        deep /= "folder-" + std::to_string(i) + "-" + std::string(50, 'k');
    const fs::path decoy = work / "decoy";
    fs::create_directories(deep);
    fs::create_directories(decoy);
    fs::copy_file(argv[1], deep / "libkavlon.so");
    std::ofstream(decoy / "libkavlon.so") << "not the library\n";

    const std::string own = (fs::canonical(deep) / "libkavlon.so").string();
    if (own.size() <= 255) return Fail("the test folder is not deep enough: " + own);

    if (chdir(deep.c_str()) != 0) return Fail("chdir to the deep folder");
    void* lib = dlopen("./libkavlon.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return Fail(std::string("dlopen: ") + dlerror());
    if (chdir(decoy.c_str()) != 0) return Fail("chdir to the decoy folder");

    using Info = std::int32_t (*)();
    const auto info = reinterpret_cast<Info>(dlsym(lib, "Info"));
    if (info == nullptr) return Fail("Info not exported");
    std::int32_t status = 12345;
    const std::string shown = CaptureStderr(work / "message.txt", [&] { status = info(); });
    dlclose(lib);

    const std::string expected = "KAVLON.DLL INFO\n" + own +
                                 "\n" KAVLON_VI_FILEDESCRIPTION
                                 "\nVersion 1.20\n\n" KAVLON_VI_COMPANYNAME
                                 "\n\n" KAVLON_VI_COMMENTS "\n";
    int failures = 0;
    if (status != 0) failures += Fail("Info returned " + std::to_string(status));
    if (shown != expected) failures += Fail("the message is\n" + shown + "\nexpected\n" + expected);
    std::printf("%s\n", shown.c_str());
    return failures == 0 ? 0 : 1;
}
