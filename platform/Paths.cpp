/*
 * Keeps the settings folder in one process-wide string, which is either empty or ends in '/'.
 */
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
    // Without a '/' lastIndexOf gives -1, so the whole path is returned.
    return path.mid(path.lastIndexOf('/') + 1);
}
