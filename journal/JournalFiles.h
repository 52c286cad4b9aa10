#pragma once
// Where the journal lives and its files: one file a day, named by the local date of its
// entries, appended to by every program of the user at once; the old ones removed; all of them
// read back. Standard library and POSIX only.
#include "journal/JournalFormat.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// $XDG_STATE_HOME/kr7panel, or ~/.local/state/kr7panel when XDG_STATE_HOME is unset, empty or
// relative; empty when no home folder is known.
std::filesystem::path UserJournalFolder();

// "journal-2024-05-01.tsv", and the date of such a name.
std::string DayFileName(const JournalDate &date);
std::optional<JournalDate> DateOfDayFileName(const std::string &name);

struct DayFile {
    JournalDate Date;
    std::filesystem::path Path;
    std::uintmax_t Bytes = 0;
};
// The day files of `folder`, oldest first; empty when it is missing or cannot be listed.
std::vector<DayFile> ListDayFiles(const std::filesystem::path &folder);

// How long the journal keeps its files: the day of the newest entry and the 89 days before it;
// and at most this many bytes in all (the newest day's file is kept whatever its size).
inline constexpr int KeepDays = 90;
inline constexpr std::uintmax_t MaxJournalBytes = 256ull * 1024 * 1024;
// Removes the day files older than `KeepDays` before `today`, then the oldest ones while all
// of them together hold more than `maxBytes` (never the file of `today` or a later day), and
// the temporary files a writer that died while making a day file left behind. Several programs
// may do this at once: a file already gone is no error. Returns how many were removed.
int RemoveOldDayFiles(const std::filesystem::path &folder, const JournalDate &today,
                      std::uintmax_t maxBytes = MaxJournalBytes);

// Opens the day file at `path` for appending (O_APPEND: each write of a whole line lands whole
// at the end, whoever else appends), making the folder (mode 0700) and the file (mode 0600,
// its first line the column names) when missing. A file made here appears with its first line
// in one step (it is linked in complete), so that no other writer's entry comes before it.
// Returns the descriptor, or -1 with `error` set.
int OpenDayFile(const std::filesystem::path &path, std::error_code &error);

// Every entry from `from` to before `to` (milliseconds; either may be left out), sorted by time,
// ties in the order read. The files from the day before `from` on are read: a writer in another
// time zone or at midnight may have put an entry into the previous day's file, and the entry
// that tells of a gap carries the time the gap began in the file of the day writing worked
// again. Files that cannot be read and lines that are not whole entries are told in `problems`
// (English, one a file).
std::vector<JournalRecord> ReadJournal(const std::filesystem::path &folder,
                                       std::optional<JournalMs> from, std::optional<JournalMs> to,
                                       std::vector<std::string> &problems);
