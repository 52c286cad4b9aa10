#pragma once
// What the benchmarks share: the clock, the summary figures, round trips through a bare link, and
// a window's controls found by their design names.
#include "link/SerialLink.h"

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Us(Clock::duration D) { return std::chrono::duration<double, std::micro>(D).count(); }

// Writes a small settings file for a benchmark's starting values; false when it cannot.
inline bool WriteFile(const QString &Path, const char *Content) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Content) == qint64(std::strlen(Content));
}

// Runs the calling thread's events until `done` holds, sleeping while there are none, as a
// program's event loop does; false after `Limit` (5 s unless told).
template <typename Condition>
bool RunUntil(Condition done, Clock::duration Limit = std::chrono::seconds(5)) {
    const auto Deadline = Clock::now() + Limit;
    QTimer Wake; // ends a wait now and then to look at the deadline
    Wake.start(100);
    QEventLoop Loop;
    while (!done()) {
        if (Clock::now() > Deadline) return false;
        Loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The child of `Window` of kind T named `Name`, the design name a control keeps as its
// objectName(), as an operator's tools find it; the benchmark ends when there is none.
template <typename T> T *Control(const QObject &Window, const char *Name) {
    T *Found = Window.findChild<T *>(QString::fromLatin1(Name));
    if (!Found) {
        std::fprintf(stderr, "no control named %s\n", Name);
        std::exit(1);
    }
    return Found;
}

// Starts a session bus of the benchmark's own (dbus-daemon, Debian package dbus) and points
// DBUS_SESSION_BUS_ADDRESS at it for the rest of the program, so that nothing touches the
// user's bus; false when it did not start.
inline bool StartPrivateBus(QProcess &Daemon) {
    Daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!Daemon.waitForStarted(10000)) return false;
    QByteArray Line;
    while (!Line.contains('\n') && Daemon.waitForReadyRead(10000))
        Line += Daemon.readAllStandardOutput();
    qputenv("DBUS_SESSION_BUS_ADDRESS", Line.trimmed());
    return !Line.trimmed().isEmpty();
}

// The process's resident memory now, in KiB (VmRSS of /proc/self/status); -1 when unknown.
inline long ResidentKiB() {
    std::FILE *Status = std::fopen("/proc/self/status", "r");
    if (!Status) return -1;
    char Line[256];
    long KiB = -1;
    while (std::fgets(Line, sizeof Line, Status))
        if (std::strncmp(Line, "VmRSS:", 6) == 0) KiB = std::strtol(Line + 6, nullptr, 10);
    std::fclose(Status);
    return KiB;
}

struct Figures {
    double Median, P99;
};

inline Figures Summarise(std::vector<double> Times) {
    std::sort(Times.begin(), Times.end());
    auto At = [&](double Q) {
        return Times[std::min(Times.size() - 1,
                              static_cast<size_t>(Q * static_cast<double>(Times.size() - 1) + 0.5))];
    };
    return {At(0.5), At(0.99)};
}

// Round trips of `Line` through a new link on the first device: Send, until the receive thread
// has the echo (the clock stops when the link hands the line over, as a direct reader's would
// when it has it). With `Echo` given, every echo must be exactly that. The first `WarmUp` round
// trips are not timed.
inline bool LinkRoundTrips(std::string_view Line, std::string_view Echo, int Count, int WarmUp,
                           std::vector<double> &Times) {
    std::atomic<uint32_t> Lines{0};
    std::atomic<bool> Wrong{false};
    std::atomic<Clock::rep> Arrived{0};
    SerialLink Link;
    Link.OnLineReceived = [&](LinkReceiveThread *, int32_t Length, const char *Bytes) {
        Arrived.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        if (!Echo.empty() && std::string_view(Bytes, static_cast<size_t>(Length)) != Echo)
            Wrong = true;
        Lines.fetch_add(1, std::memory_order_release);
        Lines.notify_one();
    };
    if (Link.Open(1) != 1) return false;
    for (int I = 0; I < Count + WarmUp; ++I) {
        const uint32_t Before = Lines.load(std::memory_order_acquire);
        const auto Begin = Clock::now();
        while (Link.Send(static_cast<int32_t>(Line.size()), Line.data()) != 0)
            std::this_thread::yield();
        Lines.wait(Before, std::memory_order_acquire);
        const Clock::time_point End{Clock::duration(Arrived.load(std::memory_order_relaxed))};
        if (I >= WarmUp) Times.push_back(Us(End - Begin));
    }
    return !Wrong;
}

} // namespace bench
