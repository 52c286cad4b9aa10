#pragma once
// The running panel: the panel model, and beside it the main window and the panel's service on
// the session bus, both front ends of the one model. The program starts the model (the settings
// file the operator chooses in the window, then the connection) and closes it (the outputs
// question and the closing save, each question answered in the window).
#include "panel/PanelModel.h"

#include <memory>

class MainWindow;
class PanelBusService;

struct PanelProgramOptions {
    bool ServiceMode = false; // the "ext" argument: the service panels in the menu
    bool ServeOnBus = true;   // serve the panel on the session bus (not with --no-dbus)
};

class PanelProgram {
  public:
    explicit PanelProgram(const PanelProgramOptions &options);
    // The window goes first, then the service (calls still waiting are answered Closing), then
    // the model with its link.
    ~PanelProgram();
    PanelProgram(const PanelProgram &) = delete;
    PanelProgram &operator=(const PanelProgram &) = delete;

    PanelModel &Model() { return *Panel; }
    // The main window, made by Show() once the start-up file is chosen.
    MainWindow &Window() { return *View; }
    // The service on the session bus once it is served; null without a bus, with --no-dbus,
    // and before the start-up file list has been shown.
    PanelBusService *Bus() const { return Service; }
    // Why the panel is not served on a session bus that was found (for a note on stderr);
    // empty when served, or when no session bus was found.
    const QString &BusProblem() const { return BusNote; }

    // The start-up: the settings file chosen in the start-up list (the only thing made before
    // it is on screen), then the main window made and shown, whose first showing loads the
    // file and connects.
    void Show();

  private:
    void StartUp(const QString &path);
    void ServeOnBus();
    // true: the window may close.
    bool Close();

    PanelProgramOptions Options;
    std::unique_ptr<PanelModel> Panel;
    PanelBusService *Service = nullptr;
    bool Tried = false; // the bus was tried once: a failure is told once
    QString BusNote;
    std::unique_ptr<MainWindow> View;
};
