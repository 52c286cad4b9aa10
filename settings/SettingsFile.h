#pragma once
// Settings files on disk: reading, the safe replacement with its backup, the last-file record,
// and the summary that the file list shows. Standard library and POSIX only.
#include "settings/SettingsLines.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Settings files are a few hundred bytes; anything beyond this is refused rather than read
// into memory.
inline constexpr std::size_t MaxSettingsFileBytes = 16 * 1024 * 1024;

// The whole content of a regular file; nullopt when nothing exists at `path`. Throws
// std::runtime_error naming the file and the reason when it exists but cannot be read (no
// permission, a folder or other non-regular file, larger than MaxSettingsFileBytes, a read
// error). Never blocks on a FIFO or device.
std::optional<std::string> ReadFileBytes(const std::filesystem::path &path);

// Replaces the file at `path` by `content` so that `path` is never missing or half-written:
// the content goes to a temporary file in the same folder and is flushed to disk; then, if
// `path` exists, the old backup (BackupPathOf) is deleted and the current file becomes the
// backup (a hard link, falling back to a rename), and the temporary file is renamed onto `path`.
// The new file takes the old file's permission bits. Any failure before that final rename
// leaves `path` as it was, removes the temporary file and throws std::runtime_error naming the
// file and the reason; so does an existing `path` that is not a regular file. Failures to delete
// the old backup or to make the new one are ignored. A `path` that is its own backup name
// (X.BAK) gets no backup rather than being deleted.
void WriteSettingsFileSafely(const std::filesystem::path &path, std::string_view content);

// `path` with the extension (from the last '.' after the last '/', '\\' or ':') replaced by
// ".BAK", or ".BAK" appended when there is none.
std::filesystem::path BackupPathOf(const std::filesystem::path &path);

inline constexpr const char *LastFileRecordName = "LASTFNM.DAT";

// The content of LASTFNM.DAT: the name cut to 255 bytes and one NUL, no line end.
std::string LastFileRecord(std::string_view namePart);

// Replaces `folder`/LASTFNM.DAT by LastFileRecord(namePart), atomically; failures are ignored.
void WriteLastFileRecord(const std::filesystem::path &folder, std::string_view namePart);

// The name in `folder`/LASTFNM.DAT: its first 256 bytes up to the first NUL; "" when the file
// is missing or unreadable.
std::string ReadLastFileName(const std::filesystem::path &folder);

// What the file list shows of one settings file.
struct FileSummary {
    std::string Freq;
    int32_t FreqUnit;                 // 1 kHz, 2 external clock, any other value Hz
    int32_t ExtClkDiv;                // 0..5
    std::array<std::string, 5> Delay; // camera, laser 1, laser 2, AUX 1, AUX 2
    std::array<int32_t, 5> DelayUnit; // nonzero: microseconds
    std::string Title;
};

// Reads the summary keys with the file list's defaults: a missing text key gives its default
// (the camera delay "0", the other delays "10", the frequency "59.94", the title ""), a present
// one its value even when empty; a whole number that is missing or unreadable gives 0, and a
// divider index outside 0..5 gives 0.
FileSummary ReadFileSummary(const SettingsLines &lines);
