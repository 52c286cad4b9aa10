// The serial link to the controller: SerialLink hands blocks to its send thread
// (LinkSendThread) and receives lines, cut at CR, on its receive thread (LinkReceiveThread).
#pragma once

#include "link/LinkDriver.h"
#include "link/TtyDriver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SerialLink;
class LinkReceiveThread;

// Called on the receive thread with the line's length (bytes up to the first NUL, the CR
// included) and its NUL-terminated bytes, valid only during the call. It must not wait for the
// thread that destroys the link.
using ReceivedLineHandler =
    std::function<void(LinkReceiveThread *Sender, int32_t Length, const char *Bytes)>;
// Called once on the receive thread when the device is gone (hung up, unplugged, a read of no
// bytes or an I/O error); nothing more is read afterwards. The same rule as for the line handler.
using DeviceGoneHandler = std::function<void()>;

// The link threads' common part: a std::thread with a terminate request.
class LinkThread {
  public:
    LinkThread() = default;
    LinkThread(const LinkThread &) = delete;
    LinkThread &operator=(const LinkThread &) = delete;
    virtual ~LinkThread();

    void Start();
    void Terminate() { TerminateRequested.store(true, std::memory_order_release); }
    bool Terminated() const { return TerminateRequested.load(std::memory_order_acquire); }
    void WaitFor();

  protected:
    virtual void Execute() = 0;

  private:
    std::thread Thread;
    std::atomic<bool> TerminateRequested{false};
};

class LinkSendThread : public LinkThread {
  public:
    explicit LinkSendThread(SerialLink *Link) : Link(Link) {}
    ~LinkSendThread() override;
    SerialLink *Link;

  protected:
    void Execute() override;
};

class LinkReceiveThread : public LinkThread {
  public:
    explicit LinkReceiveThread(SerialLink *Link) : Link(Link) {}
    ~LinkReceiveThread() override;
    SerialLink *Link;

  protected:
    void Execute() override;
};

// For tests: the thread start after `Successes` more successful ones throws std::system_error,
// as std::thread does when the system cannot create a thread; it happens once. Negative: no
// start fails (the default).
void FailLinkThreadStart(int Successes);

// Construction, Open, Send and destruction belong to one thread (the window's, or the session's).
class SerialLink {
  public:
    static constexpr int32_t SendBufferSize = 512;

    SerialLink();
    // A link over another driver (the default is the POSIX tty driver).
    explicit SerialLink(LinkDriver &Driver);
    // Terminates and wakes both threads (a write the device does not take is given up), waits
    // for them, then closes the device. It does not wait for the device.
    ~SerialLink();
    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    // Port 1 is the first device of the driver's list. Returns Port, 0 when already open, -1 when
    // the device cannot be opened or the link is unusable.
    int32_t Open(int32_t Port);
    // 0 when the block was taken for sending; -1 when closed, busy (the previous block not yet
    // taken), or Length is negative or above SendBufferSize. Never waits: while the send thread has
    // nothing in hand, what the device takes at once is written here, and the rest (or the
    // whole block) waits in SendBuffer for the send thread.
    int32_t Send(int32_t Length, const char *Bytes);

    bool IsOpened() const { return Opened.load(std::memory_order_acquire); }
    // The path of the open device ("" while closed).
    std::string DevicePath() const { return Device ? Device->Path() : std::string(); }
    // A block handed to Send that the send thread has not written out yet (waiting in SendBuffer,
    // or being written).
    bool SendPending() const {
        return SendLength.load(std::memory_order_acquire) > 0 ||
               Writing.load(std::memory_order_acquire);
    }
    // Bytes the device has received that the receive thread has not read yet.
    bool ReceivePending() const;
    // The driver's status of the last Open (a LinkStatus): LinkOk after a success, else why the
    // device could not be opened (LinkDeviceNotFound, LinkDeviceBusy, LinkAccessDenied, ...).
    int32_t OpenStatus() const { return LastOpenStatus; }
    // Why construction failed ("" when it did not): the error's class name and its message.
    const std::string &CreateError() const { return ConstructError; }

    // For tests: while held, the send thread takes no block out of SendBuffer, as when it is stuck
    // in a slow write; releasing it lets it go on at once.
    void HoldSending(bool On);

  private:
    friend class LinkSendThread;
    friend class LinkReceiveThread;

    void WakeThreads();

    LinkReceiveThread ReceiveThread;
    LinkSendThread SendThread;
    std::atomic<bool> Opened{false};
    std::atomic<int32_t> SendLength{0};
    std::atomic<bool> SendingHeld{false};
    std::atomic<bool> Writing{false}; // the send thread is writing a block it took
    char SendBuffer[SendBufferSize] = {};
    std::unique_ptr<LinkEvent> ReceiveEvent;
    std::unique_ptr<LinkDevice> Device;

  public:
    ReceivedLineHandler OnLineReceived; // set before Open; called on the receive thread
    DeviceGoneHandler OnDeviceGone;     // set before Open; called on the receive thread

  private:
    LinkDriver *Driver;
    std::string ConstructError;
    bool Usable = false;
    int32_t LastOpenStatus = LinkOk;
    std::mutex WakeMutex; // only for the threads' sleeps; the data hand-over is SendLength
    std::condition_variable SendWake;
    std::condition_variable ReceiveWake;
};
