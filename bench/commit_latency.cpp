// From a committed delay entry to its echo handled on the window thread, through the link, the
// pseudo-terminal and the simulator; against the link's own round trip of the same line. The
// difference is what the panel adds: building the line, the send history, the hand-over of the
// echo to the window thread, the receive history and the echo check.
#include "bench/BenchSupport.h"
#include "link/SerialLink.h"
#include "link/TtyDriver.h"
#include "platform/Paths.h"
#include "sim/Simulator.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::RunUntil;
using bench::Us;
constexpr int Commits = 500;
constexpr int Rounds = 10; // the two ways take turns, so drift of the machine hits both alike
constexpr int WarmUp = 5;

bool Connect(PanelModel &Panel) {
    Panel.Connect();
    return RunUntil([&] { return Panel.Connection() == ConnectionState::Connected; });
}

// Commit, then the window thread runs until the echo has been checked and shown.
bool ThroughPanel(MainWindow &Window, int Count, std::vector<double> &Times, std::string &Sent) {
    PanelModel &Panel = Window.Model();
    const QLabel *EchoMismatch = bench::Control<QLabel>(Window, "Label13");
    const std::string Text = Panel.EntryText(PanelEntry::Laser1Delay);
    for (int I = 0; I < Count + WarmUp; ++I) {
        const auto Begin = Clock::now();
        Panel.SetDelay(1, Text, Panel.DelayInMsec(1), ActionOrigin::Operator());
        if (Panel.LinesAwaitingEcho().empty()) return false; // not sent
        Sent = Panel.LinesAwaitingEcho().back();
        if (!RunUntil([&] { return Panel.LinesAwaitingEcho().empty(); })) return false;
        const auto End = Clock::now();
        if (Panel.Connection() != ConnectionState::Connected || !EchoMismatch->isHidden())
            return false;
        if (I >= WarmUp) Times.push_back(Us(End - Begin));
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir Folder;
    SetSettingsFolder(Folder.path());

    ControllerSim Sim;
    if (!Sim.Start()) {
        std::fprintf(stderr, "commit_latency: cannot start the simulator\n");
        return 1;
    }
    SetPreferredDevice(Sim.SlavePath());

    // The window as start-up leaves it in the service mode: both histories recording, Hz, every
    // delay in msec, the delimiter CR; laser 1 at 1 ms.
    PanelModel Model;
    MainWindow Form(Model, true);
    bench::Control<QGroupBox>(Form, "GroupBox6")->setVisible(true); // the command-line panel
    bench::WriteFile(Folder.filePath("Bench.CFG"),
                     "CameraFUnit=0\r\nCameraDlyUnit=0\r\nLaser1Delay=1\r\nLaser1Unit=0\r\n"
                     "Laser2Unit=0\r\nAux1Unit=0\r\nAux2Unit=0\r\nCommadSepaStr=0D\r\n");
    Model.LoadStartSettings(Folder.filePath("Bench.CFG"));
    Model.StartConnected();

    std::vector<double> PanelTimes, LinkTimes;
    std::string Line;
    for (int R = 0; R < Rounds; ++R) {
        if (!Connect(Form.Model())) {
            std::fprintf(stderr, "commit_latency: the controller did not identify itself\n");
            return 1;
        }
        if (!ThroughPanel(Form, Commits / Rounds, PanelTimes, Line)) {
            std::fprintf(stderr, "commit_latency: a commit was not echoed as sent\n");
            return 1;
        }
        Form.Model().Disconnect(); // the tty is for one link at a time
        if (!bench::LinkRoundTrips(Line, {}, Commits / Rounds, WarmUp, LinkTimes)) {
            std::fprintf(stderr, "commit_latency: the bare link failed\n");
            return 1;
        }
    }
    SetPreferredDevice("");

    const bench::Figures P = bench::Summarise(PanelTimes), L = bench::Summarise(LinkTimes);
    std::string Shown = Line.substr(0, Line.size() - 1) + "<CR>";
    std::printf("committed entry to its echo handled, line \"%s\": %d each way\n", Shown.c_str(),
                Commits);
    std::printf("  through the panel:  median %8.1f us   p99 %8.1f us\n", P.Median, P.P99);
    std::printf("  bare SerialLink:    median %8.1f us   p99 %8.1f us\n", L.Median, L.P99);
    std::printf("  the panel's share at the median: %.1f us   (goal: under 1000 us)\n",
                P.Median - L.Median);
    return 0;
}
