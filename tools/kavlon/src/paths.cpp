// paths.cpp - UTF-8 names as the system's paths, opening and comparing
// files, the errno of a full disk, symbolic links, durable renames.
#include "paths.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "errors.h"
#include "text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kcli {

#ifdef _WIN32
std::wstring wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
#endif

fs::path native_path(const std::string& s) {
#ifdef _WIN32
    return fs::path(wide(s));
#else
    return fs::path(s);
#endif
}

std::string utf8_path(const fs::path& p) {
#ifdef _WIN32
    std::wstring w = p.wstring();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
#else
    return p.string();
#endif
}

namespace {

fs::path fs_path(const std::string& s) { return native_path(s); }
std::string path_text(const fs::path& p) { return utf8_path(p); }

}  // namespace

void sync_folder(const std::string& target) {
#ifndef _WIN32
    // The rename is on the disk once the folder is: fsync of the folder.
    fs::path dir = fs::path(target).parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
#else
    (void)target;  // MOVEFILE_WRITE_THROUGH
#endif
}

int write_errno(int err, const std::string& path) {
#ifdef _WIN32
    DWORD e = GetLastError();
    if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) return ENOSPC;
    fs::path dir = fs_path(path).parent_path();
    if (dir.empty()) dir = ".";
    ULARGE_INTEGER avail{};
    if (err != ENOSPC && GetDiskFreeSpaceExW(dir.wstring().c_str(), &avail, nullptr, nullptr) &&
        avail.QuadPart < 65536)
        return ENOSPC;
#else
    (void)path;
#endif
    return err;
}

std::string resolve_links(const std::string& path) {
    std::error_code ec;
    fs::path target = fs_path(path);
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        if (hops == 40)
            throw IoError("cannot write " + clean(path) + ": too many levels of symbolic links");
        fs::path next = fs::read_symlink(target, ec);
        if (ec) throw IoError("cannot write " + clean(path) + ": " + ec.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return path_text(target);
}

std::FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

void set_binary(std::FILE* f) {
#ifdef _WIN32
    _setmode(_fileno(f), _O_BINARY);
#else
    (void)f;
#endif
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(fs_path(a), fs_path(b), ec) && !ec;
}

std::string absolute_path(const std::string& path) {
    std::error_code ec;
    fs::path a = fs::absolute(fs_path(path), ec);
    // "./out.csv" and "out.csv" the same (the journal's names are compared).
    return ec ? path : path_text(a.lexically_normal());
}

bool stdin_is(const std::string& path) {
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE || GetFileType(in) != FILE_TYPE_DISK)
        return false;
    if (!GetFileInformationByHandle(in, &a)) return false;
    HANDLE h =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &b);
    CloseHandle(h);
    return ok && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
#else
    struct stat a, b;
    return fstat(0, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
#endif
}

}  // namespace kcli
