#include "cli/CtlArguments.h"

#include "link/RsComm_FT.h"
#include "protocol/Commands.h"
#include "protocol/DisplayText.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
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
    "  apply FILE [--outputs MASK]\n"
    "                    bring the controller to a settings file's timing: the F line (X with\n"
    "                    the external clock), one line \"Sn .../En ...\" per channel, then\n"
    "                    \"O 00000\" (or MASK), joined with the file's separator and ended with\n"
    "                    its delimiter; a FILE without '/' is taken from the settings folder\n"
    "  freq VALUE        internal trigger frequency, VALUE with its unit Hz or kHz:\n"
    "                    freq 59.94Hz sends \"F 59.94\", freq 2.5kHz \"F 2500\"\n"
    "  ext DIVIDER EDGE  external clock, DIVIDER 1/1, 1/2 or 1/4, EDGE rising or falling:\n"
    "                    ext 1/4 rising sends \"X 4\", ext 1/4 falling \"X -4\"\n"
    "  pulse CHANNEL DELAY WIDTH\n"
    "                    a channel's pulse, DELAY and WIDTH each with its unit ms or us:\n"
    "                    pulse laser1 1.5ms 10us sends \"S1 15000/E1 15100\"\n"
    "  outputs MASK      output enables, five characters 0 or 1 from AUX 2 down to the\n"
    "                    camera: outputs 00011 (laser 1 and camera on) sends \"O 00011\"\n"
    "  off               every output off: \"O 00000\"\n"
    "  send 'LINE'       LINE as it is, with the delimiter appended\n"
    "  batch             commands of the forms above from standard input, one per line, over\n"
    "                    one connection; blank lines and lines beginning with '#' are skipped;\n"
    "                    the device is opened for the first command; a refused line or a\n"
    "                    failure ends the batch (the lines before it have been sent)\n"
    "  monitor [--follow]\n"
    "                    print every line the controller sends, until SIGINT or SIGTERM;\n"
    "                    with --follow, wait for the controller when it is not there and\n"
    "                    when it goes away (unplugged, switched off), and go on when it comes\n"
    "                    back (each event noted on standard error)\n"
    "\n"
    "Channels by number or name: 0 camera, 1 laser1, 2 laser2, 3 aux1, 4 aux2.\n"
    "Times are counts of 0.1 us, made as the panel makes them: a delay as its delay entries\n"
    "(the value x 10000 per ms or x 10 per us, plus 0.4, cut to a whole count), a width as its\n"
    "pulse widths dialog (cut to a whole count). A negative value, or one that the controller's\n"
    "32-bit counts cannot hold (delay + width included), is refused before any device is\n"
    "opened: nothing is sent.\n"
    "\n"
    "Options (before the command):\n"
    "  --device PATH     the controller's tty (default: the first FTDI USB serial converter)\n"
    "  --simulate        talk to the built-in controller simulator instead\n"
    "  --separator S     the text between the commands of one line (default \"/\", for apply\n"
    "                    the file's)\n"
    "  --delimiter HEX   the bytes that end every line, as hexadecimal pairs: 0D (CR, the\n"
    "                    default; for apply the file's), 0D0A (CR LF), 03 (ETX), \"\" (none);\n"
    "                    at most 31 bytes\n"
    "  --json            print one JSON object per line: {\"sent\":...,\"reply\":...,\n"
    "                    \"match\":...}; the strings hold the line's bytes, control bytes and\n"
    "                    bytes above 0x7E escaped as \\u00XX (the byte's value)\n"
    "  --dry-run         print the lines without opening any device\n"
    "  --settings-dir DIR\n"
    "                    the settings folder for FILE names without '/'\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Every line sent waits for the controller's echo, which is checked as the panel checks it;\n"
    "the next line goes only after a matching echo. Without --json each line prints as\n"
    "\"sent: LINE  reply: REPLY  ok\", or MISMATCH with the first parts that differ, or\n"
    "TIME-OUT; control bytes show as (CR), (LF), ... The tty is opened for kr7ctl alone, so\n"
    "a panel holding the controller makes kr7ctl fail as busy.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  bad arguments, or a value that cannot be sent (nothing was sent)\n"
    "  2  no controller: no device, busy with another program, no permission, or no\n"
    "     identification within 0.3 s\n"
    "  3  an echo did not match the line sent\n"
    "  4  an echo did not come within 0.6 s, or the device went away\n";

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

// A number as an entry of the panel keeps it: digits with at most one '.', after an optional
// '-'. Anything else (an exponent, a '+', a second '-') would be read differently by the entry
// rules, so it is refused rather than counted as something the user did not write.
bool IsPlainNumber(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    bool digit = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// "1.5ms" -> the number's text and the unit's text.
std::pair<std::string_view, std::string_view> SplitUnit(std::string_view word) {
    const size_t end = word.find_first_not_of("0123456789.-");
    if (end == std::string_view::npos) return {word, {}};
    return {word.substr(0, end), word.substr(end)};
}

// A time with its unit: true for ms, false for us; nothing for another unit or none.
std::optional<bool> TimeUnitIsMsec(std::string_view unit) {
    const std::string u = Lower(unit);
    if (u == "ms") return true;
    // "us", and the micro sign or the Greek mu in UTF-8.
    if (u == "us" || u == "\xc2\xb5s" || u == "\xce\xbcs") return false;
    return std::nullopt;
}

std::optional<int> ChannelOf(std::string_view word) {
    static const std::map<std::string, int> names = {
        {"0", 0},      {"1", 1},      {"2", 2},      {"3", 3},    {"4", 4},
        {"camera", 0}, {"laser1", 1}, {"laser2", 2}, {"aux1", 3}, {"aux2", 4}};
    const auto found = names.find(Lower(word));
    if (found == names.end()) return std::nullopt;
    return found->second;
}

const char *const ChannelNames[5] = {"camera", "laser1", "laser2", "aux1", "aux2"};

// Five characters '0' or '1', AUX 2 first and the camera last, as in the O command.
std::optional<std::array<bool, 5>> OutputMaskOf(std::string_view word) {
    if (word.size() != 5 || word.find_first_not_of("01") != std::string_view::npos)
        return std::nullopt;
    std::array<bool, 5> on{};
    for (size_t channel = 0; channel < 5; ++channel)
        on[channel] = word[4 - channel] == '1';
    return on;
}

// --delimiter: hexadecimal pairs, read as the settings file's delimiter, but only when every
// pair is one (the file's reading ends quietly at the first pair that is not) and none is 00.
std::optional<std::string> DelimiterOfHex(std::string_view hex, std::string &error) {
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != hex.npos) {
        error = "--delimiter takes hexadecimal pairs, such as 0D or 0D0A";
        return std::nullopt;
    }
    if (hex.size() / 2 > MaxDelimiterBytes) {
        error = "--delimiter holds at most " + std::to_string(MaxDelimiterBytes) + " bytes";
        return std::nullopt;
    }
    const std::string delimiter = DecodeDelimiterHex(hex).Delimiter;
    if (delimiter.size() != hex.size() / 2) {
        error = "--delimiter cannot hold the byte 00";
        return std::nullopt;
    }
    return delimiter;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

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

// The frequency mode, or the reason a frequency cannot go out. A negative frequency would be
// sent by the panel's entries (they test no sign) but means nothing to the controller, so a
// tool that is asked for one refuses it.
std::string FrequencyRefusalOf(const TimingValues &values) {
    if (values.Mode == FrequencyMode::Ext) return {};
    if (values.CameraFreqMilliHz.Negative()) return "negative frequency";
    if (CheckFrequency(values) != FrequencyRefusal::None)
        return "frequency does not fit in 32 bits of millihertz";
    return {};
}

std::string ChannelRefusalOf(const TimingValues &values, int channel) {
    const ChannelRefusal refusal = CheckChannel(values, channel);
    if (refusal == ChannelRefusal::None) return {};
    return std::string(ChannelNames[channel]) + ": " + std::string(RefusalText(refusal));
}

CtlPlan PlanApply(CtlPlan plan, const std::vector<std::string> &words, const CtlOptions &options) {
    std::optional<std::string> file;
    std::optional<std::array<bool, 5>> outputs;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string_view word = words[i];
        std::optional<std::string> mask;
        if (word == "--outputs") {
            if (i + 1 == words.size()) return Refused(plan, "apply: --outputs needs a MASK");
            mask = words[++i];
        } else if (word.starts_with("--outputs=")) {
            mask = std::string(word.substr(10));
        } else if (word.starts_with("--") || file) {
            return Refused(plan, "apply: unexpected " + Quoted(word));
        } else {
            file = std::string(word);
            continue;
        }
        outputs = OutputMaskOf(*mask);
        if (!outputs)
            return Refused(plan, "apply: --outputs takes five characters 0 or 1, such as 00011");
    }
    if (!file || file->empty()) return Refused(plan, "apply needs a settings FILE");

    // A bare name is one of the settings files of the panel's folder.
    fs::path path = *file;
    if (file->find('/') == std::string::npos)
        path = ChooseSettingsFolder(RunningProgramFolder(), options.SettingsDir) / *file;
    std::optional<std::string> content;
    try {
        content = ReadFileBytes(path);
    } catch (const SettingsFileError &error) {
        return Refused(plan, "apply: " + EnglishText(error, path.native()));
    }
    // The panel loads defaults from a missing file; a tool that was given a name that is not
    // there must not send them to the controller instead.
    if (!content) return Refused(plan, "apply: no settings file " + Quoted(path.native()));

    const SettingsValues values = ReadSettingsValues(SettingsLines::Parse(*content));
    TimingValues timing = TimingValuesOf(values);
    if (outputs) timing.OutputOn = *outputs;

    std::vector<std::string> refusals;
    if (std::string why = FrequencyRefusalOf(timing); !why.empty()) refusals.push_back(why);
    for (int channel = 0; channel < 5; ++channel)
        if (std::string why = ChannelRefusalOf(timing, channel); !why.empty())
            refusals.push_back(why);
    if (!refusals.empty()) {
        std::string error = "apply: " + path.native() + " cannot be sent: ";
        for (size_t i = 0; i < refusals.size(); ++i)
            error += (i ? "; " : "") + refusals[i];
        return Refused(plan, error);
    }
    const std::string separator = options.Separator.value_or(values.Separator);
    const std::string delimiter = options.Delimiter.value_or(values.Delimiter);
    for (const std::vector<std::string> &commands : WholeTimingCommands(timing))
        plan.Lines.push_back(JoinCommandList(commands, separator, delimiter));
    return plan;
}

CtlPlan PlanFreq(CtlPlan plan, const std::vector<std::string> &words, const CtlOptions &options) {
    const char *const usage = "freq takes one VALUE with its unit, such as 59.94Hz or 2.5kHz";
    if (words.size() != 2) return Refused(plan, usage);
    const auto [number, unit] = SplitUnit(words[1]);
    TimingValues values;
    if (Lower(unit) == "hz")
        values.Mode = FrequencyMode::Hz;
    else if (Lower(unit) == "khz")
        values.Mode = FrequencyMode::KHz;
    else
        return Refused(plan, usage);
    if (!IsPlainNumber(number)) return Refused(plan, usage);
    values.CameraFreqMilliHz = FrequencyCountOfEntry(number, values.Mode);
    if (std::string why = FrequencyRefusalOf(values); !why.empty())
        return Refused(plan, "freq " + words[1] + ": " + why);
    plan.Lines.push_back(
        JoinCommandList(FrequencyEntryCommands(values), Separator(options), Delimiter(options)));
    return plan;
}

CtlPlan PlanExt(CtlPlan plan, const std::vector<std::string> &words, const CtlOptions &options) {
    const char *const usage = "ext takes a DIVIDER 1/1, 1/2 or 1/4 and an EDGE rising or falling";
    if (words.size() != 3) return Refused(plan, usage);
    static const std::map<std::string, int32_t> dividers = {{"1/1", 0}, {"1/2", 1}, {"1/4", 2}};
    const auto divider = dividers.find(words[1]);
    const std::string edge = Lower(words[2]);
    if (divider == dividers.end() || (edge != "rising" && edge != "falling"))
        return Refused(plan, usage);
    TimingValues values;
    values.Mode = FrequencyMode::Ext;
    // The external clock items: the three dividers on the rising edge, then on the falling one.
    values.ExtClkDivIndex = divider->second + (edge == "falling" ? 3 : 0);
    plan.Lines.push_back(
        JoinCommandList(ExtClockCommands(values), Separator(options), Delimiter(options)));
    return plan;
}

CtlPlan PlanPulse(CtlPlan plan, const std::vector<std::string> &words, const CtlOptions &options) {
    const char *const usage =
        "pulse takes a CHANNEL (0-4, camera, laser1, laser2, aux1, aux2), a DELAY and a WIDTH, "
        "each with its unit ms or us, such as: pulse laser1 1.5ms 10us";
    if (words.size() != 4) return Refused(plan, usage);
    const std::optional<int> channel = ChannelOf(words[1]);
    const auto [delay, delayUnit] = SplitUnit(words[2]);
    const auto [width, widthUnit] = SplitUnit(words[3]);
    const std::optional<bool> delayMsec = TimeUnitIsMsec(delayUnit);
    const std::optional<bool> widthMsec = TimeUnitIsMsec(widthUnit);
    if (!channel || !delayMsec || !widthMsec || !IsPlainNumber(delay) || !IsPlainNumber(width))
        return Refused(plan, usage);
    TimingValues values;
    const auto ch = static_cast<size_t>(*channel);
    values.ChannelDelay[ch] = DelayCountOfEntry(delay, *delayMsec);
    values.PulsWidth[ch] = WidthCountOfEntry(width, *widthMsec);
    const std::string what = "pulse " + words[1] + " " + words[2] + " " + words[3] + ": ";
    // The panel keeps a negative width (its end then lies before its start); asked for one, a
    // tool refuses it like a negative delay.
    if (width.starts_with('-')) return Refused(plan, what + "negative width");
    if (!StorableWidth(values.PulsWidth[ch]))
        return Refused(plan, what + "width does not fit in 32 bits");
    if (std::string why = ChannelRefusalOf(values, *channel); !why.empty())
        return Refused(plan, what + why);
    plan.Lines.push_back(
        JoinCommandList(ChannelCommands(values, *channel), Separator(options), Delimiter(options)));
    return plan;
}

CtlPlan PlanOutputs(CtlPlan plan, const std::vector<std::string> &words,
                    const CtlOptions &options) {
    const std::optional<std::array<bool, 5>> mask =
        words.size() == 2 ? OutputMaskOf(words[1]) : std::nullopt;
    if (!mask)
        return Refused(plan, "outputs takes a MASK of five characters 0 or 1 (AUX 2 first, the "
                             "camera last), such as 00011");
    TimingValues values;
    values.OutputOn = *mask;
    plan.Lines.push_back(
        JoinCommandList(OutputMaskCommands(values), Separator(options), Delimiter(options)));
    return plan;
}

CtlPlan PlanSend(CtlPlan plan, const std::vector<std::string> &words, const CtlOptions &options) {
    if (words.size() != 2) return Refused(plan, "send takes one LINE (quote it)");
    const std::string &line = words[1];
    // A line break would make two lines with two echoes out of one.
    if (line.find_first_of("\r\n") != std::string::npos)
        return Refused(plan, "send: LINE cannot hold a CR or LF");
    // The identification reply is never taken as an echo: its wait would only time out.
    std::string_view trimmed = line;
    while (!trimmed.empty() && IsBlank(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && IsBlank(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed == "V") return Refused(plan, "send: use identify to send V");
    std::string sent = line + Delimiter(options);
    if (sent.size() > static_cast<size_t>(TRsComm::SndBufSize))
        return Refused(plan, "send: a line holds at most " + std::to_string(TRsComm::SndBufSize) +
                                 " bytes with its delimiter");
    plan.Lines.push_back(std::move(sent));
    return plan;
}

} // namespace

CtlArguments ReadCtlArguments(int argc, char **argv) {
    CtlArguments a;
    std::optional<std::string> delimiterHex;
    int i = 1;
    for (; i < argc && a.Error.empty(); ++i) {
        const std::string_view arg = argv[i];
        // The value of an option written "NAME VALUE" or "NAME=VALUE".
        const auto valueOf = [&](std::string_view name) -> std::optional<std::string> {
            if (arg == name) {
                if (i + 1 < argc) return std::string(argv[++i]);
                a.Error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
                return std::string(arg.substr(name.size() + 1));
            return std::nullopt;
        };
        if (!arg.starts_with("-")) break; // the command
        if (arg == "--help") {
            a.Options.Help = true;
        } else if (arg == "--version") {
            a.Options.Version = true;
        } else if (arg == "--simulate") {
            a.Options.Simulate = true;
        } else if (arg == "--json") {
            a.Options.Json = true;
        } else if (arg == "--dry-run") {
            a.Options.DryRun = true;
        } else if (auto device = valueOf("--device")) {
            if (device->empty()) a.Error = "--device needs a path";
            a.Options.Device = std::move(*device);
        } else if (auto separator = valueOf("--separator")) {
            a.Options.Separator = std::move(*separator);
        } else if (auto hex = valueOf("--delimiter")) {
            delimiterHex = std::move(*hex);
        } else if (auto folder = valueOf("--settings-dir")) {
            if (folder->empty()) a.Error = "--settings-dir needs a folder";
            a.Options.SettingsDir = std::move(*folder);
        } else if (a.Error.empty()) {
            a.Error = "unknown option " + std::string(arg);
        }
    }
    for (; i < argc; ++i)
        a.Command.emplace_back(argv[i]);
    if (!a.Error.empty()) return a;
    if (a.Options.Simulate && a.Options.Device) {
        a.Error = "--device and --simulate exclude each other";
    } else if (delimiterHex) {
        a.Options.Delimiter = DelimiterOfHex(*delimiterHex, a.Error);
    } else if (a.Command.empty() && !a.Options.Help && !a.Options.Version) {
        a.Error = "no COMMAND given";
    }
    return a;
}

CtlPlan PlanCtlCommand(const std::vector<std::string> &words, const CtlOptions &options,
                       bool inBatch) {
    CtlPlan plan;
    if (words.empty()) return Refused(plan, "no COMMAND given");
    const std::string &name = words[0];
    static const std::map<std::string, CtlCommand> commands = {
        {"identify", CtlCommand::Identify}, {"apply", CtlCommand::Apply},
        {"freq", CtlCommand::Freq},         {"ext", CtlCommand::Ext},
        {"pulse", CtlCommand::Pulse},       {"outputs", CtlCommand::Outputs},
        {"off", CtlCommand::Off},           {"send", CtlCommand::Send},
        {"batch", CtlCommand::Batch},       {"monitor", CtlCommand::Monitor}};
    const auto found = commands.find(name);
    if (found == commands.end()) return Refused(plan, "unknown command " + Quoted(name));
    plan.Command = found->second;
    const auto noArguments = [&] {
        return words.size() == 1 ? plan : Refused(plan, name + " takes no arguments");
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
        plan.Follow = words.size() == 2 && words[1] == "--follow";
        if (words.size() > 1 && !plan.Follow)
            return Refused(plan, "monitor takes no arguments but --follow");
        return plan;
    case CtlCommand::Apply:
        return PlanApply(plan, words, options);
    case CtlCommand::Freq:
        return PlanFreq(plan, words, options);
    case CtlCommand::Ext:
        return PlanExt(plan, words, options);
    case CtlCommand::Pulse:
        return PlanPulse(plan, words, options);
    case CtlCommand::Outputs:
        return PlanOutputs(plan, words, options);
    case CtlCommand::Off:
        if (words.size() != 1) return noArguments();
        plan.Lines.push_back(
            JoinCommandList({AllOffCommand}, Separator(options), Delimiter(options)));
        return plan;
    case CtlCommand::Send:
        return PlanSend(plan, words, options);
    }
    return plan;
}

std::vector<std::string> SplitBatchLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string> words;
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
        words.emplace_back(line.substr(start, i - start));
        skipBlanks();
        if (words.size() == 1 && words[0] == "send") {
            std::string_view rest = line.substr(i);
            while (!rest.empty() && IsBlank(rest.back()))
                rest.remove_suffix(1);
            if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') &&
                rest.back() == rest.front())
                rest = rest.substr(1, rest.size() - 2);
            words.emplace_back(rest);
            break;
        }
    }
    return words;
}
