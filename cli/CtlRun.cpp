#include "cli/CtlRun.h"

#include "cli/CtlSignals.h"
#include "link/TtyDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Cause = ControllerSession::DropCause;
using Failure = ControllerSession::ConnectFailure;

} // namespace

CtlRunner::CtlRunner(const CtlOptions &options, const CtlPrinter &printer)
    : Options(options), Printer(printer) {
    if (const int fd = CtlSignals::WakeFd(); fd >= 0) {
        // Only wakes the loop; what was caught is read from CtlSignals.
        SignalNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(SignalNotifier.get(), &QSocketNotifier::activated, [fd] {
            char bytes[64];
            while (read(fd, bytes, sizeof bytes) > 0) {
            }
        });
    }
    if (Options.DryRun) return;
    Session = std::make_unique<ControllerSession>(Driver);
    QObject::connect(Session.get(), &ControllerSession::Identified, Session.get(),
                     [this](const std::string &line) {
                         IdentificationLine = line;
                         if (!Following) return;
                         WaitingNoted = false;
                         Complain("controller found at " + DeviceShown());
                     });
    const auto ended = [this] {
        if (!Following) return;
        // Told, and forgotten: the session looks for the device again.
        DropStatus();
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
                         if (Monitoring) Printer.Received(line);
                     });
}

// The session goes first: it closes the device, which releases its lock and exclusive-open flag.
CtlRunner::~CtlRunner() {
    Session.reset();
}

void CtlRunner::WaitFor(const std::function<bool()> &done) {
    while (!done() && !Interrupted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int CtlRunner::Interrupted() const {
    // A record lost to a closed pipe raised SIGPIPE before its write returned: the signal wins.
    if (const int signal = CtlSignals::Caught()) return ExitBySignal(signal);
    if (Printer.Failed()) return ExitOutputFailed;
    return 0;
}

std::string CtlRunner::DeviceShown() const {
    if (!Driver.LastPath().empty()) return ShownDevicePath(Driver.LastPath());
    return Options.Device.value_or("the controller");
}

bool CtlRunner::DevicePathRefused() const {
    if (!Options.Device) return false;
    const std::string problem = TtyPathProblem(*Options.Device);
    if (problem.empty()) return false;
    Complain("no controller: " + problem);
    return true;
}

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

int CtlRunner::Connect() {
    // Whatever the session has to tell (a hang-up while a batch waited for its next line) comes
    // before anything is sent.
    QCoreApplication::processEvents();
    if (const int status = Interrupted()) return status;
    if (Dropped || Failed) return DropStatus();
    if (Session->IsIdentified()) return ExitDone;
    if (DevicePathRefused()) return ExitNoController;
    if (Session->Connect() != ControllerSession::ConnectResult::Opened) return DropStatus();
    WaitFor([this] { return Session->IsIdentified() || Dropped || Failed; });
    if (const int status = Interrupted()) return status;
    return Dropped || Failed ? DropStatus() : ExitDone;
}

int CtlRunner::SendLine(const std::string &line) {
    if (const int status = Connect(); status != ExitDone) return status;
    std::optional<EchoReport> echo;
    bool refused = false;
    const QMetaObject::Connection matched =
        QObject::connect(Session.get(), &ControllerSession::EchoMatched, Session.get(),
                         [&](const EchoReport &report) { echo = report; });
    const QMetaObject::Connection mismatched =
        QObject::connect(Session.get(), &ControllerSession::EchoMismatch, Session.get(),
                         [&](const EchoReport &report) { echo = report; });
    const QMetaObject::Connection failed =
        QObject::connect(Session.get(), &ControllerSession::SendFailed, Session.get(),
                         [&](ControllerSession::SendFailure, int32_t) { refused = true; });
    if (Session->SendCommand(line)) WaitFor([&] { return echo || Dropped; });
    QObject::disconnect(matched);
    QObject::disconnect(mismatched);
    QObject::disconnect(failed);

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
    if (refused && !Dropped) {
        Complain("the link did not take the line");
        return ExitEchoLost;
    }
    Printer.Exchange(line, std::nullopt, false);
    if (const int status = Interrupted()) return status;
    return DropStatus();
}

int CtlRunner::Monitor(bool follow) {
    Monitoring = true;
    if (follow) return Follow();
    if (const int status = Connect(); status != ExitDone) return status;
    WaitFor([this] { return Dropped.has_value(); });
    if (const int status = Interrupted()) return status;
    return DropStatus();
}

int CtlRunner::Follow() {
    Following = true;
    if (DevicePathRefused()) return ExitNoController;
    Session->SetAutoReconnect(true);
    // A controller that is not there yet is waited for like one that went away; the session
    // tells why through ConnectFailed.
    Session->Connect();
    // Only a signal (or a record that cannot be written) ends it.
    WaitFor([] { return false; });
    return Interrupted();
}

int CtlRunner::Run(const CtlPlan &plan) {
    if (Options.DryRun) {
        if (plan.Command == CtlCommand::Identify)
            Printer.Planned(ControllerSession::IdentifyCommand);
        for (const std::string &line : plan.Lines)
            Printer.Planned(line);
        return Interrupted();
    }
    switch (plan.Command) {
    case CtlCommand::Monitor:
        return Monitor(plan.Follow);
    case CtlCommand::Identify:
        if (const int status = Connect(); status != ExitDone) return status;
        Printer.Identification(ControllerSession::IdentifyCommand, IdentificationLine);
        return Interrupted();
    default:
        break;
    }
    for (const std::string &line : plan.Lines)
        if (const int status = SendLine(line); status != ExitDone) return status;
    return ExitDone;
}

void CtlRunner::ReadInput() {
    char bytes[16384];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        InputBuffer.append(bytes, static_cast<size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        InputEnded = true;
        InputNotifier->setEnabled(false);
    }
}

bool CtlRunner::NextInputLine(std::string &line, bool &tooLong) {
    tooLong = false;
    const auto ready = [this] {
        return InputEnded || InputBuffer.size() > MaxBatchLineBytes ||
               InputBuffer.find('\n') != std::string::npos;
    };
    // Read only while a line is awaited: a file on standard input is always readable.
    if (!ready()) {
        InputNotifier->setEnabled(true);
        WaitFor(ready);
        if (!InputEnded) InputNotifier->setEnabled(false);
    }
    if (Interrupted()) return false;
    const size_t end = InputBuffer.find('\n');
    if (std::min(end, InputBuffer.size()) > MaxBatchLineBytes) {
        tooLong = true;
        return true;
    }
    if (end == std::string::npos) {
        // The last line may lack its line end.
        if (InputBuffer.empty()) return false;
        line = std::move(InputBuffer);
        InputBuffer.clear();
        return true;
    }
    line = InputBuffer.substr(0, end);
    InputBuffer.erase(0, end + 1);
    return true;
}

int CtlRunner::Batch() {
    // Standard input is read inside the event loop, so that a signal, or the controller going
    // away, is seen while a script takes its time with the next line.
    if (fcntl(STDIN_FILENO, F_GETFL) < 0) {
        InputEnded = true;
    } else {
        InputNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        InputNotifier->setEnabled(false);
        QObject::connect(InputNotifier.get(), &QSocketNotifier::activated, [this] { ReadInput(); });
    }
    std::string text;
    bool tooLong = false;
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
        if (!plan.Note.empty()) Complain(where + plan.Note);
        if (const int status = Run(plan); status != ExitDone) return status;
    }
    if (const int status = Interrupted()) return status;
    return ExitDone;
}
