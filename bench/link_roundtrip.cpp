// Round trips of a 20-byte command line and its echo through SerialLink, the pseudo-terminal and
// the simulator, against the same exchange done directly on the tty's descriptor; and the CPU
// time of an idle open link.
#include "bench/BenchSupport.h"
#include "link/SerialLink.h"
#include "sim/Simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::Us;
constexpr char Line[] = "S1 100000/E1 150000\r"; // 20 bytes
constexpr char Echo[] = "S1=100000/E1=150000\r";
constexpr int RoundTrips = 2000;
constexpr int Rounds = 40; // the two ways take turns, so drift of the machine hits both alike
constexpr int WarmUp = 10;

double CpuMs() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// The exchange without the link: write the line, poll and read until the echo's CR.
bool Direct(const std::string &Path, int Count, std::vector<double> &Times) {
    const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return false;
    termios T{};
    tcgetattr(Fd, &T);
    cfmakeraw(&T);
    tcsetattr(Fd, TCSANOW, &T);
    char Buffer[128];
    for (int I = 0; I < Count + WarmUp; ++I) {
        const auto Begin = Clock::now();
        if (write(Fd, Line, 20) != 20) return close(Fd), false;
        size_t Got = 0;
        while (Got == 0 || Buffer[Got - 1] != '\r') {
            pollfd P{Fd, POLLIN, 0};
            if (poll(&P, 1, 5000) <= 0) return close(Fd), false;
            const ssize_t N = read(Fd, Buffer + Got, sizeof Buffer - Got);
            if (N <= 0) return close(Fd), false;
            Got += static_cast<size_t>(N);
        }
        if (Got != 20 || std::memcmp(Buffer, Echo, 20) != 0) return close(Fd), false;
        if (I >= WarmUp) Times.push_back(Us(Clock::now() - Begin));
    }
    close(Fd);
    return true;
}

} // namespace

int main() {
    ControllerSim Sim;
    if (!Sim.Start()) {
        std::fprintf(stderr, "link_roundtrip: cannot start the simulator\n");
        return 1;
    }
    SetPreferredDevice(Sim.SlavePath());

    std::vector<double> DirectTimes, LinkTimes;
    for (int R = 0; R < Rounds; ++R) {
        if (!Direct(Sim.SlavePath(), RoundTrips / Rounds, DirectTimes) ||
            !bench::LinkRoundTrips(Line, Echo, RoundTrips / Rounds, WarmUp, LinkTimes)) {
            std::fprintf(stderr, "link_roundtrip: an exchange failed\n");
            return 1;
        }
    }
    const bench::Figures D = bench::Summarise(DirectTimes), L = bench::Summarise(LinkTimes);
    std::printf("round trips of a 20-byte line and its echo: %d each way\n", RoundTrips);
    std::printf("  direct on the tty:  median %8.1f us   p99 %8.1f us\n", D.Median, D.P99);
    std::printf("  through SerialLink: median %8.1f us   p99 %8.1f us\n", L.Median, L.P99);
    std::printf("  ratio of medians (link / direct): %.3f   (goal: at most 1.1)\n",
                L.Median / D.Median);

    // An open link with nothing to do: its threads must sleep, not poll.
    double IdleMs;
    {
        SerialLink Link;
        Link.OnLineReceived = [](LinkReceiveThread *, int32_t, const char *) {};
        if (Link.Open(1) != 1) {
            std::fprintf(stderr, "link_roundtrip: cannot open the link\n");
            return 1;
        }
        const double Before = CpuMs();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        IdleMs = CpuMs() - Before;
    }
    std::printf("  CPU time of an idle open link over 5 s: %.3f ms   (goal: under 5 ms)\n", IdleMs);
    return 0;
}
