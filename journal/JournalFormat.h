#pragma once
// The journal's lines: tab-separated text, one entry a line, every byte outside printable ASCII
// escaped, so that grep, awk and a spreadsheet read the files and no byte of a line (a CR, a
// tab, a code page 932 byte) can break a line or a column. The times: ISO 8601 in local time
// with its offset and milliseconds, and the TIME forms kr7ctl reads. Standard library and POSIX
// only.
#include "journal/JournalEntry.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Milliseconds since 1970-01-01 00:00 UTC.
using JournalMs = int64_t;
JournalMs MsOf(JournalClock::time_point time);

// "2024-05-01T14:03:07.123+02:00": the local time of the moment (the TZ of the process) with
// its offset from UTC, to the millisecond.
std::string JournalTimeText(JournalMs ms);
// A time in exactly that form, read back; nothing for any other text.
std::optional<JournalMs> ReadJournalTime(std::string_view text);

// A TIME as kr7ctl takes it: the journal's own form; a date and a time of day with 'T' or a
// blank between, seconds and a fraction (any number of digits after '.' or ',', cut to the
// millisecond) optional, followed (a blank may come first) by an offset Z, +HH, +HHMM or
// +HH:MM, or by nothing for local time (`stat -c %y` and `date --iso-8601=ns` print such
// forms); a date alone (its local midnight); HH:MM[:SS[.FRACTION]] alone (that time today, local,
// `now` telling the day); @SECONDS[.FRACTION] since 1970 UTC (`date +%s`, `stat -c %Y`). Nothing,
// with `error` saying why in English, for anything else or a date or time that does not exist.
std::optional<JournalMs> ReadTimeArgument(std::string_view text, JournalMs now, std::string &error);

// A day of the calendar.
struct JournalDate {
    int Year = 1970, Month = 1, Day = 1;
    friend auto operator<=>(const JournalDate &, const JournalDate &) = default;
};
// The local date of a moment.
JournalDate LocalDateOf(JournalMs ms);
// The date `days` days after `date` (before, for a negative count).
JournalDate DaysAfter(const JournalDate &date, int days);
// "2024-05-01".
std::string DateText(const JournalDate &date);

// Bytes as a field: '\' as "\\", tab, LF and CR as "\t", "\n", "\r", every other byte below
// 0x20 and every byte from 0x7F on as "\xHH". And back; nothing for an escape that is none of
// these (a damaged line).
std::string EscapeField(std::string_view bytes);
std::optional<std::string> UnescapeField(std::string_view text);

// The first line of every file: the names of the columns.
inline constexpr char JournalHeader[] =
    "time\tprogram\tevent\tsource\tdevice\tline\techo\treply\tnote";
inline constexpr std::size_t JournalColumns = 9;
// A field holds at most this many bytes before escaping; a longer one (a controller that sent
// kilobytes without a CR) is cut and the note says so, so that every line stays short; a note
// too long itself is cut before what it tells of the cuts, and tells its own cut too.
inline constexpr std::size_t MaxFieldBytes = 512;

// An entry as its line, '\n' at its end: written by `programText` ("kr7panel[1234]"), about the
// controller `device` (its stable name, as the writer names it).
std::string JournalLineOf(const JournalEntry &entry, std::string_view programText,
                          std::string_view device);

// One entry as read back from the journal.
struct JournalRecord {
    JournalMs Time = 0;
    std::string TimeText; // as written: the writer's local time and offset
    std::string Program;  // the program that wrote it: "kr7panel", "kr7ctl"
    int64_t ProcessId = 0;
    JournalEvent Event = JournalEvent::Sent;
    JournalSource Source;
    std::string Device;
    std::string Line;
    JournalEcho Echo = JournalEcho::NotApplicable;
    std::string Reply;
    std::string Note;
    std::string Stored; // the line as it stands in the file, without its '\n'
    // The writer, as one word: program and process id ("kr7panel[1234]").
    std::string Writer() const { return ProgramText(Program, ProcessId); }
};

// One line of a file (without its '\n'); nothing when it is not a whole entry.
std::optional<JournalRecord> ReadJournalLine(std::string_view line);

// A file's content read. A last line without its '\n' was being written when its writer ended
// (or is being written now): it is left out (Unfinished). A line that is not a whole entry is
// left out and counted; when a writer that died in the middle of a line left a piece of it
// before the next writer's whole entry, that entry is read from where it begins.
struct JournalText {
    std::vector<JournalRecord> Records; // in the order of the file
    int Unreadable = 0;
    bool Unfinished = false;
};
JournalText ReadJournalText(std::string_view content);
