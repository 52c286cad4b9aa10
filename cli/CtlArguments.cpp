#include "cli/CtlArguments.h"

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

#define KR7CTL_SYNOPSIS "Usage: kr7ctl [OPTION]... COMMAND [ARGUMENT]...\n"

const char CtlShortUsage[] = KR7CTL_SYNOPSIS "kr7ctl --help describes the commands and options.\n";

const char CtlUsage[] = KR7CTL_SYNOPSIS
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
    "                    mode, settings file; with --json as one object\n"
    "\n"
    "Channels by number or name: 0 camera, 1 laser1, 2 laser2, 3 aux1, 4 aux2.\n"
    "A number is digits with at most one '.' after an optional '-', read whole: no exponent,\n"
    "no '+', no ','. Times are counts of 0.1 us, made as the panel makes them: a delay as its\n"
    "delay entries (the value x 10000 per ms or x 10 per us, plus 0.4, cut to a whole count),\n"
    "a width as its pulse widths dialog (cut to a whole count).\n"
    "Every line of a command is checked before any device is opened, and the command is\n"
    "refused with nothing sent when one of its lines cannot go: a negative delay, width or\n"
    "frequency; a value that the controller's 32-bit counts cannot hold (delay + width\n"
    "included); a CR, LF, ETX or NUL inside a line; a line of more than 240 bytes with its\n"
    "delimiter, whose echo could not come back in time at 9600 baud (the link's own bound is\n"
    "512 bytes).\n"
    "\n"
    "Options, anywhere among the words (\"--\" ends them; --NAME=VALUE works too):\n"
    "  --device PATH     the controller's tty (default: the first FTDI USB serial converter)\n"
    "  --simulate        talk to the built-in controller simulator instead\n"
    "  --separator S     the text between the commands of one line (default \"/\", for apply\n"
    "                    the file's)\n"
    "  --delimiter HEX   the bytes that end every line, as hexadecimal pairs: 0D (CR, the\n"
    "                    default; for apply the file's), 0D0A (CR LF), 03 (ETX); at most 31\n"
    "                    bytes, ending in CR, LF or ETX, and only those after the first of\n"
    "                    them (text such as 2F may come before: 2F0D)\n"
    "  --json            print one JSON object per line: {\"sent\":...,\"reply\":...,\n"
    "                    \"match\":...}; the strings hold the line's bytes, control bytes and\n"
    "                    bytes above 0x7E escaped as \\u00XX (the byte's value)\n"
    "  --dry-run         print the lines without opening any device (a line that cannot be\n"
    "                    sent is refused all the same)\n"
    "  --panel           go through a running kr7panel only (the one holding --device PATH,\n"
    "                    else the first one); without one, exit status 2\n"
    "  --no-panel        never go through a running kr7panel: open the device, as a\n"
    "                    panel holding it makes kr7ctl fail as busy\n"
    "  --settings-dir DIR\n"
    "                    the settings folder, where a FILE without '/' is looked for when the\n"
    "                    current folder has none of that name\n"
    "  -h, --help        show this text and exit\n"
    "  --version         show the version and exit\n"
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
    "first failure gives the status); what the panel refuses (a value, PIV mode, a\n"
    "message box open in its window, not connected) is told, with status 1 for a refused\n"
    "value and 2 otherwise. batch goes through the panel line by line; monitor prints the\n"
    "lines the panel receives. Only the user's own session bus is used; from another\n"
    "computer run ssh HOST kr7ctl ...\n"
    "\n"
    "Exit status, and what reached the controller:\n"
    "  0    done: every line was sent and its echo matched\n"
    "  1    bad arguments, or a line that cannot be sent: nothing of that command was sent;\n"
    "       in a batch, the lines before the refused one were sent and echoed\n"
    "  2    no controller (no device, not a tty, busy with another program, no permission,\n"
    "       or no identification within 0.3 s; through a panel: the panel not connected or\n"
    "       showing a message box, no panel with --panel or status): nothing was sent but\n"
    "       the identification request V\n"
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

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Quoted(std::string_view text) {
    return "\"" + ToDisplayText(text) + "\"";
}

// A word that stands for an option: "--NAME", or '-' and a letter ("-h"). "-1us" and "-.5ms"
// are negative numbers, and "-" and "--" are not options either.
bool LooksLikeOption(std::string_view word) {
    if (word.size() > 2 && word.starts_with("--")) return true;
    return word.size() >= 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
}

// kr7ctl's own options: those with a value, and the switches.
const std::array<std::string_view, 4> ValueOptions = {"--device", "--separator", "--delimiter",
                                                      "--settings-dir"};
const std::array<std::string_view, 8> SwitchOptions = {
    "--help", "--version", "--simulate", "--json", "--dry-run", "-h", "--panel", "--no-panel"};

// The option's name, without "=VALUE".
std::string_view OptionName(std::string_view word) {
    return word.substr(0, word.find('='));
}

// The options of commands, which stay among the command's words.
const std::array<std::string_view, 2> CommandOptions = {"--outputs", "--follow"};

bool IsOwnOption(std::string_view word) {
    const std::string_view name = OptionName(word);
    for (std::string_view option : ValueOptions)
        if (name == option) return true;
    for (std::string_view option : SwitchOptions)
        if (name == option) return true;
    return false;
}

// ---- Numbers and values.

struct ValueWord {
    std::string Number; // the number's whole text
    double Value = 0;   // read from the whole text
    std::string Unit;   // as written
};

// "1.5ms": the number read whole and its unit. Everything that may belong to a number as
// someone writes it (an exponent, a sign, a comma) goes with the number, so that the message
// names the number, not a strange unit.
std::optional<ValueWord> ReadValueWord(std::string_view word, std::string &error) {
    const size_t end = word.find_first_not_of("0123456789.,+-eE");
    ValueWord value;
    value.Number = std::string(word.substr(0, end));
    value.Unit = end == std::string_view::npos ? std::string() : std::string(word.substr(end));
    if (!IsPlainNumber(value.Number)) {
        error = Quoted(word) + ": " + PlainNumberForm;
        return std::nullopt;
    }
    // Read whole: a long text of digits is never cut, and one that is beyond the range of
    // numbers is refused rather than taken as a default.
    const std::optional<double> number = ReadNumber(value.Number);
    if (!number) {
        error = Quoted(word) + ": the number is beyond the range that can be read";
        return std::nullopt;
    }
    value.Value = *number;
    return value;
}

const char ChannelForm[] = "channels are 0-4 or camera, laser1, laser2, aux1, aux2";

const char OutputsForm[] =
    "give the channels to switch on joined by ',' (camera,laser1), none or all, or a MASK of "
    "five characters 0 or 1, AUX 2 first and the camera last (00011: laser 1 and camera on)";

// The outputs to be on: a mask of five characters '0' or '1' in the O command's order (AUX 2
// first, the camera last), "none", "all", or channels joined by ','.
std::optional<std::array<bool, 5>> OutputsOf(std::string_view word, std::string &error) {
    std::array<bool, 5> on{};
    if (const std::optional<std::array<bool, 5>> mask = OutputsOfMask(word)) return mask;
    const std::string lower = Lower(word);
    if (lower == "none") return on;
    if (lower == "all") return std::array<bool, 5>{true, true, true, true, true};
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

std::string UnitName(bool msec) {
    return msec ? "ms" : "us";
}

// --delimiter: hexadecimal pairs, read as the settings file's delimiter, but only when every
// pair is one (the file's reading ends quietly at the first pair that is not) and none is 00;
// then the line check's rule of a delimiter.
std::optional<std::string> DelimiterOfHex(std::string_view hex, std::string &error) {
    const std::string what = "--delimiter " + Quoted(hex) + ": ";
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != hex.npos) {
        error = what + "give hexadecimal pairs, such as 0D (CR) or 0D0A (CR LF)";
        return std::nullopt;
    }
    if (hex.size() / 2 > MaxDelimiterBytes) {
        error = what + LineRefusalText(LineRefusal::DelimiterTooLong);
        return std::nullopt;
    }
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
    return options.Separator.value_or("/");
}
std::string Delimiter(const CtlOptions &options) {
    return options.Delimiter.value_or("\r");
}

CtlPlan Refused(CtlPlan plan, std::string error) {
    plan.Lines.clear();
    plan.Error = std::move(error);
    return plan;
}

// A line as its start shows it in a message.
std::string LineShown(std::string_view text) {
    constexpr size_t shown = 40;
    return Quoted(text.substr(0, shown)) + (text.size() > shown ? "..." : "");
}

// Checks the line of `commands` (or of a raw text) with the delimiter by the one line check and
// adds it to the plan; the reason otherwise.
std::string AddLine(CtlPlan &plan, std::string_view text, std::string_view delimiter) {
    const LineRefusal refusal = CheckEchoedLine(text, delimiter);
    if (refusal != LineRefusal::None)
        return "line " + LineShown(text) + ": " +
               LineRefusalText(refusal, text.size() + delimiter.size());
    plan.Lines.push_back(std::string(text) + std::string(delimiter));
    return {};
}
std::string AddLine(CtlPlan &plan, const std::vector<std::string> &commands,
                    std::string_view separator, std::string_view delimiter) {
    return AddLine(plan, JoinCommandList(commands, separator, ""), delimiter);
}

// The plain words of a command and its own options, read from its words: `valued` options take
// the next word (or "=VALUE"), `switches` take none.
struct CommandWords {
    std::vector<std::string> Plain;
    std::map<std::string, std::string> Options;
};
std::optional<CommandWords> ReadCommandWords(const CtlWords &words, bool inBatch,
                                             const std::vector<std::string_view> &valued,
                                             const std::vector<std::string_view> &switches,
                                             std::string &error) {
    const std::string &name = words.Words[0];
    CommandWords read;
    for (size_t i = 1; i < words.Words.size(); ++i) {
        const std::string &word = words.Words[i];
        if (i >= words.FirstPlain || !LooksLikeOption(word)) {
            read.Plain.push_back(word);
            continue;
        }
        const std::string_view optionName = OptionName(word);
        const bool hasValue = optionName.size() < word.size();
        bool known = false;
        for (std::string_view option : valued) {
            if (optionName != option) continue;
            known = true;
            if (hasValue) {
                read.Options[std::string(option)] = word.substr(optionName.size() + 1);
            } else if (i + 1 < words.Words.size()) {
                read.Options[std::string(option)] = words.Words[++i];
            } else {
                error = name + ": " + std::string(option) + " needs a value";
                return std::nullopt;
            }
        }
        for (std::string_view option : switches) {
            if (optionName != option) continue;
            known = true;
            if (hasValue) {
                error = name + ": " + std::string(option) + " takes no value";
                return std::nullopt;
            }
            read.Options[std::string(option)];
        }
        if (known) continue;
        if (inBatch && IsOwnOption(word))
            error = name + ": " + std::string(optionName) +
                    " is an option of kr7ctl itself: give it on kr7ctl's command line, not in "
                    "a batch line";
        else
            error = "unknown option " + std::string(optionName) + " of " + name;
        return std::nullopt;
    }
    return read;
}

CtlPlan PlanApply(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "apply takes one settings FILE (and --outputs OUTPUTS)";
    if (words.Plain.size() > 1)
        return Refused(plan, "apply: unexpected " + Quoted(words.Plain[1]) + ": " + form);
    if (words.Plain.empty() || words.Plain[0].empty()) return Refused(plan, form);
    const std::string &file = words.Plain[0];
    std::optional<std::array<bool, 5>> outputs;
    if (const auto found = words.Options.find("--outputs"); found != words.Options.end()) {
        std::string error;
        outputs = OutputsOf(found->second, error);
        if (!outputs) return Refused(plan, "apply --outputs " + error);
    }

    // A bare name is looked for in the current folder first, then among the settings files of
    // the panel's folder; which one was read is told, so that nobody sends the wrong file.
    fs::path path = file;
    std::optional<std::string> content;
    try {
        if (file.find('/') == std::string::npos) {
            content = ReadFileBytes(path);
            if (content) {
                plan.Note = "apply: " + file + " from the current folder";
            } else {
                const fs::path folder =
                    ChooseSettingsFolder(RunningProgramFolder(), options.SettingsDir);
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
    if (outputs) timing.OutputOn = *outputs;

    std::vector<std::string> refusals;
    if (std::string why = FrequencyRequestRefusal(timing); !why.empty()) refusals.push_back(why);
    for (int channel = 0; channel < 5; ++channel)
        if (std::string why = ChannelRequestRefusal(timing, channel); !why.empty())
            refusals.push_back(std::string(ChannelNames[channel]) + ": " + why);
    if (!refusals.empty()) {
        std::string error = "apply: " + path.native() + " cannot be sent: ";
        for (size_t i = 0; i < refusals.size(); ++i)
            error += (i ? "; " : "") + refusals[i];
        return Refused(plan, error);
    }
    const std::string separator = options.Separator.value_or(values.Separator);
    const std::string delimiter = options.Delimiter.value_or(values.Delimiter);
    if (!options.Delimiter) {
        if (const LineRefusal refusal = CheckDelimiter(delimiter); refusal != LineRefusal::None)
            return Refused(plan, "apply: " + path.native() + ": the file's delimiter (" +
                                     std::string(SettingsKey::CommadSepaStr) + "=" +
                                     EncodeDelimiterHex(delimiter) + "): " +
                                     LineRefusalText(refusal) + "; --delimiter HEX overrides it");
    }
    for (const std::vector<std::string> &commands : WholeTimingCommands(timing))
        if (std::string why = AddLine(plan, commands, separator, delimiter); !why.empty())
            return Refused(plan, "apply: " + path.native() + ": " + why);
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    plan.PanelCalls.push_back({"ApplySettingsFile", error ? path.native() : absolute.native()});
    if (outputs) plan.PanelCalls.push_back({"SetOutputMask", MaskOf(*outputs)});
    return plan;
}

CtlPlan PlanFreq(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "freq takes one VALUE with its unit Hz or kHz, such as 59.94Hz or "
                             "2.5kHz";
    if (words.Plain.size() != 1) return Refused(plan, form);
    const std::string &word = words.Plain[0];
    std::string error;
    const std::optional<ValueWord> value = ReadValueWord(word, error);
    if (!value) return Refused(plan, "freq: " + error);
    TimingValues values;
    if (Lower(value->Unit) == "hz")
        values.Mode = FrequencyMode::Hz;
    else if (Lower(value->Unit) == "khz")
        values.Mode = FrequencyMode::KHz;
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
    plan.PanelCalls.push_back(
        {"SetFrequency", value->Number, values.Mode == FrequencyMode::KHz ? "kHz" : "Hz"});
    return plan;
}

CtlPlan PlanExt(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    const char *const form = "ext takes a DIVIDER 1/1, 1/2 or 1/4 and an EDGE rising or falling";
    if (words.Plain.size() != 2) return Refused(plan, form);
    static const std::map<std::string, int32_t> dividers = {{"1/1", 0}, {"1/2", 1}, {"1/4", 2}};
    const auto divider = dividers.find(words.Plain[0]);
    const std::string edge = Lower(words.Plain[1]);
    if (divider == dividers.end())
        return Refused(plan, "ext: " + Quoted(words.Plain[0]) + " is no DIVIDER: " + form);
    if (edge != "rising" && edge != "falling")
        return Refused(plan, "ext: " + Quoted(words.Plain[1]) + " is no EDGE: " + form);
    TimingValues values;
    values.Mode = FrequencyMode::Ext;
    // The external clock items: the three dividers on the rising edge, then on the falling one.
    values.ExtClkDivIndex = divider->second + (edge == "falling" ? 3 : 0);
    if (std::string why =
            AddLine(plan, ExtClockCommands(values), Separator(options), Delimiter(options));
        !why.empty())
        return Refused(plan, "ext: " + why);
    plan.PanelCalls.push_back({"SetExternalClock", std::to_string(1 << divider->second), edge});
    return plan;
}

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
    // A time: its number read whole, and its unit.
    const auto timeOf = [&](const std::string &word, const char *what,
                            std::string &error) -> std::optional<std::pair<ValueWord, bool>> {
        const std::optional<ValueWord> value = ReadValueWord(word, error);
        if (!value) {
            error = "pulse: " + std::string(what) + " " + error;
            return std::nullopt;
        }
        const std::optional<bool> msec = TimeUnitIsMsec(value->Unit);
        if (!msec) {
            error =
                "pulse: " + std::string(what) + " " + Quoted(word) +
                (value->Unit.empty() ? " has no unit" : " has the unit " + Quoted(value->Unit)) +
                ": times take ms or us, such as 1.5ms or 10us";
            return std::nullopt;
        }
        return std::pair{*value, *msec};
    };
    std::string error;
    const auto delay = timeOf(words.Plain[1], "DELAY", error);
    if (!delay) return Refused(plan, error);
    const auto width = timeOf(words.Plain[2], "WIDTH", error);
    if (!width) return Refused(plan, error);

    TimingValues values;
    const auto ch = static_cast<size_t>(*channel);
    values.ChannelDelay[ch] = CountOfNumber(delay->first.Value, DelayMultiplier(delay->second));
    // A width is read as the pulse widths dialog reads it; its whole text has been read above.
    // A width entered below zero stays negative though it rounds to 0, as a delay does.
    values.PulsWidth[ch] = TimingCount::FromProduct(
        static_cast<double>(WidthCountOfEntry(width->first.Number, width->second).Value()),
        width->first.Value < 0);
    const std::string what =
        "pulse " + channelWord + " " + words.Plain[1] + " " + words.Plain[2] + ": ";
    if (std::string why = ChannelRequestRefusal(values, *channel); !why.empty())
        return Refused(plan, what + why);
    if (std::string why = AddLine(plan, ChannelCommands(values, *channel), Separator(options),
                                  Delimiter(options));
        !why.empty())
        return Refused(plan, what + why);
    plan.PanelCalls.push_back({"SetPulse", std::to_string(*channel), delay->first.Number,
                               UnitName(delay->second), width->first.Number,
                               UnitName(width->second)});
    return plan;
}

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

CtlPlan PlanSend(CtlPlan plan, const CommandWords &words, const CtlOptions &options) {
    if (words.Plain.size() != 1) return Refused(plan, "send takes one LINE (quote it)");
    const std::string &line = words.Plain[0];
    // The identification reply is never taken as an echo: its wait would only time out.
    std::string_view trimmed = line;
    while (!trimmed.empty() && IsBlank(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && IsBlank(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed == "V") return Refused(plan, "send: use identify to send V");
    if (std::string why = AddLine(plan, line, Delimiter(options)); !why.empty())
        return Refused(plan, "send: " + why);
    return plan;
}

} // namespace

CtlArguments ReadCtlArguments(int argc, char **argv) {
    CtlArguments a;
    std::optional<std::string> delimiterHex;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::string_view name = OptionName(arg);
        const bool plain = a.Command.FirstPlain != CtlWords().FirstPlain;
        if (!plain && arg == "--") {
            a.Command.FirstPlain = a.Command.Words.size();
            continue;
        }
        if (plain || !LooksLikeOption(arg) ||
            std::find(CommandOptions.begin(), CommandOptions.end(), name) != CommandOptions.end()) {
            a.Command.Words.emplace_back(arg);
            continue;
        }
        if (!IsOwnOption(arg)) {
            if (a.Error.empty()) a.Error = "unknown option " + std::string(name);
            continue;
        }
        const bool hasValue = name.size() < arg.size();
        std::optional<std::string> value;
        if (std::find(ValueOptions.begin(), ValueOptions.end(), name) != ValueOptions.end()) {
            if (hasValue)
                value = std::string(arg.substr(name.size() + 1));
            else if (i + 1 < argc)
                value = std::string(argv[++i]);
            else if (a.Error.empty())
                a.Error = std::string(name) + " needs a value";
        } else if (hasValue && a.Error.empty()) {
            a.Error = std::string(name) + " takes no value";
        }
        if (!a.Error.empty()) continue; // the first error is told; the rest are read over
        if (name == "--help" || name == "-h") {
            a.Options.Help = true;
        } else if (name == "--version") {
            a.Options.Version = true;
        } else if (name == "--simulate") {
            a.Options.Simulate = true;
        } else if (name == "--json") {
            a.Options.Json = true;
        } else if (name == "--dry-run") {
            a.Options.DryRun = true;
        } else if (name == "--panel") {
            a.Options.Panel = true;
        } else if (name == "--no-panel") {
            a.Options.NoPanel = true;
        } else if (name == "--device") {
            if (value->empty()) a.Error = "--device needs a path";
            a.Options.Device = std::move(*value);
        } else if (name == "--separator") {
            a.Options.Separator = std::move(*value);
        } else if (name == "--delimiter") {
            delimiterHex = std::move(*value);
        } else if (name == "--settings-dir") {
            if (value->empty()) a.Error = "--settings-dir needs a folder";
            a.Options.SettingsDir = std::move(*value);
        }
    }
    if (!a.Error.empty()) return a;
    if (a.Options.Help || a.Options.Version) return a;
    if (a.Options.Simulate && a.Options.Device) {
        a.Error = "--device and --simulate exclude each other";
    } else if (a.Options.Panel && a.Options.NoPanel) {
        a.Error = "--panel and --no-panel exclude each other";
    } else if (a.Options.Panel && a.Options.Simulate) {
        a.Error = "--panel and --simulate exclude each other";
    } else if (a.Options.Separator && HoldsLineBreak(*a.Options.Separator)) {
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

CtlPlan PlanCtlCommand(const CtlWords &words, const CtlOptions &options, bool inBatch) {
    CtlPlan plan;
    if (words.Words.empty()) return Refused(plan, "no COMMAND given");
    const std::string &name = words.Words[0];
    static const std::map<std::string, CtlCommand> commands = {
        {"identify", CtlCommand::Identify}, {"apply", CtlCommand::Apply},
        {"freq", CtlCommand::Freq},         {"ext", CtlCommand::Ext},
        {"pulse", CtlCommand::Pulse},       {"outputs", CtlCommand::Outputs},
        {"off", CtlCommand::Off},           {"send", CtlCommand::Send},
        {"batch", CtlCommand::Batch},       {"monitor", CtlCommand::Monitor},
        {"status", CtlCommand::Status}};
    const auto found = commands.find(name);
    if (found == commands.end())
        return Refused(plan, "unknown command " + Quoted(name) +
                                 " (identify, apply, freq, ext, pulse, outputs, off, send, "
                                 "batch, monitor, status)");
    plan.Command = found->second;
    std::string error;
    std::vector<std::string_view> valued, switches;
    if (plan.Command == CtlCommand::Apply) valued = {"--outputs"};
    if (plan.Command == CtlCommand::Monitor) switches = {"--follow"};
    const std::optional<CommandWords> read =
        ReadCommandWords(words, inBatch, valued, switches, error);
    if (!read) return Refused(plan, error);
    const auto noArguments = [&] {
        return read->Plain.empty()
                   ? plan
                   : Refused(plan, name + " takes no arguments (" + Quoted(read->Plain[0]) + ")");
    };
    switch (plan.Command) {
    case CtlCommand::Identify:
        return noArguments();
    case CtlCommand::Batch:
        if (inBatch) return Refused(plan, name + " cannot be used inside a batch");
        return noArguments();
    case CtlCommand::Monitor:
        if (inBatch) return Refused(plan, name + " cannot be used inside a batch");
        if (options.DryRun) return Refused(plan, "monitor has nothing to print with --dry-run");
        plan.Follow = read->Options.contains("--follow");
        if (!read->Plain.empty())
            return Refused(plan, "monitor takes no arguments but --follow (" +
                                     Quoted(read->Plain[0]) + ")");
        return plan;
    case CtlCommand::Status:
        if (options.DryRun) return Refused(plan, "status has nothing to print with --dry-run");
        if (options.NoPanel)
            return Refused(plan, "status tells what a running panel holds: it cannot be used "
                                 "with --no-panel");
        return noArguments();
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
        if (!read->Plain.empty()) return noArguments();
        if (std::string why =
                AddLine(plan, {AllOffCommand}, Separator(options), Delimiter(options));
            !why.empty())
            return Refused(plan, "off: " + why);
        plan.PanelCalls.push_back({"AllOutputsOff"});
        return plan;
    case CtlCommand::Send:
        return PlanSend(plan, *read, options);
    }
    return plan;
}

CtlWords SplitBatchLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    CtlWords words;
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
    };
    skipBlanks();
    if (i < line.size() && line[i] == '#') return {};
    while (i < line.size()) {
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        const std::string_view word = line.substr(start, i - start);
        if (word == "--" && words.FirstPlain == CtlWords().FirstPlain)
            words.FirstPlain = words.Words.size();
        else
            words.Words.emplace_back(word);
        skipBlanks();
        if (words.Words.size() == 1 && words.Words[0] == "send") {
            std::string_view rest = line.substr(i);
            while (!rest.empty() && IsBlank(rest.back()))
                rest.remove_suffix(1);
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
