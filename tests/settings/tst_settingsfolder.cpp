// Which folder the settings go to, proven by the panel model's own saves: starting, listing,
// loading and a cancelled save-as make no folder and write nothing; the closing save then writes
// LASTSETA.DAT and LASTFNM.DAT into the chosen folder and nothing anywhere else; a folder that
// cannot be made is told in the panel's words and nothing is written.
#include "panel/PanelModel.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsValues.h"
#include "tests/support/SimFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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
    void cleanup() { SetSettingsFolder(QString()); }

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

        // Started as the window starts: the start-up list reads the folder, "新規" loads
        // INITSET.DAT; the operator types a delay; a save-as is cancelled at the title.
        ListSettingsFiles(FsPath(SettingsFolder()));
        PanelModel model;
        model.LoadStartSettings(PanelModel::SettingsPathOfChosen(QString()));
        model.StartConnected();
        model.EditEntry(PanelEntry::Laser1Delay, "123");
        model.LeaveEntry(PanelEntry::Laser1Delay);
        model.ForgetSettingsFile();
        QCOMPARE(FilesUnder(root), before);
        QCOMPARE(QFileInfo(folderText).isDir(), existed);

        const QString path = model.ClosingSavePath();
        QCOMPARE(path, SettingsFolder() + "LASTSETA.DAT");
        if (expected.isEmpty()) {
            QString message;
            try {
                model.SaveSettings(path);
            } catch (const std::exception &e) {
                message = QString::fromUtf8(e.what());
            }
            QVERIFY2(message.startsWith(QString::fromUtf8("設定フォルダを作成できません:\n") +
                                        SettingsFolder() + "\n("),
                     qPrintable(message));
            QVERIFY2(message.endsWith(QString::fromUtf8(")\n設定は保存されていません。")),
                     qPrintable(message));
            QCOMPARE(FilesUnder(root), before);
            QCOMPARE(model.EntryText(PanelEntry::Laser1Delay), std::string("123"));
            return;
        }

        model.SaveSettings(path);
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

QTEST_GUILESS_MAIN(SettingsFolderTest)
#include "tst_settingsfolder.moc"
