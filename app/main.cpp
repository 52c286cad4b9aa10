// Program entry: the start options, the application with its title, the running panel (the
// model, its window and its service on the session bus), the message loop.
#include "app/PanelProgram.h"
#include "app/StartOptions.h"
#include "journal/JournalFiles.h"
#include "link/TtyDriver.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "settings/SettingsFolder.h"
#include "sim/Simulator.h"
#include "window/ErrorReportingApplication.h"
#include "window/Startup.h"

#include <QIcon>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef KR7_VERSION
#define KR7_VERSION "unknown"
#endif

int main(int argc, char **argv) {
    // Options are read before the window system is touched, so --help works without a display.
    const StartOptions options = ReadStartOptions(argc, argv);
    if (!options.Error.empty()) {
        std::fprintf(stderr, "kr7panel: %s\n%s", options.Error.c_str(), StartUsage());
        return 2;
    }
    const std::filesystem::path settingsFolder =
        ChooseSettingsFolder(RunningProgramFolder(), options.SettingsDir);
    if (options.Help) {
        std::fputs(StartUsage(), stdout);
        std::printf("Settings folder now: %s\n", settingsFolder.c_str());
        return 0;
    }
    if (options.Version) {
        std::printf("kr7panel %s\n", KR7_VERSION);
        return 0;
    }

    // The simulator outlives the window, whose link talks to it until the window is gone.
    std::unique_ptr<ControllerSim> sim;
    if (options.Simulate) {
        sim = std::make_unique<ControllerSim>();
        if (!sim->Start()) {
            std::fprintf(stderr, "kr7panel: the controller simulator could not start a "
                                 "pseudo-terminal\n");
            return 1;
        }
        SetPreferredDevice(sim->SlavePath());
    } else if (options.Device) {
        std::error_code error;
        if (!std::filesystem::exists(*options.Device, error))
            std::fprintf(stderr,
                         "kr7panel: %s does not exist (yet); the panel starts unconnected and "
                         "connects when it appears (unless \"自動再接続\", in English "
                         "\"Reconnect automatically\", is off)\n",
                         options.Device->c_str());
        SetPreferredDevice(*options.Device);
    }

    ErrorReportingApplication app(argc, argv);
    RunReportingErrors([&] {
        QApplication::setApplicationName("kr7panel");
        QApplication::setApplicationVersion(KR7_VERSION);
        InitializeApplication();
        QApplication::setDesktopFileName("kr7panel");
        QApplication::setWindowIcon(QIcon::fromTheme("kr7panel"));
        SetSettingsFolder(FileNameFromBytes(settingsFolder.native())); // its bytes, exactly

        // The built-in simulator is no controller: what it is sent is kept in no journal.
        PanelProgram program({options.ServiceMode, !options.NoBus,
                              options.Simulate ? std::filesystem::path() : UserJournalFolder()});
        program.Show();
        QApplication::exec();
    });
    SetPreferredDevice("");
    return 0;
}
