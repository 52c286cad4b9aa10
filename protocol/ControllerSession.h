#pragma once
// The conversation with the controller, without any window: the link, the identification, the
// tracked and untracked sends, the pending commands and their echo check, the 100 ms countdowns
// and the drop. What happens is told through signals; the owner shows it (the main window turns
// the signals into its labels, histories and buttons; a command-line tool prints them).
//
// Single-threaded: every member is called, and every signal is emitted, on the thread the
// session lives in. The link's receive thread only posts copies of what it read to that thread.
// The countdowns tick on the session's own timer while one runs, unless the owner drives them
// (SetTickedByOwner). Apart from that and the link's hand-overs, only the search for a device
// that went away (SetAutoReconnect) runs by itself, on this thread's event loop. Do not delete
// the session from one of its own signals (use deleteLater()).
//
// QtCore and the standard library only.
#include "link/LinkMailbox.h"
#include "link/TtyDriver.h"
#include "protocol/DeviceFinder.h"
#include "protocol/EchoCheck.h"

#include <QObject>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

class LinkDriver;
class QSocketNotifier;
class QTimer;
class SerialLink;

// One echo compared with the command it answers.
struct EchoReport {
    std::string Sent;  // the whole line as sent, delimiter included
    std::string Reply; // the whole reply line, its CR included
    EchoResult Result; // the first differing parts (trimmed) and how many pairs matched
};

class ControllerSession : public QObject {
    Q_OBJECT
  public:
    // The countdowns' unit, and their lengths in ticks.
    static constexpr int TickMs = 100;
    static constexpr int32_t IdentifyTicks = 3; // the reply to V must come within 200-300 ms
    static constexpr int32_t EchoTicks = 6;     // every echo within 500-600 ms of the last send
    // The identification command, sent as it is (no delimiter added), and the text that marks
    // the controller's reply to it, anywhere in a line.
    static constexpr std::string_view IdentifyCommand = "V\r";
    static constexpr std::string_view IdentificationMark = "KR7usb";
    // Where a received line without its CR stops growing: a device that never ends its line
    // must not fill the memory. The bytes beyond are dropped up to the next CR.
    static constexpr size_t MaxPendingReceive = 64 * 1024;
    // Finding the controller again (SetAutoReconnect). A watch that reports waits SettleMs
    // before the look, so that a new node gets its permissions and a burst of events makes one
    // look. Where the system offers no folder watch, the session looks every PollMs.
    static constexpr int SettleMs = DeviceFinder::SettleMs;
    static constexpr int PollMs = DeviceFinder::PollMs;

    enum class ConnectResult {
        Opened,       // the link is open and V was handed to it; identification awaited
        AlreadyOpen,  // nothing done
        NotFound,     // no device to open (none listed, or the path does not exist)
        Busy,         // the device is held by another program (or another link of this one)
        AccessDenied, // no permission to open the device
        OpenFailed,   // any other failure to open, or the link could not start its threads
    };
    Q_ENUM(ConnectResult)

    // Why a connect could not open the device (ConnectFailed).
    enum class ConnectFailure { NotFound, Busy, AccessDenied, OpenFailed };
    Q_ENUM(ConnectFailure)

    // Why an open connection ended (Dropped).
    enum class DropCause {
        Requested,        // Drop() by the owner
        NoIdentification, // no reply to V within IdentifyTicks
        EchoTimeout,      // an echo was still missing EchoTicks after the last tracked send
        DeviceGone,       // the device hung up (unplugged): closed at once
    };
    Q_ENUM(DropCause)

    enum class SendFailure {
        PortClosed, // no open link: nothing was sent
        Refused,    // the link refused the line (busy or too long); Code is its result
    };
    Q_ENUM(SendFailure)

    // A session over the given driver (the default is the tty driver, whose first device is the
    // one named with SetPreferredDevice, else the remembered stable name, else the first FTDI
    // converter). The driver must outlive the session.
    explicit ControllerSession(QObject *Parent = nullptr);
    explicit ControllerSession(LinkDriver &Driver, QObject *Parent = nullptr);
    // Destroys the link; emits nothing.
    ~ControllerSession() override;

    // Opens the first device of the driver's list through a new link, emits Opened(), then
    // sends the identification command untracked and starts the identification countdown. A
    // new link starts with no pending command and no echo countdown. A failed open emits
    // ConnectFailed() before returning; a link that could not start its threads leaves its
    // reason in LinkCreateError().
    ConnectResult Connect();
    // The owner ends the connection: the link is destroyed (never waiting for the device) and
    // Dropped(Requested) is emitted while one was open. Nothing connects by itself afterwards
    // until the owner's next Connect(). The pending commands stay until the next link; lines
    // the old link still had on their way are ignored.
    void Drop();
    // The owner is closing: as Drop(), but nothing is emitted.
    void Close();

    // Sends a line and expects its echo: on success the line joins PendingCommands() and the
    // echo countdown restarts at EchoTicks. A link still busy with the previous line gets the
    // line once more after 100 ms (blocking). Emits SendFailed() and returns false when the line
    // did not go.
    bool SendCommand(const std::string &Line);
    // Sends a line once, with no echo expected. Emits SendFailed() and returns false when the
    // line did not go.
    bool SendRaw(const std::string &Line);

    // Off by default: the session's own timer ticks every TickMs while a countdown runs. On: the
    // owner calls Tick() every TickMs (and holds the countdowns by not calling it); tests drive
    // the countdowns tick by tick this way.
    void SetTickedByOwner(bool On);
    // One tick: what the link has delivered is handled first; then the identification
    // countdown (no reply by its end drops with NoIdentification), then the echo countdown
    // (commands still pending at its end are forgotten and the connection drops with
    // EchoTimeout). The countdowns measure the controller's silence: a tick in which a line of
    // this side has not been written to the device yet, or in which received bytes wait unread
    // on it, does not count (on a loaded machine the link's threads may wait for the CPU longer
    // than the controller needs to answer).
    void Tick();

    // Off by default. On: while not connected after the device went away (it hung up), or when
    // there was none to open, the session watches for the device (where the first device of the
    // list appears: the preferred path, else the remembered stable name and /dev/ttyUSB*) and
    // connects by itself as Connect() does when it comes; after a device with a stable name went
    // away, only that name is looked at. After any other end (no identification, echo time-out,
    // busy, no permission, failing) it waits for the owner: only a node made anew at that path
    // (plugged in again, or given new permissions) is tried by itself. Reconnected() follows the
    // identification of an automatic connect when a controller had been identified before. The
    // owner's Drop() ends the waiting until its next Connect(). An automatic attempt that finds
    // nothing to open emits nothing; one that cannot open the device emits ConnectFailed().
    // Switched off while an automatic connect is identifying, that link is dropped (Requested).
    void SetAutoReconnect(bool On);
    bool AutoReconnect() const { return AutoOn; }
    // Not connected, and watching (or looking) for the device to come.
    bool WaitingForDevice() const { return Finder->Searching(); }

    // The controller's stable device name (a /dev/serial/by-id link): every identification of a
    // controller that has one remembers it; the owner gives the one it kept (a settings file).
    // Without a preferred device it is the first device tried. Anything but a stable name is
    // ignored (false).
    bool SetRememberedDevice(const std::string &Path);
    std::string RememberedDevice() const;

    // ---- State.
    bool PortOpen() const { return State.PortOpen; } // a link exists and is open
    // -1 not connected, 0 link open and identification awaited, 1 controller identified.
    int32_t ConnectState() const { return State.ConnectState; }
    bool IsIdentified() const { return State.PortOpen && State.ConnectState > 0; }
    // Lines sent with SendCommand whose echo has not been handled yet, oldest first.
    const std::deque<std::string> &PendingCommands() const { return State.PendingCommands; }
    int32_t IdentifyCountdown() const { return State.IdentifyCountdown; } // ticks; <= 0 idle
    int32_t EchoCountdown() const { return State.EchoCountdown; }         // ticks; <= 0 idle
    // Received bytes not yet ended by a CR.
    const std::string &ReceiveBuffer() const { return State.ReceiveBuffer; }
    SerialLink *CommLink() const { return State.CommLink.get(); } // present while PortOpen()
    // Counts the links created; a line a dropped link delivered late carries an old number.
    uint64_t LinkGeneration() const { return State.LinkGeneration; }
    // Why the last link could not start its threads ("" when it could): the error's class name
    // and its message.
    const std::string &LinkCreateError() const { return CreateError; }

  signals:
    // The link is open; the identification command goes out right after this.
    void Opened();
    // Every received line that is recorded (all but a bare CR), in order, before it is handled
    // further. The line's CR is included.
    void LineReceived(const std::string &Line);
    // A line holding IdentificationMark: ConnectState() is 1 now. Such a line is never taken as
    // an echo.
    void Identified(const std::string &Line);
    // The echo check of one reply against the oldest pending command.
    void EchoMatched(const EchoReport &Report);
    void EchoMismatch(const EchoReport &Report);
    // After all the lines of one delivery were handled.
    void DeliveryDone();
    // A line did not go; Code is the link's result for Refused (0 for PortClosed).
    void SendFailed(ControllerSession::SendFailure Reason, int32_t Code);
    // A connect (the owner's, or an automatic one that found a device) could not open the
    // device; nothing was open.
    void ConnectFailed(ControllerSession::ConnectFailure Cause);
    // An open connection ended.
    void Dropped(ControllerSession::DropCause Cause);
    // An automatic connect has identified the controller, right after Identified(), and a
    // controller had been identified before: it may have lost its state while it was away.
    void Reconnected();

  private:
    // The link's receive thread posts what it read into LinkMail, whose bell (an eventfd) rings
    // the LinkBell notifier on this session's thread, which runs this; the letters are handled
    // in the order they came. Without an eventfd (none left to the process) the mailbox's
    // wake-up posts a queued call of this instead.
    Q_INVOKABLE void TakeLinkMail();
    // The link's hand-overs, on this session's thread; Generation tells which link sent them.
    void LinkDelivered(uint64_t Generation, std::string_view Piece);
    void LinkDeviceGone(uint64_t Generation);
    // Still the connection that Generation names (not dropped, not replaced).
    bool Current(uint64_t Generation) const {
        return State.PortOpen && State.LinkGeneration == Generation;
    }
    // Pieces joined into lines at CR (with the 64 KiB cap): identification, echo check.
    void ReceivePiece(std::string_view Piece);

    ConnectResult OpenLink(bool Automatic);
    // Destroys the open link and stops its countdowns; the pending commands stay.
    void EndLink();
    // The connection ended on its own (no identification, echo time-out, hang-up).
    void EndConnection(DropCause Cause);
    void StartCountdowns();

    // The search for the device: started when not connected (and wanted), stopped by a connect.
    void StartWaiting();
    // A look of the search is due: connects when the finder judges the device new.
    void LookForDevice();

    struct SessionState {
        bool PortOpen = false;
        int32_t ConnectState = -1;
        std::deque<std::string> PendingCommands;
        int32_t IdentifyCountdown = -1;
        int32_t EchoCountdown = -1;
        std::string ReceiveBuffer;
        std::unique_ptr<SerialLink> CommLink;
        uint64_t LinkGeneration = 0;
    };
    LinkDriver *Driver;
    SessionState State;
    std::string CreateError;
    QTimer *TickTimer = nullptr;
    bool OwnerTicks = false;

    bool AutoOn = false;
    bool OwnerWantsConnection = false; // since the owner's Connect(), until its own Drop()
    bool AutomaticLink = false;
    bool EverIdentified = false;
    std::string LinkStableName; // the open link's device's stable name, once identified
    DeviceFinder *Finder = nullptr;

    LinkMailbox LinkMail;
    QSocketNotifier *LinkBellNotifier = nullptr; // on LinkMail's bell; none without one
};
