#include "cli/CtlRun.h"

#include "link/TtyDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <csignal>
#include <cstdio>
#include <signal.h>
#include <utility>

namespace {

using Cause = ControllerSession::DropCause;
using Failure = ControllerSession::ConnectFailure;

volatile std::sig_atomic_t StopRequested = 0;

extern "C" void RequestStop(int) {
    StopRequested = 1;
}

void Complain(const std::string &message) {
    std::fprintf(stderr, "kr7ctl: %s\n", message.c_str());
}

} // namespace

CtlRunner::CtlRunner(const CtlOptions &options, const CtlPrinter &printer)
    : Options(options), Printer(printer) {
    if (Options.DryRun) return;
    Session = std::make_unique<ControllerSession>();
    QObject::connect(Session.get(), &ControllerSession::Identified, Session.get(),
                     [this](const std::string &line) { IdentificationLine = line; });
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
    // The session counts its time-outs itself; this timer only wakes the event loop.
    Ticks.setInterval(ControllerSession::TickMs);
    const std::vector<std::string> devices = ListDevices();
    Device = devices.empty() ? std::string() : devices.front();
}

CtlRunner::~CtlRunner() = default;

void CtlRunner::WaitFor(const std::function<bool()> &done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int CtlRunner::DropStatus() {
    const std::string device = Device.empty() ? "the controller" : Device;
    if (Failed) {
        switch (*Failed) {
        case Failure::NotFound:
            Complain(Device.empty()
                         ? "no controller: no FTDI USB serial converter found (or name one with "
                           "--device PATH)"
                         : "no controller: " + Device + " does not exist");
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
            Complain("no controller: " + device + " cannot be opened" +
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
    if (Dropped || Failed) return DropStatus();
    if (Session->IsIdentified()) return ExitDone;
    Ticks.start();
    if (Session->Connect() != ControllerSession::ConnectResult::Opened) return DropStatus();
    WaitFor([this] { return Session->IsIdentified() || Dropped || Failed; });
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
        if (match) return ExitDone;
        Complain("the echo does not match the line sent");
        return ExitEchoMismatch;
    }
    if (refused && !Dropped) {
        Complain("the link did not take the line");
        return ExitEchoLost;
    }
    Printer.Exchange(line, std::nullopt, false);
    return DropStatus();
}

int CtlRunner::Monitor(bool follow) {
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    Monitoring = true;
    if (follow) return Follow();
    if (const int status = Connect(); status != ExitDone) return status;
    WaitFor([this] { return StopRequested || Dropped; });
    return StopRequested ? ExitDone : DropStatus();
}

int CtlRunner::Follow() {
    Following = true;
    Session->SetAutoReconnect(true);
    QObject::connect(Session.get(), &ControllerSession::Identified, Session.get(), [this] {
        if (!std::exchange(WaitingNoted, false)) return;
        Complain("controller found" + (Device.empty() ? std::string() : " at " + Device));
    });
    Ticks.start();
    // A controller that is not there yet is waited for like one that went away; the session
    // tells why through ConnectFailed.
    Session->Connect();
    // The tick timer wakes the loop at least every 100 ms to see a signal's request.
    WaitFor([] { return StopRequested != 0; });
    return ExitDone;
}

int CtlRunner::Run(const CtlPlan &plan) {
    if (Options.DryRun) {
        if (plan.Command == CtlCommand::Identify)
            Printer.Planned(ControllerSession::IdentifyCommand);
        for (const std::string &line : plan.Lines)
            Printer.Planned(line);
        return ExitDone;
    }
    switch (plan.Command) {
    case CtlCommand::Monitor:
        return Monitor(plan.Follow);
    case CtlCommand::Identify:
        if (const int status = Connect(); status != ExitDone) return status;
        Printer.Identification(ControllerSession::IdentifyCommand, IdentificationLine);
        return ExitDone;
    default:
        break;
    }
    for (const std::string &line : plan.Lines)
        if (const int status = SendLine(line); status != ExitDone) return status;
    return ExitDone;
}

int CtlRunner::Batch(std::istream &input) {
    std::string text;
    for (int number = 1; std::getline(input, text); ++number) {
        const std::vector<std::string> words = SplitBatchLine(text);
        if (words.empty()) continue;
        const CtlPlan plan = PlanCtlCommand(words, Options, true);
        if (!plan.Error.empty()) {
            Complain("line " + std::to_string(number) + ": " + plan.Error);
            return ExitBadArguments;
        }
        if (const int status = Run(plan); status != ExitDone) return status;
    }
    return ExitDone;
}
