#pragma once
// Settings files on disk: reading, the safe replacement with its backup, the last-file record,
// and the summary that the file list shows. Standard library and POSIX only.
#include "settings/SettingsLines.h"
#include "timing/Translatable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Settings files are a few hundred bytes; anything beyond this is refused rather than read
// into memory.
inline constexpr std::size_t MaxSettingsFileBytes = 16 * 1024 * 1024;

// A settings file that cannot be read or saved. It keeps the facts, so that each front end can
// word them in its own language from the same error: what() is the English wording until a
// front end sets its own (SetText).
class SettingsFileError : public std::runtime_error {
  public:
    enum class Operation { Read, Save };
    // The errno of the failed call. EISDIR: a folder stands at the path; EFBIG: the file is
    // larger than a settings file may be; NotRegularFile: something other than a regular file
    // or folder (a FIFO, a device) stands at the path.
    static constexpr int NotRegularFile = 0;

    SettingsFileError(Operation operation, std::filesystem::path path, int error);

    Operation WhatFailed() const { return Op; }
    const std::filesystem::path &Path() const { return FilePath; }
    int Errno() const { return Error; }

    const char *what() const noexcept override { return Text.c_str(); }
    void SetText(std::string text) { Text = std::move(text); }

  private:
    Operation Op;
    std::filesystem::path FilePath;
    int Error;
    std::string Text;
};

// The error in words, with the path as `shownPath` (the front end decides how a path that is
// not valid UTF-8 is shown). English: "Cannot save "PATH": REASON". Japanese, as the window
// shows it: "設定ファイルを保存できません。" (or "…読み出せません。"), the path and the reason on
// lines of their own; errors other than the common ones give the system's own text.
std::string EnglishText(const SettingsFileError &error, std::string_view shownPath);
std::string JapaneseText(const SettingsFileError &error, std::string_view shownPath);
// The Japanese text through `translation` (context "SettingsFile"), as the window shows it in
// its language.
std::string OperatorText(const SettingsFileError &error, std::string_view shownPath,
                         const TextTranslation &translation);

// The whole content of a regular file; nullopt when no regular file exists at `path`: nothing
// there, or a folder or other non-regular file, which a load treats like a missing file. Throws
// SettingsFileError when the file exists but cannot be read (no permission, larger than
// MaxSettingsFileBytes, a read error). Never blocks on a FIFO or device.
std::optional<std::string> ReadFileBytes(const std::filesystem::path &path);

// Replaces the file at `path` by `content` so that `path` is never missing or half-written:
// the content goes to a temporary file in the same folder and is flushed to disk; then, if
// `path` exists, the old backup (BackupPathOf) is deleted and the current file becomes the
// backup (a hard link, falling back to a rename), and the temporary file is renamed onto `path`.
// The new file takes the old file's permission bits. Any failure before that final rename
// leaves `path` as it was, removes the temporary file and throws SettingsFileError; so does an
// existing `path` that is not a regular file. Failures to delete the old backup or to make the
// new one are ignored. A `path` that is its own backup name (X.BAK) gets no backup rather than
// being deleted. Stale temporaries in the folder are removed first
// (RemoveStaleTemporaries).
void WriteSettingsFileSafely(const std::filesystem::path &path, std::string_view content);

// Removes the temporary files that saves into `folder` left behind when the program was killed
// or crashed during a save: hidden regular files named as a save names them (the file's name,
// ".tmp-", a process id and a number), whose process is not running, or is this one while none
// of its saves runs. A temporary that a running save may still write is never touched; nor is
// any other file. Failures are ignored.
void RemoveStaleTemporaries(const std::filesystem::path &folder);

// `path` with the extension (from the last '.' after the last '/') replaced by ".BAK", or
// ".BAK" appended when there is none.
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
