// Waiting for the controller to come back, through the controller session as a program without
// a window drives it (its own countdown timer): the CPU time the process takes while the session
// waits for a device that never comes, beside the same while connected and idle; the time from
// a device's return (its path pointed at a fresh simulator) to the controller identified; and
// the time from a hang-up to the device closed.
#include "bench/BenchSupport.h"
#include "link/TtyDriver.h"
#include "protocol/ControllerSession.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using bench::Clock;
using bench::RunUntil;
constexpr int Returns = 10;

double CpuMs() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const auto Ms = [](const timeval &T) { return T.tv_sec * 1000.0 + T.tv_usec / 1000.0; };
    return Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
}

// Runs the event loop for `Seconds` and returns the process's CPU time meanwhile, in ms.
double CpuOver(int Seconds) {
    QEventLoop Loop;
    QTimer::singleShot(Seconds * 1000, &Loop, &QEventLoop::quit);
    const double Before = CpuMs();
    Loop.exec();
    return CpuMs() - Before;
}

double Ms(Clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

int Fail(const char *What) {
    std::fprintf(stderr, "hotplug_wait: %s\n", What);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication App(argc, argv);
    const int Seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir Dir;
    if (!Dir.isValid()) return Fail("no temporary folder");
    const std::string LinkPath = Dir.filePath("kr7usb").toStdString();
    SetPreferredDevice(LinkPath);

    ControllerSession Session;
    Session.SetAutoReconnect(true);

    // Connected and idle.
    auto Sim = std::make_unique<ControllerSim>();
    if (!Sim->Start() || PointLink(LinkPath, Sim->SlavePath()) != 0)
        return Fail("cannot start the simulator");
    if (Session.Connect() != ControllerSession::ConnectResult::Opened ||
        !RunUntil([&] { return Session.IsIdentified(); }))
        return Fail("the controller did not identify itself");
    CpuOver(1); // settled
    const double Connected = CpuOver(Seconds);

    // Waiting for a device that never comes: unplugged, its link gone (as udev removes a by-id
    // name; left behind, it would point at a tty number the next pseudo-terminal may get).
    Sim->HangUp();
    RemoveLinkTo(LinkPath, Sim->SlavePath());
    if (!RunUntil([&] { return !Session.PortOpen(); })) return Fail("the hang-up was not seen");
    Sim.reset();
    if (!RunUntil([&] { return Session.WaitingForDevice(); })) return Fail("not waiting");
    // The first second holds the look right after the drop and the watch's start (once).
    const double Entering = CpuOver(1);
    const double Waiting = CpuOver(Seconds);

    // The device comes back, again and again; each is unplugged once identified.
    std::vector<double> ToIdentified, ToClosed;
    for (int I = 0; I < Returns; ++I) {
        Sim = std::make_unique<ControllerSim>();
        if (!Sim->Start()) return Fail("cannot start the simulator");
        const auto Back = Clock::now();
        if (PointLink(LinkPath, Sim->SlavePath()) != 0) return Fail("cannot point the link");
        if (!RunUntil([&] { return Session.IsIdentified(); }))
            return Fail("the controller was not found again");
        ToIdentified.push_back(Ms(Clock::now() - Back));
        Clock::time_point Closed{};
        auto Watch = QObject::connect(&Session, &ControllerSession::Dropped,
                                      [&Closed] { Closed = Clock::now(); });
        const auto Unplugged = Clock::now();
        Sim->HangUp();
        RemoveLinkTo(LinkPath, Sim->SlavePath());
        if (!RunUntil([&] { return !Session.PortOpen(); })) return Fail("the hang-up was not seen");
        QObject::disconnect(Watch);
        ToClosed.push_back(Ms(Closed - Unplugged));
        Sim.reset();
    }
    SetPreferredDevice("");

    std::printf("process CPU time over %d s:\n", Seconds);
    std::printf("  connected and idle:                 %8.2f ms\n", Connected);
    std::printf("  waiting for a device that never comes: %5.2f ms\n", Waiting);
    std::printf("  waiting costs %.2f ms more   (goal: at most 10 ms)\n", Waiting - Connected);
    std::printf("  (once, the first second of waiting: %.2f ms)\n", Entering);
    const bench::Figures Id = bench::Summarise(ToIdentified), Cl = bench::Summarise(ToClosed);
    const auto Max = [](const std::vector<double> &V) {
        return *std::max_element(V.begin(), V.end());
    };
    std::printf("device back (link re-pointed) to controller identified, %d times:\n", Returns);
    std::printf("  median %7.1f ms   max %7.1f ms   (goal: under 1500 ms)\n", Id.Median,
                Max(ToIdentified));
    std::printf("hang-up to device closed (dropped), %d times:\n", Returns);
    std::printf("  median %7.1f ms   max %7.1f ms   (goal: within 100 ms)\n", Cl.Median,
                Max(ToClosed));
    return 0;
}
