#include "cli/CtlSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the handler, which may run on any thread: only lock-free atomics and write().
std::atomic<int> CaughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int WakeRead = -1;
int WakeWrite = -1;

extern "C" void NoteSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    CaughtSignal.compare_exchange_strong(none, signal);
    const char byte = 1;
    (void)!write(WakeWrite, &byte, 1); // a full pipe has woken the loop already
    errno = savedErrno;
}

} // namespace

bool CtlSignals::Catch() {
    if (WakeRead >= 0) return true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    WakeRead = ends[0];
    WakeWrite = ends[1];
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted calls are restarted: every wait ends through the pipe instead.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
    return true;
}

int CtlSignals::Caught() {
    return CaughtSignal.load();
}

int CtlSignals::WakeFd() {
    return WakeRead;
}

std::string CtlSignals::Name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "signal " + std::to_string(signal);
    }
}
