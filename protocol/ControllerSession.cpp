#include "protocol/ControllerSession.h"

#include "link/DeviceWatch.h"
#include "link/LinkDriver.h"
#include "link/RsComm_FT.h"
#include "link/TtyDriver.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Cause = ControllerSession::DropCause;
using Result = ControllerSession::ConnectResult;

// Why the link could not open its device, from the driver's status.
Cause CauseOfOpenStatus(int32_t Status) {
    switch (Status) {
    case LinkDeviceNotFound:
        return Cause::NotFound;
    case LinkDeviceBusy:
        return Cause::Busy;
    case LinkAccessDenied:
        return Cause::AccessDenied;
    default:
        return Cause::OpenFailed;
    }
}

Result ResultOfOpenFailure(Cause C) {
    switch (C) {
    case Cause::NotFound:
        return Result::NotFound;
    case Cause::Busy:
        return Result::Busy;
    case Cause::AccessDenied:
        return Result::AccessDenied;
    default:
        return Result::OpenFailed;
    }
}

int32_t LengthOf(const std::string &Line) {
    return static_cast<int32_t>(std::min<size_t>(Line.size(), INT32_MAX));
}

} // namespace

bool ControllerSession::IsOpenFailure(DropCause Cause) {
    return Cause == DropCause::NotFound || Cause == DropCause::Busy ||
           Cause == DropCause::AccessDenied || Cause == DropCause::OpenFailed;
}

ControllerSession::ControllerSession(QObject *Parent)
    : ControllerSession(DefaultTtyDriver(), Parent) {}

ControllerSession::ControllerSession(LinkDriver &Driver, QObject *Parent)
    : QObject(Parent), Driver(&Driver), AttemptTimer(new QTimer(this)),
      PollTimer(new QTimer(this)) {
    AttemptTimer->setSingleShot(true);
    AttemptTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early
    connect(AttemptTimer, &QTimer::timeout, this, &ControllerSession::Attempt);
    PollTimer->setInterval(PollMs);
    connect(PollTimer, &QTimer::timeout, this, [this] { ScheduleAttempt(0); });
    LinkBell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (LinkBell >= 0) {
        LinkBellNotifier = new QSocketNotifier(LinkBell, QSocketNotifier::Read, this);
        LinkBellNotifier->setObjectName(QStringLiteral("LinkBell"));
        connect(LinkBellNotifier, &QSocketNotifier::activated, this, [this] {
            uint64_t rings = 0;
            while (::read(LinkBell, &rings, sizeof rings) < 0 && errno == EINTR) {
            }
            TakeLinkMail();
        });
    }
}

ControllerSession::~ControllerSession() {
    delete WatchNotifier; // before the watch closes the descriptor it watches
    WatchNotifier = nullptr;
    Watch.reset();
    // The link's threads end before the members they post to go away; what they posted is
    // discarded with this object.
    State.CommLink.reset();
    delete LinkBellNotifier;
    if (LinkBell >= 0) ::close(LinkBell);
}

ControllerSession::ConnectResult ControllerSession::Connect() {
    if (State.PortOpen) return ConnectResult::AlreadyOpen;
    OwnerWantsConnection = true;
    StopWaiting();
    const ConnectResult Result = OpenLink(false);
    if (Result != ConnectResult::Opened) StartWaiting();
    return Result;
}

ControllerSession::ConnectResult ControllerSession::OpenLink(bool Automatic) {
    // A new link starts with no partial line: the rest of a line from an earlier link must not
    // join the first line of this one.
    State.ReceiveBuffer.clear();
    const uint64_t Generation = ++State.LinkGeneration;
    State.CommLink = std::make_unique<TRsComm>(*Driver);
    CreateError = State.CommLink->CreateError();
    // Both run on the link's receive thread: copy, queue for this session's thread and return at
    // once. What a destroyed session had queued goes with it; what a link dropped since sent is
    // ignored there, even when a new link is open by then.
    State.CommLink->OnRcvLine = [this, Generation](RsRcv *, int32_t Length, const char *Bytes) {
        PostLinkMail(Generation, false,
                     std::string(Bytes, Length > 0 ? static_cast<size_t>(Length) : 0));
    };
    State.CommLink->OnDeviceGone = [this, Generation] { PostLinkMail(Generation, true, {}); };
    if (State.CommLink->Open(1) == 1) {
        State.PortOpen = true;
        State.ConnectState = 0;
        State.IdentifyCountdown = IdentifyTicks;
        AutomaticLink = Automatic;
        UnidentifiedOpen = true;
        OpenedAt = std::chrono::steady_clock::now();
        emit Opened();
        if (Current(Generation)) SendRaw(std::string(IdentifyCommand));
        return ConnectResult::Opened;
    }
    const DropCause Failure = CauseOfOpenStatus(State.CommLink->OpenStatus());
    State.CommLink.reset();
    ++State.LinkGeneration;
    State.ConnectState = -1;
    State.PortOpen = false;
    // An automatic attempt that finds nothing to open changes nothing the owner shows.
    if (!Automatic) emit Dropped(Failure);
    return ResultOfOpenFailure(Failure);
}

void ControllerSession::Drop(DropCause Cause) {
    if (Cause == DropCause::Requested || Cause == DropCause::Closed) {
        // The owner let the connection go on purpose: nothing connects until it asks again.
        OwnerWantsConnection = false;
        StopWaiting();
    }
    if (!State.PortOpen) return;
    State.PortOpen = false;
    State.ConnectState = -1;
    AutomaticLink = false;
    ++State.LinkGeneration;
    State.CommLink.reset(); // waits for the link's threads
    emit Dropped(Cause);
    StartWaiting();
}

void ControllerSession::SetAutoReconnect(bool On) {
    AutoOn = On;
    if (On)
        StartWaiting();
    else
        StopWaiting();
}

void ControllerSession::StartWaiting() {
    if (!AutoOn || !OwnerWantsConnection || State.PortOpen) return;
    if (!Waiting) {
        Waiting = true;
        if (!Watch) Watch = std::make_unique<DeviceWatch>();
        // The watch is in place before the first look, so that a device coming in between is
        // not missed.
        if (Watch->Start()) {
            WatchNotifier = new QSocketNotifier(Watch->Fd(), QSocketNotifier::Read, this);
            connect(WatchNotifier, &QSocketNotifier::activated, this,
                    &ControllerSession::WatchReadable);
        } else {
            PollTimer->start();
        }
    }
    // Never inside the caller's call (a drop, a failed connect): from the event loop.
    ScheduleAttempt(SettleMs);
}

void ControllerSession::StopWaiting() {
    Waiting = false;
    AttemptTimer->stop();
    PollTimer->stop();
    if (WatchNotifier) {
        // This may run inside the notifier's own signal: it goes once that has returned.
        WatchNotifier->setEnabled(false);
        WatchNotifier->deleteLater();
        WatchNotifier = nullptr;
    }
    if (Watch) Watch->Stop();
}

void ControllerSession::ScheduleAttempt(int DelayMs) {
    if (!Waiting) return;
    auto Delay = std::chrono::milliseconds(DelayMs);
    if (UnidentifiedOpen) {
        // A device opened lately that did not identify itself is not tried again before
        // RetryMs have passed since.
        const auto Due = OpenedAt + std::chrono::milliseconds(RetryMs);
        Delay = std::max(Delay, std::chrono::ceil<std::chrono::milliseconds>(
                                    Due - std::chrono::steady_clock::now()));
    }
    const int Ms = static_cast<int>(std::clamp<int64_t>(Delay.count(), 0, RetryMs));
    if (AttemptTimer->isActive() && AttemptTimer->remainingTime() <= Ms) return;
    AttemptTimer->start(Ms);
}

void ControllerSession::Attempt() {
    if (!Waiting || State.PortOpen) return;
    const ConnectResult Result = OpenLink(true);
    if (Result == ConnectResult::Opened) {
        // Identification follows; a drop after it waits again.
        if (State.PortOpen) StopWaiting();
        return;
    }
    // Not found: the watch reports its coming. There but not usable now (busy, no permission,
    // failing): look again in a while, or as soon as the watch reports a change.
    if (Result != ConnectResult::NotFound) ScheduleAttempt(RetryMs);
}

void ControllerSession::WatchReadable() {
    if (!Watch || !WatchNotifier) return;
    if (Watch->TakeEvents()) ScheduleAttempt(SettleMs);
    if (!Watch->Active() && Waiting) {
        // No watch could be made again: look by the clock instead.
        WatchNotifier->setEnabled(false);
        WatchNotifier->deleteLater();
        WatchNotifier = nullptr;
        PollTimer->start();
    }
}

void ControllerSession::ForgetPendingCommands() {
    State.PendingCommands.clear();
    State.EchoCountdown = -1;
}

bool ControllerSession::SendCommand(const std::string &Line) {
    if (!State.PortOpen || !State.CommLink) {
        emit SendFailed(SendFailure::PortClosed, 0);
        return false;
    }
    int32_t Result = State.CommLink->Send(LengthOf(Line), Line.data());
    if (Result != 0) {
        // The previous block has not been taken yet: give the send thread time, once.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Result = State.CommLink->Send(LengthOf(Line), Line.data());
    }
    if (Result != 0) {
        emit SendFailed(SendFailure::Refused, Result);
        return false;
    }
    State.EchoCountdown = EchoTicks;
    State.PendingCommands.push_back(Line);
    return true;
}

bool ControllerSession::SendRaw(const std::string &Line) {
    if (!State.PortOpen || !State.CommLink) {
        emit SendFailed(SendFailure::PortClosed, 0);
        return false;
    }
    const int32_t Result = State.CommLink->Send(LengthOf(Line), Line.data());
    if (Result != 0) {
        emit SendFailed(SendFailure::Refused, Result);
        return false;
    }
    return true;
}

void ControllerSession::Tick() {
    if (State.IdentifyCountdown > 0 && --State.IdentifyCountdown == 0) {
        if (State.ConnectState == 0) State.ConnectState = -1; // no identification reply came
        if (State.ConnectState < 0) Drop(DropCause::NoIdentification);
    }
    if (State.EchoCountdown > 0 && --State.EchoCountdown == 0 && !State.PendingCommands.empty()) {
        State.PendingCommands.clear();
        Drop(DropCause::EchoTimeout);
    }
}

void ControllerSession::ReceivePiece(std::string_view Piece) {
    if (!State.PortOpen) return;
    std::string &Buffer = State.ReceiveBuffer;
    // Bytes after MaxPendingReceive without a CR are dropped; a CR among them still ends the
    // line, so the next one starts clean.
    const bool HasCr = Buffer.find('\r') != std::string::npos;
    if (!HasCr && Buffer.size() >= MaxPendingReceive) {
        const size_t Cr = Piece.find('\r');
        Piece = Cr == std::string_view::npos ? std::string_view() : Piece.substr(Cr);
    }
    Buffer.append(Piece);
    // A receiver may drop (or drop and reconnect) in its slot: the rest of the delivery then
    // belongs to a connection that is gone.
    const uint64_t Generation = State.LinkGeneration;
    for (;;) {
        const size_t Cr = Buffer.find('\r');
        if (Cr == std::string::npos) break;
        const std::string Line = Buffer.substr(0, Cr + 1);
        Buffer.erase(0, Cr + 1);
        if (Line.size() <= 1) continue; // a bare CR
        emit LineReceived(Line);
        if (!Current(Generation)) return;
        if (Line.find(IdentificationMark) != std::string::npos) {
            State.ConnectState = 1;
            UnidentifiedOpen = false; // a controller, even should it go again at once
            emit Identified(Line);
            if (!Current(Generation)) return;
            if (std::exchange(AutomaticLink, false)) {
                emit Reconnected();
                if (!Current(Generation)) return;
            }
            continue;
        }
        if (State.PendingCommands.empty()) continue; // only recorded
        std::string Sent = TakePendingCommand(State.PendingCommands);
        EchoResult Result = CompareEcho(Sent, Line);
        const EchoReport Report{std::move(Sent), Line, std::move(Result)};
        if (Report.Result.Match)
            emit EchoMatched(Report);
        else
            emit EchoMismatch(Report);
        if (!Current(Generation)) return;
    }
    emit DeliveryDone();
}

void ControllerSession::PostLinkMail(uint64_t Generation, bool Gone, std::string Piece) {
    bool post = false;
    {
        std::lock_guard lock(LinkMailMutex);
        LinkMail.push_back({Generation, Gone, std::move(Piece)});
        post = !std::exchange(LinkMailPosted, true);
    }
    if (!post) return;
    if (LinkBell >= 0) {
        const uint64_t ring = 1;
        while (::write(LinkBell, &ring, sizeof ring) < 0 && errno == EINTR) {
        }
    } else {
        QMetaObject::invokeMethod(this, "TakeLinkMail", Qt::QueuedConnection);
    }
}

void ControllerSession::TakeLinkMail() {
    std::deque<LinkLetter> letters;
    {
        std::lock_guard lock(LinkMailMutex);
        letters.swap(LinkMail);
        LinkMailPosted = false;
    }
    // A letter may drop the link (which waits for its threads); the rest of the batch then
    // belongs to a link that is gone and is ignored by its generation.
    for (const LinkLetter &letter : letters) {
        if (letter.Gone)
            LinkDeviceGone(letter.Generation);
        else
            LinkDelivered(letter.Generation, letter.Piece);
    }
}

void ControllerSession::LinkDelivered(uint64_t Generation, std::string_view Piece) {
    if (Generation != State.LinkGeneration) return;
    ReceivePiece(Piece);
}

void ControllerSession::LinkDeviceGone(uint64_t Generation) {
    if (!Current(Generation)) return;
    emit DeviceGone();
    if (DropWhenGone && Current(Generation)) Drop(DropCause::DeviceGone);
}
