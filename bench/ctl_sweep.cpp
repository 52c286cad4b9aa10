// A laser-delay sweep of 100 pulse lines through `kr7ctl batch` against the simulator: lines per
// second once the controller is identified, the whole run with the program's start and the
// identification, and the share of kr7ctl and its session over a bare link round trip of the
// same line. The two ways take turns, so drift of the machine hits both alike.
#include "bench/BenchSupport.h"
#include "link/TtyDriver.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::Us;
constexpr int Lines = 100;
constexpr int Rounds = 7;

// One sweep: the laser 1 delay from 1000 us up in steps of 1 us, width 10 us. Returns the time
// from the first printed line to the last, divided by the lines between them, and the whole run.
bool Sweep(const std::string &Device, double &PerLine, double &Whole) {
    QByteArray Input;
    for (int I = 0; I < Lines; ++I)
        Input += "pulse laser1 " + QByteArray::number(1000 + I) + "us 10us\n";
    QProcess Ctl;
    const auto Begin = Clock::now();
    Ctl.start(KR7CTL_PROGRAM, {"--device", QString::fromStdString(Device), "--json", "batch"});
    if (!Ctl.waitForStarted()) return false;
    Ctl.write(Input);
    Ctl.closeWriteChannel();
    // Each record is printed and flushed when its echo has been checked.
    std::vector<Clock::time_point> Printed;
    QByteArray Out;
    while (Printed.size() < Lines && Ctl.waitForReadyRead(5000)) {
        const auto Now = Clock::now();
        Out += Ctl.readAllStandardOutput();
        while (Printed.size() < static_cast<size_t>(Out.count('\n')))
            Printed.push_back(Now);
    }
    if (!Ctl.waitForFinished(5000) || Ctl.exitCode() != 0 || Printed.size() != Lines ||
        Out.count("\"match\":true") != Lines)
        return false;
    Whole = Us(Clock::now() - Begin) / 1000.0;
    PerLine = Us(Printed.back() - Printed.front()) / (Lines - 1);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication App(argc, argv);
    // kr7ctl keeps its journal in a folder of the benchmark's own, not in the user's.
    QTemporaryDir State;
    qputenv("XDG_STATE_HOME", State.path().toLocal8Bit());
    ControllerSim Sim;
    if (!Sim.Start()) {
        std::fprintf(stderr, "ctl_sweep: cannot start the simulator\n");
        return 1;
    }
    SetPreferredDevice(Sim.SlavePath());
    std::vector<double> PerLine, Whole, LinkTimes;
    for (int R = 0; R < Rounds; ++R) {
        double P = 0, W = 0;
        if (!Sweep(Sim.SlavePath(), P, W)) {
            std::fprintf(stderr, "ctl_sweep: kr7ctl batch did not send every line matched\n");
            return 1;
        }
        PerLine.push_back(P);
        Whole.push_back(W);
        if (!bench::LinkRoundTrips("S1 10000/E1 10100\r", "S1=10000/E1=10100\r", Lines, 5,
                                   LinkTimes)) {
            std::fprintf(stderr, "ctl_sweep: the bare link failed\n");
            return 1;
        }
    }
    SetPreferredDevice("");

    const double Line = bench::Summarise(PerLine).Median;
    const double Link = bench::Summarise(LinkTimes).Median;
    std::printf("sweep of %d \"pulse laser1 ...\" lines through kr7ctl --json batch, %d runs\n",
                Lines, Rounds);
    std::printf("  per line, identified:     median %8.1f us   (%.0f lines per second)\n", Line,
                1e6 / Line);
    std::printf("  whole run with start-up:  median %8.1f ms\n", bench::Summarise(Whole).Median);
    std::printf("  bare SerialLink round trip: median %8.1f us\n", Link);
    std::printf("  kr7ctl's share per line:  %.1f us   (goal: a line under 1000 us)\n",
                Line - Link);
    return 0;
}
