// Which folder the settings go to, proven on the real window: after a cancelled save-as,
// closing writes LASTSETA.DAT and LASTFNM.DAT into the chosen folder and nothing anywhere else;
// a folder that cannot be made is reported and nothing is lost.
#include "app/Form1Unit.h"
#include "platform/Paths.h"
#include "settings/FileListUnit.h"
#include "settings/SettingsFolder.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every file under `root`, as paths relative to it.
QSet<QString> FilesUnder(const QString &root) {
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

void MakeFile(const QString &path) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("TitleName=old\r\n");
}

// Sets an environment variable for one test and puts the old value back.
class EnvironmentValue {
  public:
    EnvironmentValue(const char *name, const QString &value)
        : Name(name), Had(qEnvironmentVariableIsSet(name)), Old(qgetenv(name)) {
        if (value == "(unset)")
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentValue() {
        if (Had)
            qputenv(Name, Old);
        else
            qunsetenv(Name);
    }

  private:
    const char *Name;
    bool Had;
    QByteArray Old;
};

} // namespace

class SettingsFolderTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { SetUpApplication(); }
    void cleanup() {
        SetSettingsFolder(QString());
        QVERIFY(NoModalPending());
        ClearModalAnswers();
    }

    // Paths in the table are relative to one temporary root: "program" is the program's own
    // folder, "home" the home folder. An expected folder "" means it cannot be made.
    void ClosingWritesIntoTheSettingsFolder_data() {
        QTest::addColumn<QStringList>("programFiles"); // in "program"; a trailing '/': a folder
        QTest::addColumn<QString>("xdgDataHome");      // "(unset)", or relative to the root when
                                                       // it starts with '@', else as given
        QTest::addColumn<QString>("settingsDir");      // --settings-dir, relative to the root
        QTest::addColumn<QString>("expected");

        const QString user = "home/.local/share/kr7panel";
        QTest::newRow("empty program folder: the user's folder") << QStringList() << "(unset)"
                                                                 << "" << user;
        QTest::newRow("XDG_DATA_HOME") << QStringList() << "@data"
                                       << ""
                                       << "data/kr7panel";
        QTest::newRow("relative XDG_DATA_HOME is ignored") << QStringList() << "data"
                                                           << "" << user;
        QTest::newRow("empty XDG_DATA_HOME is ignored") << QStringList() << ""
                                                        << "" << user;
        QTest::newRow("hidden .cfg, a folder named .CFG, a .cfg1 are no settings")
            << QStringList{".a.cfg", "f.CFG/", "d.cfg1", "e.bak"} << "(unset)"
            << "" << user;
        QTest::newRow("program folder with a .CFG in any letter case")
            << QStringList{"Old.Cfg"} << "@data"
            << ""
            << "program";
        QTest::newRow("program folder with INITSET.DAT") << QStringList{"INITSET.DAT"} << "(unset)"
                                                         << ""
                                                         << "program";
        QTest::newRow("program folder with LASTFNM.DAT") << QStringList{"LASTFNM.DAT"} << "(unset)"
                                                         << ""
                                                         << "program";
        QTest::newRow("--settings-dir wins over settings beside the program")
            << QStringList{"A.CFG"} << "@data"
            << "chosen/sub"
            << "chosen/sub";
        QTest::newRow("user folder under a file cannot be made") << QStringList() << "@file"
                                                                 << ""
                                                                 << "";
    }
    void ClosingWritesIntoTheSettingsFolder() {
        QFETCH(QStringList, programFiles);
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, settingsDir);
        QFETCH(QString, expected);

        QTemporaryDir rootDir;
        const QString root = rootDir.path() + '/';
        QVERIFY(QDir().mkpath(root + "home"));
        QVERIFY(QDir().mkpath(root + "program"));
        for (const QString &name : programFiles) {
            if (name.endsWith('/'))
                QVERIFY(QDir().mkpath(root + "program/" + name));
            else
                MakeFile(root + "program/" + name);
        }
        MakeFile(root + "file"); // a plain file, where no folder can be made
        const EnvironmentValue home("HOME", root + "home");
        const EnvironmentValue data(
            "XDG_DATA_HOME", xdgDataHome.startsWith('@') ? root + xdgDataHome.mid(1) : xdgDataHome);

        const std::filesystem::path folder = ChooseSettingsFolder(
            QFile::encodeName(root + "program").toStdString(),
            settingsDir.isEmpty() ? std::string()
                                  : QFile::encodeName(root + settingsDir).toStdString());
        const QString folderText = QFile::decodeName(folder.c_str());
        if (!expected.isEmpty()) QCOMPARE(folderText, root + expected);
        SetSettingsFolder(folderText);
        const QSet<QString> before = FilesUnder(root);
        const bool existed = QFileInfo(folderText).isDir();

        auto f = StartForm(); // the file list: "新規"
        f->Edit2->setText("123");
        AnswerFileListNew();
        WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); }); // the title prompt
        f->SaveAs1->trigger();
        QVERIFY(f->SettingsFileName.isEmpty());
        // Starting, listing, loading and a cancelled save make no folder and write nothing.
        QCOMPARE(FilesUnder(root), before);
        QCOMPARE(QFileInfo(folderText).isDir(), existed);

        if (expected.isEmpty()) {
            QString message;
            AnswerMessageBox(QString::fromUtf8("いいえ"), &message);
            QVERIFY(!f->close()); // the operator stays, with the settings still in the window
            QVERIFY2(message.contains(QString::fromUtf8("設定フォルダを作成できません")),
                     qPrintable(message));
            QVERIFY2(message.contains(folderText), qPrintable(message));
            QVERIFY(f->isVisible());
            QCOMPARE(f->Edit2->text(), QString("123"));
            AnswerMessageBox(QString::fromUtf8("はい"));
            QVERIFY(f->close()); // and may close without saving
            QCOMPARE(FilesUnder(root), before);
            return;
        }

        QString failure; // a failed save asks whether to close all the same
        AnswerMessageBox(QString::fromUtf8("はい"), &failure);
        QVERIFY(f->close());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        ClearModalAnswers();
        QSet<QString> written = before;
        written << expected + "/LASTSETA.DAT" << expected + "/LASTFNM.DAT";
        QCOMPARE(FilesUnder(root), written);
        QFile record(root + expected + "/LASTFNM.DAT");
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll(), QByteArray("LASTSETA.DAT", 13));
        QFile saved(root + expected + "/LASTSETA.DAT");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("\r\nLaser1Delay=123\r\n"));
        if (!existed) // a folder made for the user's settings is the user's alone
            QCOMPARE(QFileInfo(folderText).permissions() & 0x0077, QFileDevice::Permissions());
    }
};

QTEST_MAIN(SettingsFolderTest)
#include "tst_settingsfolder.moc"
