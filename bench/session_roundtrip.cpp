// Tracked command lines through the controller session (send, echo back through the simulator,
// echo checked on the session's thread) against the same exchange on a bare link; QtCore only,
// as a program without a window drives the session.
#include "bench/BenchSupport.h"
#include "link/TtyDriver.h"
#include "protocol/ControllerSession.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::RunUntil;
using bench::Us;
constexpr char Line[] = "S1 100000/E1 150000\r"; // 20 bytes
constexpr int Lines = 1000;
constexpr int Rounds = 10; // the two ways take turns, so drift of the machine hits both alike
constexpr int WarmUp = 5;

bool ThroughSession(ControllerSession &Session, int Count, std::vector<double> &Times) {
    int Matched = 0, Mismatched = 0;
    auto A = QObject::connect(&Session, &ControllerSession::EchoMatched, [&] { ++Matched; });
    auto B = QObject::connect(&Session, &ControllerSession::EchoMismatch, [&] { ++Mismatched; });
    bool Ok = true;
    for (int I = 0; I < Count + WarmUp && Ok; ++I) {
        const int Before = Matched;
        const auto Begin = Clock::now();
        Ok = Session.SendCommand(Line) && RunUntil([&] { return Matched > Before; }) &&
             Mismatched == 0;
        if (I >= WarmUp) Times.push_back(Us(Clock::now() - Begin));
    }
    QObject::disconnect(A);
    QObject::disconnect(B);
    return Ok;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication App(argc, argv);
    ControllerSim Sim;
    if (!Sim.Start()) {
        std::fprintf(stderr, "session_roundtrip: cannot start the simulator\n");
        return 1;
    }
    SetPreferredDevice(Sim.SlavePath());

    ControllerSession Session;
    std::vector<double> SessionTimes, LinkTimes;
    for (int R = 0; R < Rounds; ++R) {
        if (Session.Connect() != ControllerSession::ConnectResult::Opened ||
            !RunUntil([&] { return Session.ConnectState() == 1; })) {
            std::fprintf(stderr, "session_roundtrip: the controller did not identify itself\n");
            return 1;
        }
        if (!ThroughSession(Session, Lines / Rounds, SessionTimes)) {
            std::fprintf(stderr, "session_roundtrip: a line was not echoed as sent\n");
            return 1;
        }
        Session.Drop(); // the tty is for one link at a time
        if (!bench::LinkRoundTrips(Line, "S1=100000/E1=150000\r", Lines / Rounds, WarmUp,
                                   LinkTimes)) {
            std::fprintf(stderr, "session_roundtrip: the bare link failed\n");
            return 1;
        }
    }
    SetPreferredDevice("");

    const bench::Figures S = bench::Summarise(SessionTimes), L = bench::Summarise(LinkTimes);
    std::printf("tracked line to its echo checked, line \"S1 100000/E1 150000<CR>\": %d each way\n",
                Lines);
    std::printf("  through the session: median %8.1f us   p99 %8.1f us\n", S.Median, S.P99);
    std::printf("  bare SerialLink:     median %8.1f us   p99 %8.1f us\n", L.Median, L.P99);
    std::printf("  the session's share at the median: %.1f us   (goal: under 1000 us)\n",
                S.Median - L.Median);
    return 0;
}
