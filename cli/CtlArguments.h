#pragma once
// kr7ctl's arguments: the options, and each command turned into the command lines it sends.
// The texts, counts and refusals come from the shared rules (timing/, protocol/, settings/);
// this file only reads the words of a command line or of a batch line.
#include "platform/OptionTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses. Each says what reached the controller (see CtlUsage).
enum CtlExit {
    ExitDone = 0,
    ExitBadArguments = 1, // bad arguments or a line that cannot be sent: that command sent nothing
    ExitNoController = 2, // no device, not a tty, busy, no permission, no identification
    ExitEchoMismatch = 3,
    ExitEchoLost = 4,     // echo time-out or the device went away
    ExitOutputFailed = 5, // standard output could not be written
};
// Ended by a signal: 128 + its number, as shells report a program that a signal ended.
constexpr int ExitBySignal(int signal) {
    return 128 + signal;
}

struct CtlOptions {
    std::optional<std::string> Device; // --device PATH
    bool Simulate = false;
    std::optional<std::string> Separator; // --separator S: overrides "/" or the file's
    std::optional<std::string> Delimiter; // --delimiter HEX, decoded: overrides CR or the file's
    bool Json = false;
    bool DryRun = false;
    bool Panel = false;      // --panel: only through a running panel
    bool NoPanel = false;    // --no-panel: never through a running panel
    std::string SettingsDir; // --settings-dir DIR; empty: the usual settings folder
    bool Help = false;
    bool Version = false;
};

// The words of one command: its name and arguments, options of the command among them.
struct CtlWords {
    std::vector<std::string> Words;
    // Words from this index on are never options: "--" stood before them.
    std::size_t FirstPlain = NoPlainWords;
};

struct CtlArguments {
    CtlOptions Options;
    CtlWords Command;  // the command word and its arguments
    std::string Error; // not empty: the arguments cannot be used
};

// Reads the options, which may stand before, among or after the command's words, as
// "--name VALUE" or "--name=VALUE"; "--" ends them. The options of a command (apply's
// --outputs, monitor's --follow) stay among its words, read with them by the same reader. A word
// beginning with '-' and a digit or '.' is a negative number, not an option.
CtlArguments ReadCtlArguments(int argc, char **argv);

enum class CtlCommand {
    Identify,
    Apply,
    Freq,
    Ext,
    Pulse,
    Outputs,
    Off,
    Send,
    Batch,
    Monitor,
    Status,
    // Through a running panel only: the values they set are relative to delays that the panel
    // holds and the controller cannot report.
    Width,
    Piv,
    Dt,
    PivTiming,
    Journal,
};

// journal's times, read: milliseconds since 1970-01-01 00:00 UTC.
struct CtlJournalQuery {
    std::optional<int64_t> Since; // entries at or after it
    std::optional<int64_t> Until; // entries before it
    std::optional<int64_t> At;    // the timing held at that moment
};

// One command as it will run.
struct CtlPlan {
    CtlCommand Command = CtlCommand::Identify;
    // The lines to send, each joined, ended with its delimiter and passed by the line check
    // (protocol/LineCheck.h); none for identify, batch and monitor.
    std::vector<std::string> Lines;
    std::string Error;   // not empty: refused; nothing may be sent
    std::string Note;    // not empty: told on standard error (where apply found its file)
    bool Follow = false; // monitor --follow: wait for the controller across its absences
    // The same request as calls of a running panel's methods, each the method's name and its
    // arguments as text (the panel's interface says their types); none for send, which cannot
    // go through a panel, and for identify, batch, monitor and status.
    std::vector<std::vector<std::string>> PanelCalls;
    CtlJournalQuery Journal; // journal: what to print
    // Not empty: the command goes through a running panel only (it has no Lines), and this says
    // why, for the message that no panel holds the controller.
    std::string PanelOnly;
};

// The plan of one command (words.Words[0] is its name). In a batch, batch and monitor are
// refused, and so are kr7ctl's own options. `apply` reads its settings file here, so that a file
// that cannot be used refuses the command before any device is opened; `journal` reads its
// times here, a time of day alone as one of today.
CtlPlan PlanCtlCommand(const CtlWords &words, const CtlOptions &options, bool inBatch);

// The words of one batch line: split at blanks, except that after "send" the rest of the line is
// the raw line, with one pair of enclosing quotes (' or ") removed. A line ending in CR (a file
// with CR LF line ends) loses that CR. A word "--" ends the options of the line. Nothing for a
// blank line or a comment (first non-blank character '#').
CtlWords SplitBatchLine(std::string_view line);

// The --help text, its options told by the table that reads them, and the short usage that follows
// an error.
const char *CtlUsage();
extern const char CtlShortUsage[];
