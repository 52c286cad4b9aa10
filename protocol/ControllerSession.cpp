#include "protocol/ControllerSession.h"

#include "link/LinkDriver.h"
#include "link/SerialLink.h"
#include "link/TtyDriver.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <utility>

namespace {

using Failure = ControllerSession::ConnectFailure;
using Result = ControllerSession::ConnectResult;

// Why the link could not open its device, from the driver's status.
Failure FailureOfOpenStatus(int32_t Status) {
    switch (Status) {
    case LinkDeviceNotFound:
        return Failure::NotFound;
    case LinkDeviceBusy:
        return Failure::Busy;
    case LinkAccessDenied:
        return Failure::AccessDenied;
    default:
        return Failure::OpenFailed;
    }
}

Result ResultOfFailure(Failure F) {
    switch (F) {
    case Failure::NotFound:
        return Result::NotFound;
    case Failure::Busy:
        return Result::Busy;
    case Failure::AccessDenied:
        return Result::AccessDenied;
    case Failure::OpenFailed:
        break;
    }
    return Result::OpenFailed;
}

int32_t LengthOf(const std::string &Line) {
    return static_cast<int32_t>(std::min<size_t>(Line.size(), INT32_MAX));
}

} // namespace

ControllerSession::ControllerSession(QObject *Parent)
    : ControllerSession(DefaultTtyDriver(), Parent) {}

ControllerSession::ControllerSession(LinkDriver &Driver, QObject *Parent)
    : QObject(Parent), Driver(&Driver), TickTimer(new QTimer(this)), Finder(new DeviceFinder(this)),
      LinkMail([this] {
          // On the link's receive thread, where there is no bell: only a call posted to this
          // session's thread.
          QMetaObject::invokeMethod(this, "TakeLinkMail", Qt::QueuedConnection);
      }) {
    TickTimer->setInterval(TickMs);
    connect(TickTimer, &QTimer::timeout, this, &ControllerSession::Tick);
    connect(Finder, &DeviceFinder::LookDue, this, &ControllerSession::LookForDevice);
    if (LinkMail.BellFd() >= 0) {
        LinkBellNotifier = new QSocketNotifier(LinkMail.BellFd(), QSocketNotifier::Read, this);
        LinkBellNotifier->setObjectName(QStringLiteral("LinkBell"));
        connect(LinkBellNotifier, &QSocketNotifier::activated, this,
                &ControllerSession::TakeLinkMail);
    }
}

ControllerSession::~ControllerSession() {
    // The link's threads end before the mailbox they post to goes away; what they posted is
    // discarded with it.
    State.CommLink.reset();
    delete LinkBellNotifier; // before the mailbox closes the descriptor it watches
}

ControllerSession::ConnectResult ControllerSession::Connect() {
    if (State.PortOpen) return ConnectResult::AlreadyOpen;
    OwnerWantsConnection = true;
    Finder->SetRememberedNameWentAway(false); // the owner's connect takes the list as it stands
    Finder->Stop();
    const ConnectResult Result = OpenLink(false);
    if (Result != ConnectResult::Opened) StartWaiting();
    return Result;
}

ControllerSession::ConnectResult ControllerSession::OpenLink(bool Automatic) {
    // A new link starts with no partial line, no command of an earlier link awaiting its echo
    // and no echo countdown: the rest of a line from an earlier link must not join the first
    // line of this one, nor an echo of this one be compared with a command of that one.
    Finder->AttemptStarting();
    State.ReceiveBuffer.clear();
    State.PendingCommands.clear();
    State.EchoCountdown = -1;
    const uint64_t Generation = ++State.LinkGeneration;
    State.CommLink = std::make_unique<SerialLink>(*Driver);
    CreateError = State.CommLink->CreateError();
    // What a destroyed session had in its mailbox goes with it; what a link dropped since
    // posted is ignored by its generation, even when a new link is open by then.
    LinkMail.Attach(*State.CommLink, Generation);
    if (State.CommLink->Open(1) == 1) {
        State.PortOpen = true;
        State.ConnectState = 0;
        State.IdentifyCountdown = IdentifyTicks;
        AutomaticLink = Automatic;
        LinkStableName.clear();
        Finder->AttemptOpened(State.CommLink->DevicePath());
        StartCountdowns();
        emit Opened();
        if (Current(Generation)) SendRaw(std::string(IdentifyCommand));
        return ConnectResult::Opened;
    }
    const int32_t OpenStatus = State.CommLink->OpenStatus();
    const Failure Cause = FailureOfOpenStatus(OpenStatus);
    State.CommLink.reset();
    ++State.LinkGeneration;
    State.ConnectState = -1;
    State.PortOpen = false;
    State.IdentifyCountdown = -1;
    Finder->AttemptFailed(OpenStatus);
    // An automatic attempt that finds nothing to open changes nothing the owner shows.
    if (!Automatic || Cause != Failure::NotFound) emit ConnectFailed(Cause);
    return ResultOfFailure(Cause);
}

void ControllerSession::EndLink() {
    State.PortOpen = false;
    State.ConnectState = -1;
    // Both countdowns are idle now (0, as one that ran out, or -1 when none ran).
    State.IdentifyCountdown = std::min(State.IdentifyCountdown, 0);
    State.EchoCountdown = std::min(State.EchoCountdown, 0);
    AutomaticLink = false;
    TickTimer->stop();
    ++State.LinkGeneration;
    State.CommLink.reset(); // its threads end at once; a write the device does not take is cut
}

void ControllerSession::Drop() {
    // The owner let the connection go on purpose: nothing connects until it asks again.
    OwnerWantsConnection = false;
    Finder->Stop();
    if (!State.PortOpen) return;
    EndLink();
    emit Dropped(DropCause::Requested);
}

void ControllerSession::Close() {
    OwnerWantsConnection = false;
    Finder->Stop();
    if (State.PortOpen) EndLink();
}

void ControllerSession::EndConnection(DropCause Cause) {
    if (!State.PortOpen) return;
    // Only a device that went away is waited for as such; after any other end the same node is
    // left alone until it is made anew.
    Finder->SetRememberedNameWentAway(Cause == DropCause::DeviceGone && !LinkStableName.empty() &&
                                      LinkStableName == RememberedDevice());
    Finder->LinkEnded();
    EndLink();
    emit Dropped(Cause);
    StartWaiting();
}

void ControllerSession::SetAutoReconnect(bool On) {
    AutoOn = On;
    if (On) {
        StartWaiting();
        return;
    }
    Finder->Stop();
    // An automatic connect still identifying goes too: the operator no longer wants one.
    if (State.PortOpen && AutomaticLink && State.ConnectState == 0) {
        Finder->LinkEnded();
        EndLink();
        emit Dropped(DropCause::Requested);
    }
}

bool ControllerSession::SetRememberedDevice(const std::string &Path) {
    return ::SetRememberedDevice(Path);
}

std::string ControllerSession::RememberedDevice() const {
    return ::RememberedDevice();
}

void ControllerSession::StartWaiting() {
    if (!AutoOn || !OwnerWantsConnection || State.PortOpen) return;
    Finder->Start();
}

void ControllerSession::LookForDevice() {
    if (State.PortOpen || !Finder->ShouldConnectNow()) return;
    if (OpenLink(true) == ConnectResult::Opened && State.PortOpen) Finder->Stop();
}

void ControllerSession::SetTickedByOwner(bool On) {
    OwnerTicks = On;
    if (On)
        TickTimer->stop();
    else
        StartCountdowns();
}

void ControllerSession::StartCountdowns() {
    const bool Running = State.IdentifyCountdown > 0 || State.EchoCountdown > 0;
    if (!OwnerTicks && Running && !TickTimer->isActive()) TickTimer->start();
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
    StartCountdowns();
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
    // A reply the link has already handed over counts before any countdown runs down.
    TakeLinkMail();
    const bool Counting = State.IdentifyCountdown > 0 || State.EchoCountdown > 0;
    if (Counting && State.CommLink &&
        (State.CommLink->SendPending() || State.CommLink->ReceivePending())) {
        return; // this side still holds the exchange up: the controller is not silent
    }
    const uint64_t Generation = State.LinkGeneration;
    if (State.IdentifyCountdown > 0 && --State.IdentifyCountdown == 0) {
        if (State.ConnectState == 0) State.ConnectState = -1; // no identification reply came
        if (State.ConnectState < 0) EndConnection(DropCause::NoIdentification);
    }
    if (State.LinkGeneration == Generation && State.EchoCountdown > 0 &&
        --State.EchoCountdown == 0 && !State.PendingCommands.empty()) {
        State.PendingCommands.clear();
        EndConnection(DropCause::EchoTimeout);
    }
    if (State.IdentifyCountdown <= 0 && State.EchoCountdown <= 0) TickTimer->stop();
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
            // Remembered before anyone hears of it, so that an owner may keep it at once.
            LinkStableName = StableNameOf(State.CommLink->DevicePath());
            if (!LinkStableName.empty()) ::SetRememberedDevice(LinkStableName);
            const bool Again = std::exchange(EverIdentified, true);
            emit Identified(Line);
            if (!Current(Generation)) return;
            if (std::exchange(AutomaticLink, false) && Again) {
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

void ControllerSession::TakeLinkMail() {
    // A letter may drop the link; the rest of the batch then belongs to a link that is gone and
    // is ignored by its generation.
    for (const LinkLetter &Letter : LinkMail.Take()) {
        if (Letter.DeviceGone)
            LinkDeviceGone(Letter.Generation);
        else
            LinkDelivered(Letter.Generation, Letter.Piece);
    }
}

void ControllerSession::LinkDelivered(uint64_t Generation, std::string_view Piece) {
    if (Generation != State.LinkGeneration) return;
    ReceivePiece(Piece);
}

void ControllerSession::LinkDeviceGone(uint64_t Generation) {
    if (!Current(Generation)) return;
    EndConnection(DropCause::DeviceGone);
}
