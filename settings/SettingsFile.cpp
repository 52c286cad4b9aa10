#include "settings/SettingsFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "\"" + path.string() + "\"";
}

[[noreturn]] void Fail(std::string_view what, const fs::path &path, int error) {
    throw std::runtime_error(std::string(what) + " " + Quoted(path) + ": " + std::strerror(error));
}

[[noreturn]] void Fail(std::string_view what, const fs::path &path, std::string_view reason) {
    throw std::runtime_error(std::string(what) + " " + Quoted(path) + ": " + std::string(reason));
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

// Opens a regular file for reading without blocking on FIFOs or devices; -1 with errno set
// otherwise (EINVAL for a file that is not regular).
int OpenRegularForReading(const fs::path &path, struct stat &info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    if (error != 0) {
        ::close(fd);
        errno = error;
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

// Writes `content` to a new temporary file beside `path` and flushes it; returns its path.
fs::path WriteTemporary(const fs::path &path, std::string_view content, const struct stat *old) {
    static std::atomic<unsigned> counter{0};
    const fs::path folder = FolderOf(path);
    // Hidden and without the .CFG extension, so a leftover never shows in the file list; the
    // name is cut so that the temporary name stays within the 255 bytes a file name may have.
    const std::string stem =
        "." + path.filename().string().substr(0, 200) + ".tmp-" + std::to_string(::getpid());
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder / (stem + "-" + std::to_string(counter++));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) Fail("Cannot save", path, errno);
    }
    FileDescriptor file(fd);
    if (old) ::fchmod(fd, old->st_mode & 07777);
    int error = 0;
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) error = errno;
    if (file.Close() != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        Fail("Cannot save", path, error);
    }
    return temporary;
}

// Replaces `path` by `content`; with `keepBackup` the previous file becomes its backup.
void ReplaceFile(const fs::path &path, std::string_view content, bool keepBackup) {
    struct stat old {};
    bool exists = true;
    if (::stat(path.c_str(), &old) != 0) {
        if (errno != ENOENT) Fail("Cannot save", path, errno);
        exists = false;
    } else if (!S_ISREG(old.st_mode)) {
        Fail("Cannot save", path, "it is not a regular file");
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
        Fail("Cannot save", path, error);
    }
    SyncFolder(FolderOf(path));
}

} // namespace

std::optional<std::string> ReadFileBytes(const fs::path &path) {
    struct stat info {};
    const int fd = OpenRegularForReading(path, info);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        if (errno == EINVAL) Fail("Cannot read", path, "it is not a regular file");
        Fail("Cannot read", path, errno);
    }
    FileDescriptor file(fd);
    if (static_cast<std::uintmax_t>(info.st_size) > MaxSettingsFileBytes)
        Fail("Cannot read", path, "the file is too large for a settings file");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    // One byte over the bound tells a file that grew past it since fstat.
    if (!ReadUpTo(fd, MaxSettingsFileBytes + 1, bytes)) Fail("Cannot read", path, errno);
    if (bytes.size() > MaxSettingsFileBytes)
        Fail("Cannot read", path, "the file is too large for a settings file");
    return bytes;
}

void WriteSettingsFileSafely(const fs::path &path, std::string_view content) {
    ReplaceFile(path, content, true);
}

fs::path BackupPathOf(const fs::path &path) {
    std::string text = path.native();
    const std::size_t folderEnd = text.find_last_of("/\\:");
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
    const int fd = OpenRegularForReading(folder / LastFileRecordName, info);
    if (fd < 0) return {};
    FileDescriptor file(fd);
    std::string bytes;
    if (!ReadUpTo(fd, 256, bytes)) return {};
    return bytes.substr(0, bytes.find('\0'));
}

FileSummary ReadFileSummary(const SettingsLines &lines) {
    const auto text = [&lines](std::string_view key, std::string_view fallback) {
        const std::string *value = lines.Find(key);
        return value ? *value : std::string(fallback);
    };
    FileSummary summary;
    summary.Freq = text("CameraFreq", "59.94");
    summary.FreqUnit = lines.WholeNumber("CameraFUnit", 0);
    static constexpr const char *DelayKeys[5] = {"CameraDelay", "Laser1Delay", "Laser2Delay",
                                                 "Aux1Delay", "Aux2Delay"};
    static constexpr const char *UnitKeys[5] = {"CameraDlyUnit", "Laser1Unit", "Laser2Unit",
                                                "Aux1Unit", "Aux2Unit"};
    for (std::size_t channel = 0; channel < 5; ++channel) {
        summary.Delay[channel] = text(DelayKeys[channel], channel == 0 ? "0" : "10");
        summary.DelayUnit[channel] = lines.WholeNumber(UnitKeys[channel], 0);
    }
    summary.ExtClkDiv = lines.WholeNumber("ExtClkDiv", 0);
    if (summary.ExtClkDiv < 0 || summary.ExtClkDiv > 5) summary.ExtClkDiv = 0;
    summary.Title = text("TitleName", "");
    return summary;
}
