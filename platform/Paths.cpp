#include "platform/Paths.h"

namespace {
QString &Folder() {
    static QString folder;
    return folder;
}
QString WithSlash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}
} // namespace

QString SettingsFolder() {
    return Folder();
}

void SetSettingsFolder(const QString &folder) {
    Folder() = folder.isEmpty() ? QString() : WithSlash(folder);
}

QString NamePart(const QString &path) {
    qsizetype cut = -1;
    for (QChar c : {QChar('/'), QChar('\\'), QChar(':')})
        cut = std::max(cut, path.lastIndexOf(c));
    return path.mid(cut + 1);
}
