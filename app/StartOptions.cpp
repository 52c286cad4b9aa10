/*
 * Turns the command line of the panel into a StartOptions value and builds the text that explains
 * it. One table of rows feeds both: ReadStartOptions hands it to the option reader, whose rows
 * store what they find in the result, and MakeUsage draws the help entries from it. The word "ext"
 * stands outside the table, so it is matched and described separately. Problems come back as text
 * in the Error member; nothing here prints or exits.
 */
#include "app/StartOptions.h"
#include "platform/OptionTable.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The column where the help of each argument begins.
constexpr std::size_t HelpColumn = 17;

// Each row pairs an option's description with the function that stores it. Rows with a ValueName
// use the string they are given; the flags ignore it and set a bool. The array size is written
// out, so a new row needs it raised: too small does not compile, too large leaves an empty row at
// the end.
const std::array<OptionRow<StartOptions>, 6> StartOptionTable = {{
    {{.Name = "--device",
      .ValueName = "PATH",
      .Needs = "a path",
      .Help = "use the tty at PATH and no other device (no FTDI converter is tried instead); "
              "while not connected after PATH went away, the panel watches PATH and connects "
              "when it appears. A stable name such as /dev/serial/by-id/usb-FTDI_... names the "
              "same converter on every port"},
     [](StartOptions &o, std::string path) { o.Device = std::move(path); }},
    {{.Name = "--simulate",
      .Help = "start the built-in controller simulator and connect to it, so the panel can be "
              "tried without hardware"},
     [](StartOptions &o, std::string) { o.Simulate = true; }},
    {{.Name = "--settings-dir",
      .ValueName = "DIR",
      .Needs = "a folder",
      .Help = "keep the settings files in DIR (made by the first save)"},
     [](StartOptions &o, std::string folder) { o.SettingsDir = std::move(folder); }},
    {{.Name = "--no-dbus", .Help = "do not serve the panel on the session bus (see below)"},
     [](StartOptions &o, std::string) { o.NoBus = true; }},
    {{.Name = "--help", .Help = "show this text and exit"},
     [](StartOptions &o, std::string) { o.Help = true; }},
    {{.Name = "--version", .Help = "show the version and exit"},
     [](StartOptions &o, std::string) { o.Version = true; }},
}};

// The synopsis is plain text and does not follow the table: an option added there appears in the
// list below but has to be written in here by hand.
const char UsageHead[] =
    "Usage: kr7panel [ext] [--device PATH | --simulate] [--settings-dir DIR] [--no-dbus] "
    "[--help] [--version]\n"
    "Control panel of the KR7usb timing controller.\n"
    "\n";

// "ext" is no option but a word the window looks for; --help tells it among the options.
const char ServiceModeHelp[] =
    "service mode: the communication port panel and the command-line panel (send and receive "
    "histories, separator, delimiter, manual send) become available in the menu; any letter case";

const char UsageTail[] =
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

// The entry for "ext" is put before the table's entries and gets the same column, so that it reads
// as one list with them.
std::string MakeUsage() {
    return UsageHead + HelpEntry("ext", ServiceModeHelp, HelpColumn) +
           OptionsHelp(OptionsOfRows<StartOptions>(StartOptionTable), HelpColumn) + UsageTail;
}

} // namespace

// The caller has to look at Error first, since the other members may be only partly filled when it
// is set. For example, "kr7panel EXT --simulate" gives ServiceMode and Simulate true and no Error.
StartOptions ReadStartOptions(int argc, char **argv) {
    StartOptions o;
    // Skips the program name. With argc 3 the range is argv[1] and argv[2]; with argc 1 or 0 both
    // ends meet and the list is empty, so argv[1] is not touched when there is no program name.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + std::max(argc, 0));
    const OptionsRead read = ReadOptions<StartOptions>(arguments, StartOptionTable,
                                                       {.Syntax = OptionSyntax::EveryDashWord}, o);
    // Returning here keeps the reader's message from being replaced by the exclusion check below;
    // "ext" is then not looked for.
    if (!read.Error.empty()) {
        o.Error = read.Error;
        return o;
    }
    // The service mode is the word "ext" in any letter case, anywhere among the words; the
    // other words mean nothing.
    for (const std::string &word : read.Words)
        o.ServiceMode =
            o.ServiceMode ||
            (word.size() == 3 && std::equal(word.begin(), word.end(), "ext", [](char a, char b) {
                 // The length test before this matters, as std::equal takes the length from the
                 // word alone and would run past "ext" on a longer one. The cast is needed because
                 // tolower is undefined for negative char values, which bytes of non-ASCII
                 // arguments can be.
                 return std::tolower(static_cast<unsigned char>(a)) == b;
             }));
    // Checked once all arguments are read, so the order of the two options makes no difference.
    if (o.Simulate && o.Device) o.Error = "--device and --simulate exclude each other";
    return o;
}

const char *StartUsage() {
    // Static, so that the returned pointer stays valid after the call; the text is built on the
    // first call and the caller must not free it.
    static const std::string usage = MakeUsage();
    return usage.c_str();
}
