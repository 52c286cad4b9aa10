#include "app/PanelProgram.h"
#include "bus/PanelBusService.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "journal/JournalTexts.h"
#include "link/TtyDriver.h"
#include "platform/UserConfig.h"
#include "window/ErrorReportingApplication.h"
#include "window/MainWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <cstdio>
#include <stdexcept>

namespace {

JournalSource SourceOf(const ActionOrigin &origin) {
    using K = JournalSource::Kind;
    switch (origin.Who) {
    case ActionOrigin::Kind::Operator:
        return {K::Operator, {}, 0};
    case ActionOrigin::Kind::Script:
        return {K::Script, origin.Program, origin.ProcessId};
    case ActionOrigin::Kind::Reconnect:
        return {K::Reconnect, {}, 0};
    }
    return {};
}

} // namespace

PanelProgram::PanelProgram(const PanelProgramOptions &options)
    : Options(options), Panel(std::make_unique<PanelModel>()) {
    // Whether scripts may act is the user's choice, kept beside the user's other choices rather
    // than in a settings file.
    Panel->SetScriptsAllowed(ReadUserChoices().ScriptsAllowed);
    QObject::connect(Panel.get(), &PanelModel::ScriptsAllowedChanged, Panel.get(),
                     [](bool allowed) {
                         UserChoices choices = ReadUserChoices();
                         choices.ScriptsAllowed = allowed;
                         if (!KeepUserChoices(choices))
                             std::fprintf(stderr, "kr7panel: cannot keep the choice in %s\n",
                                          UserConfigFile().toLocal8Bit().constData());
                     });
}

PanelProgram::~PanelProgram() {
    View.reset();
    delete Service;
    Service = nullptr;
    // The lines still awaiting their echo and the connection's end are written, and the
    // journal's thread has written everything before the model lets its link go.
    Recorder.reset();
    Log.reset();
    Panel.reset();
}

void PanelProgram::KeepJournal() {
    Log = std::make_unique<Journal>(Options.JournalFolder, "kr7panel");
    Recorder = std::make_unique<JournalRecorder>(*Log);
    PanelModel *model = Panel.get();
    JournalRecorder *recorder = Recorder.get();
    // The journal is the context: the connections end with it.
    QObject *journal = Log.get();
    QObject::connect(model, &PanelModel::ConnectionChanged, journal, [model, recorder] {
        using Link = JournalRecorder::Link;
        const ConnectionState state = model->Connection();
        const Link link = state == ConnectionState::Connected     ? Link::Connected
                          : state == ConnectionState::Identifying ? Link::Identifying
                                                                  : Link::NotConnected;
        const std::string cause = model->ConnectionCause().toStdString();
        std::string device = model->DevicePath();
        // A connect that opened nothing has no link to ask: the device it tried first.
        if (device.empty() && link == Link::NotConnected && !cause.empty())
            device = FirstDevicePath();
        recorder->ConnectionChanged(link, device, cause, model->IdentificationReply());
    });
    QObject::connect(model, &PanelModel::LineSent, journal,
                     [recorder](const std::string &line, const ActionOrigin &origin) {
                         recorder->LineSent(line, SourceOf(origin));
                     });
    QObject::connect(model, &PanelModel::UntrackedLineSent, journal,
                     [recorder](const std::string &line, const ActionOrigin &origin) {
                         recorder->UntrackedLineSent(line, SourceOf(origin));
                     });
    QObject::connect(model, &PanelModel::EchoChecked, journal,
                     [recorder](const EchoReport &report) {
                         recorder->EchoChecked(report.Sent, report.Reply, report.Result.Match,
                                               report.Result.SentPart, report.Result.ReplyPart);
                     });
    QObject::connect(model, &PanelModel::ControllerLineReceived, journal,
                     [recorder](const std::string &line) { recorder->LineReceived(line); });
    QObject::connect(Log.get(), &Journal::Unwritable, View.get(),
                     [this](const QString &why) { ShowJournalProblem(why); });
}

void PanelProgram::ShowJournalProblem(const QString &why) {
    std::fprintf(stderr, "kr7panel: the journal cannot be written (%s); sending goes on\n",
                 why.toLocal8Bit().constData());
    // Beside the menus, where no control of the window stands and no status of the
    // connection is shown.
    auto *note = new QLabel(QCoreApplication::translate("Journal", JournalUnwritableNote));
    note->setObjectName("JournalNote");
    note->setToolTip(QCoreApplication::translate("Journal", JournalUnwritableDetail)
                         .arg(QString::fromStdString(Log->Folder().native()), why));
    note->setStyleSheet("QLabel { color: red; padding: 0px 6px; }");
    QMenuBar *menus = View->menuBar();
    note->setMaximumHeight(menus->height());
    menus->setCornerWidget(note, Qt::TopRightCorner);
    note->show();
}

void PanelProgram::Show() {
    if (View) {
        View->show();
        return;
    }
    // Nothing the file list does not need runs before it is on screen: the service goes up once
    // it is (refusing requests until the panel is ready), the main window is made once a file is
    // chosen. The window is not on screen before then either way.
    const QString path = MainWindow::ChooseStartFile([this] {
        if (Options.ServeOnBus) ServeOnBus();
    });
    // A list answered before its first events were handled did not get to it.
    if (Options.ServeOnBus) ServeOnBus();
    View = std::make_unique<MainWindow>(*Panel, Options.ServiceMode);
    // The journal records from the connection on, and tells the window when it cannot write.
    if (!Options.JournalFolder.empty()) KeepJournal();
    View->StartUp = [this, path] { StartUp(path); };
    View->CloseQuery = [this] { return Close(); };
    View->show();
}

void PanelProgram::StartUp(const QString &path) {
    try {
        Panel->LoadStartSettings(path);
    } catch (const std::exception &e) {
        // A file that exists but cannot be read: report it and start from the defaults as a new
        // file, so the panel is usable and closing does not write over that file.
        ShowException(QString::fromUtf8(e.what()));
        Panel->LoadStartSettings(QString());
    }
    View->ShowServicePanels();
    Panel->StartConnected();
}

void PanelProgram::ServeOnBus() {
    if (Service || Tried) return;
    Tried = true;
    auto service = std::make_unique<PanelBusService>(*Panel);
    QString why;
    if (service->Start(&why)) {
        Service = service.release();
        return;
    }
    // No session bus (a console, a service account) is normal and not told.
    if (service->BusFound()) {
        std::fprintf(stderr, "kr7panel: not served on the session bus: %s\n",
                     why.toLocal8Bit().constData());
    }
}

bool PanelProgram::Close() {
    PanelModel &model = *Panel;
    model.PauseCountdowns();
    bool linkReleased = false;
    const bool connected = model.Connection() != ConnectionState::NotConnected;
    if (connected && model.AnyOutputOn() && !View->AskCloseWithOutputsOn()) {
        model.ResumeCountdowns();
        return false;
    }
    // Calls of scripts still waiting are told that the panel closes, before the link goes and
    // would answer them as not connected.
    if (Service) Service->SetClosing(true);
    if (connected) {
        // The link goes before the save; the window says so, since the operator may yet stay.
        model.Disconnect(); // waits for the link's threads
        linkReleased = true;
    }
    try {
        const QString path = model.ClosingSavePath();
        if (path.isEmpty())
            View->SaveUnderNewName();
        else
            model.SaveSettings(path);
    } catch (const std::exception &e) {
        // The settings could not be written (the file was left as it was). Let the operator
        // decide: stay and save elsewhere, or close without saving. A settings folder that
        // cannot be written must not make the window impossible to close.
        if (!View->AskCloseWithoutSaving(QString::fromUtf8(e.what()))) {
            // Connect anew as the reconnect command does, identification and all; the new link
            // forgets the released one's commands.
            if (linkReleased) model.Connect();
            if (Service) Service->SetClosing(false);
            model.ResumeCountdowns();
            return false;
        }
    }
    return true;
}
