#pragma once
// The user's own choices that belong to the user rather than to a settings file, kept as Linux
// programs keep them: $XDG_CONFIG_HOME/kr7panel/kr7panel.conf (normally ~/.config/kr7panel/).
// QtCore only.
#include <QString>

struct UserChoices {
    // Whether scripts on the session bus may act on the panel (その他 menu); allowed unless the
    // user forbade them.
    bool ScriptsAllowed = true;
    // The language of the window ([ui] language: "en" or "ja"); empty: the user's language
    // settings decide (platform/UiLanguage.h). Set by the user in the file; the panel never
    // writes it.
    QString Language;
};

// The file the choices are kept in.
QString UserConfigFile();
// The choices as kept; the defaults for anything not kept (or no file).
UserChoices ReadUserChoices();
// Keeps the choices; false when the file cannot be written (the panel goes on with them).
bool KeepUserChoices(const UserChoices &choices);
