#include "link/SerialLink.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <system_error>
#include <typeinfo>

namespace {
// Starts left before the one that fails; -1: none fails.
std::atomic<int> StartsBeforeFailure{-1};
} // namespace

void FailLinkThreadStart(int Successes) {
    StartsBeforeFailure.store(Successes < 0 ? -1 : Successes, std::memory_order_relaxed);
}

LinkThread::~LinkThread() {
    WaitFor();
}

void LinkThread::Start() {
    int Left = StartsBeforeFailure.load(std::memory_order_relaxed);
    while (Left >= 0 &&
           !StartsBeforeFailure.compare_exchange_weak(Left, Left - 1, std::memory_order_relaxed)) {
    }
    if (Left == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    Thread = std::thread([this] { Execute(); });
}

void LinkThread::WaitFor() {
    if (Thread.joinable()) Thread.join();
}

LinkSendThread::~LinkSendThread() {
    Terminate();
    WaitFor();
}

LinkReceiveThread::~LinkReceiveThread() {
    Terminate();
    WaitFor();
}

SerialLink::SerialLink() : SerialLink(DefaultTtyDriver()) {}

SerialLink::SerialLink(LinkDriver &Driver)
    : ReceiveThread(this), SendThread(this), Driver(&Driver) {
    try {
        ReceiveThread.Start();
        SendThread.Start();
        Usable = true;
    } catch (const std::exception &E) {
        // The class name as written in code, then the message, with nothing between them.
        int Status = 0;
        char *Name = abi::__cxa_demangle(typeid(E).name(), nullptr, nullptr, &Status);
        ConstructError = std::string(Status == 0 && Name ? Name : typeid(E).name()) + E.what();
        std::free(Name);
        ReceiveThread.Terminate();
        SendThread.Terminate();
        WakeThreads();
        ReceiveThread.WaitFor();
        SendThread.WaitFor();
    }
}

SerialLink::~SerialLink() {
    Opened.store(false, std::memory_order_release);
    SendLength.store(0, std::memory_order_release);
    ReceiveThread.Terminate();
    SendThread.Terminate();
    WakeThreads();
    if (ReceiveEvent) ReceiveEvent->Set();
    // A write waiting for a device that takes nothing ends now, not at its time-out.
    if (Device) Device->Interrupt();
    ReceiveThread.WaitFor();
    SendThread.WaitFor();
    // Only now nothing uses the device: closing it lets a new link open it again.
    Device.reset();
    ReceiveEvent.reset();
}

void SerialLink::WakeThreads() {
    // Taking the lock orders this wake after a thread's check of its sleep condition, so a wake
    // issued just as the thread is about to sleep is not lost.
    { std::lock_guard Lock(WakeMutex); }
    SendWake.notify_one();
    ReceiveWake.notify_one();
}

bool SerialLink::ReceivePending() const {
    if (!Opened.load(std::memory_order_acquire)) return false;
    uint32_t RxBytes = 0;
    return Device->GetQueueStatus(&RxBytes, nullptr, nullptr) == LinkOk && RxBytes > 0;
}

void SerialLink::HoldSending(bool On) {
    SendingHeld.store(On, std::memory_order_release);
    WakeThreads();
}

int32_t SerialLink::Open(int32_t Port) {
    if (Opened.load(std::memory_order_acquire)) return 0;
    LastOpenStatus = LinkDeviceNotOpened;
    if (!Usable) return -1;
    if (Port < 1) {
        LastOpenStatus = LinkDeviceNotFound;
        return -1;
    }
    std::unique_ptr<LinkDevice> NewDevice;
    const int32_t Status = Driver->OpenByIndex(Port - 1, NewDevice);
    if (Status != LinkOk || !NewDevice) {
        if (Status != LinkOk) LastOpenStatus = Status;
        return -1;
    }
    NewDevice->SetTimeouts(5000, 1000);
    auto Event = std::make_unique<LinkEvent>();
    if (!Event->Valid()) return -1;
    LastOpenStatus = LinkOk;
    NewDevice->SetEventNotification(LinkEventRxChar, Event.get());
    Device = std::move(NewDevice);
    ReceiveEvent = std::move(Event);
    Opened.store(true, std::memory_order_release); // publishes Device and ReceiveEvent
    WakeThreads();
    return Port;
}

int32_t SerialLink::Send(int32_t Length, const char *Bytes) {
    if (!Opened.load(std::memory_order_acquire)) return -1;
    if (Length < 0 || Length > SendBufferSize || (Length > 0 && !Bytes)) return -1;
    if (SendLength.load(std::memory_order_acquire) > 0) {
        WakeThreads();
        return -1;
    }
    if (Length == 0) return 0;
    // With nothing in the send thread's hands, what the device takes at once goes out from here:
    // a command line then costs no hand-over to another thread on its way to its echo. The
    // order of the bytes holds, since only this thread hands the send thread blocks. A device
    // that fails the write drops the block, as the send thread would.
    uint32_t Done = 0;
    if (!Writing.load(std::memory_order_acquire) && !SendingHeld.load(std::memory_order_acquire) &&
        Device->WriteNow(Bytes, static_cast<uint32_t>(Length), &Done) != LinkOk)
        return 0;
    const auto Written =
        static_cast<int32_t>(std::min<uint32_t>(Done, static_cast<uint32_t>(Length)));
    if (Written == Length) return 0;
    // The rest waits for room on the send thread.
    std::memcpy(SendBuffer, Bytes + Written, static_cast<size_t>(Length - Written));
    SendLength.store(Length - Written, std::memory_order_release); // the bytes before the count
    WakeThreads();
    return 0;
}

void LinkSendThread::Execute() {
    char Copy[SerialLink::SendBufferSize];
    while (!Terminated()) {
        if (!Link->Opened.load(std::memory_order_acquire)) {
            std::unique_lock Lock(Link->WakeMutex);
            Link->SendWake.wait(Lock, [this] {
                return Terminated() || Link->Opened.load(std::memory_order_acquire);
            });
            continue;
        }
        int32_t Len = Link->SendLength.load(std::memory_order_acquire);
        // A held thread leaves the block where it is. The hold is read after the count, so a
        // block handed over after the hold began is seen with it.
        if (Len > 0 && Link->SendingHeld.load(std::memory_order_acquire)) Len = 0;
        if (Len <= 0) {
            std::unique_lock Lock(Link->WakeMutex);
            Link->SendWake.wait(Lock, [this] {
                return Terminated() || !Link->Opened.load(std::memory_order_acquire) ||
                       (Link->SendLength.load(std::memory_order_acquire) > 0 &&
                        !Link->SendingHeld.load(std::memory_order_acquire));
            });
            continue;
        }
        const auto Count = static_cast<uint32_t>(std::min(Len, SerialLink::SendBufferSize));
        std::memcpy(Copy, Link->SendBuffer, Count);
        // Still pending for SendPending() while it is written; then SendBuffer is free for the next
        // Send.
        Link->Writing.store(true, std::memory_order_release);
        Link->SendLength.store(0, std::memory_order_release);
        const char *Next = Copy;
        uint32_t Left = Count;
        while (Left > 0) {
            uint32_t Written = 0;
            const int32_t Status = Link->Device->Write(Next, Left, &Written);
            Written = std::min(Written, Left);
            // Done on success; dropped when nothing or everything was taken; the rest again
            // after a partial write, unless the link is going away.
            if (Status == LinkOk || Written == 0 || Written == Left || Terminated()) break;
            Next += Written;
            Left -= Written;
        }
        Link->Writing.store(false, std::memory_order_release);
    }
}

void LinkReceiveThread::Execute() {
    constexpr uint32_t ReadSize = 128;
    constexpr int LineMax = 255; // bytes of a line piece, the CR included; then the NUL
    char ReadBuf[ReadSize];
    char Line[LineMax + 1] = {};
    int LineLen = 0;
    bool DeviceGone = false;

    auto Deliver = [&] {
        const auto Length = static_cast<int32_t>(strnlen(Line, static_cast<size_t>(LineLen)));
        if (Link->OnLineReceived) {
            try {
                Link->OnLineReceived(this, Length, Line);
            } catch (...) {
                // A throwing handler must not end the thread (and the program with it).
            }
        }
        LineLen = 0;
        Line[0] = '\0';
    };
    // Hung up (unplugged): stop reading instead of spinning on the dead device, and say so once.
    auto Gone = [&] {
        DeviceGone = true;
        Link->ReceiveEvent->StopWatching();
        if (Link->OnDeviceGone) {
            try {
                Link->OnDeviceGone();
            } catch (...) {
                // As for the line handler: the thread goes on.
            }
        }
    };

    while (!Terminated()) {
        if (!Link->Opened.load(std::memory_order_acquire)) {
            std::unique_lock Lock(Link->WakeMutex);
            Link->ReceiveWake.wait(Lock, [this] {
                return Terminated() || Link->Opened.load(std::memory_order_acquire);
            });
            continue;
        }
        LinkEvent &Event = *Link->ReceiveEvent;
        if (DeviceGone) {
            Event.Wait(); // only the link's own wake-up ends this
            continue;
        }
        uint32_t RxBytes = 0;
        if (Link->Device->GetQueueStatus(&RxBytes, nullptr, nullptr) != LinkOk ||
            (RxBytes == 0 && Event.SourceGone())) {
            Gone();
            continue;
        }
        if (RxBytes == 0) {
            if (!Terminated()) Event.Wait();
            continue;
        }
        uint32_t Got = 0;
        const int32_t Status = Link->Device->Read(ReadBuf, std::min(RxBytes, ReadSize), &Got);
        if (Status == LinkDeviceGone) {
            Gone();
            continue;
        }
        if (Status != LinkOk || Got == 0) continue;
        for (uint32_t I = 0; I < std::min(Got, ReadSize); ++I) {
            Line[LineLen++] = ReadBuf[I];
            Line[LineLen] = '\0';
            // A full buffer goes out as one piece; the window side joins pieces at CR.
            if (ReadBuf[I] == '\r' || LineLen == LineMax) Deliver();
        }
    }
}
