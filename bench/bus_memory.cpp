// The memory of a panel scripted for long: the running panel as the program makes it (the model,
// its window in the service mode "ext" with the command-line panel's send and receive histories
// shown, and its service on a session bus of the benchmark's own), against the simulator, while
// a script calls SetPulse 100 000 times. The process's resident memory (VmRSS) is printed after
// 1 000, 10 000, 50 000 and 100 000 calls, with some points between: once the histories hold
// their most lines it should stay flat.
// The start-up file list is answered "新規" as the operator would; the script is a client on its
// own connection and thread, waiting for each call's answer.
#include "app/PanelProgram.h"
#include "bench/BenchSupport.h"
#include "bus/PanelBusService.h"
#include "link/TtyDriver.h"
#include "platform/Paths.h"
#include "sim/Simulator.h"
#include "window/MainWindow.h"
#include "window/Startup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <thread>

namespace {

using bench::Clock;
constexpr int Calls = 100000;
constexpr std::array<int, 9> Checkpoints = {1000,  5000,  10000, 20000, 30000,
                                            50000, 75000, 90000, Calls};

struct Reading {
    int Calls = 0;
    long KiB = 0;
    double Seconds = 0;
};

// The script: SetPulse on laser 1, the delay stepping, each call waiting for its answer; the
// resident memory read at each checkpoint.
void Script(std::array<Reading, Checkpoints.size()> &readings, std::atomic<int> &made,
            std::atomic<bool> &failed) {
    {
        QDBusConnection bus = ConnectSessionBus("script");
        const auto begin = Clock::now();
        size_t next = 0;
        for (int i = 1; i <= Calls; ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                               BusInterfaceName, "SetPulse");
            call.setArguments({1u, QString::number(1000 + i % 500), "us", "10", "us"});
            if (bus.call(call, QDBus::Block, 10000).type() != QDBusMessage::ReplyMessage) {
                failed.store(true);
                break;
            }
            if (i == Checkpoints[next]) {
                readings[next] = {i, bench::ResidentKiB(),
                                  std::chrono::duration<double>(Clock::now() - begin).count()};
                ++next;
            }
            made.store(i);
        }
    }
    QDBusConnection::disconnectFromBus("script");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home; // nothing written into the user's folders
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    QProcess daemon;
    if (!bench::StartPrivateBus(daemon)) {
        std::fprintf(stderr, "bus_memory: dbus-daemon did not start (package dbus)\n");
        return 1;
    }
    QApplication app(argc, argv);
    InitializeApplication();
    std::setlocale(LC_NUMERIC, "C");
    SetSettingsFolder(home.filePath("settings"));
    ControllerSim sim;
    if (!sim.Start()) {
        std::fprintf(stderr, "bus_memory: cannot start the simulator\n");
        return 1;
    }
    SetPreferredDevice(sim.SlavePath());
    RegisterBusTypes();

    // The operator answers the start-up file list with "新規".
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        auto *list = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!list || list->objectName() != "FileListForm") return;
        answer.stop();
        bench::Control<QPushButton>(*list, "Button3")->click();
    });
    answer.start(10);
    PanelProgram program({.ServiceMode = true, .ServeOnBus = true});
    program.Show();
    PanelModel &model = program.Model();
    if (!bench::RunUntil([&] {
            return model.Connection() == ConnectionState::Connected && program.Bus() &&
                   !program.Bus()->ServiceName().isEmpty();
        })) {
        std::fprintf(stderr, "bus_memory: the panel did not start connected and served\n");
        return 1;
    }
    const auto *commandPanel = bench::Control<QGroupBox>(program.Window(), "GroupBox6");
    if (!commandPanel->isVisible()) {
        std::fprintf(stderr, "bus_memory: the command-line panel is not shown\n");
        return 1;
    }
    const long startKiB = bench::ResidentKiB();

    std::array<Reading, Checkpoints.size()> readings{};
    std::atomic<int> made{0};
    std::atomic<bool> failed{false};
    std::thread script([&] { Script(readings, made, failed); });
    // The panel answers in this thread's event loop while the script calls.
    const bool finished = bench::RunUntil([&] { return made.load() == Calls || failed.load(); },
                                          std::chrono::hours(2));
    if (!finished) failed.store(true);
    script.join();
    if (failed) {
        std::fprintf(stderr, "bus_memory: a call failed after %d calls\n", made.load());
        return 1;
    }
    // The histories hold their bounded number of lines, so they were kept all along.
    const int sendLines = bench::Control<QPlainTextEdit>(program.Window(), "Memo2")->blockCount();
    const int receiveLines =
        bench::Control<QPlainTextEdit>(program.Window(), "Memo1")->blockCount();
    SetPreferredDevice("");

    std::printf("resident memory of the panel (window in service mode, histories shown, served "
                "on the bus) under SetPulse calls of one script\n");
    std::printf("  %7s calls  %8ld KiB\n", "0", startKiB);
    for (const Reading &r : readings)
        std::printf("  %7d calls  %8ld KiB  (%+7ld KiB since the start; %.2f ms a call so far)\n",
                    r.Calls, r.KiB, r.KiB - startKiB, r.Seconds * 1000.0 / r.Calls);
    const Reading &tenThousand = readings[2];
    const Reading &last = readings.back();
    std::printf("  from 10 000 to 100 000 calls: %+ld KiB, %.1f bytes a call   (goal: flat once "
                "the histories hold their most lines)\n",
                last.KiB - tenThousand.KiB,
                static_cast<double>(last.KiB - tenThousand.KiB) * 1024.0 /
                    (last.Calls - tenThousand.Calls));
    std::printf("  the histories at the end: %d lines sent, %d lines received\n", sendLines,
                receiveLines);
    return 0;
}
