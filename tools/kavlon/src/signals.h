// signals.h - the signals of a run: temporary files removed when one ends
// it, and held off while a commit puts its files in place.
#pragma once

#include <string>

namespace kcli {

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
// Names the file of a slot taken (the signal handler removes it); a name
// too long for the slot is not named.
void name_slot(int slot, const std::string& path);

}  // namespace kcli
