// progress.h - the progress of a long batch on the terminal: after about a
// second, one line on standard error rewritten a few times a second
// ("kavlon density: 3400000 rows, 2 s") and cleared at the end.  Only when
// standard error is a terminal: never in a pipe or a file, where it would
// mix with the messages a script reads.
#pragma once

#include <chrono>
#include <string>

namespace kcli {

class Progress {
  public:
    explicit Progress(std::string command);
    void tick(long rows) {
        if (on_ && (rows & 1023) == 0) update(rows);
    }
    // Clears the line (before any message that follows).
    void done();

  private:
    void update(long rows);
    std::string command_;
    bool on_ = false, shown_ = false;
    std::chrono::steady_clock::time_point start_, next_;
};

}  // namespace kcli
