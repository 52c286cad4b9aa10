/*
 * Carries out a plan, or a batch of plans read from standard input, and turns the outcome into an
 * exit status. Run picks one of three ways: print the lines for --dry-run, call a running panel,
 * or open the device through its own ControllerSession. On the last way the session's signals
 * store what happened in Dropped, Failed and IdentificationLine, and the methods wait for them
 * with WaitFor. A wait runs the Qt event loop and also ends on a caught signal or a lost record,
 * which Interrupted() then tells. Messages go to standard error through Complain, records to
 * standard output through Printer.
 */
#include "cli/CtlRun.h"

#include "cli/CtlSignals.h"
#include "link/TtyDriver.h"

#include "protocol/EchoCheck.h"
#include "timing/ChannelWords.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

using Cause = ControllerSession::DropCause;
using Failure = ControllerSession::ConnectFailure;

} // namespace

CtlRunner::CtlRunner(const CtlOptions &options, const CtlPrinter &printer,
                     std::unique_ptr<CtlPanel> panel, const std::filesystem::path &journalFolder)
    : Options(options), Printer(printer), Panel(std::move(panel)) {
    if (const int fd = CtlSignals::WakeFd(); fd >= 0) {
        // Only wakes the loop; what was caught is read from CtlSignals.
        SignalNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(SignalNotifier.get(), &QSocketNotifier::activated, [fd] {
            char bytes[64];
            // Emptied completely, because the notifier fires again as long as bytes are left. The
            // loop ends when read returns 0 or an error, so the descriptor has to be non-blocking.
            while (read(fd, bytes, sizeof bytes) > 0) {
            }
        });
    }
    // For a dry run or a panel, Session, Log and Recorder stay null. Run therefore has to branch
    // off to those two ways before it reaches a method that uses Session.
    if (Options.DryRun || Panel) return;
    if (!journalFolder.empty()) {
        // An empty folder means no journal. Recorder works on *Log, so Log has to be made before
        // it and outlive it; the destructor keeps that order.
        Log = std::make_unique<Journal>(journalFolder, "kr7ctl");
        Recorder = std::make_unique<JournalRecorder>(*Log);
        QObject::connect(Log.get(), &Journal::Unwritable, Log.get(),
                         [this](const QString &why) { TellJournalProblem(why.toStdString()); });
    }
    Session = std::make_unique<ControllerSession>(Driver);
    if (Recorder) RecordSession(*Session, *Recorder);
    QObject::connect(Session.get(), &ControllerSession::Identified, Session.get(),
                     [this](const std::string &line) {
                         IdentificationLine = line;
                         if (!Following) return;
                         // Lets the next loss be told again; while the controller is away, the
                         // waiting message appears once.
                         WaitingNoted = false;
                         Complain("controller found at " + DeviceShown());
                     });
    // Acts only while following. Otherwise the cause stays in Dropped or Failed, where the waiting
    // method finds it and makes it the exit status.
    const auto ended = [this] {
        if (!Following) return;
        // Told, and forgotten: the session looks for the device again.
        DropStatus();
        // Cleared only after DropStatus has read them. DropStatus looks at Failed first, so an old
        // Failed left here would hide the cause of a later drop.
        Dropped.reset();
        Failed.reset();
        if (!WaitingNoted) Complain("waiting for the controller (--follow)");
        WaitingNoted = true;
    };
    QObject::connect(Session.get(), &ControllerSession::Dropped, Session.get(),
                     [this, ended](ControllerSession::DropCause cause) {
                         Dropped = cause;
                         ended();
                     });
    QObject::connect(Session.get(), &ControllerSession::ConnectFailed, Session.get(),
                     [this, ended](ControllerSession::ConnectFailure cause) {
                         Failed = cause;
                         ended();
                     });
    QObject::connect(Session.get(), &ControllerSession::LineReceived, Session.get(),
                     [this](const std::string &line) {
                         // Printed for monitor alone: SendLine prints an echo itself, as part of
                         // its exchange.
                         if (Monitoring) Printer.Received(line);
                     });
}

// The session goes first: it closes the device, which releases its lock and exclusive-open flag.
// Then the journal gets the connection's end and everything is written before kr7ctl exits.
CtlRunner::~CtlRunner() {
    Session.reset();
    Recorder.reset();
    if (!Log) return;
    Log->Flush();
    // Asked for directly after the last write, besides being told by Unwritable during the run;
    // JournalProblemTold keeps it from being printed twice.
    if (const std::string why = Log->Problem(); !why.empty()) TellJournalProblem(why);
}

void CtlRunner::TellJournalProblem(const std::string &why) {
    if (std::exchange(JournalProblemTold, true)) return;
    Complain("the journal cannot be written (" + why + "); the commands go on without it");
}

// Tests done before it blocks, so a condition already met returns at once. processEvents sleeps
// until an event comes, so whatever makes done true must arrive as an event of this thread; a
// caught signal does so through the wake descriptor. The return does not tell which condition
// ended the wait.
void CtlRunner::WaitFor(const std::function<bool()> &done) {
    while (!done() && !Interrupted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Gives 0 while the run may go on, otherwise the exit status that ends it. Methods also return it
// after their last record, so that output that could not be written does not pass for success.
int CtlRunner::Interrupted() const {
    // A record lost to a closed pipe raised SIGPIPE before its write returned: the signal wins.
    if (const int signal = CtlSignals::Caught()) return ExitBySignal(signal);
    if (Printer.Failed()) return ExitOutputFailed;
    return 0;
}

// Prefers the path the driver last used, then the one given with --device, and falls back on plain
// words that still fit the messages.
std::string CtlRunner::DeviceShown() const {
    if (!Driver.LastPath().empty()) return ShownDevicePath(Driver.LastPath());
    return Options.Device.value_or("the controller");
}

// Checks only a path given with --device; without one there is nothing to refuse. It prints the
// reason itself, so callers just return ExitNoController.
bool CtlRunner::DevicePathRefused() const {
    if (!Options.Device) return false;
    const std::string problem = TtyPathProblem(*Options.Device);
    if (problem.empty()) return false;
    Complain("no controller: " + problem);
    return true;
}

// Prints why there is no connection and returns the matching status. Failed is looked at before
// Dropped, so a failure to open wins if both are set. Failing to open or to identify gives
// ExitNoController, an echo time-out or a vanished device ExitEchoLost, so that a script can tell
// the two groups apart.
int CtlRunner::DropStatus() {
    const std::string device = DeviceShown();
    if (Failed) {
        switch (*Failed) {
        case Failure::NotFound:
            Complain(Driver.LastPath().empty()
                         ? "no controller: no FTDI USB serial converter found (or name one with "
                           "--device PATH)"
                         : "no controller: " + device + " does not exist");
            return ExitNoController;
        case Failure::Busy:
            Complain("no controller: " + device +
                     " is busy: another program (a kr7panel, a terminal program) holds it");
            return ExitNoController;
        case Failure::AccessDenied:
            Complain("no controller: no permission to open " + device +
                     " (the user needs the group dialout)");
            return ExitNoController;
        case Failure::OpenFailed:
            Complain("no controller: " + device + " cannot be opened as a tty" +
                     (Session->LinkCreateError().empty()
                          ? std::string()
                          : " (" + Session->LinkCreateError() + ")"));
            return ExitNoController;
        }
    }
    // With neither cause stored, this falls to Requested and so to the general message at the end.
    switch (Dropped.value_or(Cause::Requested)) {
    case Cause::NoIdentification:
        Complain("no controller: " + device + " did not identify itself within 0.3 s");
        return ExitNoController;
    case Cause::EchoTimeout:
        Complain("no echo from the controller within 0.6 s; the connection is dropped");
        return ExitEchoLost;
    case Cause::DeviceGone:
        Complain(device + " went away (unplugged or hung up)");
        return ExitEchoLost;
    case Cause::Requested:
        break;
    }
    Complain("the connection to the controller ended");
    return ExitEchoLost;
}

// Called before each line, but opens the device only the first time: an identified session returns
// ExitDone at once. Outside following, a stored drop or failure is not cleared, so a batch whose
// controller went away ends here instead of opening the device again.
int CtlRunner::Connect() {
    // Whatever the session has to tell (a hang-up while a batch waited for its next line) comes
    // before anything is sent.
    QCoreApplication::processEvents();
    if (const int status = Interrupted()) return status;
    if (Dropped || Failed) return DropStatus();
    if (Session->IsIdentified()) return ExitDone;
    if (DevicePathRefused()) return ExitNoController;
    if (Session->Connect() != ControllerSession::ConnectResult::Opened) return DropStatus();
    // Opening is not enough: the controller must have identified itself before a line may go. A
    // drop or failure ends the wait as well, since no identification would follow it.
    WaitFor([this] { return Session->IsIdentified() || Dropped || Failed; });
    if (const int status = Interrupted()) return status;
    return Dropped || Failed ? DropStatus() : ExitDone;
}

// Sends one line and waits until its echo has been compared or the connection drops. Gives
// ExitDone only for a matching echo, which lets callers stop at the first line that went wrong.
int CtlRunner::SendLine(const std::string &line) {
    if (const int status = Connect(); status != ExitDone) return status;
    std::optional<EchoReport> echo;
    bool refused = false;
    // Connected before SendCommand, so that a signal emitted during that call is caught too. The
    // handlers write to this method's locals, so they must be disconnected on the way out; no
    // return may come between here and the disconnects.
    const QMetaObject::Connection matched =
        QObject::connect(Session.get(), &ControllerSession::EchoMatched, Session.get(),
                         [&](const EchoReport &report) { echo = report; });
    const QMetaObject::Connection mismatched =
        QObject::connect(Session.get(), &ControllerSession::EchoMismatch, Session.get(),
                         [&](const EchoReport &report) { echo = report; });
    const QMetaObject::Connection failed =
        QObject::connect(Session.get(), &ControllerSession::SendFailed, Session.get(),
                         [&](ControllerSession::SendFailure, int32_t) { refused = true; });
    if (Session->SendCommand(line)) {
        // Journaled only once the session has accepted the line, so a refused line leaves no entry
        // as sent.
        if (Recorder) Recorder->LineSent(line, {JournalSource::Kind::Program, "kr7ctl", 0});
        WaitFor([&] { return echo || Dropped; });
    }
    QObject::disconnect(matched);
    QObject::disconnect(mismatched);
    QObject::disconnect(failed);

    // An echo that came is printed even if a signal was caught meanwhile, so the exchange is on
    // record before the run ends.
    if (echo) {
        const bool match = echo->Result.Match;
        Printer.Exchange(echo->Sent, echo->Reply, match, echo->Result.SentPart,
                         echo->Result.ReplyPart);
        if (const int status = Interrupted()) return status;
        if (match) return ExitDone;
        Complain("the echo does not match the line sent");
        return ExitEchoMismatch;
    }
    // Ended while the echo was awaited: the line went, unchecked.
    if (const int status = Interrupted()) return status;
    // The line was refused while the connection still stands, so no exchange is printed. If the
    // connection dropped as well, the drop is the reason told.
    if (refused && !Dropped) {
        Complain("the link did not take the line");
        return ExitEchoLost;
    }
    // Standard output gets the line with no reply, and standard error the cause from DropStatus.
    Printer.Exchange(line, std::nullopt, false);
    if (const int status = Interrupted()) return status;
    return DropStatus();
}

int CtlRunner::Monitor(bool follow) {
    // Set before connecting, so that lines arriving from the very start are printed.
    Monitoring = true;
    if (follow) return Follow();
    if (const int status = Connect(); status != ExitDone) return status;
    // Without --follow, monitoring has no successful end: it lasts until the connection drops, a
    // signal is caught or a record is lost, and each gives its own status.
    WaitFor([this] { return Dropped.has_value(); });
    if (const int status = Interrupted()) return status;
    return DropStatus();
}

int CtlRunner::Follow() {
    // Set before Connect, because the handlers made in the constructor act on it: a first failure
    // is then told and waited out instead of being kept.
    Following = true;
    if (DevicePathRefused()) return ExitNoController;
    Session->SetAutoReconnect(true);
    // A controller that is not there yet is waited for like one that went away; the session
    // tells why through ConnectFailed.
    Session->Connect();
    // Only a signal (or a record that cannot be written) ends it.
    WaitFor([] { return false; });
    // The wait above has no condition of its own, so Interrupted() is not 0 here.
    return Interrupted();
}

// The order of the tests matters: the dry run and the panel come first, as they have no Session.
// What follows them may open the device.
int CtlRunner::Run(const CtlPlan &plan) {
    if (Options.DryRun) {
        if (plan.Command == CtlCommand::Identify)
            Printer.Planned(ControllerSession::IdentifyCommand);
        for (const std::string &line : plan.Lines)
            Printer.Planned(line);
        return Interrupted();
    }
    if (Panel) return RunThroughPanel(plan);
    // PanelOnly holds the words that tell why this plan needs a panel, so it doubles as the end of
    // the message.
    if (!plan.PanelOnly.empty()) {
        Complain("no controller: no running kr7panel holds " + DeviceShown() + "; " +
                 plan.PanelOnly);
        return ExitNoController;
    }
    switch (plan.Command) {
    case CtlCommand::Status:
        Complain("status tells what a running kr7panel holds, and none holds the controller");
        return ExitNoController;
    case CtlCommand::Monitor:
        return Monitor(plan.Follow);
    case CtlCommand::Identify:
        // In a batch the session may be identified already; Connect then returns at once and the
        // line kept from that identification is printed, without asking the controller again.
        if (const int status = Connect(); status != ExitDone) return status;
        Printer.Identification(ControllerSession::IdentifyCommand, IdentificationLine);
        return Interrupted();
    default:
        break;
    }
    // Stops at the first line that fails, leaving the rest of the plan unsent; the lines before it
    // have already gone.
    for (const std::string &line : plan.Lines)
        if (const int status = SendLine(line); status != ExitDone) return status;
    return ExitDone;
}

// Does one read per activation, so the event loop gets its turn between blocks. EINTR and EAGAIN
// wait for the next activation; another error counts as the end of input.
void CtlRunner::ReadInput() {
    char bytes[16384];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        InputBuffer.append(bytes, static_cast<size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        InputEnded = true;
        // A descriptor at its end stays readable, so the notifier would fire without pause if left
        // on.
        InputNotifier->setEnabled(false);
    }
}

// Returns false at the end of the input or when interrupted, which Batch tells apart with
// Interrupted(). A line that is too long returns true with tooLong set and line unchanged.
bool CtlRunner::NextInputLine(std::string &line, bool &tooLong) {
    tooLong = false;
    const auto ready = [this] {
        // The size test stops the reading once more than a permitted line is held, so input
        // without a line end cannot grow the buffer without bound.
        return InputEnded || InputBuffer.size() > MaxBatchLineBytes ||
               InputBuffer.find('\n') != std::string::npos;
    };
    // Read only while a line is awaited: a file on standard input is always readable.
    if (!ready()) {
        // Batch leaves InputNotifier null only when it sets InputEnded, and then ready() is true,
        // so this is not reached without a notifier.
        InputNotifier->setEnabled(true);
        WaitFor(ready);
        if (!InputEnded) InputNotifier->setEnabled(false);
    }
    if (Interrupted()) return false;
    const size_t end = InputBuffer.find('\n');
    // find gives npos, the largest size_t, when there is no line end, so min yields the length of
    // the line either way: 3 for "abc", 2 for "ab\ncd". A line of exactly MaxBatchLineBytes
    // passes.
    if (std::min(end, InputBuffer.size()) > MaxBatchLineBytes) {
        tooLong = true;
        return true;
    }
    if (end == std::string::npos) {
        // The last line may lack its line end.
        if (InputBuffer.empty()) return false;
        // Cleared after the move, as a moved-from string may still hold anything; the next call
        // has to find it empty to report the end.
        line = std::move(InputBuffer);
        InputBuffer.clear();
        return true;
    }
    line = InputBuffer.substr(0, end);
    // The line end goes too: "a\nb\n" gives "a" and leaves "b\n". After the last line the buffer
    // is empty, so a final line end makes no extra empty line.
    InputBuffer.erase(0, end + 1);
    return true;
}

int CtlRunner::Batch() {
    // Standard input is read inside the event loop, so that a signal, or the controller going
    // away, is seen while a script takes its time with the next line.
    if (fcntl(STDIN_FILENO, F_GETFL) < 0) {
        // Standard input is closed, which is taken as empty input: the loop below ends at once.
        InputEnded = true;
    } else {
        InputNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        InputNotifier->setEnabled(false);
        QObject::connect(InputNotifier.get(), &QSocketNotifier::activated, [this] { ReadInput(); });
    }
    std::string text;
    bool tooLong = false;
    // number counts blank lines as well, so a message names the line as an editor would show it.
    for (int number = 1; NextInputLine(text, tooLong); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (tooLong) {
            Complain(where + "longer than " + std::to_string(MaxBatchLineBytes) + " bytes");
            return ExitBadArguments;
        }
        const CtlWords words = SplitBatchLine(text);
        if (words.Words.empty()) continue;
        const CtlPlan plan = PlanCtlCommand(words, Options, true);
        if (!plan.Error.empty()) {
            Complain(where + plan.Error);
            return ExitBadArguments;
        }
        // A note does not stop the line, unlike an error; it is told and the plan still runs.
        if (!plan.Note.empty()) Complain(where + plan.Note);
        if (const int status = Run(plan); status != ExitDone) return status;
    }
    if (const int status = Interrupted()) return status;
    return ExitDone;
}

// ---- Through a running panel.

bool CtlRunner::WaitForAnswer(const QDBusPendingCall &pending) {
    // The watcher's signal wakes this thread's event loop when the answer comes.
    const QDBusPendingCallWatcher watcher(pending);
    WaitFor([&pending] { return pending.isFinished(); });
    // False only if the wait was interrupted, so callers answer it with Interrupted(). An answer
    // that came together with a signal still counts as an answer.
    return pending.isFinished();
}

// Commands that need their own handling return from the switch; the others go on as the plan's
// PanelCalls, one after the other, up to the first that fails.
int CtlRunner::RunThroughPanel(const CtlPlan &plan) {
    switch (plan.Command) {
    case CtlCommand::Monitor:
        return PanelMonitor(plan.Follow);
    case CtlCommand::Status:
        return PanelStatus();
    case CtlCommand::Identify: {
        // Asks the panel each time, unlike the direct way, which prints the line its session kept.
        const QDBusPendingCall pending = Panel->Call({"Identify"});
        if (!WaitForAnswer(pending)) return Interrupted();
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) return PanelError(reply);
        Printer.Identification(ControllerSession::IdentifyCommand,
                               reply.arguments().value(0).toByteArray().toStdString());
        return Interrupted();
    }
    case CtlCommand::Send:
        Complain("no controller: " + Panel->Shown() +
                 " holds it, and a raw line cannot go through a panel: close the panel, or use "
                 "freq, ext, pulse, outputs, off or apply");
        return ExitNoController;
    default:
        break;
    }
    // Refused rather than ignored, since the lines would go out in another form than the one asked
    // for.
    if (Options.Separator || Options.Delimiter) {
        Complain(Panel->Shown() + " holds the controller and joins and ends its lines with its "
                                  "own separator and delimiter: leave out --separator and "
                                  "--delimiter, or close the panel");
        return ExitBadArguments;
    }
    for (const std::vector<std::string> &call : plan.PanelCalls)
        if (const int status = PanelCall(call); status != ExitDone) return status;
    return ExitDone;
}

// Makes one call, prints the exchanges it returns and gives the status of the first that failed.
// Unlike SendLine it learns of the lines only after the panel has dealt with the whole request.
int CtlRunner::PanelCall(const std::vector<std::string> &call) {
    const QDBusPendingCall pending = Panel->Call(call);
    if (!WaitForAnswer(pending)) return Interrupted();
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) return PanelError(reply);
    const BusExchanges lines = qdbus_cast<BusExchanges>(reply.arguments().value(0));
    // The panel has sent the request's lines whole: each is printed, and the first failure
    // gives the status.
    int status = ExitDone;
    for (const BusExchange &line : lines) {
        const std::string sent = line.Sent.toStdString();
        // An empty reply stands for no echo here, where the direct way has an optional without a
        // value.
        if (line.Reply.isEmpty()) {
            Printer.Exchange(sent, std::nullopt, false);
            if (status == ExitDone) status = ExitEchoLost;
        } else {
            const std::string echo = line.Reply.toStdString();
            // Compared again only to get the parts that differ; whether the line matched is taken
            // from the panel's own Match.
            const EchoResult result = CompareEcho(sent, echo);
            Printer.Exchange(sent, echo, line.Match, result.SentPart, result.ReplyPart);
            if (!line.Match && status == ExitDone) status = ExitEchoMismatch;
        }
        if (const int interrupted = Interrupted()) return interrupted;
    }
    // Told once, however many lines differ; the records show which ones.
    if (status == ExitEchoMismatch) Complain("the echo does not match the line sent");
    if (status != ExitEchoLost) return status;
    // No echo came: the panel dropped the connection, and says why.
    QDBusPendingCall properties = Panel->ReadProperties();
    QString cause;
    // If this read fails, cause stays empty and PanelDropStatus uses its general message; the
    // status is ExitEchoLost in either case.
    if (WaitForAnswer(properties) && properties.reply().type() == QDBusMessage::ReplyMessage)
        cause = qdbus_cast<QVariantMap>(properties.reply().arguments().value(0))
                    .value("ConnectionCause")
                    .toString();
    if (const int interrupted = Interrupted()) return interrupted;
    return PanelDropStatus(cause);
}

// Sorts an error reply by its D-Bus name into an exit status and prints the panel's own text where
// that helps. A name that fits no group falls to the end, which assumes the least: that a line may
// have gone out.
int CtlRunner::PanelError(const QDBusMessage &reply) {
    const QString name = reply.errorName();
    const std::string text = reply.errorMessage().toStdString();
    if (name == BusError::NotConnected) {
        Complain("no controller: " + Panel->Shown() + ": " + text);
        return ExitNoController;
    }
    // The panel cannot act for scripts now; the same command may go once its operator is done
    // (a box answered, an entry entered) or allows scripts again.
    if (name == BusError::ModalBox || name == BusError::NotReady ||
        name == BusError::OperatorEditing) {
        Complain("no controller: " + Panel->Shown() + " is busy: " + text);
        return ExitNoController;
    }
    if (name == BusError::Forbidden) {
        Complain("no controller: " + Panel->Shown() + " refuses scripts: " + text);
        return ExitNoController;
    }
    // Here the request itself was turned down, so the status is the one for bad arguments, and
    // repeating the same command is not treated as a matter of waiting.
    if (name == BusError::Refused || name == BusError::BadArgument ||
        name == BusError::NoSuchFile || name == BusError::FileFailed) {
        Complain(Panel->Shown() + " refused: " + text);
        return ExitBadArguments;
    }
    // These errors mean that the call found no service or no object to take it, so unlike the last
    // case no line can have gone out through it.
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        name == "org.freedesktop.DBus.Error.UnknownObject") {
        Complain("no controller: " + Panel->Shown() + " is gone");
        return ExitNoController;
    }
    // Closing, no reply, disconnected: the panel went while its lines may have been on their way.
    Complain(Panel->Shown() + " went away during the command (" + name.toStdString() +
             "); a line may have been sent unchecked");
    return ExitEchoLost;
}

// The counterpart of DropStatus for a cause named by the panel. A cause it has no words for is
// shown in brackets as it came, and the status is the same for each.
int CtlRunner::PanelDropStatus(const QString &cause) {
    if (cause == BusConnection::EchoTimeout) {
        Complain("no echo from the controller within 0.6 s; the connection is dropped");
    } else if (cause == BusConnection::DeviceGone) {
        Complain(Panel->Device() + " went away (unplugged or hung up)");
    } else {
        Complain("the connection to the controller ended" +
                 (cause.isEmpty() ? std::string() : " (" + cause.toStdString() + ")"));
    }
    return ExitEchoLost;
}

int CtlRunner::PanelMonitor(bool follow) {
    std::optional<QString> ended;
    bool gone = false;
    Panel->LineReceived = [this](const QByteArray &line) { Printer.Received(line.toStdString()); };
    Panel->ConnectionChanged = [&, follow](const QString &state, const QString &cause) {
        // Without --follow, a state other than Connected or Identifying ends the monitoring, with
        // its cause kept for the message; Identifying is let pass because the connection is still
        // being made.
        if (!follow) {
            if (state != BusConnection::Connected && state != BusConnection::Identifying)
                ended = cause;
            return;
        }
        if (state == BusConnection::Connected) {
            WaitingNoted = false;
            Complain("controller found at " + Panel->Shown());
        } else if (state == BusConnection::NotConnected && !WaitingNoted) {
            Complain("waiting for the controller (--follow)");
            WaitingNoted = true;
        }
    };
    Panel->Gone = [&gone] { gone = true; };
    Panel->Follow();
    // Following starts first, so that nothing between the look and the watch is missed.
    QDBusPendingCall properties = Panel->ReadProperties();
    if (!WaitForAnswer(properties)) return Interrupted();
    const QDBusMessage reply = properties.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) return PanelError(reply);
    const QString state =
        qdbus_cast<QVariantMap>(reply.arguments().value(0)).value("Connection").toString();
    // The signals tell only changes, so a panel that was already without its controller has to be
    // noticed from this first state.
    if (state != BusConnection::Connected) {
        if (!follow) {
            Complain("no controller: " + Panel->Shown() + " is not connected to the controller");
            return ExitNoController;
        }
        Complain("waiting for the controller (--follow)");
        // Noted here as well, so that a NotConnected signal arriving next does not repeat the
        // message.
        WaitingNoted = true;
    }
    // With --follow, ended is not set, so only the panel's closing or an interruption ends the
    // wait.
    WaitFor([&] { return ended.has_value() || gone; });
    if (const int status = Interrupted()) return status;
    // Tested before ended, because a closing panel may report both. Past this point ended must
    // hold a value, as the other two ways out of the wait have returned.
    if (gone) {
        Complain(Panel->Shown() + " closed");
        return ExitEchoLost;
    }
    return PanelDropStatus(*ended);
}

// Reads the properties in one call, so the picture comes from a single answer, and prints it as
// one JSON object or as a table. A property that is absent gives an empty text, 0 or false instead
// of an error.
int CtlRunner::PanelStatus() {
    QDBusPendingCall properties = Panel->ReadProperties();
    if (!WaitForAnswer(properties)) return Interrupted();
    const QDBusMessage reply = properties.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) return PanelError(reply);
    const QVariantMap p = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const auto text = [&p](const char *name) { return p.value(name).toString(); };
    const QStringList delayTexts = p.value("DelayTexts").toStringList();
    const QStringList delayUnits = p.value("DelayUnits").toStringList();
    const QList<qlonglong> delays = qdbus_cast<QList<qlonglong>>(p.value("Delays"));
    const QList<qlonglong> widths = qdbus_cast<QList<qlonglong>>(p.value("Widths"));
    const QStringList pivTexts = p.value("PivTexts").toStringList();
    const QString pivUnit = text("PivUnit");
    static const std::array<const char *, 4> pivNames = {"reference", "lamp1Lead", "lamp2Lead",
                                                         "deltaT"};
    const QString mask = text("OutputMask");
    const std::optional<std::array<bool, 5>> outputs = OutputsOfMask(mask.toStdString());
    // If the mask could not be read as five outputs, outputs has no value and each channel shows
    // as off; the text table still prints the mask itself.
    const auto on = [&outputs](int channel) {
        return outputs && (*outputs)[static_cast<size_t>(channel)];
    };

    if (Options.Json) {
        QJsonObject status;
        status["panel"] = Panel->Service();
        for (const char *name :
             {"Connection", "ConnectionCause", "Device", "SettingsFile", "SettingsTitle",
              "FrequencyMode", "Frequency", "ExternalClock", "OutputMask"})
            status[QString(name).left(1).toLower() + QString(name).mid(1)] = text(name);
        status["frequencyMilliHz"] = p.value("FrequencyMilliHz").toLongLong();
        status["pivMode"] = p.value("PivMode").toBool();
        QJsonObject piv;
        piv["unit"] = pivUnit;
        // value() gives an empty text for an index past the end, so a short list from the panel
        // leaves an entry blank and does not fail.
        for (size_t i = 0; i < pivNames.size(); ++i)
            piv[pivNames[i]] = pivTexts.value(static_cast<qsizetype>(i)).trimmed();
        status["piv"] = piv;
        QJsonArray channels;
        for (int ch = 0; ch < 5; ++ch) {
            QJsonObject channel;
            channel["channel"] = ch;
            channel["name"] = ChannelNames[static_cast<size_t>(ch)];
            channel["delay"] = delayTexts.value(ch);
            channel["delayUnit"] = delayUnits.value(ch);
            // The counts are given as numbers beside the texts, so that a script need not parse a
            // delay and its unit.
            channel["delayCount"] = delays.value(ch);
            channel["widthCount"] = widths.value(ch);
            channel["output"] = on(ch);
            channels.append(channel);
        }
        status["channels"] = channels;
        // The compact form has no line breaks, which keeps the status to one record on one line
        // like the others.
        Printer.Record(QJsonDocument(status).toJson(QJsonDocument::Compact).toStdString());
        return Interrupted();
    }
    const auto line = [this](const QString &label, const QString &value) {
        // A negative width pads on the right: "panel" is filled to 11 characters, and after one
        // more space the values line up in column 13.
        Printer.Record(QString("%1 %2").arg(label, -11).arg(value).toStdString());
    };
    line("panel", Panel->Service());
    QString connection = text("Connection");
    if (!text("Device").isEmpty()) connection += " " + text("Device");
    if (!text("ConnectionCause").isEmpty()) connection += " (" + text("ConnectionCause") + ")";
    line("connection", connection);
    line("settings",
         (text("SettingsFile").isEmpty() ? QString("(no file)") : text("SettingsFile")) +
             "  title: " + text("SettingsTitle"));
    // With the external clock the panel's frequency is left out and the clock's setting shown in
    // its place.
    line("frequency", text("FrequencyMode").toStdString() == FrequencyModeWord(FrequencyMode::Ext)
                          ? "external clock " + text("ExternalClock")
                          : text("Frequency").trimmed() + " " + text("FrequencyMode"));
    line("piv mode", p.value("PivMode").toBool() ? "on" : "off");
    QString picture;
    for (size_t i = 0; i < pivNames.size(); ++i)
        picture += QString("%1%2 %3 %4")
                       .arg(i ? "  " : "", pivNames[i],
                            pivTexts.value(static_cast<qsizetype>(i)).trimmed(), pivUnit);
    line("piv", picture);
    line("outputs", mask);
    // The same false goes to WidthText and TimeUnitWord, so the width and its unit belong
    // together; the two must be changed as a pair. arg with several texts fills the places in one
    // pass, so a % inside a value is not taken for a place.
    for (int ch = 0; ch < 5; ++ch)
        line(ChannelNames[static_cast<size_t>(ch)],
             QString("delay %1 %2  width %3 %4  %5")
                 .arg(delayTexts.value(ch).trimmed(), delayUnits.value(ch),
                      QString::fromStdString(WidthText(widths.value(ch), false)),
                      QString::fromStdString(std::string(TimeUnitWord(false))),
                      on(ch) ? "on" : "off"));
    // The status is known only after printing: a record lost on the way turns up here.
    return Interrupted();
}
