// The memory of a panel scripted for long: the running panel as the program makes it (the model,
// its window in the service mode "ext" with the command-line panel's send and receive histories
// shown, and its service on a session bus of the benchmark's own), against the simulator, while
// a script calls SetPulse 100 000 times. The process's resident memory (VmRSS) is printed after
// 1 000, 10 000, 50 000 and 100 000 calls, with some points between, as they come: once the
// histories hold their most lines it should stay flat.
// The start-up file list is answered "新規" as the operator would; the script is a client on its
// own connection and thread, waiting for each call's answer. An argument gives another number of
// calls (a shorter run under a memory profiler, say).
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
#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
constexpr int DefaultCalls = 100000;
constexpr std::array<int, 8> Checkpoints = {1000, 5000, 10000, 20000, 30000, 50000, 75000, 90000};
// The slope is taken from here on: the histories hold their most lines long before.
constexpr int SettledCalls = 10000;

struct Reading {
    int Calls = 0;
    long KiB = 0;
};

// The script: `calls` SetPulse calls on laser 1, the delay stepping, each waiting for its answer;
// the resident memory read and printed at each checkpoint and at the end. The simulator keeps
// every byte of the wire for tests; that record is emptied as the calls go, so that only the
// panel's memory is measured.
void Script(int calls, long startKiB, ControllerSim &sim, std::vector<Reading> &readings,
            std::atomic<int> &made, std::atomic<bool> &failed) {
    {
        QDBusConnection bus = ConnectSessionBus("script");
        const auto begin = Clock::now();
        for (int i = 1; i <= calls && !failed.load(); ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(BusServiceName, BusObjectPath,
                                                               BusInterfaceName, "SetPulse");
            call.setArguments({1u, QString::number(1000 + i % 500), "us", "10", "us"});
            if (bus.call(call, QDBus::Block, 10000).type() != QDBusMessage::ReplyMessage) {
                failed.store(true);
                break;
            }
            if (i == calls ||
                std::find(Checkpoints.begin(), Checkpoints.end(), i) != Checkpoints.end()) {
                const long kiB = bench::ResidentKiB();
                readings.push_back({i, kiB});
                const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
                std::printf("  %7d calls  %8ld KiB  (%+6ld KiB since the start; %.2f ms a call "
                            "so far)\n",
                            i, kiB, kiB - startKiB, seconds * 1000.0 / i);
                std::fflush(stdout);
            }
            if (i % 100 == 0) {
                sim.ClearReceived();
                sim.ClearSent();
            }
            made.store(i);
        }
    }
    QDBusConnection::disconnectFromBus("script");
}

} // namespace

int main(int argc, char **argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : DefaultCalls;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: bus_memory [CALLS]   (CALLS a positive number; default %d)\n",
                     DefaultCalls);
        return 1;
    }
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
    // The journal kept as a running panel keeps it, so that its cost is in the figure too.
    const QTemporaryDir journal;
    PanelProgram program({.ServiceMode = true,
                          .ServeOnBus = true,
                          .JournalFolder = journal.path().toStdString()});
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
    std::printf("resident memory of the panel (window in the service mode, histories shown, "
                "served on the bus) under SetPulse calls of one script\n");
    std::printf("  %7d calls  %8ld KiB\n", 0, startKiB);
    std::fflush(stdout);

    std::vector<Reading> readings;
    std::atomic<int> made{0};
    std::atomic<bool> failed{false};
    std::thread script([&] { Script(calls, startKiB, sim, readings, made, failed); });
    // The panel answers in this thread's event loop while the script calls.
    const bool finished = bench::RunUntil([&] { return made.load() == calls || failed.load(); },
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

    const auto settled = std::find_if(readings.begin(), readings.end(),
                                      [](const Reading &r) { return r.Calls >= SettledCalls; });
    if (settled != readings.end() && settled != readings.end() - 1) {
        const Reading &last = readings.back();
        std::printf("  from %d to %d calls: %+ld KiB, %.1f bytes a call   (goal: flat once the "
                    "histories hold their most lines)\n",
                    settled->Calls, last.Calls, last.KiB - settled->KiB,
                    static_cast<double>(last.KiB - settled->KiB) * 1024.0 /
                        (last.Calls - settled->Calls));
    }
    std::printf("  the histories at the end: %d lines sent, %d lines received\n", sendLines,
                receiveLines);
    daemon.terminate();
    daemon.waitForFinished();
    return 0;
}
