#pragma once
// Code page 932 (Windows-31J) at the edge of the panel: settings files, command lines and the
// histories are byte strings; what is shown is QString.
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Decodes CP932 bytes. A byte sequence that is not valid CP932 becomes U+FFFD per byte, so
// nothing stops the decoding.
QString FromSjis(std::string_view bytes);

// Encodes to CP932. A character that CP932 cannot hold becomes '?'.
std::string ToSjis(const QString &text);

// The bytes a shown text stands for: `keptBytes`, the bytes it was shown from, while the text is
// still their decoded form (so unchanged values go back to a file byte for byte, even where they
// are not valid CP932), otherwise the encoding of the text.
std::string BytesOfShownText(const QString &text, const std::optional<std::string> &keptBytes);

// File names and paths are byte strings on Linux, and names copied from Windows are often code
// page 932 bytes, which are not valid UTF-8. A path travels through the window as a QString
// that gives back its exact bytes: valid UTF-8 as its characters, every other byte as the lone
// surrogate U+DC80..U+DCFF (which no typed text holds). Qt's own name conversion would turn
// such bytes into U+FFFD and lose them.
QString FileNameFromBytes(std::string_view bytes);
std::string FileNameBytes(const QString &name);
// A path that one of Qt's own file dialogs gave back. Qt shows the bytes of a name that are not
// UTF-8 as U+FFFD, so a file picked there that has such a name comes back under a name that no
// file has. That name is mapped back to the file of its folder that Qt shows so, when exactly one
// does; otherwise the path is given back unchanged. `existing` tells whether it was mapped.
QString DialogPathOnDisk(const QString &path, bool *existing = nullptr);
// Such a path as the file system takes it.
inline std::filesystem::path FsPath(const QString &path) {
    return std::filesystem::path(FileNameBytes(path));
}

// How a path or name is shown: each '/'-separated part as UTF-8 where its bytes are valid
// UTF-8, otherwise decoded as code page 932.
QString ShownFileName(const QString &name);
