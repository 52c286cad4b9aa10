#pragma once
// File errors as the panel tells them: in Japanese, with the path shown as the panel shows file
// names.
#include "platform/Sjis.h"
#include "settings/SettingsFile.h"

// Runs a file operation of the panel. A SettingsFileError that leaves it carries the Japanese
// text; its facts stay as they were.
template <class Action> decltype(auto) WithJapaneseFileErrors(Action &&action) {
    try {
        return action();
    } catch (SettingsFileError &error) {
        const QString shown = ShownFileName(FileNameFromBytes(error.Path().native()));
        error.SetText(JapaneseText(error, shown.toStdString()));
        throw;
    }
}
