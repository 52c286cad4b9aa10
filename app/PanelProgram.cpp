#include "app/PanelProgram.h"
#include "bus/PanelBusService.h"
#include "platform/UserConfig.h"
#include "window/ErrorReportingApplication.h"
#include "window/MainWindow.h"

#include <cstdio>
#include <stdexcept>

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
    Panel.reset();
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
        BusNote = why;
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
