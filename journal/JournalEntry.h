#pragma once
// One entry of the journal: a line sent to the controller with its echo, or a change of the
// connection, with its time and who asked for it. Standard library only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using JournalClock = std::chrono::system_clock;

// Who asked for a line. The program that writes the journal is named in every entry apart from
// this (the program column); the source says on whose behalf it sent the line.
struct JournalSource {
    enum class Kind {
        None,      // not a line, or not known
        Operator,  // the operator in the panel's window
        Script,    // a program on the session bus (kr7ctl through the panel among them)
        Reconnect, // the panel's automatic reconnect (every output off)
        Program,   // the writing program itself, on its own account (kr7ctl with the device)
    };
    Kind Who = Kind::None;
    std::string Program;   // a script's program name (empty: not known); Program: its own name
    int64_t ProcessId = 0; // a script's process id (0: not known)

    friend bool operator==(const JournalSource &, const JournalSource &) = default;
};

enum class JournalEvent {
    Sent,          // a line handed to the link, its echo awaited
    Connected,     // the controller identified itself on a new connection
    Dropped,       // an open connection ended by itself (no identification, echoes, unplugged)
    Closed,        // the program ended its connection (the operator, the program closing)
    ConnectFailed, // a connect could not open the device (busy with another program, ...)
    Received,      // the controller sent a line that answers no line awaiting its echo
    Lost,          // entries that could not be written (their count and time span in the note)
};

enum class JournalEcho {
    NotApplicable, // not a sent line
    Match,
    Mismatch,
    None, // the connection ended, or the program did, before the echo came
};

struct JournalEntry {
    JournalClock::time_point Time; // when the line was handed to the link, or the event came
    JournalEvent Event = JournalEvent::Sent;
    JournalSource Source;
    // The device path the link opened; the writer records the controller's stable name.
    std::string Device;
    // The line as sent (delimiter included), the identification line, a line received.
    std::string Line;
    JournalEcho Echo = JournalEcho::NotApplicable;
    std::string Reply;
    std::string Note; // English: a cause, the parts of a mismatch
};

// The notes of a line typed into the panel's command-line panel, which goes out with no echo
// awaited, and of its echo when one comes back: the timing rebuilt from the journal knows them
// by these words, so that what such a line did is told as typed and unchecked.
inline constexpr std::string_view TypedLineNote = "sent as typed, no echo awaited";
inline constexpr std::string_view TypedEchoNote = "echo of a typed line";

// The words of the journal's columns. The files, kr7ctl and scripts read them.
std::string_view EventWord(JournalEvent event);
std::optional<JournalEvent> EventOfWord(std::string_view word);
std::string_view EchoWord(JournalEcho echo);
std::optional<JournalEcho> EchoOfWord(std::string_view word);
// "operator", "reconnect", "script", "script busctl[4242]", "script [4242]", or the writing
// program's own name ("kr7ctl"); empty for Kind::None.
std::string SourceText(const JournalSource &source);
std::optional<JournalSource> SourceOfText(std::string_view text);
// "kr7panel[1234]"; and back.
std::string ProgramText(std::string_view program, int64_t processId);
bool ReadProgramText(std::string_view text, std::string &program, int64_t &processId);
