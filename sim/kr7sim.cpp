// kr7sim: runs the controller simulator on a pseudo-terminal until interrupted, printing the
// tty path for the panel (kr7panel --device PATH).
#include "sim/Simulator.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The 5 ms gap and the 300 bytes named here repeat the default arguments in Simulator.h, so change
// them together.
const char Usage[] =
    "Usage: kr7sim [OPTION]...\n"
    "Simulates the KR7usb timing controller on a pseudo-terminal and prints its tty path;\n"
    "run the panel with --device PATH. Ends on Ctrl+C (SIGINT) or SIGTERM.\n"
    "\n"
    "Replies: V gives \"KR7usb Ver1.00\"; every command of a line is echoed as KEY=value\n"
    "parts joined by \"/\" and ended by CR (\"F 59.94/O 00001\" gives \"F=59.94/O=00001\").\n"
    "Lines end at CR, LF or ETX. A bad argument is echoed as KEY=ERR, a line without any\n"
    "command as ERR.\n"
    "\n"
    "Fault modes:\n"
    "  --silent             understand every line but never reply\n"
    "  --ignore-v           no reply to V (the controller is never identified)\n"
    "  --skip N             do not send the next N replies\n"
    "  --corrupt N          corrupt the next N replies (a digit of the first value changes)\n"
    "  --corrupt-all        corrupt every reply\n"
    "  --delay MS           send each reply MS milliseconds after its line arrived\n"
    "  --byte-by-byte[=MS]  send replies one byte per write, MS apart (default 5)\n"
    "  --garbage-every MS   send a line of unsolicited garbage every MS milliseconds\n"
    "  --overlong-every MS  send an unsolicited 300-byte line every MS milliseconds\n"
    "  --hangup-after MS    hang up (as an unplugged converter) after MS milliseconds; the\n"
    "                       --link is removed then\n"
    "Other options:\n"
    "  --baud RATE          pace the wire as a serial line of RATE baud would (10 bits a\n"
    "                       byte; 9600 gives about 1.04 ms a byte): a line counts as received\n"
    "                       once its bytes would have crossed the wire, and each reply byte\n"
    "                       goes out one byte time after the one before\n"
    "  --link PATH          make PATH a symbolic link to the tty (replaced in one step, so a\n"
    "                       panel started with --device PATH finds a new simulator there);\n"
    "                       only a symbolic link at PATH is replaced, and it is removed at the\n"
    "                       end (or at --hangup-after) unless pointed elsewhere since\n"
    "  --quiet              do not log lines to standard error\n"
    "  --help               show this help and exit\n";

// Accepts a whole decimal number and nothing after it: "5ms" and an empty text fail, and errno
// catches values too large for long. The upper bound fits an int, so the casts in main lose
// nothing. Value is written even when the result is false.
bool ParseCount(const char *Text, long &Value) {
    char *End = nullptr;
    errno = 0;
    Value = std::strtol(Text, &End, 10);
    return errno == 0 && End != Text && *End == '\0' && Value >= 0 && Value <= 86'400'000;
}

std::string Visible(std::string_view Bytes) {
    std::string Out;
    char Hex[8];
    // Taken as unsigned so that a high byte prints as two hex digits, such as <FE>, and is not
    // sign-extended. A CR shows as <0D>.
    for (unsigned char C : Bytes) {
        if (C >= 0x20 && C < 0x7f) {
            Out += static_cast<char>(C);
        } else {
            std::snprintf(Hex, sizeof Hex, "<%02X>", C);
            Out += Hex;
        }
    }
    return Out;
}

} // namespace

int main(int argc, char **argv) {
    // Made before the options are read, because they set its modes directly; no thread runs until
    // Start().
    ControllerSim Sim;
    bool Quiet = false;
    std::string LinkPath;
    // A period of 0 means off, but the hang-up uses -1 for that, so "--hangup-after 0" hangs up
    // straight away.
    long GarbageEvery = 0, OverlongEvery = 0, HangUpAfter = -1;
    for (int I = 1; I < argc; ++I) {
        const std::string Arg = argv[I];
        long Value = 0;
        auto Next = [&](long &Out) {
            if (I + 1 >= argc || !ParseCount(argv[I + 1], Out)) {
                std::fprintf(stderr, "kr7sim: %s needs a number\n", Arg.c_str());
                std::exit(2);
            }
            ++I;
        };
        if (Arg == "--help" || Arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (Arg == "--silent") {
            Sim.SetSilent(true);
        } else if (Arg == "--ignore-v") {
            Sim.SetIgnoreV(true);
        } else if (Arg == "--skip") {
            Next(Value);
            Sim.SkipEchoes(static_cast<int>(Value));
        } else if (Arg == "--corrupt") {
            Next(Value);
            Sim.CorruptEchoes(static_cast<int>(Value));
        } else if (Arg == "--corrupt-all") {
            Sim.SetCorruptAll(true);
        } else if (Arg == "--delay") {
            Next(Value);
            Sim.SetReplyDelayMs(static_cast<int>(Value));
        } else if (Arg == "--byte-by-byte") {
            Sim.SetByteByByte(true);
        } else if (Arg.rfind("--byte-by-byte=", 0) == 0) {
            // 15 is the length of "--byte-by-byte=". The gap has to be joined with '=': in
            // "--byte-by-byte 20" the 20 is read as an unknown option.
            if (!ParseCount(Arg.c_str() + 15, Value)) {
                std::fprintf(stderr, "kr7sim: %s needs a number\n", Arg.c_str());
                return 2;
            }
            Sim.SetByteByByte(true, static_cast<int>(Value));
        } else if (Arg == "--garbage-every") {
            Next(GarbageEvery);
        } else if (Arg == "--overlong-every") {
            Next(OverlongEvery);
        } else if (Arg == "--hangup-after") {
            Next(HangUpAfter);
        } else if (Arg == "--link") {
            // An empty path is refused because an empty LinkPath means that no link is wanted.
            if (I + 1 >= argc || argv[I + 1][0] == '\0') {
                std::fprintf(stderr, "kr7sim: --link needs a path\n");
                return 2;
            }
            LinkPath = argv[++I];
        } else if (Arg == "--baud") {
            // SetBaud() takes 0 as no pacing, so a rate of 0 is turned down here instead of
            // quietly switching pacing off.
            if (I + 1 >= argc || !ParseCount(argv[I + 1], Value) || Value == 0) {
                std::fprintf(stderr, "kr7sim: --baud needs a rate in bits a second, such as "
                                     "9600\n");
                return 2;
            }
            Sim.SetBaud(static_cast<int>(Value));
            ++I;
        } else if (Arg == "--quiet") {
            Quiet = true;
        } else {
            std::fprintf(stderr, "kr7sim: unknown option %s\n%s", Arg.c_str(), Usage);
            return 2;
        }
    }
    // Set before Start() so that the first line is logged too. The function only prints, as it
    // runs with the simulator's lock held.
    if (!Quiet)
        Sim.SetTrace([](char Direction, std::string_view Bytes) {
            std::fprintf(stderr, "%c %s\n", Direction, Visible(Bytes).c_str());
        });

    // The signals are taken synchronously below; the simulator's thread inherits the mask.
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    sigaddset(&Signals, SIGHUP);
    // Must come before Start(). A thread that left these signals unblocked could receive one, and
    // its default action would end the process before the link is removed.
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);

    if (!Sim.Start()) {
        std::fprintf(stderr, "kr7sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    if (!LinkPath.empty()) {
        // The tty path is known only once Start() has succeeded. On failure the return destroys
        // Sim, which stops its thread.
        if (const int Error = PointLink(LinkPath, Sim.SlavePath())) {
            std::fprintf(stderr, "kr7sim: cannot make %s a link to %s: %s\n", LinkPath.c_str(),
                         Sim.SlavePath().c_str(),
                         Error == EEXIST ? "it exists and is not a symbolic link"
                                         : std::strerror(Error));
            return 1;
        }
    }
    std::printf("%s\n", Sim.SlavePath().c_str());
    // Into a pipe or file stdout is buffered in full, so without the flush a script waiting for
    // the path would not get it while the simulator runs.
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto Begin = Clock::now();
    // The first garbage and the first overlong line come after one full period, not at the start.
    auto NextGarbage = Begin + std::chrono::milliseconds(GarbageEvery);
    auto NextOverlong = Begin + std::chrono::milliseconds(OverlongEvery);
    const auto HangUpAt = Begin + std::chrono::milliseconds(HangUpAfter);
    for (;;) {
        // The maximum stands for no timer pending; the loop then waits for a signal alone, as it
        // also does after a hang-up when no period is set.
        auto Wake = Clock::time_point::max();
        if (GarbageEvery > 0) Wake = std::min(Wake, NextGarbage);
        if (OverlongEvery > 0) Wake = std::min(Wake, NextOverlong);
        if (HangUpAfter >= 0 && !Sim.IsHungUp()) Wake = std::min(Wake, HangUpAt);
        int Signal;
        if (Wake == Clock::time_point::max()) {
            if (sigwait(&Signals, &Signal) == 0) break;
            continue;
        }
        // A time already past is raised to zero, since a negative timeout is invalid. The rest is
        // split for timespec: 1500 ms becomes 1 s and 500,000,000 ns.
        const auto Left = std::max(Wake - Clock::now(), Clock::duration::zero());
        const auto Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Left).count();
        timespec Timeout{static_cast<time_t>(Ns / 1'000'000'000),
                         static_cast<long>(Ns % 1'000'000'000)};
        // A negative result means a timeout or an interruption. Both go on to the clock checks
        // below, so waking early sends nothing.
        if (sigtimedwait(&Signals, nullptr, &Timeout) >= 0) break;
        const auto Now = Clock::now();
        if (GarbageEvery > 0 && Now >= NextGarbage) {
            Sim.SendGarbage();
            // Counted from the planned time and not from Now, so small delays do not add up: a
            // period of 100 stays at 100, 200, 300 ms. After a long delay the missed sends follow
            // one per round.
            NextGarbage += std::chrono::milliseconds(GarbageEvery);
        }
        if (OverlongEvery > 0 && Now >= NextOverlong) {
            Sim.SendOverlongLine();
            NextOverlong += std::chrono::milliseconds(OverlongEvery);
        }
        // IsHungUp() makes this happen once. Periodic output may still come due afterwards, but
        // the simulator drops it.
        if (HangUpAfter >= 0 && Now >= HangUpAt && !Sim.IsHungUp()) {
            // Returns once the descriptors are closed, so the link goes away only after the tty
            // has hung up. SlavePath() still gives the old path then, which the comparison in
            // RemoveLinkTo() needs.
            Sim.HangUp();
            // As udev removes a converter's by-id name when it is unplugged.
            if (!LinkPath.empty()) RemoveLinkTo(LinkPath, Sim.SlavePath());
            if (!Quiet) std::fprintf(stderr, "kr7sim: hung up\n");
        }
    }
    // Does nothing when the hang-up has already removed the link or when it points to another tty
    // by now. Coming before Stop(), it keeps the link from being left pointing at a closed
    // terminal.
    if (!LinkPath.empty()) RemoveLinkTo(LinkPath, Sim.SlavePath());
    Sim.Stop();
    return 0;
}
