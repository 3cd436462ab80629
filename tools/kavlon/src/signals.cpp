// signals.cpp - the removal of temporary files on a signal, holds of the
// signals across a commit, the stop points of the tests.
#include "signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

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

namespace kcli {

namespace {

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

}  // namespace

void stop_point(const char* point) {
#ifndef _WIN32
    const char* at = std::getenv("KAVLON_STOP_AT");
    if (at != nullptr && std::strcmp(at, point) == 0) raise(SIGSTOP);
#else
    (void)point;
#endif
}

int cleanup_slot(const std::string& path) { return take_slot(path); }

void release_slot(int& slot) { free_slot(slot); }

void name_slot(int slot, const std::string& path) {
    if (slot >= 0 && path.size() < sizeof g_temp[0])
        std::memcpy(g_temp[slot], path.c_str(), path.size() + 1);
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

}  // namespace kcli
