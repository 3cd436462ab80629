// commit_files.cpp - the commit of a run's files: the lock of the target
// taken, the journal written, each file renamed (or copied) in order, the
// journal emptied, with signals held across it.
#include "commit_files.h"

#include "journal.h"
#include "paths.h"
#include "signals.h"

namespace kcli {

void commit_files(const std::vector<OutputFile*>& files, const char* command) {
    OutputFile& first = *files.at(0);
    if (!first.regular()) {
        first.commit();
        return;
    }
    TargetLock lock(first.target(), first.shown(), command);
    SignalHold hold;
    std::vector<Move> moves;
    for (OutputFile* f : files)
        if (f != nullptr && (f->renames() || f->copies()))
            moves.push_back({absolute_path(f->temp()), absolute_path(f->target()), f->copies()});
    lock.journal(moves);
    stop_point("journalled");
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i] == nullptr) continue;
        files[i]->commit();
        if (i == 0) stop_point("results-renamed");
    }
    stop_point("committed");
    lock.done();
}

}  // namespace kcli
