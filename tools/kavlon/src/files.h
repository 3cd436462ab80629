// files.h - files of the kavlon tool: opening by UTF-8 name on every
// platform, and the output files that replace an earlier result only when
// the new one is complete and on the disk.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kcli {

std::FILE* open_file(const std::string& path, const char* mode);
void set_binary(std::FILE* f);
// The two names denote the same existing file (also through links).
bool same_file(const std::string& a, const std::string& b);
// path made absolute (for the journal of a commit, read by a run that may
// start in another folder).
std::string absolute_path(const std::string& path);
// Standard input is the file path names (same device and inode, or on
// Windows the same volume and file index): "--input - < out.csv".
bool stdin_is(const std::string& path);

// The errno of a failed write of the file path: on Windows a full disk is
// told by the system error or by the volume's free space, where the C
// library's errno may say EINVAL.
int write_errno(int err, const std::string& path);

// How an output file may replace an earlier one.
struct OutputPolicy {
    const char* command = "kavlon";  // for notes and warnings
    bool force = false;              // replace a write-protected file
    bool in_place =
        false;           // a file with several hard links gets the new content through every link
    bool clean = false;  // remove the temporary files that a killed run left
};

// An output file.  "" or "-" is standard output.  A regular file (or a new
// name) is written to a temporary file beside it, named
// ".NAME.PID.XXXXXXXX.kavlon-tmp"; finish() flushes it to the disk
// (fsync) and commit() renames it over the target and syncs the folder, so
// that the earlier file stays whole until the rename, whatever happens
// before it (a signal, SIGKILL, a full disk, a power cut).  The renames of a
// run's files are journalled and held from signals together
// (journal.h: commit_files).
//  - A symbolic link is followed (its target is replaced, the link kept).
//  - The mode and owner of the file it replaces are kept.
//  - A write-protected file is refused unless policy.force.
//  - A file with several hard links: the rename gives the name a new file
//    and the other names keep the earlier content (a warning says so);
//    with policy.in_place the complete new content is copied into the
//    file itself, read back and compared; the temporary file, the only
//    whole copy while the target is being overwritten, is removed after.
//  - A FIFO or a device is written in place.
//  - Temporary files of killed runs on the same target are named in a
//    note (and removed with policy.clean).
class OutputFile {
  public:
    OutputFile(const std::string& path, const OutputPolicy& policy);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    std::FILE* file() { return file_; }
    // A regular file (or a new one): files may be written beside it.
    bool regular() const { return !stdout_ && !in_place_; }
    // The name as the user gave it, for messages.
    const std::string& shown() const { return shown_; }
    // The file that is replaced (symbolic links followed).
    const std::string& target() const { return target_; }
    // " (the earlier F is left as it was)": for the message of a write error.
    std::string failure_note() const;
    // Flushes and closes the temporary file, its content on the disk.
    void finish();
    // Puts the finished file in place (call under a TargetLock).
    void commit();
    // The finished temporary file that commit() renames (empty: none).
    const std::string& temp() const { return temp_; }
    bool renames() const { return !stdout_ && !in_place_ && !copy_back_; }
    // --in-place: commit() copies the finished file into the target.
    bool copies() const { return copy_back_; }

  private:
    [[noreturn]] void fail(int err);
    std::string path_, shown_, target_, temp_;
    OutputPolicy policy_;
    std::FILE* file_ = nullptr;
    bool stdout_ = false, in_place_ = false, copy_back_ = false, readonly_ = false;
    unsigned long links_ = 1;
    int slot_ = -1;
};

// A test hook: with KAVLON_STOP_AT=POINT in the environment the run stops
// itself (SIGSTOP) at that point of its commit, for the tests that kill a
// run there (POSIX only).
void stop_point(const char* point);

// Removes the temporary files on a signal that ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, ...), then ends it by
// the same signal.
void install_signal_cleanup();

// Holds off every signal that can be held (all but SIGKILL, SIGSTOP and the
// faults of the program itself) while it lives: a commit that has begun is
// finished, and a signal that came meanwhile then takes its course.  On
// Windows the C library's SIGINT and SIGTERM handlers are deferred so.
// Holds nest.
class SignalHold {
  public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

// A path for the signal handler to remove (fixed storage); -1: no slot free.
int cleanup_slot(const std::string& path);
void release_slot(int& slot);

// The renames in the folder of path made durable (fsync of the folder).
void sync_folder(const std::string& path);

// The complete content of from copied into the existing file to, so that
// each of its hard links sees it: truncated to its length, synced to the
// disk, read back and compared.  Throws IoError (from is left as it is).
void copy_in(const std::string& from, const std::string& to, const std::string& shown);

// A UTF-8 name as the system's path, and back (wide on Windows).
std::filesystem::path native_path(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& p);

// The file path names, symbolic links followed (path itself when it is no
// link).  Throws IoError on a loop of links.
std::string resolve_links(const std::string& path);

}  // namespace kcli
