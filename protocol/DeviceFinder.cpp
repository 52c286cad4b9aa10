#include "protocol/DeviceFinder.h"

#include "link/DeviceWatch.h"
#include "link/LinkDriver.h"
#include "link/TtyDriver.h"
#include "protocol/ReconnectRule.h"

#include <QSocketNotifier>
#include <QTimer>

DeviceFinder::DeviceFinder(QObject *Parent)
    : QObject(Parent), LookTimer(new QTimer(this)), PollTimer(new QTimer(this)) {
    LookTimer->setSingleShot(true);
    connect(LookTimer, &QTimer::timeout, this, &DeviceFinder::Due);
    PollTimer->setInterval(PollMs);
    connect(PollTimer, &QTimer::timeout, this, &DeviceFinder::Due);
}

DeviceFinder::~DeviceFinder() {
    delete WatchNotifier; // before the watch closes the descriptor it watches
    WatchNotifier = nullptr;
    Watch.reset();
}

void DeviceFinder::Start() {
    if (!Active) {
        Active = true;
        if (!Watch) Watch = std::make_unique<DeviceWatch>();
        // The watch is in place before the first look, so that a device coming in between is
        // not missed.
        if (Watch->Start()) {
            WatchNotifier = new QSocketNotifier(Watch->Fd(), QSocketNotifier::Read, this);
            connect(WatchNotifier, &QSocketNotifier::activated, this, &DeviceFinder::WatchReadable);
        } else {
            PollTimer->start();
        }
    }
    // Never inside the caller's call (a drop, a failed connect): from the event loop.
    ScheduleLook(SettleMs);
}

void DeviceFinder::Stop() {
    Active = false;
    LookTimer->stop();
    PollTimer->stop();
    DropWatchNotifier();
    if (Watch) Watch->Stop();
}

void DeviceFinder::DropWatchNotifier() {
    if (!WatchNotifier) return;
    // Deleted once its signal, which may be running now, has returned.
    WatchNotifier->setEnabled(false);
    WatchNotifier->deleteLater();
    WatchNotifier = nullptr;
}

void DeviceFinder::ScheduleLook(int DelayMs) {
    if (!Active) return;
    if (LookTimer->isActive() && LookTimer->remainingTime() <= DelayMs) return;
    LookTimer->start(DelayMs);
}

void DeviceFinder::Due() {
    if (Active) emit LookDue();
}

void DeviceFinder::WatchReadable() {
    if (!Watch || !WatchNotifier) return;
    if (Watch->TakeEvents()) ScheduleLook(SettleMs);
    if (Watch->TakeNamesMade()) NameMadeSinceAttempt = true;
    if (!Watch->Active() && Active) {
        // No watch could be made again: look by the clock instead.
        DropWatchNotifier();
        PollTimer->start();
    }
}

std::string DeviceFinder::LookPath() const {
    switch (WhereToLook(!PreferredDevice().empty(), RememberedNameWentAway)) {
    case LookPlace::PreferredDevice:
        return PreferredDevice();
    case LookPlace::RememberedName:
        return RememberedDevice();
    case LookPlace::FirstOfList:
        break;
    }
    return FirstDevicePath();
}

bool DeviceFinder::ShouldConnectNow() {
    const std::optional<DeviceNode> Found = DeviceNodeAt(LookPath());
    const LookVerdict Verdict = JudgeLook(
        {Found, KnownNode, NameMadeSinceAttempt, RefusedForPermission, WatchNotifier != nullptr});
    if (Verdict == LookVerdict::NothingThere) {
        KnownNode.reset(); // gone: whatever comes there next is new
        return false;
    }
    NameMadeSinceAttempt = false; // this look has judged it
    return Verdict == LookVerdict::Connect;
}

void DeviceFinder::AttemptStarting() {
    NameMadeSinceAttempt = false;
}

void DeviceFinder::AttemptOpened(const std::string &DevicePath) {
    RefusedForPermission = false;
    LinkNode = DeviceNodeAt(DevicePath);
    KnownNode = LinkNode;
}

void DeviceFinder::AttemptFailed(int32_t OpenStatus) {
    // Tried again by itself only when the path leads to another node, or, after a refused
    // permission, when the node's permissions change; a device that was not there leaves no
    // node behind.
    KnownNode = OpenStatus == LinkDeviceNotFound ? std::nullopt : DeviceNodeAt(LookPath());
    RefusedForPermission = OpenStatus == LinkAccessDenied;
}

void DeviceFinder::LinkEnded() {
    KnownNode = LinkNode;
}
