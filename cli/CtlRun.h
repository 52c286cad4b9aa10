#pragma once
// Running kr7ctl's commands over the controller session: connecting and identifying once,
// sending each line and waiting for its echo before the next, batch and monitor. The session
// does the talking (link, identification, echo check, countdowns, drop); this only waits on it
// and prints what it tells. Every wait also ends at a signal (CtlSignals.h) and at a record that
// could not be written. QtCore only.
#include "cli/CtlArguments.h"
#include "cli/CtlDevice.h"
#include "cli/CtlOutput.h"
#include "cli/CtlPanel.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "protocol/ControllerSession.h"

#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CtlRunner {
  public:
    // With --dry-run no session is made and nothing is opened; with a panel, every command goes
    // through it and no device is opened either (the panel keeps the journal of its lines).
    // Otherwise every line sent and every connection is kept in the journal in `journalFolder`
    // (none when empty: the simulator of --simulate is no controller).
    CtlRunner(const CtlOptions &options, const CtlPrinter &printer,
              std::unique_ptr<CtlPanel> panel = nullptr,
              const std::filesystem::path &journalFolder = {});
    ~CtlRunner();
    CtlRunner(const CtlRunner &) = delete;
    CtlRunner &operator=(const CtlRunner &) = delete;

    // Runs one planned command (not batch); the device is opened on first need and kept.
    // Returns an exit status (CtlExit, or ExitBySignal).
    int Run(const CtlPlan &plan);
    // Reads commands from standard input, one per line, and runs each as it comes.
    int Batch();

    // A batch line longer than this is refused rather than gathered without end.
    static constexpr size_t MaxBatchLineBytes = 64 * 1024;

  private:
    int Connect();
    int SendLine(const std::string &line);
    int Monitor(bool follow);
    // monitor --follow: the session looks for the device while it is away; every drop and
    // return is noted on standard error and the run goes on.
    int Follow();
    // Runs the session's events until `done` holds, a signal came or a record could not be
    // written. Every wait ends: the countdowns drop a silent controller.
    void WaitFor(const std::function<bool()> &done);
    // The status of a run that a signal or a failed record ends; 0 while neither happened.
    int Interrupted() const;
    // The exit status and the message of the drop that ended the connection.
    int DropStatus();
    // The device as messages name it.
    std::string DeviceShown() const;
    // --device names a path that cannot be a tty: said, and true.
    bool DevicePathRefused() const;
    // The next line of standard input, without its line end; false at its end.
    bool NextInputLine(std::string &line, bool &tooLong);
    void ReadInput();

    // Through a running panel: each command as calls of its methods, each line it sent printed
    // with its echo, its refusals as kr7ctl's exit statuses.
    int RunThroughPanel(const CtlPlan &plan);
    int PanelCall(const std::vector<std::string> &call);
    // Waits for a call's answer (or a signal); false when a signal ended the wait.
    bool WaitForAnswer(const QDBusPendingCall &pending);
    // The exit status and the message of an error the panel answered.
    int PanelError(const QDBusMessage &reply);
    // The exit status and the message of the connection's end that the panel tells.
    int PanelDropStatus(const QString &cause);
    int PanelMonitor(bool follow);
    int PanelStatus();

    CtlOptions Options;
    const CtlPrinter &Printer;
    // The journal's problem, told once on standard error.
    void TellJournalProblem(const std::string &why);

    CtlTtyDriver Driver;
    std::unique_ptr<Journal> Log;
    std::unique_ptr<JournalRecorder> Recorder; // follows the session; outlives it
    bool JournalProblemTold = false;
    std::unique_ptr<ControllerSession> Session;
    std::unique_ptr<CtlPanel> Panel;
    std::unique_ptr<QSocketNotifier> SignalNotifier;
    std::unique_ptr<QSocketNotifier> InputNotifier;
    std::string InputBuffer;
    bool InputEnded = false;
    std::string IdentificationLine;                          // the controller's reply to V
    std::optional<ControllerSession::DropCause> Dropped;     // why the connection ended
    std::optional<ControllerSession::ConnectFailure> Failed; // why a connect opened nothing
    bool Monitoring = false;
    bool Following = false;
    bool WaitingNoted = false; // "waiting" said since the controller was last found
};
