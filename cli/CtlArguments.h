#pragma once
// kr7ctl's arguments: the options, and each command turned into the command lines it sends.
// The texts, counts and refusals come from the shared rules (timing/, protocol/, settings/);
// this file only reads the words of a command line or of a batch line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses.
enum CtlExit {
    ExitDone = 0,
    ExitBadArguments = 1, // bad arguments or a value the controller cannot be sent
    ExitNoController = 2, // not found, busy, no permission, no identification within 0.3 s
    ExitEchoMismatch = 3,
    ExitEchoLost = 4, // echo time-out or the device went away
};

struct CtlOptions {
    std::optional<std::string> Device; // --device PATH
    bool Simulate = false;
    std::optional<std::string> Separator; // --separator S: overrides "/" or the file's
    std::optional<std::string> Delimiter; // --delimiter HEX, decoded: overrides CR or the file's
    bool Json = false;
    bool DryRun = false;
    std::string SettingsDir; // --settings-dir DIR; empty: the usual settings folder
    bool Help = false;
    bool Version = false;
};

struct CtlArguments {
    CtlOptions Options;
    std::vector<std::string> Command; // the command word and its arguments
    std::string Error;                // not empty: the arguments cannot be used
};

// Reads the options, which come before the command; everything from the first word that is not
// an option on is the command.
CtlArguments ReadCtlArguments(int argc, char **argv);

enum class CtlCommand { Identify, Apply, Freq, Ext, Pulse, Outputs, Off, Send, Batch, Monitor };

// One command as it will run.
struct CtlPlan {
    CtlCommand Command = CtlCommand::Identify;
    // The lines to send, each joined and ended with its delimiter; none for identify, batch and
    // monitor.
    std::vector<std::string> Lines;
    std::string Error;   // not empty: refused; nothing may be sent
    bool Follow = false; // monitor --follow: wait for the controller across its absences
};

// The plan of one command (words[0] is its name). In a batch, batch and monitor are refused.
// `apply` reads its settings file here, so that a file that cannot be used refuses the command
// before any device is opened.
CtlPlan PlanCtlCommand(const std::vector<std::string> &words, const CtlOptions &options,
                       bool inBatch);

// The words of one batch line: split at blanks, except that after "send" the rest of the line is
// the raw line, with one pair of enclosing quotes (' or ") removed. A line ending in CR (a file
// with CR LF line ends) loses that CR. Nothing for a blank line or a comment (first non-blank
// character '#').
std::vector<std::string> SplitBatchLine(std::string_view line);

// The --help text, and the short usage that follows an error.
extern const char CtlUsage[];
extern const char CtlShortUsage[];
