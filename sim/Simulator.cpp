/*
 * Plays the controller on a pseudo-terminal with one thread that polls, reads and writes. Bytes
 * read are split into lines, each line is answered through SimReply, and the reply passes the
 * fault modes into a queue of chunks with due times, which the same thread writes out. One mutex
 * guards the shared state, and the loop gives it up only while it polls, so the public calls take
 * effect between two rounds. Calls that change what the loop waits for also write to an eventfd to
 * end the poll, and a condition variable tells waiting callers about progress.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The target of the symbolic link at Path; nullopt when Path is not one.
std::optional<std::string> LinkTarget(const std::string &Path) {
    char Target[PATH_MAX];
    const ssize_t N = readlink(Path.c_str(), Target, sizeof Target);
    // readlink adds no terminator, hence the explicit length; a result that fills the buffer may
    // be cut short and is treated as no link.
    if (N < 0 || static_cast<size_t>(N) >= sizeof Target) return std::nullopt;
    return std::string(Target, static_cast<size_t>(N));
}

} // namespace

int PointLink(const std::string &LinkPath, const std::string &Target) {
    struct stat Own {};
    // lstat looks at the link itself, even a dangling one. The test is needed because rename would
    // silently replace an ordinary file.
    if (lstat(LinkPath.c_str(), &Own) == 0 && !S_ISLNK(Own.st_mode)) return EEXIST;
    // Together with the process id, the counter gives each call its own temporary name, even when
    // two threads call at once.
    static std::atomic<unsigned> Serial{0};
    const std::string Temporary = LinkPath + ".new-" + std::to_string(getpid()) + "-" +
                                  std::to_string(Serial.fetch_add(1, std::memory_order_relaxed));
    if (symlink(Target.c_str(), Temporary.c_str()) != 0) return errno;
    if (rename(Temporary.c_str(), LinkPath.c_str()) != 0) {
        // Saved first, since unlink may overwrite errno.
        const int Error = errno;
        unlink(Temporary.c_str());
        return Error;
    }
    return 0;
}

void RemoveLinkTo(const std::string &LinkPath, const std::string &Target) {
    // The stored text is compared, without resolving it; a path that is not a link gives nullopt,
    // which equals no target.
    if (LinkTarget(LinkPath) == Target) unlink(LinkPath.c_str());
}

ControllerSim::ControllerSim() = default;

ControllerSim::~ControllerSim() {
    Stop();
}

std::string_view ControllerSim::GarbageBytes() {
    static constexpr char Bytes[] = "\x15\x7f#?\xfe\xff garbage\x01\x1b[0m!\r";
    // The length leaves out the terminating zero; the array is static, so the view stays valid.
    return {Bytes, sizeof Bytes - 1};
}

// After a hang-up MasterFd is -1 but Running stays true, so Stop() must come before another
// Start(). Fault modes, timing state and byte logs are not reset, which lets a caller set the
// modes beforehand.
bool ControllerSim::Start() {
    std::lock_guard Lock(Mutex);
    if (Running || MasterFd >= 0) return false;
    MasterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (MasterFd < 0) return false;
    char Name[PATH_MAX] = {};
    termios T{};
    // The tty has to be granted and unlocked before it can be opened by name below.
    if (grantpt(MasterFd) < 0 || unlockpt(MasterFd) < 0 ||
        ptsname_r(MasterFd, Name, sizeof Name) != 0) {
        CloseFds();
        return false;
    }
    HoldFd = open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (HoldFd < 0 || tcgetattr(HoldFd, &T) < 0) {
        CloseFds();
        return false;
    }
    cfmakeraw(&T); // no echo and no CR/LF translation before the panel sets its own mode
    WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The master must not block: Run() writes with Mutex held, so a full terminal buffer would
    // otherwise freeze every public call.
    const int Flags = fcntl(MasterFd, F_GETFL);
    if (tcsetattr(HoldFd, TCSANOW, &T) < 0 || WakeFd < 0 || Flags < 0 ||
        fcntl(MasterFd, F_SETFL, Flags | O_NONBLOCK) < 0) {
        CloseFds();
        return false;
    }
    Path = Name;
    StopRequested = HangUpRequested = HungUp = false;
    try {
        // The new thread first waits for Mutex, so it sees nothing before Start() has finished and
        // set Running.
        Thread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        CloseFds();
        return false;
    }
    Running = true;
    return true;
}

// Resets each descriptor to -1, so a repeated call, or one after a hang-up has closed two of them,
// closes nothing twice. Called with Mutex held and no simulator thread running.
void ControllerSim::CloseFds() {
    for (int *Fd : {&MasterFd, &HoldFd, &WakeFd}) {
        if (*Fd >= 0) close(*Fd);
        *Fd = -1;
    }
}

// The order matters: the flag is set under the lock, the poll is woken, and the join happens
// without the lock because Run() needs it to finish. Only then can the descriptors be closed
// without pulling them from under the poll.
void ControllerSim::Stop() {
    {
        std::lock_guard Lock(Mutex);
        StopRequested = true;
    }
    Wake();
    if (Thread.joinable()) Thread.join();
    std::lock_guard Lock(Mutex);
    CloseFds();
    Running = false;
    // Releases a HangUp() that is still waiting, as its condition also ends on !Running.
    Changed.notify_all();
}

void ControllerSim::Wake() {
    // WakeFd lives until Stop() has joined the thread, and only Stop() closes it.
    const uint64_t One = 1;
    int Fd;
    {
        std::lock_guard Lock(Mutex);
        Fd = WakeFd;
    }
    // The eventfd keeps its count until it is read, so a wake sent just before the loop enters
    // poll is not lost.
    if (Fd >= 0) (void)!write(Fd, &One, sizeof One);
}

std::string ControllerSim::SlavePath() const {
    std::lock_guard Lock(Mutex);
    return Path;
}

std::string ControllerSim::Received() const {
    std::lock_guard Lock(Mutex);
    return ReceivedBytes;
}

void ControllerSim::ClearReceived() {
    std::lock_guard Lock(Mutex);
    ReceivedBytes.clear();
}

// Searches the whole log, so bytes that came before the call count too; call ClearReceived() first
// to wait for new ones. Mutex is free during the wait, which lets the loop go on.
bool ControllerSim::WaitForReceived(std::string_view Bytes, int TimeoutMs) const {
    std::unique_lock Lock(Mutex);
    return Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                            [&] { return ReceivedBytes.find(Bytes) != std::string::npos; });
}

std::string ControllerSim::Sent() const {
    std::lock_guard Lock(Mutex);
    return SentBytes;
}

void ControllerSim::ClearSent() {
    std::lock_guard Lock(Mutex);
    SentBytes.clear();
}

bool ControllerSim::WaitForSent(std::string_view Bytes, int TimeoutMs) const {
    std::unique_lock Lock(Mutex);
    return Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                            [&] { return SentBytes.find(Bytes) != std::string::npos; });
}

SimTiming ControllerSim::Timing() const {
    std::lock_guard Lock(Mutex);
    return State;
}

// No Wake() is needed here, as the flag is read when the next line is answered.
void ControllerSim::SetSilent(bool On) {
    std::lock_guard Lock(Mutex);
    Silent = On;
}

void ControllerSim::SetIgnoreV(bool On) {
    std::lock_guard Lock(Mutex);
    IgnoreV = On;
}

void ControllerSim::SkipEchoes(int Count) {
    std::lock_guard Lock(Mutex);
    SkipCount = std::max(Count, 0);
}

void ControllerSim::CorruptEchoes(int Count) {
    std::lock_guard Lock(Mutex);
    CorruptCount = std::max(Count, 0);
}

void ControllerSim::SetCorruptAll(bool On) {
    std::lock_guard Lock(Mutex);
    CorruptAll = On;
}

void ControllerSim::SetReplyDelayMs(int Ms) {
    std::lock_guard Lock(Mutex);
    DelayMs = std::max(Ms, 0);
}

void ControllerSim::SetByteByByte(bool On, int GapMs) {
    std::lock_guard Lock(Mutex);
    ByteByByte = On;
    ByteGapMs = std::max(GapMs, 0);
}

void ControllerSim::SetReadPaused(bool On) {
    {
        std::lock_guard Lock(Mutex);
        ReadPaused = On;
    }
    // The running poll was set up with the old value, so it must be ended for the change to take
    // hold.
    Wake();
}

void ControllerSim::SetBaud(int Rate) {
    std::lock_guard Lock(Mutex);
    Baud = std::max(Rate, 0);
}

ControllerSim::Clock::duration ControllerSim::ByteTime() const {
    // Also keeps the division below away from zero. At 9600 baud the result is 1041666 ns.
    if (Baud <= 0) return Clock::duration::zero();
    // 10 bits a byte: a start bit, 8 data bits, a stop bit.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL) /
                                                       Baud);
}

// The function runs with Mutex held, so it must not call back into this object. For SendRaw() it
// runs on the caller's thread, since the trace is made when bytes are queued.
void ControllerSim::SetTrace(std::function<void(char, std::string_view)> Trace) {
    std::lock_guard Lock(Mutex);
    TraceFn = std::move(Trace);
}

void ControllerSim::SendRaw(std::string_view Bytes) {
    {
        std::lock_guard Lock(Mutex);
        Queue(std::string(Bytes), Clock::duration::zero());
    }
    Wake();
}

void ControllerSim::SendGarbage() {
    SendRaw(GarbageBytes());
}

void ControllerSim::SendOverlongLine(size_t Length) {
    if (Length == 0) return;
    std::string Line;
    for (size_t I = 0; I + 1 < Length; ++I)
        Line += static_cast<char>('A' + I % 26);
    Line += '\r';
    SendRaw(Line);
}

// The loop thread does the closing, because it may be polling the descriptor at this moment. The
// wait also ends if Stop() gets in first.
void ControllerSim::HangUp() {
    {
        std::lock_guard Lock(Mutex);
        if (!Running || HungUp) return;
        HangUpRequested = true;
    }
    Wake();
    std::unique_lock Lock(Mutex);
    Changed.wait(Lock, [this] { return HungUp || !Running; });
}

bool ControllerSim::IsHungUp() const {
    std::lock_guard Lock(Mutex);
    return HungUp;
}

void ControllerSim::Queue(std::string Bytes, Clock::duration Delay) {
    if (Bytes.empty() || HungUp) return;
    Clock::time_point Due = Clock::now() + Delay;
    const auto Gap = std::chrono::milliseconds(ByteGapMs);
    if (!Outgoing.empty()) {
        // Run() looks only at the front of the queue, so due times must not go backwards: raw
        // bytes queued behind a reply delayed by 100 ms wait for that reply.
        Due = std::max(Due, Outgoing.back().Due);
        if (ByteByByte) Due = std::max(Due, Outgoing.back().Due + Gap);
    }
    if (TraceFn) TraceFn('>', Bytes);
    const Clock::duration Byte = ByteTime();
    if (Byte > Clock::duration::zero()) {
        // Each byte is written once it has crossed the paced wire, after the byte before it.
        Clock::time_point At = std::max(Due, WireOutFree);
        // WireOutFree remembers the wire's last busy moment even after the queue has drained. From
        // an idle wire at 9600 baud, the four bytes of "X=1\r" fall due about 1.04, 2.08, 3.13 and
        // 4.17 ms later.
        for (char C : Bytes) {
            At += ByteByByte ? std::max<Clock::duration>(Byte, Gap) : Byte;
            Outgoing.push_back({At, std::string(1, C), 0});
        }
        WireOutFree = At;
        return;
    }
    if (!ByteByByte) {
        Outgoing.push_back({Due, std::move(Bytes), 0});
        return;
    }
    for (char C : Bytes) {
        Outgoing.push_back({Due, std::string(1, C), 0});
        Due += Gap;
    }
}

void ControllerSim::OnBytes(const char *Bytes, size_t Count) {
    ReceivedBytes.append(Bytes, Count);
    const Clock::duration Byte = ByteTime();
    // The pseudo-terminal hands the bytes over at once; a paced wire would bring them one after
    // another, starting now or after the bytes still on their way.
    if (Byte > Clock::duration::zero()) WireInDone = std::max(WireInDone, Clock::now());
    for (size_t I = 0; I < Count; ++I) {
        const char C = Bytes[I];
        // Added before the end mark is tested, so that OnLine() counts the end mark's own time on
        // the wire.
        WireInDone += Byte;
        // Any of the panel's end marks ends a line: CR, LF (an empty line gets no reply, so
        // CR LF answers once) and ETX.
        if (C == '\r' || C == '\n' || C == '\x03') {
            OnLine();
        } else if (LineBuffer.size() < MaxLineLength) {
            // A line of exactly MaxLineLength characters is still parsed; one more sets the flag
            // and the excess is dropped.
            LineBuffer += C;
        } else {
            LineOverlong = true;
        }
    }
}

void ControllerSim::OnLine() {
    if (TraceFn && (!LineBuffer.empty() || LineOverlong)) TraceFn('<', LineBuffer);
    // An overlong line never reaches the parser, so it leaves the timing state alone.
    std::string Reply = LineOverlong ? "ERR" : SimReply(LineBuffer, State, IgnoreV);
    LineBuffer.clear();
    LineOverlong = false;
    // Tested after parsing, so a silent simulator still updates its state. Lines without a reply
    // do not use up the skip and corrupt counts.
    if (Reply.empty() || Silent) return;
    // Skipping comes before corrupting: with both counts at 1, the first reply is lost and the
    // second is corrupted.
    if (SkipCount > 0) {
        --SkipCount;
        return;
    }
    if (CorruptAll || CorruptCount > 0) {
        if (CorruptCount > 0) --CorruptCount;
        Reply = SimCorruptReply(std::move(Reply));
    }
    // With pacing the line has arrived only when its last byte has crossed the wire.
    const Clock::duration Arriving =
        ByteTime() > Clock::duration::zero()
            ? std::max(WireInDone - Clock::now(), Clock::duration::zero())
            : Clock::duration::zero();
    // The delay is added to what is left of the line's travel time: at 9600 baud "X1\r" needs
    // about 3.1 ms before DelayMs starts to count.
    Queue(Reply + '\r', Arriving + std::chrono::milliseconds(DelayMs));
}

void ControllerSim::Run() {
    char Buffer[4096];
    std::unique_lock Lock(Mutex);
    bool MasterBroken = false;
    while (!StopRequested) {
        if (HangUpRequested) {
            // Closing every descriptor of the controller side hangs the panel's tty up.
            close(MasterFd);
            close(HoldFd);
            MasterFd = HoldFd = -1;
            // Nothing may stay queued, as there is no descriptor left to write to.
            Outgoing.clear();
            HungUp = true;
            HangUpRequested = false;
            Changed.notify_all();
            continue;
        }
        const auto Now = Clock::now();
        int Timeout = -1;
        short Events = 0;
        if (!HungUp && !MasterBroken) {
            if (!ReadPaused) Events |= POLLIN;
            if (!Outgoing.empty()) {
                // POLLOUT is requested only for a chunk that is due; asking earlier would make
                // poll return at once, over and over, until its time came. The timeout is rounded
                // up for the same reason: 0.4 ms cut to 0 would spin.
                if (Outgoing.front().Due <= Now) {
                    Events |= POLLOUT;
                } else {
                    Timeout = static_cast<int>(
                        std::chrono::ceil<std::chrono::milliseconds>(Outgoing.front().Due - Now)
                            .count());
                }
            }
        }
        pollfd Fds[2] = {{WakeFd, POLLIN, 0}, {MasterFd, Events, 0}};
        Lock.unlock();
        // With no events wanted the master is left out altogether, since poll reports a hang-up or
        // error even when not asked to.
        const int R = poll(Fds, Events ? 2 : 1, Timeout);
        Lock.lock();
        if (R < 0) continue;
        if (Fds[0].revents & POLLIN) {
            // Reading sets the counter back to zero; otherwise each later poll would return
            // immediately.
            uint64_t Value;
            (void)!read(WakeFd, &Value, sizeof Value);
        }
        // After a timeout the next round finds the front chunk due and asks for POLLOUT.
        if (!Events || HungUp) continue;
        if ((Fds[1].revents & POLLIN) && !ReadPaused) { // paused meanwhile: leave it queued
            const ssize_t N = read(MasterFd, Buffer, sizeof Buffer);
            if (N > 0) {
                OnBytes(Buffer, static_cast<size_t>(N));
                Changed.notify_all();
            }
        } else if (Fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            MasterBroken = true; // cannot happen while HoldFd is open; never spin on it
        }
        // Runs whatever poll reported, so a reply queued by OnBytes() just above can leave in the
        // same round.
        while (!Outgoing.empty() && Outgoing.front().Due <= Clock::now()) {
            Chunk &C = Outgoing.front();
            const ssize_t N = write(MasterFd, C.Bytes.data() + C.Offset, C.Bytes.size() - C.Offset);
            if (N <= 0) break; // full: wait for POLLOUT
            SentBytes.append(C.Bytes, C.Offset, static_cast<size_t>(N));
            // A partial write keeps the chunk at the front, and the next attempt goes on from
            // Offset.
            C.Offset += static_cast<size_t>(N);
            if (C.Offset < C.Bytes.size()) break;
            Outgoing.pop_front();
            Changed.notify_all();
        }
    }
}
