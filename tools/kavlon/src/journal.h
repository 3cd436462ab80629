// journal.h - putting a run's finished files (results, groups, record,
// signature) in place together: the lock of the target, the journal of the
// commit, signals held off across it.
//
// The invariant: at every instant either the earlier files or the new ones
// are whole on the disk, and a journal says which.
//  1. Each file is written to a temporary file beside its target and synced
//     (output_file.h: OutputFile::finish); a run stopped here leaves the earlier
//     files as they were.
//  2. Under the target's lock and with signals held (SignalHold), the
//     journal is written and synced: each temporary file and its target.
//     From here the new files are the result; a run stopped by SIGKILL or
//     a power cut is completed from the journal by the next run on that
//     target or by `kavlon verify --repair`; `kavlon verify` alone checks
//     the new files where the journal left them and changes nothing.
//  3. Each file is renamed over its target (or, --in-place, copied into it
//     and read back, its temporary file removed after), the folder synced.
//  4. The journal is emptied; the hold ends and a signal that came
//     meanwhile takes its course.
#pragma once

#include <string>
#include <vector>

namespace kcli {

// One step of a commit: rename from over to, or (copy) copy from into to
// and then remove from.
struct Move {
    std::string from, to;
    bool copy = false;
};

// The advisory lock of a target: held while a run's files are put in
// place, so that two runs on one name never pair the one's results with
// the other's record.  The lock file ".NAME.kavlon-lock" beside the target
// also holds the journal (POSIX); it is removed again.  A run that has to
// wait says so once.  Taking the lock completes the journal of a run that
// was stopped in its commit.
class TargetLock {
  public:
    TargetLock(const std::string& target, const std::string& shown, const char* command);
    ~TargetLock();
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;
    // Writes the journal and syncs it (and its folder) to the disk.
    void journal(const std::vector<Move>& moves);
    // The commit is complete: the journal is emptied.
    void done();
    // Completes the commit of a run stopped in it, if the lock file beside
    // target holds its journal; returns true when it did.
    static bool recover(const std::string& target, const std::string& shown, const char* command);

  private:
    void finish_journal();
    std::string path_, shown_;
    const char* command_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    int slot_ = -1;
};

// The journal of an interrupted commit beside target, read and changed in
// nothing (verify without --repair).  Waits for a run that is in its
// commit, and holds a shared lock while it lives, so that no run puts
// files in place while they are read.
class PendingCommit {
  public:
    PendingCommit(const std::string& target, const std::string& shown, const char* command);
    ~PendingCommit();
    PendingCommit(const PendingCommit&) = delete;
    PendingCommit& operator=(const PendingCommit&) = delete;
    // The steps not yet taken (their temporary file is still there).
    const std::vector<Move>& moves() const { return moves_; }
    // The file that holds the content target will have: the temporary file
    // of a step not yet taken, else target itself.
    std::string current(const std::string& target) const;

  private:
    std::vector<Move> moves_;
#ifndef _WIN32
    int fd_ = -1;
#endif
};

}  // namespace kcli
