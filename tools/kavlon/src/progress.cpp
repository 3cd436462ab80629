// progress.cpp - the progress line of a long batch (progress.h).
#include "progress.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kcli {

namespace {

bool stderr_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) == 1;
#endif
}

}  // namespace

Progress::Progress(std::string command) : command_(std::move(command)) {
    on_ = stderr_is_terminal();
    start_ = std::chrono::steady_clock::now();
    // The first line after a second (KAVLON_TEST_PROGRESS_MS for the tests).
    long after = 1000;
    if (const char* t = std::getenv("KAVLON_TEST_PROGRESS_MS")) after = std::atol(t);
    next_ = start_ + std::chrono::milliseconds(after);
}

void Progress::update(long rows) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(200);
    const long seconds =
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - start_).count());
    std::fprintf(stderr, "\r%s: %ld rows, %ld s", command_.c_str(), rows, seconds);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::done() {
    if (shown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    shown_ = false;
    on_ = false;
}

}  // namespace kcli
