// The panel on the session bus, against the simulator, on a bus of the benchmark's own:
// (1) a method call (SetPulse, laser 1, output off: one line) from the caller's send to the line's
//     arrival on the simulator's wire, and to the call's answer with the echo;
// (2) kr7ctl batch of 100 pulse lines going through the panel, per line once started, beside the
//     same batch opening the device itself (the panel closed meanwhile).
// The panel is a panel model with its bus service (no window); the caller and the service share
// this process's event loop, as a script and the panel share the machine's two cores.
#include "bench/BenchSupport.h"
#include "bench/ServedPanel.h"
#include "bus/PanelBusService.h"
#include "link/TtyDriver.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

using bench::Clock;
using bench::Us;
constexpr int Calls = 300;
constexpr int WarmUp = 20;
constexpr int Lines = 100;
constexpr int Rounds = 5;

// kr7ctl batch of `Lines` pulse lines: the time per line from the first record to the last.
bool Batch(const std::string &device, double &perLine) {
    QByteArray input;
    for (int i = 0; i < Lines; ++i)
        input += "pulse laser1 " + QByteArray::number(1000 + i) + "us 10us\n";
    QProcess ctl;
    ctl.start(KR7CTL_PROGRAM, {"--device", QString::fromStdString(device), "--json", "batch"});
    if (!ctl.waitForStarted()) return false;
    ctl.write(input);
    ctl.closeWriteChannel();
    std::vector<Clock::time_point> printed;
    QByteArray out;
    QObject::connect(&ctl, &QProcess::readyReadStandardOutput, [&] {
        const auto now = Clock::now();
        out += ctl.readAllStandardOutput();
        while (printed.size() < static_cast<size_t>(out.count('\n')))
            printed.push_back(now);
    });
    // The panel answers in this event loop while kr7ctl runs.
    if (!bench::RunUntil([&] { return ctl.state() == QProcess::NotRunning; })) return false;
    out += ctl.readAllStandardOutput();
    if (ctl.exitCode() != 0 || printed.size() != Lines || out.count("\"match\":true") != Lines)
        return false;
    perLine = Us(printed.back() - printed.front()) / (Lines - 1);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());  // nothing written into the real one
    qputenv("XDG_STATE_HOME", home.path().toLocal8Bit()); // nor into the user's journal
    QProcess daemon;
    if (!bench::StartPrivateBus(daemon)) {
        std::fprintf(stderr, "bus_roundtrip: dbus-daemon did not start (package dbus)\n");
        return 1;
    }
    ControllerSim sim;
    if (!sim.Start()) return 1;
    SetPreferredDevice(sim.SlavePath());
    std::atomic<Clock::rep> arrived{0};
    sim.SetTrace([&](char direction, std::string_view) {
        if (direction == '<')
            arrived.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    });

    std::unique_ptr<PanelModel> panel = bench::StartServedPanel();
    if (!panel) {
        std::fprintf(stderr, "bus_roundtrip: the panel did not start\n");
        return 1;
    }
    RegisterBusTypes();
    QDBusConnection caller = ConnectSessionBus("caller");
    std::vector<double> toWire, toAnswer;
    for (int i = 0; i < Calls + WarmUp; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                           BusInterfaceName, "SetPulse");
        call.setArguments({1u, QString::number(1000 + i % 500), "us", "10", "us"});
        arrived.store(0);
        const auto begin = Clock::now();
        QDBusPendingCall pending = caller.asyncCall(call, 10000);
        const QDBusPendingCallWatcher watcher(pending);
        if (!bench::RunUntil([&] { return pending.isFinished(); }) ||
            pending.reply().type() != QDBusMessage::ReplyMessage || arrived.load() == 0) {
            std::fprintf(stderr, "bus_roundtrip: a call failed\n");
            return 1;
        }
        const auto end = Clock::now();
        const Clock::time_point wire{Clock::duration(arrived.load(std::memory_order_acquire))};
        if (i < WarmUp) continue;
        toWire.push_back(Us(wire - begin));
        toAnswer.push_back(Us(end - begin));
    }

    std::vector<double> throughPanel, direct;
    for (int r = 0; r < Rounds; ++r) {
        double perLine = 0;
        if (!Batch(sim.SlavePath(), perLine)) {
            std::fprintf(stderr, "bus_roundtrip: kr7ctl batch through the panel failed\n");
            return 1;
        }
        throughPanel.push_back(perLine);
        panel->Disconnect();
        if (!Batch(sim.SlavePath(), perLine)) {
            std::fprintf(stderr, "bus_roundtrip: kr7ctl batch on the device failed\n");
            return 1;
        }
        direct.push_back(perLine);
        panel->Connect();
        bench::RunUntil([&] { return panel->Connection() == ConnectionState::Connected; });
    }
    panel.reset();
    SetPreferredDevice("");
    daemon.terminate();
    daemon.waitForFinished();

    const bench::Figures wire = bench::Summarise(toWire);
    const bench::Figures answer = bench::Summarise(toAnswer);
    std::printf("SetPulse on the session bus, %d calls, against the simulator\n", Calls);
    std::printf("  call to its line on the wire: median %7.1f us  p99 %7.1f us   (goal: median "
                "under 2000 us)\n",
                wire.Median, wire.P99);
    std::printf("  call to its answer (echoed):  median %7.1f us  p99 %7.1f us\n", answer.Median,
                answer.P99);
    std::printf("kr7ctl --json batch of %d pulse lines, %d runs\n", Lines, Rounds);
    std::printf("  through the panel, per line:  median %7.1f us   (goal: under 5000 us)\n",
                bench::Summarise(throughPanel).Median);
    std::printf("  on the device, per line:      median %7.1f us\n",
                bench::Summarise(direct).Median);
    return 0;
}
