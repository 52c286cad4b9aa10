/*
 * Gives the folder set by SetProgramFolder or, while none is set, the application's own; setting
 * an empty folder returns to the latter.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

namespace {
QString &Override() {
    static QString folder;
    return folder;
}
QString WithSlash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}
} // namespace

QString ProgramFolder() {
    if (!Override().isEmpty()) return Override();
    // Qt needs its application object to exist before this call.
    return WithSlash(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString &folder) {
    Override() = folder.isEmpty() ? QString() : WithSlash(folder);
}

QString NamePart(const QString &path) {
    return path.mid(path.lastIndexOf('/') + 1);
}
