#include "settings/SettingsFile.h"

#include "settings/SettingsValues.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Operation = SettingsFileError::Operation;

[[noreturn]] void Fail(Operation operation, const fs::path &path, int error) {
    throw SettingsFileError(operation, path, error);
}

// Closes on scope exit unless released.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : Fd(fd) {}
    ~FileDescriptor() {
        if (Fd >= 0) ::close(Fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return Fd; }
    // Closes now and reports the result, as close can report a delayed write error.
    int Close() {
        const int result = ::close(Fd);
        Fd = -1;
        return result;
    }

  private:
    int Fd;
};

// Opens a regular file for reading without blocking on FIFOs or devices. -1 when there is
// none: with `notRegular` set when a folder or another kind of file stands at `path`, otherwise
// with errno set.
int OpenRegularForReading(const fs::path &path, struct stat &info, bool &notRegular) {
    notRegular = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A folder that cannot be opened (no permission) is still a folder.
        const int error = errno;
        struct stat what {};
        notRegular = ::stat(path.c_str(), &what) == 0 && !S_ISREG(what.st_mode);
        errno = error;
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        notRegular = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to `limit` bytes; false with errno set on a read error.
bool ReadUpTo(int fd, std::size_t limit, std::string &bytes) {
    char buffer[65536];
    while (bytes.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void SyncFolder(const fs::path &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

fs::path FolderOf(const fs::path &path) {
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A save writes its content to a hidden temporary file beside the file first:
// "." + the file's name (cut to 200 bytes, so the whole stays within the 255 bytes a name may
// have) + ".tmp-" + the process id + "-" + a number. Hidden and without the .CFG extension, so
// that a leftover never shows in the file list.
constexpr std::string_view TemporaryMark = ".tmp-";

std::string TemporaryName(const fs::path &path, pid_t pid, unsigned number) {
    return "." + path.filename().native().substr(0, 200) + std::string(TemporaryMark) +
           std::to_string(pid) + "-" + std::to_string(number);
}

// The decimal number that `digits` is made of, if it has 1 to 10 digits and nothing else.
std::optional<long long> Digits(std::string_view digits) {
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The process id that a name of the temporary pattern carries; 0 for any other name.
pid_t TemporaryOwner(std::string_view name) {
    const std::size_t dash = name.rfind('-');
    if (name.empty() || name.front() != '.' || dash == std::string_view::npos ||
        !Digits(name.substr(dash + 1)))
        return 0;
    const std::string_view front = name.substr(0, dash);
    const std::size_t pidStart = front.find_last_not_of("0123456789") + 1;
    const std::optional<long long> pid = Digits(front.substr(pidStart));
    const std::string_view stem = front.substr(0, pidStart);
    // At least one byte of the file's name between the leading '.' and the mark.
    if (!pid || *pid <= 0 || *pid > INT_MAX || stem.size() < 2 + TemporaryMark.size() ||
        !stem.ends_with(TemporaryMark))
        return 0;
    return static_cast<pid_t>(*pid);
}

bool ProcessRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The saves of this process that are running; while there are any, the temporaries that
// carry this process's id are left alone.
std::mutex SavesMutex;
int SavesRunning = 0; // guarded by SavesMutex

class RunningSave {
  public:
    RunningSave() {
        const std::lock_guard lock(SavesMutex);
        ++SavesRunning;
    }
    ~RunningSave() {
        const std::lock_guard lock(SavesMutex);
        --SavesRunning;
    }
    RunningSave(const RunningSave &) = delete;
    RunningSave &operator=(const RunningSave &) = delete;
};

// Writes `content` to a new temporary file beside `path` and flushes it; returns its path.
fs::path WriteTemporary(const fs::path &path, std::string_view content, const struct stat *old) {
    static std::atomic<unsigned> counter{0};
    const fs::path folder = FolderOf(path);
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder / TemporaryName(path, ::getpid(), counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) Fail(Operation::Save, path, errno);
    }
    FileDescriptor file(fd);
    if (old) ::fchmod(fd, old->st_mode & 07777);
    int error = 0;
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) error = errno;
    if (file.Close() != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        Fail(Operation::Save, path, error);
    }
    return temporary;
}

// Replaces `path` by `content`; with `keepBackup` the previous file becomes its backup.
void ReplaceFile(const fs::path &path, std::string_view content, bool keepBackup) {
    RemoveStaleTemporaries(FolderOf(path));
    const RunningSave running;

    struct stat old {};
    bool exists = true;
    if (::stat(path.c_str(), &old) != 0) {
        if (errno != ENOENT) Fail(Operation::Save, path, errno);
        exists = false;
    } else if (S_ISDIR(old.st_mode)) {
        Fail(Operation::Save, path, EISDIR);
    } else if (!S_ISREG(old.st_mode)) {
        Fail(Operation::Save, path, SettingsFileError::NotRegularFile);
    }

    const fs::path temporary = WriteTemporary(path, content, exists ? &old : nullptr);

    bool movedToBackup = false;
    const fs::path backup = BackupPathOf(path);
    std::error_code ignored;
    if (exists && keepBackup && backup != path && !fs::equivalent(path, backup, ignored)) {
        ::unlink(backup.c_str());
        // A hard link keeps `path` in place until the rename below replaces it in one step.
        if (::link(path.c_str(), backup.c_str()) != 0)
            movedToBackup = ::rename(path.c_str(), backup.c_str()) == 0;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        if (movedToBackup) ::rename(backup.c_str(), path.c_str());
        ::unlink(temporary.c_str());
        Fail(Operation::Save, path, error);
    }
    SyncFolder(FolderOf(path));
}

// The reason in words for the common errors; nullptr for the others.
const char *JapaneseReason(int error) {
    switch (error) {
    case SettingsFileError::NotRegularFile:
        return TRANSLATABLE("SettingsFile", "通常のファイルではありません。");
    case EACCES:
    case EPERM:
        return TRANSLATABLE("SettingsFile", "アクセスする権限がありません。");
    case EROFS:
        return TRANSLATABLE("SettingsFile", "読み取り専用のファイルシステムです。");
    case ENOSPC:
    case EDQUOT:
        return TRANSLATABLE("SettingsFile", "ディスクの空き容量が足りません。");
    case EISDIR:
        return TRANSLATABLE("SettingsFile", "同じ名前のフォルダがあります。");
    case EFBIG:
        return TRANSLATABLE("SettingsFile", "ファイルが大きすぎます。");
    case ENOENT:
    case ENOTDIR:
        return TRANSLATABLE("SettingsFile", "フォルダが存在しません。");
    default:
        return nullptr;
    }
}

} // namespace

SettingsFileError::SettingsFileError(Operation operation, std::filesystem::path path, int error)
    : std::runtime_error("settings file error"), Op(operation), FilePath(std::move(path)),
      Error(error) {
    Text = EnglishText(*this, FilePath.native());
}

std::string EnglishText(const SettingsFileError &error, std::string_view shownPath) {
    std::string text = error.WhatFailed() == Operation::Read ? "Cannot read \"" : "Cannot save \"";
    text += shownPath;
    text += "\": ";
    switch (error.Errno()) {
    case SettingsFileError::NotRegularFile:
        text += "it is not a regular file";
        break;
    case EISDIR:
        text += "a folder of that name is in the way";
        break;
    default:
        text += std::strerror(error.Errno());
    }
    return text;
}

std::string JapaneseText(const SettingsFileError &error, std::string_view shownPath) {
    return OperatorText(error, shownPath, {});
}

std::string OperatorText(const SettingsFileError &error, std::string_view shownPath,
                         const TextTranslation &translation) {
    std::string text =
        Translated(translation, "SettingsFile",
                   error.WhatFailed() == Operation::Read
                       ? TRANSLATABLE("SettingsFile", "設定ファイルを読み出せません。\n")
                       : TRANSLATABLE("SettingsFile", "設定ファイルを保存できません。\n"));
    text += shownPath;
    text += "\n";
    const char *reason = JapaneseReason(error.Errno());
    text += reason ? Translated(translation, "SettingsFile", reason) : std::strerror(error.Errno());
    return text;
}

std::optional<std::string> ReadFileBytes(const fs::path &path) {
    struct stat info {};
    bool notRegular = false;
    const int fd = OpenRegularForReading(path, info, notRegular);
    if (fd < 0) {
        // A folder or other non-regular file holds no settings: a load starts from the
        // defaults as for a missing file.
        if (notRegular || errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        Fail(Operation::Read, path, errno);
    }
    FileDescriptor file(fd);
    if (static_cast<std::uintmax_t>(info.st_size) > MaxSettingsFileBytes)
        Fail(Operation::Read, path, EFBIG);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    // One byte over the bound tells a file that grew past it since fstat.
    if (!ReadUpTo(fd, MaxSettingsFileBytes + 1, bytes)) Fail(Operation::Read, path, errno);
    if (bytes.size() > MaxSettingsFileBytes) Fail(Operation::Read, path, EFBIG);
    return bytes;
}

void WriteSettingsFileSafely(const fs::path &path, std::string_view content) {
    ReplaceFile(path, content, true);
}

void RemoveStaleTemporaries(const fs::path &folder) {
    // While no save of this process runs, none can start during the sweep.
    std::unique_lock lock(SavesMutex);
    const bool ownIdle = SavesRunning == 0;
    if (!ownIdle) lock.unlock();
    const pid_t self = ::getpid();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const pid_t owner = TemporaryOwner(it->path().filename().native());
        if (owner == 0) continue;
        std::error_code statusError;
        if (it->symlink_status(statusError).type() != fs::file_type::regular) continue;
        if (owner == self ? !ownIdle : ProcessRunning(owner)) continue;
        ::unlink(it->path().c_str());
    }
}

fs::path BackupPathOf(const fs::path &path) {
    std::string text = path.native();
    const std::size_t folderEnd = text.rfind('/');
    const std::size_t dot = text.rfind('.');
    if (dot != std::string::npos && (folderEnd == std::string::npos || dot > folderEnd))
        text.erase(dot);
    text += ".BAK";
    return fs::path(text);
}

std::string LastFileRecord(std::string_view namePart) {
    std::string record(namePart.substr(0, 255));
    record += '\0';
    return record;
}

void WriteLastFileRecord(const fs::path &folder, std::string_view namePart) {
    try {
        ReplaceFile(folder / LastFileRecordName, LastFileRecord(namePart), false);
    } catch (const std::exception &) {
        // The record only preselects a row in the file list; a save must not fail for it.
    }
}

std::string ReadLastFileName(const fs::path &folder) {
    struct stat info {};
    bool notRegular = false;
    const int fd = OpenRegularForReading(folder / LastFileRecordName, info, notRegular);
    if (fd < 0) return {};
    FileDescriptor file(fd);
    std::string bytes;
    if (!ReadUpTo(fd, 256, bytes)) return {};
    return bytes.substr(0, bytes.find('\0'));
}

FileSummary ReadFileSummary(const SettingsLines &lines) {
    namespace Key = SettingsKey;
    const auto text = [&lines](std::string_view key, std::string_view fallback) {
        const std::string *value = lines.Find(key);
        return value ? *value : std::string(fallback);
    };
    // The file's defaults, except that the list shows a missing camera delay as "0" and every
    // whole number that is missing or unreadable as 0.
    const SettingsValues defaults;
    FileSummary summary;
    summary.Freq = text(Key::CameraFreq, defaults.CameraFreq);
    summary.FreqUnit = lines.WholeNumber(Key::CameraFUnit, 0);
    for (std::size_t channel = 0; channel < 5; ++channel) {
        summary.Delay[channel] =
            text(Key::Delay[channel], channel == 0 ? "0" : defaults.Delays[channel].Text);
        summary.DelayUnit[channel] = lines.WholeNumber(Key::DelayUnit[channel], 0);
    }
    summary.ExtClkDiv = lines.WholeNumber(Key::ExtClkDiv, 0);
    if (summary.ExtClkDiv < 0 || summary.ExtClkDiv > 5) summary.ExtClkDiv = 0;
    summary.Title = text(Key::TitleName, defaults.Title);
    return summary;
}
