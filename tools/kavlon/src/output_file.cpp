// output_file.cpp - the all-or-nothing output file: a temporary file beside
// the target, renamed over it (or copied in) once complete; the temporary
// files of killed runs.
#include "output_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "copy_in.h"
#include "errors.h"
#include "journal.h"
#include "paths.h"
#include "signals.h"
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

fs::path fs_path(const std::string& s) { return native_path(s); }
std::string path_text(const fs::path& p) { return utf8_path(p); }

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
        name_slot(slot, name);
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
    slot_ = cleanup_slot("");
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

OutputFile::~OutputFile() {
    if (stdout_) return;
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(fs_path(temp_), ec);
    }
    release_slot(slot_);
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
    release_slot(slot_);
    sync_folder(target_);
}

}  // namespace kcli
