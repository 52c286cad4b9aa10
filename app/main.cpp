// Program entry: the start options, the application with its title, the three forms, the
// message loop.
#include "app/PanelProgram.h"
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

namespace {

const char Usage[] =
    "Usage: kr7panel [ext] [--device PATH | --simulate] [--settings-dir DIR] [--no-dbus] "
    "[--help] [--version]\n"
    "Control panel of the KR7usb timing controller.\n"
    "\n"
    "  ext            service mode: the communication port panel and the command-line panel\n"
    "                 (send and receive histories, separator, delimiter, manual send) become\n"
    "                 available in the menu; any letter case\n"
    "  --device PATH  use the tty at PATH and no other device (no FTDI converter is tried\n"
    "                 instead); while not connected after PATH went away, the panel watches\n"
    "                 PATH and connects when it appears. A stable name such as\n"
    "                 /dev/serial/by-id/usb-FTDI_... names the same converter on every port\n"
    "  --simulate     start the built-in controller simulator and connect to it, so the panel\n"
    "                 can be tried without hardware\n"
    "  --settings-dir DIR\n"
    "                 keep the settings files in DIR (made by the first save)\n"
    "  --no-dbus      do not serve the panel on the session bus (see below)\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "Any other argument that begins with '-' is refused.\n"
    "\n"
    "Without --device or --simulate the panel opens the controller it last identified, by\n"
    "its stable name (/dev/serial/by-id, kept in the settings file), while that is plugged\n"
    "in; otherwise the first FTDI USB serial converter (/dev/ttyUSB*, ftdi_sio driver). The\n"
    "user needs access to it (the dialout group, then logging in again).\n"
    "\n"
    "Settings files (*.CFG, INITSET.DAT, LASTSETA.DAT, LASTFNM.DAT) are kept in the folder of\n"
    "the kr7panel program when it already holds INITSET.DAT, LASTFNM.DAT or *.CFG files;\n"
    "otherwise in $XDG_DATA_HOME/kr7panel (normally ~/.local/share/kr7panel), made by the first\n"
    "save; --settings-dir chooses another folder. To bring over the files of an earlier\n"
    "installation, copy its *.CFG files, INITSET.DAT and LASTFNM.DAT into that folder.\n"
    "\n"
    "While it runs, the panel serves its timing on the user's D-Bus session bus as\n"
    "local.kr7panel.kr7panel (further panels local.kr7panel.kr7panel.Panel2, ...), object\n"
    "/local/kr7panel/kr7panel, for the user's own scripts and for kr7ctl, which then goes\n"
    "through the panel; every request follows the operator's rules. Nothing is served on\n"
    "the network: from another computer use ssh host kr7ctl ... Without a session bus the\n"
    "panel runs as ever.\n";

struct StartOptions {
    bool Help = false;
    bool Version = false;
    bool Simulate = false;
    bool NoBus = false;
    std::optional<std::string> Device;
    std::string SettingsDir; // empty: the usual settings folder
    // What the window sees: the program path and every argument without a dash ("ext").
    std::vector<std::string> WindowArguments;
    std::string Error; // not empty: the arguments cannot be used
};

// Reads the panel's own options; the arguments without a dash are left to the window, which
// looks only for "ext". Any other argument with a dash is refused, so that a mistyped option
// cannot pass unnoticed (a misspelt --simulate would look for real hardware).
StartOptions ReadStartOptions(int argc, char **argv) {
    StartOptions o;
    o.WindowArguments.emplace_back(argc > 0 ? argv[0] : "kr7panel");
    for (int i = 1; i < argc && o.Error.empty(); ++i) {
        const std::string_view arg = argv[i];
        // The value of an option written "NAME VALUE" or "NAME=VALUE"; no value when `arg` is
        // another option, an empty one when it is missing.
        const auto valueOf = [&](std::string_view name) -> std::optional<std::string> {
            if (arg == name) return i + 1 < argc ? std::string(argv[++i]) : std::string();
            if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
                return std::string(arg.substr(name.size() + 1));
            return std::nullopt;
        };
        if (arg == "--help") {
            o.Help = true;
        } else if (arg == "--version") {
            o.Version = true;
        } else if (arg == "--simulate") {
            o.Simulate = true;
        } else if (arg == "--no-dbus") {
            o.NoBus = true;
        } else if (auto device = valueOf("--device")) {
            if (device->empty())
                o.Error = "--device needs a path";
            else
                o.Device = std::move(*device);
        } else if (auto folder = valueOf("--settings-dir")) {
            if (folder->empty())
                o.Error = "--settings-dir needs a folder";
            else
                o.SettingsDir = std::move(*folder);
        } else if (arg.starts_with('-')) {
            o.Error = "unknown option " + std::string(arg);
        } else {
            o.WindowArguments.emplace_back(arg);
        }
    }
    if (o.Error.empty() && o.Simulate && o.Device)
        o.Error = "--device and --simulate exclude each other";
    return o;
}

} // namespace

int main(int argc, char **argv) {
    // Options are read before the window system is touched, so --help works without a display.
    const StartOptions options = ReadStartOptions(argc, argv);
    if (!options.Error.empty()) {
        std::fprintf(stderr, "kr7panel: %s\n%s", options.Error.c_str(), Usage);
        return 2;
    }
    const std::filesystem::path settingsFolder =
        ChooseSettingsFolder(RunningProgramFolder(), options.SettingsDir);
    if (options.Help) {
        std::fputs(Usage, stdout);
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
                         "connects when it appears (unless \"自動再接続\" is off)\n",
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

        bool serviceMode = false;
        for (const std::string &arg : options.WindowArguments)
            serviceMode =
                serviceMode || QString::fromLocal8Bit(arg).compare("ext", Qt::CaseInsensitive) == 0;
        PanelProgram program({serviceMode, !options.NoBus});
        program.Show();
        QApplication::exec();
    });
    SetPreferredDevice("");
    return 0;
}
