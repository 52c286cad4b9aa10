// The controller simulator: the controller's side of the link on a pseudo-terminal. The panel
// (or a test) opens SlavePath() as its device; the simulator reads the lines it is sent, keeps the
// timing state, echoes every command and can be told to misbehave. All members are thread-safe.
#pragma once

#include "sim/SimProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Makes LinkPath a symbolic link to Target in one step: a new link under a temporary name beside
// it is renamed over LinkPath, so a reader never finds LinkPath missing and a watcher of its
// folder sees it moved in. Only a symbolic link (or nothing) is replaced. Returns 0, or the
// errno of the failure (EEXIST when LinkPath is something other than a symbolic link).
int PointLink(const std::string &LinkPath, const std::string &Target);
// Removes LinkPath when it is a symbolic link to Target (and not re-pointed since).
void RemoveLinkTo(const std::string &LinkPath, const std::string &Target);

class ControllerSim {
  public:
    // Received lines longer than this are answered "ERR" and not parsed.
    static constexpr size_t MaxLineLength = 1024;

    ControllerSim();
    ~ControllerSim(); // Stop()
    ControllerSim(const ControllerSim &) = delete;
    ControllerSim &operator=(const ControllerSim &) = delete;

    // Opens a pseudo-terminal in raw mode and starts the simulator's thread; false on failure.
    bool Start();
    // Ends the thread and closes the pseudo-terminal.
    void Stop();
    // The tty path the panel opens; "" before Start().
    std::string SlavePath() const;

    std::string Received() const; // every byte received so far
    void ClearReceived();
    bool WaitForReceived(std::string_view Bytes, int TimeoutMs) const; // until Received() has them
    std::string Sent() const;                                          // every byte sent so far
    void ClearSent();
    bool WaitForSent(std::string_view Bytes, int TimeoutMs) const;
    SimTiming Timing() const;

    // Fault modes; each may be changed at any time.
    void SetSilent(bool On);                    // read and understand, never reply
    void SetIgnoreV(bool On);                   // no identification reply
    void SkipEchoes(int Count = 1);             // the next Count replies are not sent
    void CorruptEchoes(int Count = 1);          // the next Count replies are corrupted (see README)
    void SetCorruptAll(bool On);                // every reply is corrupted
    void SetReplyDelayMs(int Ms);               // each reply goes out Ms after its line arrived
    void SetByteByByte(bool On, int GapMs = 5); // replies and raw sends one byte per write
    void SetReadPaused(bool On);                // stop reading, so the panel's writes back up
    // Paces the wire as a serial line of Rate baud with 10 bits a byte would (0: no
    // pacing, the default): a received line counts as arrived once its bytes would have crossed
    // the wire one after another, and every byte sent goes out one byte time after the one
    // before it. At 9600 baud a byte takes about 1.04 ms each way.
    void SetBaud(int Rate);

    // Unsolicited output, sent after any reply still waiting (byte by byte when that is on).
    void SendRaw(std::string_view Bytes);
    void SendGarbage();                         // control bytes, high bytes and noise, then CR
    void SendOverlongLine(size_t Length = 300); // one line of Length bytes, the CR included
    // Closes the pseudo-terminal's controller side, as an unplugged converter: the panel's tty
    // hangs up. Returns once done; the simulator then stays silent.
    void HangUp();
    bool IsHungUp() const;

    // Called on the simulator's thread for each line received ("<") and each reply sent (">").
    void SetTrace(std::function<void(char Direction, std::string_view Bytes)> Trace);

    static std::string_view GarbageBytes();

  private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point Due;
        std::string Bytes;
        size_t Offset = 0;
    };

    void Run();
    void Wake();
    // One byte on the paced wire; zero without pacing.
    Clock::duration ByteTime() const;                     // with Mutex held
    void OnBytes(const char *Bytes, size_t Count);        // with Mutex held
    void OnLine();                                        // with Mutex held
    void Queue(std::string Bytes, Clock::duration Delay); // with Mutex held
    void CloseFds();

    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    std::thread Thread;
    int MasterFd = -1;
    int HoldFd = -1; // keeps the tty alive and raw while the panel has it closed
    int WakeFd = -1;
    std::string Path;
    bool Running = false;
    bool StopRequested = false;
    bool HangUpRequested = false;
    bool HungUp = false;

    std::string ReceivedBytes;
    std::string SentBytes;
    std::string LineBuffer;
    bool LineOverlong = false;
    SimTiming State;
    std::deque<Chunk> Outgoing;
    std::function<void(char, std::string_view)> TraceFn;

    bool Silent = false;
    bool IgnoreV = false;
    int SkipCount = 0;
    int CorruptCount = 0;
    bool CorruptAll = false;
    int DelayMs = 0;
    bool ByteByByte = false;
    int ByteGapMs = 5;
    bool ReadPaused = false;
    int Baud = 0;
    // With pacing: when the last byte received has crossed the wire, and when the wire out is
    // free for the next byte.
    Clock::time_point WireInDone;
    Clock::time_point WireOutFree;
};
