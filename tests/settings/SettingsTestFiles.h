#pragma once
// Files for the settings tests: writing and reading bytes, a settings file that exists but cannot
// be read, and a write limit that makes saves fail.
#include "platform/Sjis.h"
#include "settings/SettingsFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <system_error>

inline void PutFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Writes a file at a path given as bytes (names that are not UTF-8).
inline void PutFileAt(const std::string &path, const QByteArray &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.write(bytes.constData(), bytes.size()) || !file.flush())
        qFatal("cannot write %s", path.c_str());
}

// The file's bytes, or "<missing>".
inline QByteArray FileBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

// The bytes of the file at a path given as bytes (names that are not UTF-8), or "<missing>".
inline QByteArray FileBytesAt(const std::string &path) {
    const std::optional<std::string> bytes = ReadFileBytes(path);
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray("<missing>");
}

// Removes everything in `folder`, names that are not UTF-8 included (QTemporaryDir cannot
// remove those, and would leave the folder behind).
inline void EmptyFolder(const QString &folder) {
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(FsPath(folder), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// A file that exists but is too large to be read as a settings file (sparse, so it costs no
// disk space).
inline void PutUnreadableFile(const QString &path) {
    PutFile(path, "CameraFreq=1\r\n");
    std::filesystem::resize_file(QFile::encodeName(path).toStdString(), MaxSettingsFileBytes + 1);
}

// Makes writes in this process fail beyond `bytes` bytes per file (EFBIG), as a full disk would.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Old);
        rlimit limited = Old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit Old{};
    void (*OldHandler)(int);
};
