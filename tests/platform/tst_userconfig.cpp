// The user's own choices in $XDG_CONFIG_HOME/kr7panel/kr7panel.conf: no file until a choice is
// kept, a choice read back as kept, a line the user wrote by hand kept beside it, and the
// program starting with the choice its last run kept, so that scripts the operator forbade stay
// forbidden after a restart.
#include "app/PanelProgram.h"
#include "panel/PanelModel.h"
#include "platform/UserConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class UserConfigTest : public QObject {
    Q_OBJECT
    QTemporaryDir Home;

  private slots:
    void init() {
        QVERIFY(Home.isValid());
        qputenv("XDG_CONFIG_HOME", Home.path().toLocal8Bit());
        QFile::remove(UserConfigFile());
    }

    void KeptAndReadBack() {
        QCOMPARE(UserConfigFile(), Home.path() + "/kr7panel/kr7panel.conf");
        QVERIFY(ReadUserChoices().ScriptsAllowed);
        QVERIFY(!QFile::exists(UserConfigFile())); // reading makes no file
        UserChoices choices;
        choices.ScriptsAllowed = false;
        QVERIFY(KeepUserChoices(choices));
        QVERIFY(QFile::exists(UserConfigFile()));
        QVERIFY(!ReadUserChoices().ScriptsAllowed);
    }

    // The language is the user's line, written by hand: keeping the scripts' choice leaves it.
    void HandWrittenLineKept() {
        QVERIFY(QDir().mkpath(Home.path() + "/kr7panel"));
        QFile file(UserConfigFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[ui]\nlanguage=en\n");
        file.close();
        UserChoices choices = ReadUserChoices();
        QCOMPARE(choices.Language, QString("en"));
        choices.ScriptsAllowed = false;
        QVERIFY(KeepUserChoices(choices));
        const UserChoices read = ReadUserChoices();
        QCOMPARE(read.Language, QString("en"));
        QVERIFY(!read.ScriptsAllowed);
    }

    // The operator's choice in one run is the choice of the next.
    void ProgramStartsWithTheKeptChoice() {
        {
            PanelProgram first({.ServiceMode = false, .ServeOnBus = false, .JournalFolder = {}});
            QVERIFY(first.Model().ScriptsAllowed());
            first.Model().SetScriptsAllowed(false);
        }
        {
            PanelProgram second({.ServiceMode = false, .ServeOnBus = false, .JournalFolder = {}});
            QVERIFY(!second.Model().ScriptsAllowed());
            second.Model().SetScriptsAllowed(true);
        }
        PanelProgram third({.ServiceMode = false, .ServeOnBus = false, .JournalFolder = {}});
        QVERIFY(third.Model().ScriptsAllowed());
    }
};

QTEST_MAIN(UserConfigTest)
#include "tst_userconfig.moc"
