/*
 * Reads and writes the user's choices as an INI file through QSettings, both at the path that
 * UserConfigFile gives.
 */
#include "platform/UserConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString UserConfigFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/kr7panel/kr7panel.conf";
}

UserChoices ReadUserChoices() {
    UserChoices choices;
    const QSettings kept(UserConfigFile(), QSettings::IniFormat);
    // The struct's own default is the fallback, so a missing key leaves scripts allowed.
    choices.ScriptsAllowed = kept.value("scripts/allowed", choices.ScriptsAllowed).toBool();
    choices.Language = kept.value("ui/language").toString();
    return choices;
}

bool KeepUserChoices(const UserChoices &choices) {
    // Made only when a choice is kept: a user who never changes one has no file.
    QDir().mkpath(QFileInfo(UserConfigFile()).absolutePath());
    QSettings kept(UserConfigFile(), QSettings::IniFormat);
    kept.setValue("scripts/allowed", choices.ScriptsAllowed);
    // Writes at once, so that the status below covers the write itself.
    kept.sync();
    return kept.status() == QSettings::NoError;
}
