// The driver interface the link is written against: exactly the operations it relies on (open by
// index, time-outs, event notification, queue status, read, write) and closing, plus the event
// object that the driver signals when characters arrive.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Results of the driver operations; 0 is success.
enum LinkStatus : int32_t {
    LinkOk = 0,
    LinkInvalidHandle = 1,
    LinkDeviceNotFound = 2,
    LinkDeviceNotOpened = 3,
    LinkIoError = 4,
    LinkTimeout = 5,
    LinkDeviceGone = 6,   // hung up or unplugged: no further transfer is possible
    LinkDeviceBusy = 7,   // held by another program: the exclusive open was refused
    LinkAccessDenied = 8, // no permission to open the device
    LinkInterrupted = 9,  // a write given up because the link is going away
};

// Event mask bit of SetEventNotification: signal the event when characters have been received.
inline constexpr uint32_t LinkEventRxChar = 1;

// An auto-reset event: Set() signals it, Wait() blocks until it is signalled (and resets it) or,
// once a driver has attached its device to it, until the device has data or reports a hang-up.
// A signal given before Wait() is never lost. Set() may be called from any thread; Wait() and
// StopWatching() from one thread at a time.
class LinkEvent {
  public:
    LinkEvent();
    ~LinkEvent();
    LinkEvent(const LinkEvent &) = delete;
    LinkEvent &operator=(const LinkEvent &) = delete;

    bool Valid() const { return WakeFd >= 0; }
    void Set();
    void Wait();

    // For drivers: a readable descriptor whose data also wakes Wait().
    void WatchSource(int Fd) { SourceFd.store(Fd, std::memory_order_release); }
    // Wait() then returns on Set() only (used once the device is gone).
    void StopWatching() { SourceFd.store(-1, std::memory_order_release); }
    // The watched descriptor reported a hang-up or an error in a Wait().
    bool SourceGone() const { return Gone.load(std::memory_order_acquire); }

  private:
    int WakeFd = -1;
    std::atomic<int> SourceFd{-1};
    std::atomic<bool> Gone{false};
};

// One opened device. Destroying it closes the device. The receive thread and a writer use it at
// the same time (one reads and asks for the queue status, the other writes); the writer is the
// send thread, or the owner's thread with WriteNow while the send thread has nothing to write.
class LinkDevice {
  public:
    virtual ~LinkDevice() = default;
    virtual int32_t SetTimeouts(uint32_t ReadTimeoutMs, uint32_t WriteTimeoutMs) = 0;
    virtual int32_t SetEventNotification(uint32_t Mask, LinkEvent *Event) = 0;
    virtual int32_t GetQueueStatus(uint32_t *RxBytes, uint32_t *TxBytes, uint32_t *EventStatus) = 0;
    virtual int32_t Read(void *Buffer, uint32_t Count, uint32_t *BytesRead) = 0;
    virtual int32_t Write(const void *Buffer, uint32_t Count, uint32_t *BytesWritten) = 0;
    // Writes what the device takes at once, never waiting for room: BytesWritten may be fewer
    // than Count, none included. A driver without it takes nothing this way (the send thread
    // writes the block).
    virtual int32_t WriteNow(const void *Buffer, uint32_t Count, uint32_t *BytesWritten) {
        (void)Buffer;
        (void)Count;
        *BytesWritten = 0;
        return LinkOk;
    }
    // Makes a write that waits for the device to take bytes return at once (LinkInterrupted),
    // and every later write too: the link is going away and must not wait for a device that
    // takes nothing. Any thread.
    virtual void Interrupt() {}
    // The path the device was opened by; "" when it has none.
    virtual std::string Path() const { return {}; }
};

class LinkDriver {
  public:
    virtual ~LinkDriver() = default;
    // Opens the device at Index (0 = first of the driver's device list).
    virtual int32_t OpenByIndex(int32_t Index, std::unique_ptr<LinkDevice> &Device) = 0;
};
