// Settings files on disk: reading, the safe replacement with its backup, the last-file record
// and the summary of the file list.
#include "settings/SettingsFile.h"
#include "tests/settings/SettingsTestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void Put(const fs::path &path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

QByteArray Get(const fs::path &path) {
    const auto bytes = ReadFileBytes(path);
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray("<missing>");
}

QStringList Entries(const fs::path &folder) {
    QStringList names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.append(QString::fromStdString(entry.path().filename().string()));
    names.sort();
    return names;
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
    QTemporaryDir Temp;
    fs::path Folder;

  private slots:
    void init() {
        QVERIFY(Temp.isValid());
        std::string name = QTest::currentTestFunction();
        if (QTest::currentDataTag()) name += std::string("-") + QTest::currentDataTag();
        Folder = fs::path(Temp.path().toStdString()) / name;
        fs::create_directory(Folder);
    }

    void ReadsBytesAsTheyAre() {
        const std::string content("A=1\r\n\0\x80\xff=x", 10);
        Put(Folder / "A.CFG", content);
        QVERIFY(ReadFileBytes(Folder / "A.CFG") == content);
        QVERIFY(!ReadFileBytes(Folder / "missing.CFG"));
        QVERIFY(!ReadFileBytes(Folder / "no folder" / "A.CFG"));
        QVERIFY(!ReadFileBytes(Folder / "A.CFG" / "below a file"));
    }

    void ReadFailuresThrowWithTheName_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("folder") << QByteArray("folder");
        QTest::newRow("fifo") << QByteArray("fifo");
        QTest::newRow("too large") << QByteArray("large");
    }
    void ReadFailuresThrowWithTheName() {
        QFETCH(QByteArray, kind);
        const fs::path path = Folder / "X.CFG";
        if (kind == "folder") fs::create_directory(path);
        if (kind == "fifo") QCOMPARE(mkfifo(path.c_str(), 0600), 0); // must not block
        if (kind == "large") {
            Put(path, "");
            fs::resize_file(path, MaxSettingsFileBytes + 1);
        }
        try {
            ReadFileBytes(path);
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QVERIFY2(std::string(error.what()).find(path.string()) != std::string::npos,
                     error.what());
        }
    }

    void BackupName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("backup");
        QTest::newRow("extension replaced") << "/x/A.CFG"
                                            << "/x/A.BAK";
        QTest::newRow("last extension") << "/x/A.b.CFG"
                                        << "/x/A.b.BAK";
        QTest::newRow("no extension") << "/x/B"
                                      << "/x/B.BAK";
        QTest::newRow("dot in folder only") << "/x.d/B"
                                            << "/x.d/B.BAK";
        QTest::newRow("empty extension") << "/x/A."
                                         << "/x/A.BAK";
        QTest::newRow("backslash") << "a\\b.c\\d"
                                   << "a\\b.c\\d.BAK";
        QTest::newRow("colon") << "C:x.y:z"
                               << "C:x.y:z.BAK";
    }
    void BackupName() {
        QFETCH(QString, path);
        QFETCH(QString, backup);
        QCOMPARE(QString::fromStdString(BackupPathOf(path.toStdString()).string()), backup);
    }

    void SaveKeepsPredecessorInBackup() {
        const fs::path path = Folder / "A.CFG";
        Put(path, "old");
        Put(Folder / "A.BAK", "older");
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        WriteSettingsFileSafely(path, "new\r\n");
        QCOMPARE(Get(path), QByteArray("new\r\n"));
        QCOMPARE(Get(Folder / "A.BAK"), QByteArray("old"));
        QCOMPARE(fs::status(path).permissions(),
                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        WriteSettingsFileSafely(path, "newer");
        QCOMPARE(Get(path), QByteArray("newer"));
        QCOMPARE(Get(Folder / "A.BAK"), QByteArray("new\r\n"));
        QCOMPARE(Entries(Folder), (QStringList{"A.BAK", "A.CFG"})); // no temporary left
    }

    void SaveWithoutExtensionOrPredecessor() {
        WriteSettingsFileSafely(Folder / "B", "first");
        QCOMPARE(Entries(Folder), QStringList{"B"}); // nothing to back up yet
        WriteSettingsFileSafely(Folder / "B", "second");
        QCOMPARE(Get(Folder / "B"), QByteArray("second"));
        QCOMPARE(Get(Folder / "B.BAK"), QByteArray("first"));
    }

    void SaveWithLongestName() {
        const std::string name = std::string(251, 'n') + ".CFG";
        WriteSettingsFileSafely(Folder / name, "first");
        WriteSettingsFileSafely(Folder / name, "second");
        QCOMPARE(Get(Folder / name), QByteArray("second"));
        QCOMPARE(Get(Folder / (std::string(251, 'n') + ".BAK")), QByteArray("first"));
    }

    void SaveToBackupNameKeepsTheFile() {
        const fs::path path = Folder / "X.BAK";
        Put(path, "old");
        WriteSettingsFileSafely(path, "new");
        QCOMPARE(Get(path), QByteArray("new"));
        QCOMPARE(Entries(Folder), QStringList{"X.BAK"});
    }

    void FailedWriteLeavesFilesAsTheyWere() {
        const fs::path path = Folder / "A.CFG";
        Put(path, "old");
        Put(Folder / "A.BAK", "older");
        {
            FileSizeLimit limit(16);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     WriteSettingsFileSafely(path, std::string(1000, 'x')));
        }
        QCOMPARE(Get(path), QByteArray("old"));
        QCOMPARE(Get(Folder / "A.BAK"), QByteArray("older"));
        QCOMPARE(Entries(Folder), (QStringList{"A.BAK", "A.CFG"}));
    }

    void SaveWhereNoFileCanBe() {
        Put(Folder / "file", "x");
        try {
            WriteSettingsFileSafely(Folder / "file" / "A.CFG", "new");
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QVERIFY2(std::string(error.what()).find("A.CFG") != std::string::npos, error.what());
        }
        // A folder standing where the file should be is neither replaced nor moved aside.
        fs::create_directories(Folder / "D.CFG" / "inside");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 WriteSettingsFileSafely(Folder / "D.CFG", "x"));
        QVERIFY(fs::is_directory(Folder / "D.CFG" / "inside"));
        QCOMPARE(Entries(Folder), (QStringList{"D.CFG", "file"}));
    }

    void SeveralMegabytesRoundTrip() {
        std::string content;
        for (int i = 0; content.size() < 6 * 1024 * 1024; ++i)
            content += "Key" + std::to_string(i) + std::string("=\x81\x40\xff\x80\0\r\n", 8);
        WriteSettingsFileSafely(Folder / "BIG.CFG", content);
        QVERIFY(ReadFileBytes(Folder / "BIG.CFG") == content);
    }

    void LastFileRecord() {
        WriteLastFileRecord(Folder, "A.CFG");
        QCOMPARE(Get(Folder / "LASTFNM.DAT"), QByteArray("A.CFG\0", 6));
        QCOMPARE(ReadLastFileName(Folder), std::string("A.CFG"));

        const std::string longName(300, 'n');
        WriteLastFileRecord(Folder, longName);
        QCOMPARE(Get(Folder / "LASTFNM.DAT"), QByteArray(255, 'n') + QByteArray(1, '\0'));
        QCOMPARE(ReadLastFileName(Folder), std::string(255, 'n'));

        Put(Folder / "LASTFNM.DAT", std::string(1000, 'z')); // no NUL: the first 256 bytes
        QCOMPARE(ReadLastFileName(Folder), std::string(256, 'z'));

        fs::remove(Folder / "LASTFNM.DAT");
        QCOMPARE(ReadLastFileName(Folder), std::string());
        fs::create_directory(Folder / "LASTFNM.DAT");
        QCOMPARE(ReadLastFileName(Folder), std::string());
        WriteLastFileRecord(Folder, "B.CFG"); // cannot replace a folder; ignored
        WriteLastFileRecord(Folder / "missing", "B.CFG");
        QCOMPARE(Entries(Folder), QStringList{"LASTFNM.DAT"});
    }

    void Summary_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("texts");  // frequency, five delays, title
        QTest::addColumn<QList<int>>("numbers"); // unit, divider, five delay units
        QTest::newRow("no keys") << QByteArray()
                                 << QStringList{"59.94", "0", "10", "10", "10", "10", ""}
                                 << QList<int>{0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("empty values")
            << QByteArray("CameraFreq=\r\nCameraDelay=\r\nAux2Delay=\r\nTitleName=\r\n"
                          "CameraFUnit=\r\nExtClkDiv=\r\n")
            << QStringList{"", "", "10", "10", "10", "", ""} << QList<int>{0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("values, any case")
            << QByteArray("camerafreq=1.5\r\nCAMERAFUNIT=1\r\nCameraDelay=3\r\nCameraDlyUnit=1\r\n"
                          "Laser1Delay=4\r\nLaser1Unit=2\r\nLaser2Delay=5\r\nAux1Delay=6\r\n"
                          "Aux2Delay=7\r\nAux2Unit=$1\r\nExtClkDiv=5\r\nTitleName=a=b\r\n")
            << QStringList{"1.5", "3", "4", "5", "6", "7", "a=b"}
            << QList<int>{1, 5, 1, 2, 0, 0, 1};
        QTest::newRow("divider out of range, bad numbers")
            << QByteArray("CameraFUnit=2\r\nExtClkDiv=9\r\nLaser2Unit=x\r\n")
            << QStringList{"59.94", "0", "10", "10", "10", "10", ""}
            << QList<int>{2, 0, 0, 0, 0, 0, 0};
        QTest::newRow("negative divider")
            << QByteArray("ExtClkDiv=-1") << QStringList{"59.94", "0", "10", "10", "10", "10", ""}
            << QList<int>{0, 0, 0, 0, 0, 0, 0};
    }
    void Summary() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, numbers);
        const FileSummary summary = ReadFileSummary(SettingsLines::Parse(content.toStdString()));
        QStringList gotTexts{QString::fromStdString(summary.Freq)};
        for (const auto &delay : summary.Delay)
            gotTexts.append(QString::fromStdString(delay));
        gotTexts.append(QString::fromStdString(summary.Title));
        QList<int> gotNumbers{summary.FreqUnit, summary.ExtClkDiv};
        for (const int unit : summary.DelayUnit)
            gotNumbers.append(unit);
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotNumbers, numbers);
    }
};

QTEST_APPLESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
