// journal.cpp - the lock of a target, the journal of a commit, and the
// commit of a run's files (journal.h).
#include "journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "copy_in.h"
#include "errors.h"
#include "paths.h"
#include "signals.h"
#include "text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kcli {

namespace {

std::string lock_path(const std::string& target) {
    fs::path t = native_path(target);
    std::string name(1, '.');
    name += utf8_path(t.filename());
    name += ".kavlon-lock";
    return utf8_path(t.parent_path() / native_path(name));
}

// The journal's text: "kavlon-commit 2", a line per step ("move" or "copy",
// the temporary file and the target, tab-separated; a tab, a line end and
// a backslash in a name escaped by a backslash), "end".  A journal without its last line was cut by
// the kill that stopped its run before any step: it is ignored.
constexpr const char* kHead = "kavlon-commit 2\n";

[[maybe_unused]] std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '\t' || c == '\n') out.push_back('\\');
        out.push_back(c == '\t' ? 't' : c == '\n' ? 'n' : c);
    }
    return out;
}

[[maybe_unused]] std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The steps of a whole journal (nothing when it is not whole).
[[maybe_unused]] std::vector<Move> parse_journal(const std::string& text) {
    std::vector<Move> moves;
    if (!text.starts_with(kHead) || !text.ends_with("\nend\n")) return moves;
    std::size_t at = std::strlen(kHead);
    const std::size_t stop = text.size() - 4;
    while (at < stop) {
        std::size_t eol = text.find('\n', at);
        std::string_view line(text.data() + at, eol - at);
        at = eol + 1;
        std::size_t t1 = line.find('\t'), t2 = line.rfind('\t');
        if (t1 == std::string_view::npos || t2 == t1) return {};
        std::string_view kind = line.substr(0, t1);
        if (kind != "move" && kind != "copy") return {};
        moves.push_back({unescape(line.substr(t1 + 1, t2 - t1 - 1)), unescape(line.substr(t2 + 1)),
                         kind == "copy"});
    }
    return moves;
}

[[maybe_unused]] bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(native_path(path), ec));
}

#ifndef _WIN32
std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Opens the lock file and locks it (LOCK_EX or LOCK_SH), waiting with a
// note; the lock counts only on the file that is still there (the run
// that held it may have removed it).  -1: no lock file and !create.
int lock_file(const std::string& path, int how, bool create, const std::string& shown,
              const char* command) {
    bool said = false;
    for (;;) {
        int fd = ::open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (!create && errno == ENOENT) return -1;
            throw IoError("cannot write " + shown + ": cannot " + (create ? "create" : "open") +
                          " the lock file " + clean(path) + ": " + std::strerror(errno));
        }
        if (flock(fd, how | LOCK_NB) != 0) {
            if (!said)
                std::fprintf(stderr, "%s: note: waiting for another run that is writing %s\n",
                             command, shown.c_str());
            said = true;
            while (flock(fd, how) != 0 && errno == EINTR) {
            }
        }
        struct stat a, b;
        if (fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
            return fd;
        ::close(fd);
    }
}
#endif

}  // namespace

bool TargetLock::recover(const std::string& target, const std::string& shown, const char* command) {
#ifdef _WIN32
    (void)target, (void)shown, (void)command;
    return false;
#else
    struct stat st;
    if (::stat(lock_path(target).c_str(), &st) != 0 || st.st_size == 0) return false;
    TargetLock lock(target, shown, command);
    return true;
#endif
}

void TargetLock::finish_journal() {
#ifndef _WIN32
    const std::vector<Move> moves = parse_journal(read_all(fd_));
    // The steps are taken as the stopped run would have taken them, and
    // held from signals as it was.
    SignalHold hold;
    std::string done;
    for (const Move& m : moves) {
        if (!exists(m.from)) continue;  // taken before the run was stopped
        if (m.copy) {
            copy_in(m.from, m.to, clean(m.to));
            ::unlink(m.from.c_str());
        } else if (::rename(m.from.c_str(), m.to.c_str()) != 0) {
            throw IoError("cannot complete the commit of an interrupted run: cannot rename " +
                          clean(m.from) + " to " + clean(m.to) + ": " + std::strerror(errno));
        }
        sync_folder(m.to);
        done += (done.empty() ? "" : ", ") + clean(utf8_path(native_path(m.to).filename()));
    }
    // An empty journal, or one cut before its end, is emptied too.
    if (ftruncate(fd_, 0) == 0) fsync(fd_);
    if (!done.empty())
        std::fprintf(
            stderr,
            "%s: note: %s: a run was stopped while putting its files in place; its commit is "
            "completed now (%s)\n",
            command_, shown_.c_str(), done.c_str());
#endif
}

void TargetLock::journal(const std::vector<Move>& moves) {
#ifndef _WIN32
    std::string text = kHead;
    for (const Move& m : moves)
        text += std::string(m.copy ? "copy" : "move") + "\t" + escape(m.from) + "\t" +
                escape(m.to) + "\n";
    text += "end\n";
    bool ok = ftruncate(fd_, 0) == 0 &&
              ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
              fsync(fd_) == 0;
    if (!ok)
        throw IoError("cannot write " + shown_ + ": cannot write the journal " + clean(path_) +
                      ": " + std::strerror(errno));
    // The lock file's own name on the disk, before the first step.
    sync_folder(path_);
#else
    (void)moves;
#endif
}

void TargetLock::done() {
#ifndef _WIN32
    if (ftruncate(fd_, 0) == 0) fsync(fd_);
#endif
}

TargetLock::TargetLock(const std::string& target, const std::string& shown, const char* command)
    : shown_(shown), command_(command) {
    path_ = lock_path(target);
#ifdef _WIN32
    bool said = false;
    for (;;) {
        HANDLE h = CreateFileW(native_path(path_).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                               0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            break;
        }
        DWORD e = GetLastError();
        if (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED)
            throw IoError("cannot write " + shown + ": cannot create the lock file " +
                          clean(path_) + ": " +
                          std::system_category().message(static_cast<int>(e)));
        if (!said)
            std::fprintf(stderr, "%s: note: waiting for another run that is writing %s\n", command,
                         shown.c_str());
        said = true;
        Sleep(20);
    }
#else
    fd_ = lock_file(path_, LOCK_EX, true, shown, command);
    struct stat st;
    if (fstat(fd_, &st) == 0 && st.st_size > 0) finish_journal();  // left by a stopped run
#endif
    slot_ = cleanup_slot(path_);
}

TargetLock::~TargetLock() {
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(handle_));  // FILE_FLAG_DELETE_ON_CLOSE
#else
    unlink(path_.c_str());
    ::close(fd_);
#endif
    release_slot(slot_);
}

PendingCommit::PendingCommit(const std::string& target, const std::string& shown,
                             const char* command) {
#ifndef _WIN32
    fd_ = lock_file(lock_path(target), LOCK_SH, false, shown, command);
    if (fd_ < 0) return;
    for (Move& m : parse_journal(read_all(fd_)))
        if (exists(m.from)) moves_.push_back(std::move(m));
#else
    (void)target, (void)shown, (void)command;
#endif
}

PendingCommit::~PendingCommit() {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#endif
}

std::string PendingCommit::current(const std::string& target) const {
    for (const Move& m : moves_)
        if (absolute_path(target) == absolute_path(m.to) || same_file(m.to, target)) return m.from;
    return target;
}

}  // namespace kcli
