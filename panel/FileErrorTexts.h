#pragma once
// File errors as the panel tells them: in the window's language (the Japanese source texts, or
// their translation), with the path shown as the panel shows file names.
#include "platform/Sjis.h"
#include "platform/UiLanguage.h"
#include "settings/SettingsFile.h"

// Runs a file operation of the panel. A SettingsFileError that leaves it carries the text the
// window shows; its facts stay as they were.
template <class Action> decltype(auto) WithOperatorFileErrors(Action &&action) {
    try {
        return action();
    } catch (SettingsFileError &error) {
        const QString shown = ShownFileName(FileNameFromBytes(error.Path().native()));
        error.SetText(OperatorText(error, shown.toStdString(), TranslatedText));
        throw;
    }
}
