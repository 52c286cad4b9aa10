// The window's language: the rule on the user's UI languages (English where English comes
// before Japanese, Japanese otherwise), what Qt reads from the environment's language settings
// in a program of its own (the README's examples among them), and the user's own choice in the
// configuration.
#include "platform/UiLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string_view>

// The test program plays two parts. ChosenIn starts the same executable again with
// --chosen-language, and main() answers that call with the language chosen instead of running the
// tests. A fresh process is needed for each case so that Qt reads the language settings from a
// clean start.
class UiLanguageTest : public QObject {
    Q_OBJECT

    // The language a program of its own chooses under `settings` ("NAME=VALUE" each) alone,
    // with `config` as the user's configuration file (none when empty): "en" or "ja".
    static QString ChosenIn(const QStringList &settings, const QByteArray &config = {}) {
        // An empty folder takes the place of the tester's own configuration, which could otherwise
        // name a language. It is deleted when this function returns, after the wait for the child.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The rest of the environment stays, but the language settings of the machine running the
        // tests must not leak into a case such as "no setting".
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            environment.remove(name);
        environment.insert("XDG_CONFIG_HOME", home.path());
        // The cut is at the first "=" only. "LANGUAGE=" gives a variable that is set but empty,
        // which is a different case from one that is not set.
        for (const QString &setting : settings)
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        if (!config.isEmpty()) {
            QDir().mkpath(home.filePath("kr7panel"));
            // The file object ends with this block, which closes it and writes out its buffer
            // before the child starts to read.
            QFile file(home.filePath("kr7panel/kr7panel.conf"));
            if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
                return "config not written";
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--chosen-language"});
        // False for a child that could not be started as well as for one still running after 30
        // seconds. A child that crashes gets past this, but its empty output matches no expected
        // language.
        if (!child.waitForFinished(30000)) return "did not end";
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }

  private slots:
    void RuleOnUiLanguages_data() {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<bool>("english");
        // As QLocale::uiLanguages() gives them under each setting (Qt 6.4).
        QTest::newRow("none") << QStringList() << false;
        // "C" is the name of no language, so it does not count as English.
        QTest::newRow("C, POSIX, C.UTF-8") << QStringList{"C"} << false;
        QTest::newRow("ja_JP") << QStringList{"ja-JP", "ja-Jpan-JP", "ja"} << false;
        QTest::newRow("en_US") << QStringList{"en-US", "en-Latn-US", "en"} << true;
        // There is no plain "en" in this list, so the language has to be read from the front of a
        // longer tag.
        QTest::newRow("en_GB") << QStringList{"en-GB", "en-Latn-GB"} << true;
        QTest::newRow("underscore") << QStringList{"en_US"} << true;
        QTest::newRow("letter case") << QStringList{"EN-us"} << true;
        QTest::newRow("en before ja") << QStringList{"en", "en-Latn-US", "ja", "ja-JP"} << true;
        QTest::newRow("ja before en") << QStringList{"ja", "ja-Jpan-JP", "en", "en-US"} << false;
        // German is neither of the two languages and is passed over; the first entry that is
        // English or Japanese decides.
        QTest::newRow("German, then en") << QStringList{"de", "de-DE", "en", "en-US"} << true;
        QTest::newRow("German, then ja") << QStringList{"de", "ja", "en"} << false;
        QTest::newRow("French only") << QStringList{"fr", "fr-Latn-FR", "fr-FR"} << false;
        // "C" is passed over in the same way. It does not settle the choice on Japanese while an
        // "en" follows.
        QTest::newRow("C first, then en") << QStringList{"C", "en"} << true;
        // Only the language counts: "eng", "enm" or "jav" are other languages.
        QTest::newRow("other languages with similar codes")
            << QStringList{"eng", "enm", "jav", "english"} << false;
        QTest::newRow("empty tag") << QStringList{""} << false;
    }
    void RuleOnUiLanguages() {
        QFETCH(QStringList, uiLanguages);
        QFETCH(bool, english);
        // There is one flag per row, so a row that expects Japanese is checked as "not English".
        QCOMPARE(UiLanguageOf(uiLanguages) == UiLanguage::English, english);
    }

    // The environment as a user sets it, read by Qt in a program started with it alone.
    void ChosenFromTheEnvironment_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("no setting") << QStringList() << "ja";
        QTest::newRow("LANG=C") << QStringList{"LANG=C"} << "ja";
        QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << "ja";
        QTest::newRow("LANG=POSIX") << QStringList{"LANG=POSIX"} << "ja";
        QTest::newRow("LC_ALL=C") << QStringList{"LC_ALL=C"} << "ja";
        QTest::newRow("LANG=ja_JP.UTF-8") << QStringList{"LANG=ja_JP.UTF-8"} << "ja";
        QTest::newRow("LANG=ja_JP.eucJP") << QStringList{"LANG=ja_JP.eucJP"} << "ja";
        QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << "en";
        QTest::newRow("LANG=en_GB.UTF-8") << QStringList{"LANG=en_GB.UTF-8"} << "en";
        // German alone brings no English with it, so the choice falls back to Japanese.
        // LANGUAGE=de:en below names English as the second wish and gets it.
        QTest::newRow("LANG=de_DE.UTF-8") << QStringList{"LANG=de_DE.UTF-8"} << "ja";
        QTest::newRow("LANGUAGE=en") << QStringList{"LANGUAGE=en"} << "en";
        QTest::newRow("LANGUAGE=en, LANG=C") << QStringList{"LANGUAGE=en", "LANG=C"} << "en";
        // LANGUAGE is the list of wishes and goes before the locale in LANG.
        QTest::newRow("LANGUAGE=en, LANG=ja_JP")
            << QStringList{"LANGUAGE=en", "LANG=ja_JP.UTF-8"} << "en";
        QTest::newRow("LANGUAGE=en:ja") << QStringList{"LANGUAGE=en:ja"} << "en";
        QTest::newRow("LANGUAGE=ja:en") << QStringList{"LANGUAGE=ja:en"} << "ja";
        QTest::newRow("LANGUAGE=de:en") << QStringList{"LANGUAGE=de:en"} << "en";
        QTest::newRow("LANGUAGE=fr") << QStringList{"LANGUAGE=fr"} << "ja";
        QTest::newRow("LANGUAGE=pt_BR:en, LANG=pt_BR")
            << QStringList{"LANGUAGE=pt_BR:en", "LANG=pt_BR.UTF-8"} << "en";
        // An empty LANGUAGE counts as none, and LANG decides.
        QTest::newRow("empty LANGUAGE, LANG=en_US")
            << QStringList{"LANGUAGE=", "LANG=en_US.UTF-8"} << "en";
        QTest::newRow("LC_ALL=en_US over LANG=ja_JP")
            << QStringList{"LC_ALL=en_US.UTF-8", "LANG=ja_JP.UTF-8"} << "en";
        // LC_MESSAGES, the category for a program's texts, outranks LANG in both directions, as
        // this row and the next one show.
        QTest::newRow("LC_MESSAGES=en_US over LANG=ja_JP")
            << QStringList{"LC_MESSAGES=en_US.UTF-8", "LANG=ja_JP.UTF-8"} << "en";
        QTest::newRow("LC_MESSAGES=ja_JP over LANG=en_US")
            << QStringList{"LC_MESSAGES=ja_JP.UTF-8", "LANG=en_US.UTF-8"} << "ja";
    }
    void ChosenFromTheEnvironment() {
        QFETCH(QStringList, settings);
        QFETCH(QString, chosen);
        QCOMPARE(ChosenIn(settings), chosen);
    }

    // The README's examples of choosing the language: each line's settings (the NAME=VALUE
    // words before the program) choose what its comment says, "English" or "Japanese".
    void ReadmeExamples_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("chosen");
        QFile readme(KR7_README);
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
        // indexOf compares whole lines, so the heading has to stand in the README exactly like
        // this. The result is checked before it serves as the start of the next search, since a
        // negative start would count from the end of the list.
        qsizetype i = lines.indexOf("## Choosing the language");
        QVERIFY2(i >= 0, "README: no section \"## Choosing the language\"");
        i = lines.indexOf("```sh", i);
        QVERIFY2(i >= 0, "README: no sh block in \"## Choosing the language\"");
        int rows = 0;
        // The first ++i steps over the opening fence. The loop ends at the closing fence, or at
        // the end of the file if there is none.
        for (++i; i < lines.size() && lines[i] != "```"; ++i) {
            // The blank belongs to the mark, so a "#" inside a word does not start the comment.
            // "LANGUAGE=en prog  # English" gives the command "LANGUAGE=en prog" and the comment
            // "English".
            const QString command = lines[i].section(" #", 0, 0).trimmed();
            const QString comment = lines[i].section(" #", 1).trimmed();
            QStringList settings;
            for (const QString &word : command.split(' ', Qt::SkipEmptyParts)) {
                // The first word without "=" is taken as the program; an argument after it that
                // holds "=" is not a setting.
                if (!word.contains('=')) break;
                settings << word;
            }
            // An example without a setting is a failure, and so is a blank line inside the block.
            QVERIFY2(!settings.isEmpty(), qPrintable("README: no setting in: " + lines[i]));
            // Only the start of the comment counts, so it may go on after the language. Other text
            // leaves the string empty and fails below.
            const QString chosen = comment.startsWith("English")    ? "en"
                                   : comment.startsWith("Japanese") ? "ja"
                                                                    : QString();
            QVERIFY2(!chosen.isEmpty(), qPrintable("README: no language said in: " + lines[i]));
            QTest::newRow(qPrintable(command)) << settings << chosen;
            ++rows;
        }
        // Without this check a block emptied by mistake would leave the examples untested.
        QVERIFY2(rows > 0, "README: no example in \"## Choosing the language\"");
    }
    void ReadmeExamples() {
        QFETCH(QStringList, settings);
        QFETCH(QString, chosen);
        QCOMPARE(ChosenIn(settings), chosen);
    }

    // The user's configuration names the language, whatever the environment says; a name it
    // does not know leaves the choice to the environment.
    void ChosenByTheUser_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("en over ja_JP")
            << QStringList{"LANG=ja_JP.UTF-8"} << QByteArray("[ui]\nlanguage=en\n") << "en";
        // The name is written in capitals here: letter case does not matter in the configuration.
        QTest::newRow("en over no setting")
            << QStringList() << QByteArray("[ui]\nlanguage=EN\n") << "en";
        QTest::newRow("ja over LANGUAGE=en")
            << QStringList{"LANGUAGE=en"} << QByteArray("[ui]\nlanguage=ja\n") << "ja";
        QTest::newRow("unknown name: the environment")
            << QStringList{"LANGUAGE=en"} << QByteArray("[ui]\nlanguage=de\n") << "en";
        // A configuration file that says nothing about the language changes nothing, and the
        // environment decides.
        QTest::newRow("other choices only")
            << QStringList{"LANG=en_US.UTF-8"} << QByteArray("[scripts]\nallowed=false\n") << "en";
    }
    void ChosenByTheUser() {
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, config);
        QFETCH(QString, chosen);
        QCOMPARE(ChosenIn(settings, config), chosen);
    }

    void NamedLanguages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("language"); // -1: none
        QTest::newRow("en") << "en" << int(UiLanguage::English);
        QTest::newRow("ja") << "ja" << int(UiLanguage::Japanese);
        QTest::newRow("spaces and case") << " Ja " << int(UiLanguage::Japanese);
        QTest::newRow("empty") << "" << -1;
        // The configuration takes the bare names alone. A region is accepted in the tags of the UI
        // languages but not here.
        QTest::newRow("a region") << "en_US" << -1;
        QTest::newRow("another language") << "de" << -1;
    }
    void NamedLanguages() {
        QFETCH(QString, name);
        QFETCH(int, language);
        const std::optional<UiLanguage> named = UiLanguageNamed(name);
        QCOMPARE(named ? int(*named) : -1, language);
    }
};

int main(int argc, char **argv) {
    // The application object comes before both parts: ChosenIn asks it for the path of this
    // executable, and the child makes its choice as a Qt program.
    QCoreApplication app(argc, argv);
    // The child of ChosenIn: what this program would choose, nothing else.
    if (argc == 2 && std::string_view(argv[1]) == "--chosen-language") {
        // The line end that puts adds is trimmed off in ChosenIn.
        std::puts(ChosenUiLanguage() == UiLanguage::English ? "en" : "ja");
        // Leaving here keeps QTest's report out of the output, which has to be one word, and keeps
        // the child from running the tests and starting children of its own.
        return 0;
    }
    UiLanguageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uilanguage.moc"
