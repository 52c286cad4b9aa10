#pragma once
// The automatic reconnect's search for the controller's device. While it searches, it watches
// where the device would appear (link/'s DeviceWatch on a socket notifier; where the system
// offers no watch, it looks every PollMs) and says when a look is due; each look is judged by the
// pure rule of ReconnectRule.h from what the path leads to and what the last attempt left
// behind. Connecting is its owner's (the controller session): the finder says when, and hears
// how each attempt went.
//
// Single-threaded, on the thread whose event loop runs it. QtCore, link/ and the rule.
#include "link/TtyDriver.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class DeviceWatch;
class QSocketNotifier;
class QTimer;

class DeviceFinder : public QObject {
    Q_OBJECT
  public:
    // A watch that reports makes a look due SettleMs later, so that a new node gets its
    // permissions first and a burst of events makes one look. Without a watch: every PollMs.
    static constexpr int SettleMs = 50;
    static constexpr int PollMs = 1000;

    explicit DeviceFinder(QObject *Parent = nullptr);
    // Ends the watch; emits nothing.
    ~DeviceFinder() override;

    // Searches: puts the watch in place (or starts the clock) unless it searches already, then
    // makes a look due SettleMs from now, never inside the caller's call.
    void Start();
    // Ends the search: no look is due until the next Start(). Also from inside LookDue.
    void Stop();
    bool Searching() const { return Active; }

    // A due look: where the search looks now (the preferred device; after a device with the
    // remembered stable name went away, that name; else the first device of the list) and
    // whether to connect to what it leads to.
    bool ShouldConnectNow();
    std::string LookPath() const;

    // How the connects went (the owner's as well as the automatic ones), so that the node an
    // attempt or a connection left behind is not tried again by itself.
    void AttemptStarting();
    void AttemptOpened(const std::string &DevicePath);
    void AttemptFailed(int32_t OpenStatus); // the link's status of the failed open (LinkStatus)
    // The open link ended: its node is left alone until it is made anew.
    void LinkEnded();
    // Set when a device with the remembered stable name went away: only that name is looked at
    // then. The owner's connect, and any other end of a connection, clear it.
    void SetRememberedNameWentAway(bool WentAway) { RememberedNameWentAway = WentAway; }

  signals:
    // A look is due: the owner, unless connected, asks ShouldConnectNow() and connects.
    void LookDue();

  private:
    void ScheduleLook(int DelayMs);
    void Due();
    void WatchReadable();
    // Lets the watch's notifier go; it may be the one whose signal runs now.
    void DropWatchNotifier();

    bool Active = false;
    // The node the open link was opened on, and the one the last attempt or lost connection
    // left behind.
    std::optional<DeviceNode> LinkNode;
    std::optional<DeviceNode> KnownNode;
    bool RefusedForPermission = false;   // the last attempt was refused for lack of permission
    bool NameMadeSinceAttempt = false;   // the watch saw a name made since the last attempt
    bool RememberedNameWentAway = false; // a device with the remembered stable name went away
    QTimer *LookTimer;
    QTimer *PollTimer;
    std::unique_ptr<DeviceWatch> Watch;
    QSocketNotifier *WatchNotifier = nullptr;
};
