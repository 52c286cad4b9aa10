#pragma once
// Running kr7ctl's commands over the controller session: connecting and identifying once,
// sending each line and waiting for its echo before the next, batch and monitor. The session
// does the talking (link, identification, echo check, countdowns, drop); this only waits on it
// and prints what it tells. QtCore only.
#include "cli/CtlArguments.h"
#include "cli/CtlOutput.h"
#include "protocol/ControllerSession.h"

#include <QTimer>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>

class CtlRunner {
  public:
    // With --dry-run no session is made and nothing is opened.
    CtlRunner(const CtlOptions &options, const CtlPrinter &printer);
    ~CtlRunner();
    CtlRunner(const CtlRunner &) = delete;
    CtlRunner &operator=(const CtlRunner &) = delete;

    // Runs one planned command (not batch); the device is opened on first need and kept.
    // Returns an exit status (CtlExit).
    int Run(const CtlPlan &plan);
    // Reads commands from `input`, one per line, and runs each as it comes.
    int Batch(std::istream &input);

  private:
    int Connect();
    int SendLine(const std::string &line);
    int Monitor(bool follow);
    // monitor --follow: the session looks for the device while it is away; every drop and
    // return is noted on standard error and the run goes on.
    int Follow();
    // Runs the session's events until `done` holds. Every wait ends: the countdowns drop a
    // silent controller, and the tick timer wakes the loop every 100 ms.
    void WaitFor(const std::function<bool()> &done);
    // The exit status and the message of the drop that ended the connection.
    int DropStatus();

    CtlOptions Options;
    const CtlPrinter &Printer;
    std::unique_ptr<ControllerSession> Session;
    QTimer Ticks;
    std::string Device;                                  // the tty the session opens, for messages
    std::string IdentificationLine;                      // the controller's reply to V
    std::optional<ControllerSession::DropCause> Dropped; // why the connection ended
    std::optional<ControllerSession::ConnectFailure> Failed; // why a connect opened nothing
    bool Monitoring = false;
    bool Following = false;
    bool WaitingNoted = false; // "waiting" said since the controller was last found
};
