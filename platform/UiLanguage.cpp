/*
 * Chooses the window's language: a name in the user's configuration comes first, then the system's
 * list of UI languages, and Japanese when neither decides. The texts themselves come from the
 * translations installed in the application.
 */
#include "platform/UiLanguage.h"
#include "platform/UserConfig.h"

#include <QCoreApplication>
#include <QLocale>

UiLanguage UiLanguageOf(const QStringList &uiLanguages) {
    for (const QString &tag : uiLanguages) {
        // "en", "en-US", "en_GB", "en-Latn-US": the language is the part before the first
        // separator. "C" and "POSIX" name no language.
        const QString language = tag.section('-', 0, 0).section('_', 0, 0).toLower();
        if (language == "en") return UiLanguage::English;
        if (language == "ja") return UiLanguage::Japanese;
    }
    return UiLanguage::Japanese;
}

std::optional<UiLanguage> UiLanguageNamed(const QString &name) {
    // The whole word must match here, unlike a locale tag: " EN " is English, but "en-US" names
    // nothing and leaves the choice to the system.
    const QString word = name.trimmed().toLower();
    if (word == "en") return UiLanguage::English;
    if (word == "ja") return UiLanguage::Japanese;
    return std::nullopt;
}

UiLanguage ChosenUiLanguage() {
    if (const std::optional<UiLanguage> chosen = UiLanguageNamed(ReadUserChoices().Language))
        return *chosen;
    return UiLanguageOf(QLocale::system().uiLanguages());
}

std::string TranslatedText(const char *context, const char *source) {
    return QCoreApplication::translate(context, source).toStdString();
}
