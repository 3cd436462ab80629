// files.cpp - opening files, the all-or-nothing output file, signals.
#include "files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "errors.h"
#include "journal.h"
#include "sha256.h"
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

namespace {

#ifdef _WIN32
std::wstring wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
#endif

}  // namespace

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

// Temporary and lock files to remove on a signal: fixed storage, read by
// the handler.
constexpr int kSlots = 8;
char g_temp[kSlots][4096];
std::atomic<bool> g_used[kSlots];

int take_slot(const std::string& path) {
    if (path.size() >= sizeof g_temp[0]) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_used[i].compare_exchange_strong(expected, true)) {
            std::memcpy(g_temp[i], path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}

void free_slot(int& slot) {
    if (slot >= 0) g_used[slot] = false;
    slot = -1;
}

// A hold (SignalHold) in force, and on Windows the signal it deferred.
std::atomic<int> g_holds{0};
#ifdef _WIN32
std::atomic<int> g_deferred{0};
#endif

extern "C" void on_signal(int sig) {
#ifdef _WIN32
    if (g_holds.load() > 0) {
        // The C library resets the handler before calling it.
        std::signal(sig, on_signal);
        g_deferred = sig;
        return;
    }
#endif
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) {
#ifdef _WIN32
            _unlink(g_temp[i]);
#else
            unlink(g_temp[i]);
#endif
        }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

long process_id() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

// The process of that id is running (a run still writing its file).
bool process_alive(long pid) {
    if (pid <= 0) return false;
    if (pid == process_id()) return true;
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return false;
    bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
#else
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// A new file of a name no other run takes (O_EXCL), in folder dir:
// ".BASE.PID.XXXXXXXX.kavlon-tmp".
std::FILE* create_unique(const fs::path& dir, const std::string& base, std::string& name,
                         int slot) {
    std::random_device rd;
    std::mt19937_64 gen(rd() ^ static_cast<std::uint64_t>(
                                   std::chrono::steady_clock::now().time_since_epoch().count()));
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i)
            suffix.push_back(chars[gen() % 36]);
        fs::path p = dir / fs_path("." + base + "." + std::to_string(process_id()) + "." + suffix +
                                   ".kavlon-tmp");
        name = path_text(p);
        // Named for the signal handler before it exists.
        if (slot >= 0 && name.size() < sizeof g_temp[0])
            std::memcpy(g_temp[slot], name.c_str(), name.size() + 1);
#ifdef _WIN32
        int fd = -1;
        _wsopen_s(&fd, p.wstring().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE);
        if (fd >= 0) return _fdopen(fd, "wb");
#else
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fdopen(fd, "wb");
#endif
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

std::string size_text(std::uintmax_t bytes) {
    char buf[32];
    if (bytes >= 1000000)
        std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1000)
        std::snprintf(buf, sizeof buf, "%.0f kB", static_cast<double>(bytes) / 1e3);
    else
        return std::to_string(bytes) + " bytes";
    return buf;
}

// The temporary files that killed runs left beside target: their names
// begin with ".BASE." and end with ".kavlon-tmp", and the run of the
// process id in the name has ended.  Named in a note, removed with clean.
void leftovers(const fs::path& dir, const std::string& base, const std::string& shown,
               const OutputPolicy& policy) {
    const std::string head = "." + base + ".", tail = ".kavlon-tmp";
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = path_text(it->path().filename());
        if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
            !name.ends_with(tail))
            continue;
        std::string_view mid(name);
        mid = mid.substr(head.size(), mid.size() - head.size() - tail.size());  // "PID.XXXXXXXX"
        // "PID.XXXXXXXX" (or an older run's "XXXXXXXX"); anything else is
        // the temporary file of another name (".F.meta.json.PID...").
        auto dot = mid.find('.');
        std::string_view suffix = dot == std::string_view::npos ? mid : mid.substr(dot + 1);
        bool ours = suffix.size() == 8 &&
                    suffix.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") ==
                        std::string_view::npos;
        long pid = 0;
        if (dot != std::string_view::npos)
            for (char c : mid.substr(0, dot))
                pid =
                    c >= '0' && c <= '9' && pid >= 0 && pid < 100000000 ? pid * 10 + (c - '0') : -1;
        if (!ours || pid < 0 || (dot != std::string_view::npos && dot == 0)) continue;
        if (pid > 0 && process_alive(pid)) continue;
        std::error_code sec;
        std::uintmax_t size = fs::file_size(it->path(), sec);
        std::string what = clean(name) + (sec ? std::string() : " (" + size_text(size) + ")");
        if (policy.clean) {
            fs::remove(it->path(), sec);
            std::fprintf(stderr, "%s: note: %s: removed %s, left by an interrupted run\n",
                         policy.command, shown.c_str(), what.c_str());
        } else {
            std::fprintf(stderr,
                         "%s: note: %s: %s was left by an interrupted run; --clean removes it\n",
                         policy.command, shown.c_str(), what.c_str());
        }
    }
}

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

void stop_point(const char* point) {
#ifndef _WIN32
    const char* at = std::getenv("KAVLON_STOP_AT");
    if (at != nullptr && std::strcmp(at, point) == 0) raise(SIGSTOP);
#else
    (void)point;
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

int cleanup_slot(const std::string& path) { return take_slot(path); }

void release_slot(int& slot) { free_slot(slot); }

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

void install_signal_cleanup() {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#ifndef _WIN32
    for (int sig : {SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                    SIGXCPU, SIGXFSZ}) {
        // A signal ignored when the run began (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        std::signal(sig, on_signal);
    }
#endif
}

#ifndef _WIN32
namespace {
sigset_t g_before_hold;
}
#endif

SignalHold::SignalHold() {
    if (g_holds++ > 0) return;
#ifndef _WIN32
    sigset_t all;
    sigfillset(&all);
    // The faults of the program itself cannot be held.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&all, sig);
    sigprocmask(SIG_BLOCK, &all, &g_before_hold);
#endif
}

SignalHold::~SignalHold() {
    if (--g_holds > 0) return;
#ifndef _WIN32
    // A held signal is delivered here.
    sigprocmask(SIG_SETMASK, &g_before_hold, nullptr);
#else
    if (int sig = g_deferred.exchange(0)) on_signal(sig);
#endif
}

OutputFile::OutputFile(const std::string& path, const OutputPolicy& policy)
    : path_(path), policy_(policy) {
    if (path_.empty() || path_ == "-") {
        file_ = stdout;
        set_binary(stdout);
        stdout_ = true;
        return;
    }
    shown_ = clean(path_);
    std::error_code ec;
    // The file a symbolic link names is replaced, the link kept; the
    // record, the lock and the temporary files go beside that file.
    fs::path target = fs_path(resolve_links(path_));
    target_ = path_text(target);
    fs::file_status st = fs::status(target, ec);
    if (fs::is_directory(st)) throw IoError("cannot write " + shown_ + ": it is a directory");
    bool exists = fs::exists(st);
    if (exists && !fs::is_regular_file(st)) {
        // A FIFO, a terminal or a device: written as it is.
        in_place_ = true;
        file_ = open_file(target_, "wb");
        if (file_ == nullptr) throw IoError("cannot write " + shown_ + ": " + std::strerror(errno));
        return;
    }
    if (exists) {
        // Write-protected as cp and the shell see it: no write permission
        // for us, or (for root, whom the system lets write) no write bit
        // for the owner.  Replacing it needs only the folder's permission,
        // so the check is the tool's.
        bool protect = (st.permissions() & fs::perms::owner_write) == fs::perms::none;
#ifndef _WIN32
        protect = protect || access(target_.c_str(), W_OK) != 0;
#endif
        if (protect && !policy_.force)
            throw IoError("cannot write " + shown_ +
                          ": it is write-protected (an earlier result?); --force replaces it");
        readonly_ = protect;
#ifdef _WIN32
        HANDLE h = CreateFileW(wide(target_).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info))
            links_ = info.nNumberOfLinks;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
#else
        links_ = static_cast<unsigned long>(fs::hard_link_count(target, ec));
        if (ec) links_ = 1;
#endif
    }
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    TargetLock::recover(target_, shown_, policy_.command);
    leftovers(dir, path_text(target.filename()), shown_, policy_);
    slot_ = take_slot("");
    file_ = create_unique(dir, path_text(target.filename()), temp_, slot_);
    if (file_ == nullptr) {
        int err = errno;
        temp_.clear();
        throw IoError("cannot write " + shown_ + ": cannot create a file in " +
                      clean(path_text(dir)) + ": " + std::strerror(err));
    }
    copy_back_ = links_ > 1 && policy_.in_place;
#ifndef _WIN32
    struct stat sb;
    if (exists && ::stat(target_.c_str(), &sb) == 0) {
        // The replacement keeps the mode and (where allowed) the owner.
        if (fchown(fileno(file_), sb.st_uid, sb.st_gid) != 0) { /* not the owner: keep ours */
        }
        fchmod(fileno(file_), sb.st_mode & 07777);
    }
#endif
}

void copy_in(const std::string& from_path, const std::string& to_path, const std::string& shown) {
    const std::string kept = " (the new content is kept in " + clean(from_path) + ")";
    std::FILE *from = open_file(from_path, "rb"), *to = open_file(to_path, "r+b");
    if (from == nullptr || to == nullptr) {
        int err = errno;
        if (from) std::fclose(from);
        if (to) std::fclose(to);
        throw IoError("cannot write " + shown + " in place: " + std::strerror(err) + kept);
    }
    Sha256 a, b;
    std::vector<char> buf(1 << 20);
    std::uintmax_t total = 0;
    bool ok = true;
    for (std::size_t n; ok && (n = std::fread(buf.data(), 1, buf.size(), from)) > 0; total += n) {
        a.update(buf.data(), n);
        ok = std::fwrite(buf.data(), 1, n, to) == n;
    }
    ok = ok && std::fflush(to) == 0;
    int err = errno;
    std::fclose(from);
#ifndef _WIN32
    if (ok)
        ok = ftruncate(fileno(to), static_cast<off_t>(total)) == 0 && fsync(fileno(to)) == 0,
        err = errno;
#else
    if (ok)
        ok =
            _chsize_s(_fileno(to), static_cast<long long>(total)) == 0 && _commit(_fileno(to)) == 0,
        err = errno;
#endif
    std::fclose(to);
    if (!ok)
        throw IoError("cannot write " + shown + " in place: " + std::strerror(err ? err : EIO) +
                      kept);
    std::FILE* back = open_file(to_path, "rb");
    for (std::size_t n; back && (n = std::fread(buf.data(), 1, buf.size(), back)) > 0;)
        b.update(buf.data(), n);
    if (back) std::fclose(back);
    if (a.hex() != b.hex())
        throw IoError("cannot write " + shown + " in place: it reads back changed" + kept);
}

OutputFile::~OutputFile() {
    if (stdout_) return;
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(fs_path(temp_), ec);
    }
    free_slot(slot_);
}

std::string OutputFile::failure_note() const {
    if (stdout_ || in_place_) return {};
    // The earlier file was not touched: say so.
    std::error_code ec;
    return fs::exists(fs_path(target_), ec) ? " (the earlier " + shown_ + " is left as it was)"
                                            : std::string();
}

void OutputFile::fail(int err) {
    throw IoError("cannot write " + (stdout_ ? std::string("the output") : shown_) + ": " +
                  std::strerror(err) + failure_note());
}

void OutputFile::finish() {
    if (stdout_) {
        if (std::fflush(stdout) != 0) fail(errno);
        return;
    }
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    bool ok = std::fflush(f) == 0;
    int err = errno;
#ifdef _WIN32
    if (ok && !in_place_ && _commit(_fileno(f)) != 0) ok = false, err = errno;
#else
    if (ok && !in_place_ && fsync(fileno(f)) != 0 && errno != EINVAL) ok = false, err = errno;
#endif
    if (std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (!ok) fail(write_errno(err ? err : EIO, target_));
}

void OutputFile::commit() {
    if (stdout_ || in_place_) return;
    std::error_code ec;
    if (copy_back_) {
        // --in-place: the complete new content into the file itself, so
        // that every link sees it; the temporary file is removed only when
        // the file reads back equal to it.
        copy_in(temp_, target_, shown_);
        fs::remove(fs_path(temp_), ec);
    } else {
#ifdef _WIN32
        if (readonly_) SetFileAttributesW(wide(target_).c_str(), FILE_ATTRIBUTE_NORMAL);
        // Another process that has the target open for a moment (a second
        // run looking at it, a virus scanner, an indexer) makes the rename
        // fail with access denied: it is tried again for up to 5 s.
        for (int attempt = 0;; ++attempt) {
            if (MoveFileExW(wide(temp_).c_str(), wide(target_).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                break;
            DWORD e = GetLastError();
            if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt == 250)
                throw IoError("cannot write " + shown_ + ": " +
                              std::system_category().message(static_cast<int>(e)));
            Sleep(20);
        }
#else
        if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
#endif
        if (links_ > 1)
            std::fprintf(stderr,
                         "%s: warning: %s had %s links; the other names keep the earlier content "
                         "(--in-place writes through every link)\n",
                         policy_.command, shown_.c_str(), std::to_string(links_).c_str());
    }
    temp_.clear();
    free_slot(slot_);
    sync_folder(target_);
}

}  // namespace kcli
