// Program entry: the start options, the application with its title, the three forms, the
// message loop.
#include "app/Form1Unit.h"
#include "link/TtyDriver.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "settings/FileListUnit.h"
#include "settings/SettingsFolder.h"
#include "sim/Simulator.h"
#include "timing/PulsWidthUnit.h"

#include <QFile>
#include <QIcon>
#include <QStyleFactory>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#ifndef KR7_VERSION
#define KR7_VERSION "unknown"
#endif

namespace {

const char Usage[] =
    "Usage: kr7panel [ext] [--device PATH | --simulate] [--settings-dir DIR] [--help] "
    "[--version]\n"
    "Control panel of the KR7usb timing controller.\n"
    "\n"
    "  ext            service mode: the communication port panel and the command-line panel\n"
    "                 (send and receive histories, separator, delimiter, manual send) become\n"
    "                 available in the menu; any letter case\n"
    "  --device PATH  use the tty at PATH first, before any FTDI converter found\n"
    "  --simulate     start the built-in controller simulator and connect to it, so the panel\n"
    "                 can be tried without hardware\n"
    "  --settings-dir DIR\n"
    "                 keep the settings files in DIR (made by the first save)\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Without --device or --simulate the panel opens the first FTDI USB serial converter\n"
    "(/dev/ttyUSB*, ftdi_sio driver); the user needs access to it (the dialout group).\n"
    "\n"
    "Settings files (*.CFG, INITSET.DAT, LASTSETA.DAT, LASTFNM.DAT) are kept in the folder of\n"
    "the kr7panel program when it already holds INITSET.DAT, LASTFNM.DAT or *.CFG files;\n"
    "otherwise in $XDG_DATA_HOME/kr7panel (normally ~/.local/share/kr7panel), made by the first\n"
    "save; --settings-dir chooses another folder. To bring over the files of an earlier\n"
    "installation, copy its *.CFG files, INITSET.DAT and LASTFNM.DAT into that folder.\n";

struct StartOptions {
    bool Help = false;
    bool Version = false;
    bool Simulate = false;
    std::optional<std::string> Device;
    std::string SettingsDir; // empty: the usual settings folder
    std::string Error;       // not empty: the arguments cannot be used
};

bool IsOption(const char *arg, const char *name) {
    return std::strcmp(arg, name) == 0;
}

// Reads the panel's own options; every other argument ("ext" and anything unknown) is left to
// the window, which looks only for "ext".
StartOptions ReadStartOptions(int argc, char **argv) {
    StartOptions o;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (IsOption(arg, "--help")) {
            o.Help = true;
        } else if (IsOption(arg, "--version")) {
            o.Version = true;
        } else if (IsOption(arg, "--simulate")) {
            o.Simulate = true;
        } else if (IsOption(arg, "--device")) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                o.Error = "--device needs a path";
                return o;
            }
            o.Device = argv[++i];
        } else if (std::strncmp(arg, "--device=", 9) == 0) {
            if (arg[9] == '\0') {
                o.Error = "--device needs a path";
                return o;
            }
            o.Device = arg + 9;
        } else if (IsOption(arg, "--settings-dir")) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                o.Error = "--settings-dir needs a folder";
                return o;
            }
            o.SettingsDir = argv[++i];
        } else if (std::strncmp(arg, "--settings-dir=", 15) == 0) {
            if (arg[15] == '\0') {
                o.Error = "--settings-dir needs a folder";
                return o;
            }
            o.SettingsDir = arg + 15;
        }
    }
    if (o.Simulate && o.Device) o.Error = "--device and --simulate exclude each other";
    return o;
}

// The arguments that the window sees: all but the panel's own options and their values.
QStringList WindowArguments(const QStringList &all) {
    QStringList rest;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString &a = all[i];
        if (i > 0 && (a == "--help" || a == "--version" || a == "--simulate" ||
                      a.startsWith("--device=") || a.startsWith("--settings-dir="))) {
            continue;
        }
        if (i > 0 && (a == "--device" || a == "--settings-dir")) {
            ++i; // and its value
            continue;
        }
        rest << a;
    }
    return rest;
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
                         "\"コントローラの再接続\" tries again\n",
                         options.Device->c_str());
        SetPreferredDevice(*options.Device);
    }

    TApplication app(argc, argv);
    // Number texts on the wire and in the files always use '.' as the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    RunReportingErrors([&] {
        QApplication::setApplicationDisplayName(QString::fromUtf8("タイミングコントローラ"));
        QApplication::setApplicationName("kr7panel");
        QApplication::setApplicationVersion(KR7_VERSION);
        QApplication::setDesktopFileName("kr7panel");
        QApplication::setWindowIcon(QIcon::fromTheme("kr7panel"));
        SetSettingsFolder(QFile::decodeName(settingsFolder.c_str()));
        QApplication::setStyle(QStyleFactory::create("Windows"));
        RegisterFontSubstitutions();

        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        auto pulsWidthForm = CreatePulsWidthForm();
        form->StartArguments = WindowArguments(QCoreApplication::arguments());
        auto fileList = std::make_unique<TFileListForm>();
        form->show();
        QApplication::exec();
        Form1 = nullptr;
    });
    SetPreferredDevice("");
    return 0;
}
