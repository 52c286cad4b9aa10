#pragma once
// File errors as the window shows them: in Japanese, with the path shown as the window shows
// file names.
#include "platform/Sjis.h"
#include "settings/SettingsFile.h"

// Runs a file operation of the window. A SettingsFileError that leaves it carries the window's
// Japanese text; its facts stay as they were.
template <class Action> decltype(auto) WithWindowFileErrors(Action &&action) {
    try {
        return action();
    } catch (SettingsFileError &error) {
        const QString shown = ShownFileName(FileNameFromBytes(error.Path().native()));
        error.SetText(JapaneseText(error, shown.toStdString()));
        throw;
    }
}
