#pragma once
// The language of the panel's window: Japanese, the language of its source texts, or English,
// chosen from the user's UI languages as Qt reads them (LANGUAGE, then LC_ALL, LC_MESSAGES,
// LANG), unless the user's own configuration names one. QtCore only.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

enum class UiLanguage { Japanese, English };

// The rule, on the user's UI languages most preferred first (QLocale::uiLanguages(): "en-US",
// "ja", "C", ...): the first that is English or Japanese decides, whatever its territory or
// script; a list with neither (C, POSIX, no setting, only other languages) gives Japanese.
UiLanguage UiLanguageOf(const QStringList &uiLanguages);

// A language named in the user's configuration ("en", "ja", in any letter case); nothing
// (the environment decides) for an empty or unknown name.
std::optional<UiLanguage> UiLanguageNamed(const QString &name);

// The language of this user: the configuration's choice ([ui] language=en or ja in
// $XDG_CONFIG_HOME/kr7panel/kr7panel.conf), else the rule on the system locale's UI languages.
UiLanguage ChosenUiLanguage();

// A source text of `context` as the window shows it (UTF-8): the translation installed in the
// application, or the source text itself. The rules that word texts without Qt take it.
std::string TranslatedText(const char *context, const char *source);
