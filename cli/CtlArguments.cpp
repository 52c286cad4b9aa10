/*
 * Turns kr7ctl's command line and the lines of a batch into plans: the exact lines for the
 * controller, the calls that would ask a running panel for the same action, or one error text.
 * ReadCtlArguments takes out the tool's own options and leaves the command's words, options of the
 * command included; SplitBatchLine makes the same kind of words from a batch line. PlanCtlCommand
 * then finds the command, reads its options with ReadCommandWords and hands the rest to the
 * command's planner. A planner checks its values, adds lines through AddLine and panel calls
 * beside them, and leaves through Refused when something cannot go. No device is opened here;
 * apply alone reads a file, and the options have to be read first because they give the separator
 * and delimiter.
 */
#include "cli/CtlArguments.h"

#include "journal/JournalFormat.h"
#include "platform/OptionTable.h"
#include "protocol/Commands.h"
#include "protocol/DisplayText.h"
#include "protocol/LineCheck.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
#include "timing/ChannelWords.h"
#include "timing/TimingRules.h"
#include "timing/TimingValues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>

// A macro rather than a constant, because the two usage texts take it in by joining adjacent
// string literals, which works with literals alone.
#define KR7CTL_SYNOPSIS "Usage: kr7ctl [OPTION]... COMMAND [ARGUMENT]...\n"

const char CtlShortUsage[] = KR7CTL_SYNOPSIS "kr7ctl --help describes the commands and options.\n";

namespace {

namespace fs = std::filesystem;

// ---- The options.

// kr7ctl's own options as given, before the checks that need all of them.
struct GivenOptions {
    // The setters write here at once. Delimiter is the exception: it stays unset until
    // ReadCtlArguments has decoded DelimiterHex.
    CtlOptions Options;
    std::optional<std::string> DelimiterHex; // decoded once every option is read
};

// Each row joins an option's description to the setter that stores its value. A row without a
// ValueName is a switch, whose setter ignores the string it is handed. The size is written out: a
// row too many does not compile, but a size raised without a row leaves an empty row at the end.
// OptionsHelp makes the options part of --help from the same rows.
const std::array<OptionRow<GivenOptions>, 11> CtlOptionTable = {{
    {{.Name = "--device",
      .ValueName = "PATH",
      .Needs = "a path",
      .Help = "the controller's tty (default: the first FTDI USB serial converter)"},
     [](GivenOptions &o, std::string path) { o.Options.Device = std::move(path); }},
    {{.Name = "--simulate", .Help = "talk to the built-in controller simulator instead"},
     [](GivenOptions &o, std::string) { o.Options.Simulate = true; }},
    {{.Name = "--separator",
      .ValueName = "S",
      .Help = "the text between the commands of one line (default \"/\", for apply the file's)"},
     [](GivenOptions &o, std::string separator) { o.Options.Separator = std::move(separator); }},
    {{.Name = "--delimiter",
      .ValueName = "HEX",
      .Help = "the bytes that end every line, as hexadecimal pairs: 0D (CR, the default; for "
              "apply the file's), 0D0A (CR LF), 03 (ETX); at most 31 bytes, ending in CR, LF or "
              "ETX, and only those after the first of them (text such as 2F may come before: "
              "2F0D)"},
     [](GivenOptions &o, std::string hex) { o.DelimiterHex = std::move(hex); }},
    {{.Name = "--json",
      .Help = "print one JSON object per line: {\"sent\":...,\"reply\":..., \"match\":...}; the "
              "strings hold the line's bytes, control bytes and bytes above 0x7E escaped as "
              "\\u00XX (the byte's value)"},
     [](GivenOptions &o, std::string) { o.Options.Json = true; }},
    {{.Name = "--dry-run",
      .Help = "print the lines without opening any device (a line that cannot be sent is "
              "refused all the same)"},
     [](GivenOptions &o, std::string) { o.Options.DryRun = true; }},
    {{.Name = "--panel",
      .Help = "go through a running kr7panel only (the one holding --device PATH, else the "
              "first one); without one, exit status 2"},
     [](GivenOptions &o, std::string) { o.Options.Panel = true; }},
    {{.Name = "--no-panel",
      .Help = "never go through a running kr7panel: open the device, as a panel holding it "
              "makes kr7ctl fail as busy"},
     [](GivenOptions &o, std::string) { o.Options.NoPanel = true; }},
    {{.Name = "--settings-dir",
      .ValueName = "DIR",
      .Needs = "a folder",
      .Help = "the settings folder, where a FILE without '/' is looked for when the current "
              "folder has none of that name"},
     [](GivenOptions &o, std::string folder) { o.Options.SettingsDir = std::move(folder); }},
    {{.Name = "--help", .ShortName = "-h", .Help = "show this text and exit"},
     [](GivenOptions &o, std::string) { o.Options.Help = true; }},
    {{.Name = "--version", .Help = "show the version and exit"},
     [](GivenOptions &o, std::string) { o.Options.Version = true; }},
}};

// The PIV values in the order of the panel's PIV entries and of SetPivTiming's arguments.
constexpr std::size_t PivValueCount = 4;

// The options of a command, read with its words (on kr7ctl's command line or in a batch line).
// --help tells each in its command's paragraph.
struct CommandOptions {
    // Kept as the word given and read by PlanApply. Unset is different from "none": unset leaves
    // the outputs as TimingValuesOf gives them, "none" sets all five to off.
    std::optional<std::string> Outputs;          // apply --outputs OUTPUTS
    bool Follow = false;                         // monitor --follow
    // Still text here, because a time such as 14:03 needs today's date: PlanJournal reads all
    // three against one present moment.
    std::optional<std::string> Since, Until, At; // journal --since, --until, --at TIME
    // piv-timing --reference, --lamp1-lead, --lamp2-lead, --dt
    std::array<std::optional<std::string>, PivValueCount> PivValues;
};
// The rows of the command tables have no Help text, since the paragraphs in UsageHead tell these
// options. A new row therefore needs its words added there by hand.
const std::array<OptionRow<CommandOptions>, 1> ApplyOptionTable = {{
    {{.Name = "--outputs", .ValueName = "OUTPUTS"},
     [](CommandOptions &o, std::string outputs) { o.Outputs = std::move(outputs); }},
}};
const std::array<OptionRow<CommandOptions>, 1> MonitorOptionTable = {{
    {{.Name = "--follow"}, [](CommandOptions &o, std::string) { o.Follow = true; }},
}};
const std::array<OptionRow<CommandOptions>, 3> JournalOptionTable = {{
    {{.Name = "--since", .ValueName = "TIME", .Needs = "a TIME"},
     [](CommandOptions &o, std::string time) { o.Since = std::move(time); }},
    {{.Name = "--until", .ValueName = "TIME", .Needs = "a TIME"},
     [](CommandOptions &o, std::string time) { o.Until = std::move(time); }},
    {{.Name = "--at", .ValueName = "TIME", .Needs = "a TIME"},
     [](CommandOptions &o, std::string time) { o.At = std::move(time); }},
}};
// The row's place is the value's place: row i has to write PivValues[i], because PlanPivValues
// takes the name for its messages from row i, and the panel call lists the values in this order.
// Rows moved without their indexes would blame the wrong option.
const std::array<OptionRow<CommandOptions>, PivValueCount> PivTimingOptionTable = {{
    {{.Name = "--reference", .ValueName = "DURATION", .Needs = "a duration such as 1ms"},
     [](CommandOptions &o, std::string duration) { o.PivValues[0] = std::move(duration); }},
    {{.Name = "--lamp1-lead", .ValueName = "DURATION", .Needs = "a duration such as 10us"},
     [](CommandOptions &o, std::string duration) { o.PivValues[1] = std::move(duration); }},
    {{.Name = "--lamp2-lead", .ValueName = "DURATION", .Needs = "a duration such as 10us"},
     [](CommandOptions &o, std::string duration) { o.PivValues[2] = std::move(duration); }},
    {{.Name = "--dt", .ValueName = "DURATION", .Needs = "a duration such as 100us"},
     [](CommandOptions &o, std::string duration) { o.PivValues[3] = std::move(duration); }},
}};

// A command without a table gets an empty span, so an option given to it comes back as unknown.
// The spans point into the constant tables above, which last as long as the program. A new table
// takes effect once it is returned here, and CommandOptionNames then finds it too.
std::span<const OptionRow<CommandOptions>> OptionsOfCommand(CtlCommand command) {
    if (command == CtlCommand::Apply) return ApplyOptionTable;
    if (command == CtlCommand::Monitor) return MonitorOptionTable;
    if (command == CtlCommand::Journal) return JournalOptionTable;
    if (command == CtlCommand::PivTiming) return PivTimingOptionTable;
    return {};
}

// The commands by their names.
const std::map<std::string, CtlCommand, std::less<>> &CommandsByName() {
    // The comparator std::less<> permits a lookup by a string view without making a string. The
    // names are matched exactly, capitals included. PlanCtlCommand's message for an unknown
    // command lists the same names by hand, so a name added here belongs there as well.
    static const std::map<std::string, CtlCommand, std::less<>> commands = {
        {"identify", CtlCommand::Identify},
        {"apply", CtlCommand::Apply},
        {"freq", CtlCommand::Freq},
        {"ext", CtlCommand::Ext},
        {"pulse", CtlCommand::Pulse},
        {"outputs", CtlCommand::Outputs},
        {"off", CtlCommand::Off},
        {"send", CtlCommand::Send},
        {"batch", CtlCommand::Batch},
        {"monitor", CtlCommand::Monitor},
        {"status", CtlCommand::Status},
        {"width", CtlCommand::Width},
        {"piv", CtlCommand::Piv},
        {"dt", CtlCommand::Dt},
        {"piv-timing", CtlCommand::PivTiming},
        {"journal", CtlCommand::Journal}};
    return commands;
}

// The names of every command's options, which stay among the words while kr7ctl's own are read:
// those of each command's table, so that an option added to a table is kept too.
std::vector<std::string_view> CommandOptionNames() {
    // The names are gathered for all commands together, because the command is not known yet while
    // kr7ctl's own options are read. So "freq --follow 50Hz" keeps --follow among its words, and
    // ReadCommandWords then refuses it as unknown to freq.
    std::vector<std::string_view> names;
    for (const auto &[name, command] : CommandsByName())
        for (const OptionRow<CommandOptions> &row : OptionsOfCommand(command))
            names.push_back(row.Option.Name);
    return names;
}

// Used for the wording of a refusal alone: in a batch line, --json is a real option in the wrong
// place, and the message says so instead of calling it unknown.
bool IsOwnOption(std::string_view name) {
    return FindOption(OptionsOfRows<GivenOptions>(CtlOptionTable), name) != nullptr;
}

// --help around the options that the table tells.
const char UsageHead[] = KR7CTL_SYNOPSIS
    "Sends timing commands to the KR7usb timing controller and checks every echo.\n"
    "\n"
    "Commands:\n"
    "  identify          print the controller's identification line\n"
    "  apply FILE [--outputs OUTPUTS]\n"
    "                    bring the controller to a settings file's timing: the F line (X with\n"
    "                    the external clock), one line \"Sn .../En ...\" per channel, then\n"
    "                    \"O 00000\" (or OUTPUTS), joined with the file's separator and ended\n"
    "                    with its delimiter; a FILE without '/' is looked up in the current\n"
    "                    folder, then in the settings folder (standard error tells which);\n"
    "                    a file that holds none of the settings keys is refused\n"
    "  freq VALUE        internal trigger frequency, VALUE with its unit Hz or kHz:\n"
    "                    freq 59.94Hz sends \"F 59.94\", freq 2.5kHz \"F 2500\"\n"
    "  ext DIVIDER EDGE  external clock, DIVIDER 1/1, 1/2 or 1/4, EDGE rising or falling:\n"
    "                    ext 1/4 rising sends \"X 4\", ext 1/4 falling \"X -4\"\n"
    "  pulse CHANNEL DELAY WIDTH\n"
    "                    a channel's pulse, DELAY and WIDTH each with its unit ms or us:\n"
    "                    pulse laser1 1.5ms 10us sends \"S1 15000/E1 15100\"\n"
    "  outputs OUTPUTS   the outputs to be on, every other one off: channels joined by ','\n"
    "                    (outputs camera,laser1 sends \"O 00011\"), none or all; or a MASK of\n"
    "                    five characters 0 or 1 in the O command's order, AUX 2 first and the\n"
    "                    camera last (aux2 aux1 laser2 laser1 camera): outputs 00011 switches\n"
    "                    laser 1 and the camera on, outputs 11100 laser 2, AUX 1 and AUX 2\n"
    "  off               every output off: \"O 00000\"\n"
    "  width CHANNEL WIDTH\n"
    "                    a channel's pulse width, WIDTH with its unit ms or us, beside the\n"
    "                    delay the panel holds (also in PIV mode): width laser1 10us; the\n"
    "                    channel's line is sent while its output is on\n"
    "  piv on|off        the panel's PIV mode, as its PIV button; nothing is sent\n"
    "  dt DURATION       in PIV mode, the time between the two light pulses (AUX 2 - AUX 1),\n"
    "                    DURATION with its unit ms or us: dt 100us sends laser 2's line,\n"
    "                    then AUX 2's, as Enter in the panel's PIV entry does\n"
    "  piv-timing [--reference DURATION] [--lamp1-lead DURATION]\n"
    "             [--lamp2-lead DURATION] [--dt DURATION]\n"
    "                    in PIV mode, the PIV picture: --reference AUX 1's delay,\n"
    "                    --lamp1-lead AUX 1 - laser 1, --lamp2-lead AUX 2 - laser 2, --dt\n"
    "                    AUX 2 - AUX 1; each value given is set as Enter in its PIV entry\n"
    "                    sets it, in that order, and the others stay; a negative value is\n"
    "                    refused; the panel's PIV entries take the values' unit, and values\n"
    "                    given in both units all go in us (ms converted exactly: 1.5ms is\n"
    "                    1500us)\n"
    "  send LINE         LINE as it is (quote it), with the delimiter appended\n"
    "  batch             commands of the forms above from standard input, one per line, over\n"
    "                    one connection; blank lines and lines beginning with '#' are skipped;\n"
    "                    each line is checked before it goes, and the device is opened for\n"
    "                    the first line that needs it; a refused line or a failure ends the\n"
    "                    batch (the lines before it have been sent)\n"
    "  monitor [--follow]\n"
    "                    print every line the controller sends, until a signal ends kr7ctl\n"
    "                    (Ctrl+C); with --follow, wait for the controller when it is not\n"
    "                    there and when it goes away (unplugged, switched off), and go on\n"
    "                    when it comes back (each event noted on standard error)\n"
    "  status            print the timing and the connection of a running kr7panel (see\n"
    "                    below): frequency, external clock, delays, widths, outputs, PIV\n"
    "                    mode and values, settings file; with --json as one object\n"
    "  journal [--since TIME] [--until TIME]\n"
    "                    print the journal's entries from --since on and before --until (all\n"
    "                    without them): every line a panel or kr7ctl sent to a controller,\n"
    "                    with its time, its source and its echo, and every connection's start\n"
    "                    and end; as the journal's tab-separated lines (the first names the\n"
    "                    columns), with --json one object each; with --device PATH only that\n"
    "                    controller's\n"
    "  journal --at TIME\n"
    "                    print the timing each controller held at TIME (--device PATH: that\n"
    "                    one), rebuilt from the lines whose echoes matched since the last\n"
    "                    connection before it: trigger, each channel's delay and width, the\n"
    "                    outputs, delta t and the PIV picture, each with the line that set\n"
    "                    it, and what the journal cannot know and why; with --json as one\n"
    "                    object per controller\n"
    "\n"
    "width, piv, dt and piv-timing go through a running kr7panel only (the one holding the\n"
    "--device PATH, else the first one; see below): the delays they are relative to are the\n"
    "panel's, and the controller cannot report them. Without a panel they are refused with\n"
    "status 2, with --no-panel, --simulate or --dry-run with status 1.\n"
    "\n"
    "Channels by number or name: 0 camera, 1 laser1, 2 laser2, 3 aux1, 4 aux2.\n"
    "A number is digits with at most one '.' after an optional '-', read whole: no exponent,\n"
    "no '+', no ','. A DELAY, a WIDTH and a DURATION take their unit ms or us and are counts\n"
    "of 0.1 us, made as the panel makes them: a delay or a DURATION as its delay entries (the\n"
    "value x 10000 per ms or x 10 per us, plus 0.4, cut to a whole count), a width as its\n"
    "pulse widths dialog (cut to a whole count).\n"
    "Every line of a command is checked before any device is opened, and the command is\n"
    "refused with nothing sent when one of its lines cannot go: a negative delay, width or\n"
    "frequency; a value that the controller's 32-bit counts cannot hold (delay + width\n"
    "included); a CR, LF, ETX or NUL inside a line; a line of more than 240 bytes with its\n"
    "delimiter, whose echo could not come back in time at 9600 baud (the link's own bound is\n"
    "512 bytes).\n"
    "A TIME is local unless it has an offset: 2024-05-01T14:03:07 (seconds and a fraction\n"
    "optional, a blank in place of the T), 2024-05-01 14:03:07.5 +02:00 (as stat -c %y prints\n"
    "a file's time), 2024-05-01T12:03:07Z, a date alone (its midnight), 14:03[:07] (today) or\n"
    "@SECONDS since 1970 (date +%s).\n"
    "\n"
    "Options, anywhere among the words (\"--\" ends them; --NAME=VALUE works too):\n";

const char UsageTail[] =
    "\n"
    "Every line sent waits for the controller's echo, which is checked as the panel checks it;\n"
    "the next line goes only after a matching echo. Without --json each line prints as\n"
    "\"sent: LINE  reply: REPLY  ok\", or MISMATCH with the first parts that differ, or\n"
    "TIME-OUT; control bytes show as (CR), (LF), ... The tty is opened for kr7ctl alone;\n"
    "SIGINT, SIGTERM, SIGHUP and SIGPIPE release it before kr7ctl ends.\n"
    "\n"
    "A running kr7panel that holds the device (the --device PATH, else the first FTDI\n"
    "converter) serves kr7ctl instead, over the user's D-Bus session bus: each command is\n"
    "done in the panel as the operator does it, and the panel's window shows it at once.\n"
    "The lines are then the panel's own for that action, joined and ended with its\n"
    "separator and delimiter (--separator and --delimiter are refused): switching outputs\n"
    "clicks one button at a time (each switched on sends its channel's timing), a changed\n"
    "frequency unit sends the camera's timing too, apply opens the file as the panel's file\n"
    "menu does (all outputs off) and sends its frequency, and send is refused. Every line\n"
    "is printed with its echo and the exit statuses are those below (a command the panel\n"
    "sends as several lines, such as outputs, goes whole: every line is printed and the\n"
    "first failure gives the status); what the panel refuses is told, with status 1 for a\n"
    "refused value or state (a negative or out-of-range value, a delay of laser 1 to AUX 2\n"
    "in PIV mode, dt or piv-timing outside PIV mode) and 2 when the panel cannot act now (a\n"
    "message box open in its window, an entry whose value the command would send that the\n"
    "operator is typing into and has not entered, scripts forbidden by the operator in its\n"
    "menu, not connected). batch goes through the panel line by line; monitor prints the\n"
    "lines the panel receives. Only the user's own session bus is used; from another\n"
    "computer run ssh HOST kr7ctl ...\n"
    "\n"
    "Exit status, and what reached the controller:\n"
    "  0    done: every line was sent and its echo matched\n"
    "  1    bad arguments, or a line that cannot be sent: nothing of that command was sent;\n"
    "       in a batch, the lines before the refused one were sent and echoed\n"
    "  2    no controller (no device, not a tty, busy with another program, no permission,\n"
    "       or no identification within 0.3 s; through a panel: the panel not connected,\n"
    "       showing a message box, its operator editing an entry the command would send,\n"
    "       or scripts forbidden by its operator; no panel with --panel, status, width, piv,\n"
    "       dt or piv-timing): nothing was sent but the identification request V\n"
    "  3    an echo did not match its line: that line was sent, the lines before it were\n"
    "       echoed, nothing after it was sent\n"
    "  4    an echo did not come within 0.6 s, or the device (or the panel) went away: that\n"
    "       line was handed to the link but may not have reached the controller; the lines\n"
    "       before it were echoed, nothing after it was sent\n"
    "  5    standard output could not be written (full or closed): kr7ctl stopped there;\n"
    "       the line whose record was lost was sent and echoed, nothing after it was sent\n"
    "  129, 130, 141, 143\n"
    "       ended by SIGHUP, SIGINT, SIGPIPE or SIGTERM (128 + the signal's number; monitor\n"
    "       ends this way): the lines reported were sent and echoed; a line still awaiting\n"
    "       its echo was sent but not checked; nothing after it was sent\n";

// Where --help's descriptions begin.
constexpr std::size_t HelpColumn = 20;

// The cast to unsigned char is needed: std::tolower is undefined for a negative value other than
// EOF, and a byte above 0x7F is negative where char is signed.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A CR is no blank here, so SplitBatchLine takes the one of a CR LF line ending off by itself.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Words from the user can hold control bytes, so messages show them through ToDisplayText instead
// of printing them as they are.
std::string Quoted(std::string_view text) {
    return "\"" + ToDisplayText(text) + "\"";
}

// ---- Numbers and values.

struct ValueWord {
    // The text is kept beside the value because the two have different uses: the panel calls pass
    // the number on as it was typed, while the checks and counts here start from Value, or for a
    // width from this text.
    std::string Number; // the number's whole text
    double Value = 0;   // read from the whole text
    std::string Unit;   // as written
};

// "1.5ms": the number read whole and its unit. Everything that may belong to a number as
// someone writes it (an exponent, a sign, a comma) goes with the number, so that the message
// names the number, not a strange unit.
std::optional<ValueWord> ReadValueWord(std::string_view word, std::string &error) {
    // The first character that no number uses ends the number: "59.94Hz" gives "59.94" and "Hz".
    // "1e3us" gives "1e3" and "us", so the complaint is about the exponent. A word without a unit,
    // such as "10", is taken whole and leaves Unit empty, which the callers report. A unit
    // beginning with e or E could not be recognised this way; Hz, kHz, ms and us do not.
    const size_t end = word.find_first_not_of("0123456789.,+-eE");
    ValueWord value;
    value.Number = std::string(word.substr(0, end));
    // The test for npos has to stay: substr throws std::out_of_range when it is told to start
    // there.
    value.Unit = end == std::string_view::npos ? std::string() : std::string(word.substr(end));
    if (!IsPlainNumber(value.Number)) {
        error = Quoted(word) + ": " + PlainNumberForm;
        return std::nullopt;
    }
    // Read whole: a long text of digits is never cut, and one that is beyond the range of
    // numbers is refused rather than taken as a default.
    const std::optional<double> number = ReadNumber(value.Number);
    // The form was right, so this is about size alone: a plain number can still have more digits
    // than a double can hold.
    if (!number) {
        error = Quoted(word) + ": the number is beyond the range that can be read";
        return std::nullopt;
    }
    value.Value = *number;
    return value;
}

// A duration: its number read whole, and its unit.
struct DurationWord {
    ValueWord Value;
    bool Msec = false;
};

// "1.5ms": the number read whole and its unit ms or us (TimeUnitIsMsec's words); the reason
// otherwise, naming the word.
std::optional<DurationWord> ReadDurationWord(std::string_view word, std::string &error) {
    std::optional<ValueWord> value = ReadValueWord(word, error);
    if (!value) return std::nullopt;
    // An empty unit arrives here as well and fails like a strange one; the two cases part only in
    // the wording of the message. There is no default unit, since guessing between ms and us would
    // be wrong by a factor of 1000.
    const std::optional<bool> msec = TimeUnitIsMsec(value->Unit);
    if (!msec) {
        error = Quoted(word) +
                (value->Unit.empty() ? " has no unit" : " has the unit " + Quoted(value->Unit)) +
                ": durations take ms or us, such as 1.5ms or 10us";
        return std::nullopt;
    }
    return DurationWord{std::move(*value), *msec};
}

const char ChannelForm[] = "channels are 0-4 or camera, laser1, laser2, aux1, aux2";

const char OutputsForm[] =
    "give the channels to switch on joined by ',' (camera,laser1), none or all, or a MASK of "
    "five characters 0 or 1, AUX 2 first and the camera last (00011: laser 1 and camera on)";

// The outputs to be on: a mask of five characters '0' or '1' in the O command's order (AUX 2
// first, the camera last), "none", "all", or channels joined by ','.
std::optional<std::array<bool, 5>> OutputsOf(std::string_view word, std::string &error) {
    // The array is indexed by channel number, camera first, while a mask is written the other way
    // round. "camera,laser1" sets on[0] and on[1], and as a mask that is 00011, with the camera's
    // digit last.
    std::array<bool, 5> on{};
    // The mask is tried before the channel list, and the two forms do not collide: a mask has five
    // characters, a channel number is one digit. So "1" means laser 1, and "00001" means the
    // camera alone.
    if (const std::optional<std::array<bool, 5>> mask = OutputsOfMask(word)) return mask;
    const std::string lower = Lower(word);
    if (lower == "none") return on;
    if (lower == "all") return std::array<bool, 5>{true, true, true, true, true};
    // The loop ends by a return inside it: after the last item, or at the first that is no
    // channel. Without a further comma, comma - start is a huge count, which substr cuts to the
    // rest of the word. A channel named twice is just switched on twice. In "camera," the last
    // item is empty, and the message has words of its own for that.
    for (size_t start = 0;;) {
        const size_t comma = word.find(',', start);
        const std::string_view item = word.substr(start, comma - start);
        const std::optional<int> channel = ChannelOf(item);
        if (!channel) {
            error = (item.empty() ? "an empty channel in " + Quoted(word)
                                  : Quoted(item) + " is not a channel") +
                    ": " + OutputsForm;
            return std::nullopt;
        }
        on[static_cast<size_t>(*channel)] = true;
        if (comma == std::string_view::npos) return on;
        start = comma + 1;
    }
}

// --delimiter: hexadecimal pairs, read as the settings file's delimiter, but only when every
// pair is one (the file's reading ends quietly at the first pair that is not) and none is 00;
// then the line check's rule of a delimiter.
std::optional<std::string> DelimiterOfHex(std::string_view hex, std::string &error) {
    const std::string what = "--delimiter " + Quoted(hex) + ": ";
    // Looks at the form alone: "0D0" has an odd number of digits and "0x0D" a character that is no
    // hexadecimal digit. The later steps rely on this, because they compare the decoded bytes with
    // half the number of digits.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != hex.npos) {
        error = what + "give hexadecimal pairs, such as 0D (CR) or 0D0A (CR LF)";
        return std::nullopt;
    }
    // Two digits make one byte, so "0D0A" counts as 2. Tested before decoding, so that a delimiter
    // that is too long is told as such and the comparison of lengths below is left with one
    // meaning.
    if (hex.size() / 2 > MaxDelimiterBytes) {
        error = what + LineRefusalText(LineRefusal::DelimiterTooLong);
        return std::nullopt;
    }
    // The form and the length have passed by now, so a result shorter than the digits promise is
    // put down to a 00 pair: "0D000A" promises three bytes and is refused when fewer come back.
    const std::string delimiter = DecodeDelimiterHex(hex).Delimiter;
    if (delimiter.size() != hex.size() / 2) {
        error = what + LineRefusalText(LineRefusal::NulInDelimiter);
        return std::nullopt;
    }
    if (const LineRefusal refusal = CheckDelimiter(delimiter); refusal != LineRefusal::None) {
        error = what + LineRefusalText(refusal);
        return std::nullopt;
    }
    return delimiter;
}

// ---- Commands.

// The separator and delimiter of a command other than apply.
std::string Separator(const CtlOptions &options) {
    // PlanApply does not use these two defaults: where an option is not given it takes the
    // settings file's own separator and delimiter.
    return options.Separator.value_or("/");
}
// Options.Delimiter holds bytes, not hexadecimal digits, since ReadCtlArguments has decoded and
// checked it by the time a command is planned.
std::string Delimiter(const CtlOptions &options) {
    return options.Delimiter.value_or("\r");
}

// Drops the lines added so far, so that a command whose third line fails does not leave its first
// two to be sent. The command, the note and the panel calls stay in the plan, so it is Error, and
// not an empty list, that marks a plan as refused.
CtlPlan Refused(CtlPlan plan, std::string error) {
    plan.Lines.clear();
    plan.Error = std::move(error);
    return plan;
}

// A line as its start shows it in a message.
std::string LineShown(std::string_view text) {
    // Forty bytes are enough to recognise a line; a longer one ends in "..." after the closing
    // quote, which shows that the dots are not part of it.
    constexpr size_t shown = 40;
    return Quoted(text.substr(0, shown)) + (text.size() > shown ? "..." : "");
}

// Checks the line of `commands` (or of a raw text) with the delimiter by the one line check and
// adds it to the plan; the reason otherwise.
std::string AddLine(CtlPlan &plan, std::string_view text, std::string_view delimiter) {
    // An empty result means that the line was added. The text and the delimiter are checked apart,
    // because a CR is wrong inside the text and right in the delimiter. The size given to the
    // message counts both, as the limit on a line does, and the line is stored with its delimiter,
    // ready to go.
    const LineRefusal refusal = CheckEchoedLine(text, delimiter);
    if (refusal != LineRefusal::None)
        return "line " + LineShown(text) + ": " +
               LineRefusalText(refusal, text.size() + delimiter.size());
    plan.Lines.push_back(std::string(text) + std::string(delimiter));
    return {};
}
std::string AddLine(CtlPlan &plan, const std::vector<std::string> &commands,
                    std::string_view separator, std::string_view delimiter) {
    // The commands are joined with an empty ending, since the other AddLine puts the delimiter on;
    // joined with it here, the line would hold it twice. With the separator "/", "S1 15000" and
    // "E1 15100" become "S1 15000/E1 15100".
    return AddLine(plan, JoinCommandList(commands, separator, ""), delimiter);
}

// The plain words of a command and its own options, read from its words by the command's table.
struct CommandWords {
    // The command's name is not among these words: Plain[0] is its first argument.
    std::vector<std::string> Plain;
    CommandOptions Options;
};
std::optional<CommandWords> ReadCommandWords(const CtlWords &words, CtlCommand command,
                                             bool inBatch, std::string &error) {
    // Needs at least one word, the command's name; PlanCtlCommand has refused an empty list before
    // it calls this.
    const std::string &name = words.Words[0];
    const std::vector<std::string> arguments(words.Words.begin() + 1, words.Words.end());
    OptionReading how;
    // FirstPlain counts from the command's name, but arguments begins after it, so the index moves
    // down by one: 2 becomes 1. A "--" before the command gives 0, which is first raised to 1 so
    // that the subtraction does not wrap around, and all arguments are then plain. NoPlainWords
    // stands for no "--" at all and is left alone.
    if (words.FirstPlain != NoPlainWords)
        how.FirstPlain = std::max<size_t>(words.FirstPlain, 1) - 1;
    CommandWords read;
    // The setters fill read.Options during this call, while the words that are no options come
    // back in found.Words.
    OptionsRead found =
        ReadOptions<CommandOptions>(arguments, OptionsOfCommand(command), how, read.Options);
    const std::string &option = found.UnknownOption;
    if (!option.empty() && inBatch && IsOwnOption(option))
        error = name + ": " + option +
                " is an option of kr7ctl itself: give it on kr7ctl's command line, not in a "
                "batch line";
    else if (!option.empty())
        error = "unknown option " + option + " of " + name;
    else if (!found.Error.empty())
        error = name + ": " + found.Error;
    // The text of error decides the result, so the caller has to pass it in empty. An unknown
    // option is told before another error of the reading.
    if (!error.empty()) return std::nullopt;
    read.Plain = std::move(found.Words);
    return read;
}

// Works in a fixed order: the words, the file, its values, then the lines. The panel calls come
// last, so they exist only for a timing that could also be sent directly; a file that cannot go is
// refused alike with and without a panel.
CtlPlan PlanApply(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "apply takes one settings FILE (and --outputs OUTPUTS)";
    if (words.Plain.size() > 1)
        return Refused(plan, "apply: unexpected " + Quoted(words.Plain[1]) + ": " + form);
    // An empty FILE, as a shell passes for an unset variable in quotes, is refused like none at
    // all. Joined to the settings folder it would name the folder itself.
    if (words.Plain.empty() || words.Plain[0].empty()) return Refused(plan, form);
    const std::string &file = words.Plain[0];
    std::optional<std::array<bool, 5>> outputs;
    // The word is read before the file is looked for, so a mistake in it is told whatever state
    // the file is in.
    if (words.Options.Outputs) {
        std::string error;
        outputs = OutputsOf(*words.Options.Outputs, error);
        if (!outputs) return Refused(plan, "apply --outputs " + error);
    }

    // A bare name is looked for in the current folder first, then among the settings files of
    // the panel's folder; which one was read is told, so that nobody sends the wrong file.
    fs::path path = file;
    // Without a value, the file was not there. A file that could not be read throws
    // SettingsFileError instead and is reported with its reason below; the search does not go on
    // to the settings folder in that case.
    std::optional<std::string> content;
    try {
        // A name with a '/' says where the file is, so it is tried at that place alone and gets no
        // note. "./run.txt" thus keeps the settings folder out of the search.
        if (file.find('/') == std::string::npos) {
            content = ReadFileBytes(path);
            if (content) {
                plan.Note = "apply: " + file + " from the current folder";
            } else {
                const fs::path folder =
                    ChooseSettingsFolder(RunningProgramFolder(), options.SettingsDir);
                // The path itself is changed, because the later messages and the call to the panel
                // have to name the file that was read and not the bare name.
                path = folder / file;
                content = ReadFileBytes(path);
                if (!content)
                    return Refused(plan, "apply: no settings file " + Quoted(file) +
                                             " in the current folder or in the settings "
                                             "folder " +
                                             folder.native());
                plan.Note = "apply: " + file + " from the settings folder " + folder.native();
            }
        } else {
            content = ReadFileBytes(path);
        }
    } catch (const SettingsFileError &error) {
        return Refused(plan, "apply: " + EnglishText(error, path.native()));
    }
    // The panel loads defaults from a missing file; a tool that was given a name that is not
    // there must not send them to the controller instead.
    if (!content) return Refused(plan, "apply: no settings file " + Quoted(path.native()));

    const SettingsLines lines = SettingsLines::Parse(*content);
    // Nor the defaults of a file that is no settings file (a list of commands, a file of
    // another program).
    if (!HoldsAnySettingsKey(lines))
        return Refused(plan, "apply: " + path.native() +
                                 " holds none of the settings keys (such as CameraFreq= or "
                                 "PulsWidth1=): it is no settings file of kr7panel");
    const SettingsValues values = ReadSettingsValues(lines);
    TimingValues timing = TimingValuesOf(values);
    // Has to come before the lines are made, as the outputs given replace the timing's own in the
    // O command.
    if (outputs) timing.OutputOn = *outputs;

    // All reasons are collected before the command is refused, so that the user can correct the
    // file in one go. A bad frequency and a bad laser 1 delay come out in one message, joined by
    // "; ".
    std::vector<std::string> refusals;
    if (std::string why = FrequencyRequestRefusal(timing); !why.empty()) refusals.push_back(why);
    // The five channels are checked whether their outputs are on or off, because apply sends the
    // timing of each.
    for (int channel = 0; channel < 5; ++channel)
        if (std::string why = ChannelRequestRefusal(timing, channel); !why.empty())
            refusals.push_back(std::string(ChannelNames[channel]) + ": " + why);
    if (!refusals.empty()) {
        std::string error = "apply: " + path.native() + " cannot be sent: ";
        for (size_t i = 0; i < refusals.size(); ++i)
            error += (i ? "; " : "") + refusals[i];
        return Refused(plan, error);
    }
    // An option on the command line goes before the file's own value, for the separator and the
    // delimiter independently of each other.
    const std::string separator = options.Separator.value_or(values.Separator);
    const std::string delimiter = options.Delimiter.value_or(values.Delimiter);
    // A delimiter from the command line went through the same check in DelimiterOfHex. The file's
    // is checked here, before the first line is made, so that the message can name the settings
    // key and the option that gets round it.
    if (!options.Delimiter) {
        if (const LineRefusal refusal = CheckDelimiter(delimiter); refusal != LineRefusal::None)
            return Refused(plan, "apply: " + path.native() + ": the file's delimiter (" +
                                     std::string(SettingsKey::CommadSepaStr) + "=" +
                                     EncodeDelimiterHex(delimiter) + "): " +
                                     LineRefusalText(refusal) + "; --delimiter HEX overrides it");
    }
    // Each group of commands becomes one line. When a later one fails, Refused also drops those
    // already added, so the timing goes whole or not at all.
    for (const std::vector<std::string> &commands : WholeTimingCommands(timing))
        if (std::string why = AddLine(plan, commands, separator, delimiter); !why.empty())
            return Refused(plan, "apply: " + path.native() + ": " + why);
    std::error_code error;
    // The panel is another program with a current folder of its own, so a relative path could name
    // a different file there. The error code keeps fs::absolute from throwing; when it fails, the
    // path goes as it is.
    const fs::path absolute = fs::absolute(path, error);
    plan.PanelCalls.push_back({"ApplySettingsFile", error ? path.native() : absolute.native()});
    // This call has to follow ApplySettingsFile: the panel switches all outputs off when it opens
    // a file, which would undo a mask set earlier.
    if (outputs) plan.PanelCalls.push_back({"SetOutputMask", MaskOf(*outputs)});
    return plan;
}

// "freq 2.5kHz" is read as 2.5 and kHz, and the unit picks both the mode and the factor to
// millihertz; the line is then "F 2500". The unit has to be settled before the count is made,
// because the same number means a thousand times more in kHz.
CtlPlan PlanFreq(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "freq takes one VALUE with its unit Hz or kHz, such as 59.94Hz or "
                             "2.5kHz";
    if (words.Plain.size() != 1) return Refused(plan, form);
    const std::string &word = words.Plain[0];
    std::string error;
    const std::optional<ValueWord> value = ReadValueWord(word, error);
    if (!value) return Refused(plan, "freq: " + error);
    TimingValues values;
    if (const std::optional<FrequencyMode> unit = FrequencyUnitOf(value->Unit))
        values.Mode = *unit;
    else
        return Refused(plan, "freq: " + Quoted(word) +
                                 (value->Unit.empty() ? " has no unit"
                                                      : " has the unit " + Quoted(value->Unit)) +
                                 ": " + form);
    values.CameraFreqMilliHz = CountOfNumber(value->Value, FrequencyMultiplier(values.Mode));
    if (std::string why = FrequencyRequestRefusal(values); !why.empty())
        return Refused(plan, "freq " + word + ": " + why);
    if (std::string why =
            AddLine(plan, FrequencyEntryCommands(values), Separator(options), Delimiter(options));
        !why.empty())
        return Refused(plan, "freq: " + why);
    // The panel gets the number as it was typed and the unit as a word of its own, not the count
    // made here, so that it does its own conversion, as for an entry typed into its window.
    plan.PanelCalls.push_back(
        {"SetFrequency", value->Number, std::string(FrequencyModeWord(values.Mode))});
    return plan;
}

// Divider and edge are kept together in one index, which ExtClockCommands turns into the command:
// 1/4 with rising gives "X 4", with falling "X -4". When both words are wrong, the divider is the
// one told.
CtlPlan PlanExt(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "ext takes a DIVIDER 1/1, 1/2 or 1/4 and an EDGE rising or falling";
    if (words.Plain.size() != 2) return Refused(plan, form);
    const std::optional<int> divider = ExtClockDividerOfWord(words.Plain[0]);
    const std::optional<bool> falling = ExtClockEdgeIsFalling(words.Plain[1]);
    if (!divider)
        return Refused(plan, "ext: " + Quoted(words.Plain[0]) + " is no DIVIDER: " + form);
    if (!falling) return Refused(plan, "ext: " + Quoted(words.Plain[1]) + " is no EDGE: " + form);
    TimingValues values;
    values.Mode = FrequencyMode::Ext;
    values.ExtClkDivIndex = ExtClockIndex(*divider, *falling);
    if (std::string why =
            AddLine(plan, ExtClockCommands(values), Separator(options), Delimiter(options));
        !why.empty())
        return Refused(plan, "ext: " + why);
    plan.PanelCalls.push_back({"SetExternalClock",
                               std::to_string(ExtClockDivider(values.ExtClkDivIndex)),
                               std::string(ExtClockEdgeWord(*falling))});
    return plan;
}

// A width as the pulse widths dialog reads it, its whole text having been read.
TimingCount WidthCountOf(const DurationWord &width) {
    // The width is counted from its text, not from the value already read, and without the 0.4
    // that a delay gets before it is cut. So 0.07us, which is 0.7 of a count, gives 1 as a delay
    // (0.7 + 0.4 = 1.1) and 0 as a width.
    return WidthCountOfNumber(width.Value.Number, width.Msec);
}

// Traced for "pulse laser1 1.5ms 10us": the channel is 1, the delay 15000 counts and the width
// 100. The E command holds the end of the pulse and not its width, so the line is "S1 15000/E1
// 15100".
CtlPlan PlanPulse(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const std::string form = "pulse takes a CHANNEL, a DELAY and a WIDTH, the times each with "
                             "its unit ms or us, such as: pulse laser1 1.5ms 10us";
    if (words.Plain.size() > 3)
        return Refused(plan, "pulse: unexpected " + Quoted(words.Plain[3]) + ": " + form);
    if (words.Plain.size() != 3) return Refused(plan, form);
    const std::string &channelWord = words.Plain[0];
    const std::optional<int> channel = ChannelOf(channelWord);
    if (!channel)
        return Refused(plan, "pulse: " + Quoted(channelWord) + " is no CHANNEL: " + ChannelForm);
    // Puts the command and the argument's place in front of the reason, since DELAY and WIDTH look
    // alike and the reason names just the word.
    const auto timeOf = [](const std::string &word, const char *what,
                           std::string &error) -> std::optional<DurationWord> {
        std::optional<DurationWord> time = ReadDurationWord(word, error);
        if (!time) error = "pulse: " + std::string(what) + " " + error;
        return time;
    };
    std::string error;
    const auto delay = timeOf(words.Plain[1], "DELAY", error);
    if (!delay) return Refused(plan, error);
    const auto width = timeOf(words.Plain[2], "WIDTH", error);
    if (!width) return Refused(plan, error);

    // Fresh values in which one channel alone is filled in: the check and the commands below are
    // asked about that channel, so the others do not matter.
    TimingValues values;
    const auto ch = static_cast<size_t>(*channel);
    values.ChannelDelay[ch] = CountOfNumber(delay->Value.Value, DelayMultiplier(delay->Msec));
    values.PulseWidth[ch] = WidthCountOf(*width);
    const std::string what =
        "pulse " + channelWord + " " + words.Plain[1] + " " + words.Plain[2] + ": ";
    // Comes before the line is made, because the end of the pulse is the delay plus the width, and
    // two values that each fit may have a sum that does not.
    if (std::string why = ChannelRequestRefusal(values, *channel); !why.empty())
        return Refused(plan, what + why);
    if (std::string why = AddLine(plan, ChannelCommands(values, *channel), Separator(options),
                                  Delimiter(options));
        !why.empty())
        return Refused(plan, what + why);
    // The channel goes as its number, whichever way it was written. Each time has its own unit, so
    // "1.5ms 10us" goes on without being converted.
    plan.PanelCalls.push_back({"SetPulse", std::to_string(*channel), delay->Value.Number,
                               std::string(TimeUnitWord(delay->Msec)), width->Value.Number,
                               std::string(TimeUnitWord(width->Msec))});
    return plan;
}

// The list, the mask, "none" and "all" end in the same array, so the line and the panel's mask are
// made from one source: "camera,laser1" gives "O 00011" here and 00011 for the panel. Channels
// that are not named are switched off, not left as they were.
CtlPlan PlanOutputs(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    if (words.Plain.size() != 1)
        return Refused(plan, std::string("outputs takes one OUTPUTS word: ") + OutputsForm);
    std::string error;
    const std::optional<std::array<bool, 5>> on = OutputsOf(words.Plain[0], error);
    if (!on) return Refused(plan, "outputs: " + error);
    TimingValues values;
    values.OutputOn = *on;
    if (std::string why =
            AddLine(plan, OutputMaskCommands(values), Separator(options), Delimiter(options));
        !why.empty())
        return Refused(plan, "outputs: " + why);
    plan.PanelCalls.push_back({"SetOutputMask", MaskOf(*on)});
    return plan;
}

// Adds neither lines nor panel calls; what it yields is the times in plan.Journal, where an unset
// one means no bound, or no moment asked for.
CtlPlan PlanJournal(CtlPlan plan, const CommandWords &words) {
    if (!words.Plain.empty())
        return Refused(plan, "journal takes no arguments but --since, --until or --at TIME (" +
                                 Quoted(words.Plain[0]) + ")");
    const CommandOptions &given = words.Options;
    if (given.At && (given.Since || given.Until))
        return Refused(plan, "journal --at asks for one moment: it goes without --since and "
                             "--until");
    // Taken once for all options, so that two times without a date fall on the same day even when
    // midnight passes while they are read.
    const JournalMs now = MsOf(JournalClock::now());
    // An option that was not given counts as read and leaves its time unset. On a failure the
    // reason goes into plan.Error, and the || chain below stops there, so the first wrong time is
    // the one told.
    const auto read = [&](const std::optional<std::string> &text, const char *option,
                          std::optional<int64_t> &time) {
        if (!text) return true;
        std::string error;
        time = ReadTimeArgument(*text, now, error);
        if (!time) plan.Error = std::string("journal ") + option + " " + error;
        return time.has_value();
    };
    if (!read(given.Since, "--since", plan.Journal.Since) ||
        !read(given.Until, "--until", plan.Journal.Until) ||
        !read(given.At, "--at", plan.Journal.At))
        return Refused(plan, plan.Error);
    return plan;
}

CtlPlan PlanSend(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    if (words.Plain.size() != 1) return Refused(plan, "send takes one LINE (quote it)");
    // The command name and the options are gone by now: a plain text is sent unchanged, with no
    // form of its own to check beyond the rules for one line.
    const std::string &line = words.Plain[0];
    // The identification reply is never taken as an echo: its wait would only time out.
    std::string_view trimmed = line;
    // The trimming serves the comparison with "V" alone. The line itself is sent with its blanks,
    // as send promises to leave it as it is.
    while (!trimmed.empty() && IsBlank(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && IsBlank(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed == "V") return Refused(plan, "send: use identify to send V");
    if (std::string why = AddLine(plan, line, Delimiter(options)); !why.empty())
        return Refused(plan, "send: " + why);
    // There is no panel call in this plan: a raw line has no action of the panel that stands for
    // it.
    return plan;
}

// ---- Through a running panel only.

// Why each of these commands goes through a running panel only.
const char WidthNeedsPanel[] =
    "width goes through a running kr7panel only: a width goes out with its channel's delay, "
    "which the panel holds and the controller cannot report (pulse CHANNEL DELAY WIDTH sets both)";
// One text for three commands, so it names them all; PlanPiv and PlanPivValues both pass it on.
const char PivNeedsPanel[] =
    "piv, dt and piv-timing go through a running kr7panel only: PIV mode and the PIV picture are "
    "the panel's, and the controller cannot report the delays they are relative to (pulse sets "
    "each channel's delay)";

// The plan of a command that goes through a panel only; refused where kr7ctl never looks for one.
CtlPlan PanelOnly(CtlPlan plan, const std::string &name, const CtlOptions &options,
                  const char *why) {
    // Set before the tests, so a refused plan tells as well that its command needs a panel. The
    // planners call this last, after their own checks, so a mistyped value is told before the
    // missing panel. Of several excluding options, the first in this order is named.
    plan.PanelOnly = why;
    if (options.NoPanel) return Refused(plan, std::string(why) + "; --no-panel excludes it");
    if (options.Simulate) return Refused(plan, std::string(why) + "; --simulate excludes it");
    if (options.DryRun)
        return Refused(plan, name + " sends what the panel makes of it with the delays it holds: "
                                    "--dry-run cannot show those lines");
    return plan;
}

// Makes no line, because the line needs a delay that only the panel knows. The value is still read
// and counted here, so that a word that cannot be right is refused without asking the panel.
CtlPlan PlanWidth(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const std::string form = "width takes a CHANNEL and a WIDTH with its unit ms or us, such as: "
                             "width laser1 10us";
    if (words.Plain.size() > 2)
        return Refused(plan, "width: unexpected " + Quoted(words.Plain[2]) + ": " + form);
    if (words.Plain.size() != 2) return Refused(plan, form);
    const std::string &channelWord = words.Plain[0];
    const std::optional<int> channel = ChannelOf(channelWord);
    if (!channel)
        return Refused(plan, "width: " + Quoted(channelWord) + " is no CHANNEL: " + ChannelForm);
    std::string error;
    const std::optional<DurationWord> width = ReadDurationWord(words.Plain[1], error);
    if (!width) return Refused(plan, "width: WIDTH " + error);
    // The panel checks the width with the delay it holds; what no delay could make sendable (a
    // negative width, one beyond the 32-bit counts) is refused here.
    const TimingCount count = WidthCountOf(*width);
    const std::string what = "width " + channelWord + " " + words.Plain[1] + ": ";
    if (count.Negative()) return Refused(plan, what + "negative width");
    if (!count.FitsInt32())
        return Refused(plan, what + "the width does not fit in the controller's 32-bit counts");
    plan.PanelCalls.push_back({"SetWidth", std::to_string(*channel), width->Value.Number,
                               std::string(TimeUnitWord(width->Msec))});
    return PanelOnly(plan, "width", options, WidthNeedsPanel);
}

// Capitals do not matter: "ON" is taken as "on". The panel call carries its truth value as text,
// like the other arguments in PanelCalls.
CtlPlan PlanPiv(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "piv takes on or off";
    if (words.Plain.size() != 1) return Refused(plan, form);
    const std::string word = Lower(words.Plain[0]);
    if (word != "on" && word != "off")
        return Refused(plan, "piv: " + Quoted(words.Plain[0]) + ": " + form);
    plan.PanelCalls.push_back({"SetPivMode", word == "on" ? "true" : "false"});
    return PanelOnly(plan, "piv", options, PivNeedsPanel);
}

// A PIV value as the panel's PIV entries count it (as a delay entry does); why it can never be
// one otherwise. The panel checks the picture that the value gives with the others it holds.
std::string PivValueRefusal(const DurationWord &time) {
    // An empty result means that the value may go. It is counted as a delay and not as a width, so
    // the 0.4 is added before the cut, as in the panel's own entries.
    const TimingCount count = CountOfNumber(time.Value.Value, DelayMultiplier(time.Msec));
    if (count.Negative()) return "a PIV value is never negative";
    if (!DelaySendable(count)) return "the value does not fit in the controller's 32-bit counts";
    return {};
}

// A number of milliseconds written as microseconds: the decimal point moved three places, so the
// text is exact ("1.5" is "1500", "0.0125" is "12.5").
std::string MsecNumberAsUsec(std::string_view number) {
    // Needs a number that IsPlainNumber has passed, since it moves digits without looking at them.
    // Text is used instead of multiplying by 1000 because a double cannot hold most decimal
    // fractions exactly, and the panel shows this text in its entry.
    std::string sign;
    if (number.starts_with('-')) {
        sign = "-";
        number.remove_prefix(1);
    }
    const size_t point = number.find('.');
    std::string whole(number.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view()
                                                         : number.substr(point + 1));
    // At least three digits are needed behind the point for it to move three places: "1.5" has
    // "5", which becomes "500". A longer fraction keeps its length, and what follows its third
    // digit stays a fraction.
    if (fraction.size() < 3) fraction.resize(3, '0');
    whole += fraction.substr(0, 3);
    fraction.erase(0, 3);
    // Takes off the leading zeros but leaves one digit. "0.0125" gives "0012" with "5" left over,
    // and so "12.5". For "0" the text is "0000", no other digit is found, and the smaller bound,
    // 3, leaves "0". Three digits were just added, so size() - 1 cannot wrap around.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

// SetPivTiming's call: the values in PIV entry order (nothing: left as it is), in one unit. The
// panel takes one unit for all of them; values given in both are all sent in us, each ms value
// converted exactly, so the PIV entries show what was meant.
CtlPlan PlanPivValues(CtlPlan plan, const std::string &name,
                      const std::array<std::optional<std::string>, PivValueCount> &given,
                      const CtlOptions &options) {
    // The options' names as piv-timing's table reads them, in the same order as the values.
    const auto optionName = [](size_t i) {
        return std::string(PivTimingOptionTable[i].Option.Name);
    };
    // dt and piv-timing share this code. The one value of dt sits in the same place as --dt, but
    // its user typed no option, so the message calls it DURATION.
    const bool byOptions = name != "dt";
    std::array<std::optional<DurationWord>, PivValueCount> times;
    bool anyMsec = false;
    bool anyUsec = false;
    // The first pass checks all values and notes their units; the second writes them. It takes
    // two, because the unit of the call depends on the last value as much as on the first.
    for (size_t i = 0; i < PivValueCount; ++i) {
        if (!given[i]) continue;
        const std::string what =
            name + ": " + (byOptions ? optionName(i) + " " : std::string("DURATION "));
        std::string error;
        times[i] = ReadDurationWord(*given[i], error);
        if (!times[i]) return Refused(plan, what + error);
        if (std::string why = PivValueRefusal(*times[i]); !why.empty())
            return Refused(plan, what + Quoted(*given[i]) + ": " + why);
        (times[i]->Msec ? anyMsec : anyUsec) = true;
    }
    // Milliseconds are kept when no value was given in us. In "--reference 1ms --dt 100us" both
    // units occur, so the call is SetPivTiming with 1000, two empty texts, 100 and then us.
    const bool msec = anyMsec && !anyUsec;
    std::vector<std::string> call = {"SetPivTiming"};
    for (size_t i = 0; i < PivValueCount; ++i) {
        if (!times[i]) {
            // The empty text holds the place of a value that was not given. Left out, the values
            // after it would move up and set the wrong entries.
            call.emplace_back();
            continue;
        }
        std::string number = times[i]->Value.Number;
        if (times[i]->Msec && !msec) {
            // Reached when the units are mixed, so never for dt, which has a single value.
            // Normally the two counts agree: "1.5" times 10000 and "1500" times 10 are both 15000.
            number = MsecNumberAsUsec(number);
            // Both texts count alike unless a product lands on a rounding edge; then the value
            // would not be what was given, and the caller chooses.
            if (CountOfNumber(ReadNumber(number).value_or(0), UsecMultiplier) !=
                CountOfNumber(times[i]->Value.Value, MsecMultiplier))
                return Refused(plan, name + ": " + optionName(i) + " " + Quoted(*given[i]) +
                                         " counts otherwise as " + number +
                                         "us: give every value in one unit");
        }
        call.push_back(std::move(number));
    }
    // The unit comes last and holds for all the values in front of it, so it may be added only
    // after they have been converted.
    call.emplace_back(TimeUnitWord(msec));
    plan.PanelCalls.push_back(std::move(call));
    return PanelOnly(plan, name, options, PivNeedsPanel);
}

CtlPlan PlanDt(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form =
        "dt takes one DURATION with its unit ms or us, such as: dt 100us (AUX 2 - AUX 1)";
    if (words.Plain.size() != 1) return Refused(plan, form);
    // The value goes in the fourth place, that of --dt in the table; the three empty ones leave
    // the reference and both leads as the panel has them.
    return PlanPivValues(plan, "dt", {std::nullopt, std::nullopt, std::nullopt, words.Plain[0]},
                         options);
}

CtlPlan PlanPivTiming(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "piv-timing takes at least one of --reference DURATION, "
                             "--lamp1-lead DURATION, --lamp2-lead DURATION and --dt DURATION, "
                             "such as: piv-timing --reference 1ms --dt 100us";
    if (!words.Plain.empty())
        return Refused(plan, "piv-timing: unexpected " + Quoted(words.Plain[0]) + ": " + form);
    const auto &given = words.Options.PivValues;
    // With no value at all the call would be four empty texts and a unit, asking the panel for
    // nothing; the form is shown instead.
    if (std::none_of(given.begin(), given.end(), [](const auto &value) { return value; }))
        return Refused(plan, form);
    return PlanPivValues(plan, "piv-timing", given, options);
}

} // namespace

// Error is empty on success. On failure the options and words read so far are in the result as
// well, because they are moved over before the first return.
CtlArguments ReadCtlArguments(int argc, char **argv) {
    CtlArguments a;
    // Leaves out the program's name. The two bounds also hold for an argc of 0, where both ends
    // are argv and the list is empty; argv + 1 would then lie behind the end.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + std::max(argc, 0));
    // Without these names, --outputs or --follow would be judged here, against a table that does
    // not have them. They have to stay among the words until the command is known.
    const std::vector<std::string_view> commandOptions = CommandOptionNames();
    GivenOptions given;
    OptionsRead read = ReadOptions<GivenOptions>(
        arguments, CtlOptionTable,
        {.Syntax = OptionSyntax::NamedOrEnd, .KeptAmongWords = commandOptions}, given);
    a.Error = std::move(read.Error);
    a.Options = std::move(given.Options);
    a.Command.Words = std::move(read.Words);
    a.Command.FirstPlain = read.FirstPlain;
    const std::optional<std::string> &delimiterHex = given.DelimiterHex;
    if (!a.Error.empty()) return a;
    // Comes before the checks on combinations and on a missing command, so "kr7ctl --help" works
    // alone and also beside options that exclude each other.
    if (a.Options.Help || a.Options.Version) return a;
    // The chain stops at the first trouble, so one reason is told. The delimiter is decoded inside
    // its own condition: the result is stored in Options.Delimiter and tested in one step, and an
    // empty one has put its reason into a.Error. When an earlier test fails, the delimiter stays
    // undecoded.
    if (a.Options.Simulate && a.Options.Device) {
        a.Error = "--device and --simulate exclude each other";
    } else if (a.Options.Panel && a.Options.NoPanel) {
        a.Error = "--panel and --no-panel exclude each other";
    } else if (a.Options.Panel && a.Options.Simulate) {
        a.Error = "--panel and --simulate exclude each other";
    } else if (a.Options.Separator && HoldsLineBreak(*a.Options.Separator)) {
        // Refused here, once, instead of for each line joined with it. A command of one part would
        // never use the separator, and the mistake would show up only later in a batch.
        a.Error = "--separator " + Quoted(*a.Options.Separator) +
                  " holds a CR, LF, ETX or NUL byte: every line joined with it would reach the "
                  "controller as more than one line, or cut short";
    } else if (delimiterHex && !(a.Options.Delimiter = DelimiterOfHex(*delimiterHex, a.Error))) {
        // a.Error says why
    } else if (a.Command.Words.empty()) {
        a.Error = "no COMMAND given";
    }
    return a;
}

// Serves the command line and, with inBatch set, each batch line. A plan with an empty Error may
// be carried out. For identify, batch, monitor, status and journal it holds neither lines nor
// panel calls, and Command tells what to do.
CtlPlan PlanCtlCommand(const CtlWords &words, const CtlOptions &options, bool inBatch) {
    CtlPlan plan;
    if (words.Words.empty()) return Refused(plan, "no COMMAND given");
    const std::string &name = words.Words[0];
    const auto found = CommandsByName().find(name);
    if (found == CommandsByName().end())
        return Refused(plan, "unknown command " + Quoted(name) +
                                 " (identify, apply, freq, ext, pulse, outputs, off, send, "
                                 "batch, monitor, status, width, piv, dt, piv-timing, journal)");
    // Stored before the words are read, so that a plan refused from here on still names its
    // command.
    plan.Command = found->second;
    std::string error;
    const std::optional<CommandWords> read = ReadCommandWords(words, plan.Command, inBatch, error);
    if (!read) return Refused(plan, error);
    // For commands that are complete with their name. It hands back a copy of the plan as it is at
    // the call, so whatever a case has to set must be set first.
    const auto noArguments = [&] {
        return read->Plain.empty()
                   ? plan
                   : Refused(plan, name + " takes no arguments (" + Quoted(read->Plain[0]) + ")");
    };
    switch (plan.Command) {
    case CtlCommand::Identify:
        return noArguments();
    case CtlCommand::Batch:
        // A batch reads its commands from standard input, and so would one started inside it: the
        // two would take each other's lines.
        if (inBatch) return Refused(plan, name + " cannot be used inside a batch");
        return noArguments();
    case CtlCommand::Monitor:
        // Monitor goes on until a signal ends kr7ctl, so the batch lines after it would never have
        // their turn.
        if (inBatch) return Refused(plan, name + " cannot be used inside a batch");
        if (options.DryRun) return Refused(plan, "monitor has nothing to print with --dry-run");
        plan.Follow = read->Options.Follow;
        if (!read->Plain.empty())
            return Refused(plan, "monitor takes no arguments but --follow (" +
                                     Quoted(read->Plain[0]) + ")");
        return plan;
    case CtlCommand::Status:
        if (options.DryRun) return Refused(plan, "status has nothing to print with --dry-run");
        // Status needs the very thing that --no-panel rules out; there is no second source for
        // what it prints.
        if (options.NoPanel)
            return Refused(plan, "status tells what a running panel holds: it cannot be used "
                                 "with --no-panel");
        return noArguments();
    case CtlCommand::Journal:
        if (inBatch) return Refused(plan, name + " cannot be used inside a batch");
        return PlanJournal(plan, *read);
    case CtlCommand::Apply:
        return PlanApply(plan, *read, options);
    case CtlCommand::Freq:
        return PlanFreq(plan, *read, options);
    case CtlCommand::Ext:
        return PlanExt(plan, *read, options);
    case CtlCommand::Pulse:
        return PlanPulse(plan, *read, options);
    case CtlCommand::Outputs:
        return PlanOutputs(plan, *read, options);
    case CtlCommand::Off:
        // The arguments are known to be there, so noArguments gives the refusal. A word behind
        // "off", such as a channel, must not be passed over: all outputs would go off where the
        // user meant one.
        if (!read->Plain.empty()) return noArguments();
        if (std::string why =
                AddLine(plan, {AllOffCommand}, Separator(options), Delimiter(options));
            !why.empty())
            return Refused(plan, "off: " + why);
        plan.PanelCalls.push_back({"AllOutputsOff"});
        return plan;
    case CtlCommand::Send:
        return PlanSend(plan, *read, options);
    case CtlCommand::Width:
        return PlanWidth(plan, *read, options);
    case CtlCommand::Piv:
        return PlanPiv(plan, *read, options);
    case CtlCommand::Dt:
        return PlanDt(plan, *read, options);
    case CtlCommand::PivTiming:
        return PlanPivTiming(plan, *read, options);
    }
    // Each case above returns by itself; this is here for a value that is none of the enumerators.
    // There is no default case, so that a compiler can warn when a new command is not handled.
    return plan;
}

// Gives the same kind of words as the command line does, without a shell in between. Quotes have a
// meaning after send alone; elsewhere a blank parts words even inside them, so a file name with a
// blank cannot be given to apply in a batch.
CtlWords SplitBatchLine(std::string_view line) {
    // A batch written with CR LF line ends would otherwise have the CR stuck to its last word, and
    // "off" would be an unknown command.
    if (line.ends_with('\r')) line.remove_suffix(1);
    CtlWords words;
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
    };
    skipBlanks();
    // A comment gives no words, just as a blank line does. The test is made at the beginning of
    // the line alone: a '#' further on is an ordinary character.
    if (i < line.size() && line[i] == '#') return {};
    while (i < line.size()) {
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        const std::string_view word = line.substr(start, i - start);
        // The first "--" is not kept as a word; the index of the word after it is noted instead.
        // "pulse -- laser1" gives the words pulse and laser1 with FirstPlain 1. A second "--"
        // finds the mark set and becomes a plain word.
        if (word == "--" && words.FirstPlain == CtlWords().FirstPlain)
            words.FirstPlain = words.Words.size();
        else
            words.Words.emplace_back(word);
        skipBlanks();
        // Once send is the first word, the rest is taken whole, because blanks belong to the line:
        // "send F 100" gives the words "send" and "F 100". With nothing behind it, send still gets
        // an empty second word, so the judgement on an empty line is left to PlanSend.
        if (words.Words.size() == 1 && words.Words[0] == "send") {
            std::string_view rest = line.substr(i);
            while (!rest.empty() && IsBlank(rest.back()))
                rest.remove_suffix(1);
            // Takes off one pair of equal quotes, so a line copied from a shell works the same
            // here, and blanks at the end can be kept inside them. The size is tested because a
            // single quote character would be its own partner, and the length less 2 would wrap
            // around.
            if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') &&
                rest.back() == rest.front())
                rest = rest.substr(1, rest.size() - 2);
            words.Words.emplace_back(rest);
            // The rest is the line as it is: never an option.
            words.FirstPlain = std::min(words.FirstPlain, size_t{1});
            break;
        }
    }
    return words;
}

const char *CtlUsage() {
    // Built on the first call and kept for the life of the program, which the returned pointer
    // relies on: a local string would be gone by the return. HelpColumn puts the descriptions from
    // the table in the column that UsageHead uses for the commands.
    static const std::string usage =
        UsageHead + OptionsHelp(OptionsOfRows<GivenOptions>(CtlOptionTable), HelpColumn) +
        UsageTail;
    return usage.c_str();
}
