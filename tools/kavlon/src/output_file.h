// output_file.h - the output files of the kavlon tool, which replace an
// earlier result only when the new one is complete and on the disk.
#pragma once

#include <cstdio>
#include <string>

namespace kcli {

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
// (commit_files.h).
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

}  // namespace kcli
