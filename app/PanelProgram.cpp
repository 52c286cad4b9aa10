#include "app/PanelProgram.h"
#include "bus/PanelBusService.h"
#include "window/ErrorReportingApplication.h"
#include "window/MainWindow.h"

#include <cstdio>
#include <stdexcept>

PanelProgram::PanelProgram(const PanelProgramOptions &options)
    : Options(options), Panel(std::make_unique<PanelModel>()),
      View(std::make_unique<MainWindow>(*Panel, options.ServiceMode)) {
    View->StartUp = [this] { StartUp(); };
    View->CloseQuery = [this] { return Close(); };
}

PanelProgram::~PanelProgram() {
    View.reset();
    delete Service;
    Service = nullptr;
    Panel.reset();
}

void PanelProgram::Show() {
    View->show();
}

void PanelProgram::StartUp() {
    // The service goes up once the file list is on screen: nothing the list does not need runs
    // before it shows. Until the panel is ready its requests are refused as such.
    const QString path = View->ChooseStartFile([this] {
        if (Options.ServeOnBus) ServeOnBus();
    });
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
    if (Service) return;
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
    if (model.Connection() != ConnectionState::NotConnected) {
        if (model.AnyOutputOn() && !View->AskCloseWithOutputsOn()) {
            model.ResumeCountdowns();
            return false;
        }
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
            model.ResumeCountdowns();
            return false;
        }
    }
    return true;
}
