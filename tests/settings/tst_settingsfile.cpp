// Settings files on disk: reading, the safe replacement with its backup, the last-file record
// and the summary of the file list.
#include "panel/FileErrorTexts.h"
#include "settings/SettingsFile.h"
#include "tests/settings/SettingsTestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks the settings file functions against real files and compares the bytes, names, rights and
// error facts they leave behind. Before each test or table row, init makes a fresh folder inside
// one temporary directory, so cases cannot see each other's files. A test plants raw bytes with
// Put, calls the function it checks, then reads back with Get and lists the folder with Entries,
// which also shows a leftover temporary. DeadPid and Temporary build the names that a broken-off
// save would leave. The error texts, the backup names and the file list summary are checked from
// tables without touching files.
void Put(const fs::path &path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

QByteArray Get(const fs::path &path) {
    const auto bytes = ReadFileBytes(path);
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray("<missing>");
}

// The id of a process that has ended.
pid_t DeadPid() {
    // The child leaves through _exit, which skips the exit handlers and the flushing of output
    // buffers it copied from the test process; a plain exit could print test output twice.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    // Until the parent has waited for it, an ended child remains as a zombie whose id still counts
    // as an existing process.
    waitpid(child, nullptr, 0);
    return child;
}

// For "A.CFG", process 123 and the default number this gives ".A.CFG.tmp-123-0". The number is
// text so that a test can also build malformed names, with nothing or "1x" at the end.
std::string Temporary(const std::string &name, long pid, const std::string &number = "0") {
    return "." + name + ".tmp-" + std::to_string(pid) + "-" + number;
}

// The iterator gives hidden files too, in no fixed order; sorting lets a test compare the whole
// folder with a literal list.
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
    // Set anew by init; a test must put its files here and not directly into Temp, which is shared
    // by the whole run.
    fs::path Folder;

  private slots:
    // Qt Test calls this before each test function, and for a table test before each row.
    void init() {
        QVERIFY(Temp.isValid());
        std::string name = QTest::currentTestFunction();
        // The tag is null outside table tests. With it, the row "fifo" gets the folder
        // "NonRegularFileReadsAsMissing-fifo". A tag must not contain '/', because
        // create_directory makes just one level.
        if (QTest::currentDataTag()) name += std::string("-") + QTest::currentDataTag();
        Folder = fs::path(Temp.path().toStdString()) / name;
        fs::create_directory(Folder);
    }

    void ReadsBytesAsTheyAre() {
        // The length is given because the text has a NUL as its sixth byte; without it the string
        // would end after "A=1\r\n" and the bytes above 0x7F would go untested.
        const std::string content("A=1\r\n\0\x80\xff=x", 10);
        Put(Folder / "A.CFG", content);
        QVERIFY(ReadFileBytes(Folder / "A.CFG") == content);
        QVERIFY(!ReadFileBytes(Folder / "missing.CFG"));
        QVERIFY(!ReadFileBytes(Folder / "no folder" / "A.CFG"));
        // Here a plain file stands where the path needs a folder. That too counts as a missing
        // file and raises no error.
        QVERIFY(!ReadFileBytes(Folder / "A.CFG" / "below a file"));
    }

    // A folder or another kind of file holds no settings: a load starts from the defaults as
    // for a missing file, and must not block on a FIFO.
    void NonRegularFileReadsAsMissing_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("folder") << QByteArray("folder");
        QTest::newRow("folder without permissions") << QByteArray("closed folder");
        QTest::newRow("fifo") << QByteArray("fifo");
    }
    void NonRegularFileReadsAsMissing() {
        QFETCH(QByteArray, kind);
        const fs::path path = Folder / "INITSET.DAT";
        if (kind == "fifo")
            QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_directory(path);
        // Rights are taken away after the folder is made. Its kind can still be asked for, since
        // that needs access to the parent folder, but opening it would fail for an ordinary user.
        if (kind == "closed folder") fs::permissions(path, fs::perms::none);
        QVERIFY(!ReadFileBytes(path));
        // Gives the rights back so that the removal of the temporary directory can enter the
        // folder.
        fs::permissions(path, fs::perms::owner_all);
    }

    void TooLargeFileThrowsWithTheFacts() {
        const fs::path path = Folder / "X.CFG";
        Put(path, "");
        // Growing the file by its size alone gives a length one byte past the limit without
        // writing that many bytes from here.
        fs::resize_file(path, MaxSettingsFileBytes + 1);
        try {
            ReadFileBytes(path);
            // QFAIL records the failure and leaves the function; without it a read that throws
            // nothing would pass unnoticed.
            QFAIL("no exception");
        } catch (const SettingsFileError &error) {
            QVERIFY(error.WhatFailed() == SettingsFileError::Operation::Read);
            QCOMPARE(error.Path(), path);
            QCOMPARE(error.Errno(), EFBIG);
            QVERIFY2(std::string(error.what()).find(path.string()) != std::string::npos,
                     error.what());
        }
    }

    // The window's Japanese and the English of a command-line tool, from the same facts.
    void ErrorWords_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english"); // the end of the English text
        // The Japanese text comes from UTF-8 literals, while the system's own messages are decoded
        // from the local encoding.
        auto row = [](const char *name, bool save, int error, const char *japanese,
                      const QString &english) {
            QTest::newRow(name) << save << error << QString::fromUtf8(japanese) << english;
        };
        const QString system = QString::fromLocal8Bit(std::strerror(EACCES));
        row("permission", true, EACCES, "アクセスする権限がありません。", system);
        row("read-only file system", true, EROFS, "読み取り専用のファイルシステムです。",
            QString::fromLocal8Bit(std::strerror(EROFS)));
        row("no space", true, ENOSPC, "ディスクの空き容量が足りません。",
            QString::fromLocal8Bit(std::strerror(ENOSPC)));
        // A folder in the way and a file of another kind have English words of their own; the
        // other rows end in the system's message for the error number.
        row("folder in the way", true, EISDIR, "同じ名前のフォルダがあります。",
            "a folder of that name is in the way");
        row("not a regular file", true, SettingsFileError::NotRegularFile,
            "通常のファイルではありません。", "it is not a regular file");
        // The one row with a failed read, so it is the one that checks the "Cannot read" heading
        // and its Japanese counterpart.
        row("too large", false, EFBIG, "ファイルが大きすぎます。",
            QString::fromLocal8Bit(std::strerror(EFBIG)));
        row("missing folder", true, ENOENT, "フォルダが存在しません。",
            QString::fromLocal8Bit(std::strerror(ENOENT)));
        // An error number without Japanese words of its own falls back to the system's text in
        // both languages.
        row("other: the system's text", true, EIO, std::strerror(EIO),
            QString::fromLocal8Bit(std::strerror(EIO)));
    }
    void ErrorWords() {
        QFETCH(bool, save);
        QFETCH(int, error);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        using Operation = SettingsFileError::Operation;
        // Built by hand from operation, path and error number, so each row needs no real failure
        // on disk.
        const SettingsFileError failure(save ? Operation::Save : Operation::Read, "/d/A.CFG",
                                        error);
        const QString head = QString::fromUtf8(save ? "設定ファイルを保存できません。"
                                                    : "設定ファイルを読み出せません。");
        // The name to show differs from the path inside the error, which proves that the text uses
        // the name passed in. The parts stand on three lines: what failed, the name, the reason.
        QCOMPARE(QString::fromStdString(JapaneseText(failure, "/d/表示.CFG")),
                 head + QString::fromUtf8("\n/d/表示.CFG\n") + japanese);
        QCOMPARE(QString::fromStdString(EnglishText(failure, "/d/A.CFG")),
                 QString(save ? "Cannot save" : "Cannot read") + " \"/d/A.CFG\": " + english);
        // The exception's own text is the English one, so a tool that prints what() needs no
        // further step.
        QCOMPARE(QString::fromStdString(failure.what()),
                 QString::fromStdString(EnglishText(failure, "/d/A.CFG")));
    }

    // The window shows the Japanese text, with a code page 932 name decoded.
    void WindowWordsWithShownName() {
        // The name holds raw code page 932 bytes, and the folder "missing" is never made, so the
        // save fails with ENOENT.
        const fs::path path = Folder / "missing" / "\x93\xFA\x96\x7B\x8C\xEA.CFG";
        try {
            // The wrapper lets the error through as the same type with its number and raw path
            // unchanged; what() now carries the Japanese text in UTF-8.
            WithOperatorFileErrors([&] { WriteSettingsFileSafely(path, "x"); });
            QFAIL("no exception");
        } catch (const SettingsFileError &error) {
            QCOMPARE(error.Errno(), ENOENT);
            QCOMPARE(error.Path(), path);
            const QString text = QString::fromUtf8(error.what());
            // Start and end are checked apart because the temporary directory's path between them
            // differs from run to run.
            QVERIFY2(text.startsWith(QString::fromUtf8("設定ファイルを保存できません。\n")),
                     qPrintable(text));
            QVERIFY2(
                text.endsWith(QString::fromUtf8("/missing/日本語.CFG\nフォルダが存在しません。")),
                qPrintable(text));
        }
    }

    void BackupName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("backup");
        QTest::newRow("extension replaced") << "/x/A.CFG"
                                            << "/x/A.BAK";
        // Only what follows the last dot is replaced: "A.b.CFG" keeps its ".b".
        QTest::newRow("last extension") << "/x/A.b.CFG"
                                        << "/x/A.b.BAK";
        QTest::newRow("no extension") << "/x/B"
                                      << "/x/B.BAK";
        // A dot in a folder's name must not be taken for the start of an extension, or the backup
        // would land in another folder.
        QTest::newRow("dot in folder only") << "/x.d/B"
                                            << "/x.d/B.BAK";
        QTest::newRow("empty extension") << "/x/A."
                                         << "/x/A.BAK";
        // Only '/' separates folder and name: '\\' and ':' belong to the name.
        QTest::newRow("backslash") << "/x/a\\b.c\\d"
                                   << "/x/a\\b.BAK";
        // The last dot stands after "C:x", so ".y:z" is the extension and the colon in it has no
        // special meaning.
        QTest::newRow("colon") << "/x/C:x.y:z"
                               << "/x/C:x.BAK";
        // Latin-1 maps each byte to one character and back, so the code page 932 bytes pass
        // through the QString table unchanged.
        QTest::newRow("code page 932 name")
            << QString::fromLatin1("/x/\x93\xFA.CFG") << QString::fromLatin1("/x/\x93\xFA.BAK");
    }
    void BackupName() {
        QFETCH(QString, path);
        QFETCH(QString, backup);
        QCOMPARE(QString::fromLatin1(BackupPathOf(path.toLatin1().toStdString()).native()), backup);
    }

    void SaveKeepsPredecessorInBackup() {
        const fs::path path = Folder / "A.CFG";
        Put(path, "old");
        Put(Folder / "A.BAK", "older");
        // The rights are set by hand to 0640, so a new file made with common default rights such
        // as 0644 would be noticed.
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        WriteSettingsFileSafely(path, "new\r\n");
        QCOMPARE(Get(path), QByteArray("new\r\n"));
        QCOMPARE(Get(Folder / "A.BAK"), QByteArray("old"));
        QCOMPARE(fs::status(path).permissions(),
                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // The second save shows that one generation is kept: "new\r\n" moves to the backup and
        // "old" is gone.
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
        // 251 letters and ".CFG" make 255 bytes, the usual limit for a file name on Linux. A
        // temporary named by the full pattern would be longer than that, and the save must still
        // work.
        const std::string name = std::string(251, 'n') + ".CFG";
        WriteSettingsFileSafely(Folder / name, "first");
        WriteSettingsFileSafely(Folder / name, "second");
        QCOMPARE(Get(Folder / name), QByteArray("second"));
        QCOMPARE(Get(Folder / (std::string(251, 'n') + ".BAK")), QByteArray("first"));
    }

    // The backup name of "X.BAK" is "X.BAK" itself. The save must then do without a backup and
    // must not lose the new content by moving the file onto its own name.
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
            // The limit belongs to this block. The 1000 bytes go past its 16, so the write breaks
            // off partway with EFBIG.
            FileSizeLimit limit(16);
            try {
                WriteSettingsFileSafely(path, std::string(1000, 'x'));
                QFAIL("no exception");
            } catch (const SettingsFileError &error) {
                QCOMPARE(error.Errno(), EFBIG);
            }
        }
        QCOMPARE(Get(path), QByteArray("old"));
        // The older backup is still there, so a save may not touch it before the new content has
        // been written in full.
        QCOMPARE(Get(Folder / "A.BAK"), QByteArray("older"));
        QCOMPARE(Entries(Folder), (QStringList{"A.BAK", "A.CFG"}));
    }

    void SaveWhereNoFileCanBe() {
        Put(Folder / "file", "x");
        try {
            WriteSettingsFileSafely(Folder / "file" / "A.CFG", "new");
            QFAIL("no exception");
        } catch (const SettingsFileError &error) {
            QVERIFY2(std::string(error.what()).find("A.CFG") != std::string::npos, error.what());
            QCOMPARE(error.Errno(), ENOTDIR);
            QVERIFY(error.WhatFailed() == SettingsFileError::Operation::Save);
        }
        // A folder standing where the file should be is neither replaced nor moved aside.
        fs::create_directories(Folder / "D.CFG" / "inside");
        try {
            WriteSettingsFileSafely(Folder / "D.CFG", "x");
            QFAIL("no exception");
        } catch (const SettingsFileError &error) {
            QCOMPARE(error.Errno(), EISDIR);
        }
        // A FIFO has no fitting system error number, so the error carries the class's own code
        // NotRegularFile.
        QCOMPARE(mkfifo((Folder / "F.CFG").c_str(), 0600), 0);
        try {
            WriteSettingsFileSafely(Folder / "F.CFG", "x");
            QFAIL("no exception");
        } catch (const SettingsFileError &error) {
            QCOMPARE(error.Errno(), SettingsFileError::NotRegularFile);
        }
        // Removed so that the list below can prove that the refused saves left neither a temporary
        // nor a "D.BAK".
        fs::remove(Folder / "F.CFG");
        QVERIFY(fs::is_directory(Folder / "D.CFG" / "inside"));
        QCOMPARE(Entries(Folder), (QStringList{"D.CFG", "file"}));
    }

    // A save removes the temporaries that a killed or crashed save left in its folder, but never
    // one that a running panel may still be writing, nor a file of another pattern.
    void SaveRemovesStaleTemporaries() {
        const pid_t dead = DeadPid();
        // A stale name may belong to a file other than the one being saved, have a number of
        // several digits and hold code page 932 bytes. This process's own id counts as stale too,
        // although the process is running.
        const std::string gone[] = {Temporary("A.CFG", dead), Temporary("B.CFG", dead, "12"),
                                    Temporary("LASTFNM.DAT", getpid(), "7"),
                                    Temporary(std::string("\x93\xFA.CFG"), dead)};
        // Each name breaks one part of the pattern or names a process that cannot be taken for
        // ended. The parent process is still running, 0 and -1 are no ids of a single process, and
        // ".TMP-" shows that letter case counts.
        const std::string kept[] = {Temporary("A.CFG", getppid()), // a panel that is running
                                    "A.CFG.tmp-" + std::to_string(dead) + "-0", // not hidden
                                    Temporary("", dead),                        // no name
                                    Temporary("A.CFG", dead, ""),
                                    Temporary("A.CFG", dead, "1x"),
                                    Temporary("A.CFG", 0),
                                    ".A.CFG.tmp--1-0",
                                    ".A.CFG.tmp-" + std::to_string(dead),
                                    ".A.CFG.tmp-99999999999-0", // beyond any process id
                                    ".A.CFG.TMP-" + std::to_string(dead) + "-0",
                                    "A.CFG"};
        for (const std::string &name : gone)
            Put(Folder / name, "partial");
        for (const std::string &name : kept)
            Put(Folder / name, "keep");
        // A folder and a symbolic link with matching names stay: the pattern alone does not make
        // an entry a temporary.
        fs::create_directory(Folder / Temporary("D.CFG", dead)); // not a file
        fs::create_symlink(Folder / "A.CFG", Folder / Temporary("L.CFG", dead));

        WriteSettingsFileSafely(Folder / "A.CFG", "new");
        for (const std::string &name : gone)
            QVERIFY2(!fs::exists(Folder / name), name.c_str());
        for (const std::string &name : kept)
            QVERIFY2(fs::exists(Folder / name), name.c_str());
        QVERIFY(fs::is_directory(Folder / Temporary("D.CFG", dead)));
        // Asks about the link itself; fs::exists would follow it to "A.CFG".
        QVERIFY(fs::is_symlink(Folder / Temporary("L.CFG", dead)));
        QCOMPARE(Get(Folder / "A.CFG"), QByteArray("new"));
        // "A.CFG" was among the kept names and held "keep", so the clean-up did not disturb the
        // normal backup.
        QCOMPARE(Get(Folder / "A.BAK"), QByteArray("keep"));
    }

    void SeveralMegabytesRoundTrip() {
        std::string content;
        // Each pass adds a numbered key and eight bytes, among them a NUL and the line end, until
        // 6 MiB are reached. A write or read that stopped at a NUL or after a partial transfer
        // would lose content.
        for (int i = 0; content.size() < 6 * 1024 * 1024; ++i)
            content += "Key" + std::to_string(i) + std::string("=\x81\x40\xff\x80\0\r\n", 8);
        WriteSettingsFileSafely(Folder / "BIG.CFG", content);
        QVERIFY(ReadFileBytes(Folder / "BIG.CFG") == content);
    }

    void LastFileRecord() {
        WriteLastFileRecord(Folder, "A.CFG");
        // The record is the name and a closing NUL: five bytes and one.
        QCOMPARE(Get(Folder / "LASTFNM.DAT"), QByteArray("A.CFG\0", 6));
        QCOMPARE(ReadLastFileName(Folder), std::string("A.CFG"));

        const std::string longName(300, 'n');
        WriteLastFileRecord(Folder, longName);
        // A name of 300 bytes is cut to 255, so that with its NUL the record stays at 256 bytes.
        QCOMPARE(Get(Folder / "LASTFNM.DAT"), QByteArray(255, 'n') + QByteArray(1, '\0'));
        QCOMPARE(ReadLastFileName(Folder), std::string(255, 'n'));

        Put(Folder / "LASTFNM.DAT", std::string(1000, 'z')); // no NUL: the first 256 bytes
        QCOMPARE(ReadLastFileName(Folder), std::string(256, 'z'));

        fs::remove(Folder / "LASTFNM.DAT");
        QCOMPARE(ReadLastFileName(Folder), std::string());
        fs::create_directory(Folder / "LASTFNM.DAT");
        QCOMPARE(ReadLastFileName(Folder), std::string());
        // Neither call may throw, since an exception here would fail the test: a record that
        // cannot be written must not disturb its caller.
        WriteLastFileRecord(Folder, "B.CFG"); // cannot replace a folder; ignored
        WriteLastFileRecord(Folder / "missing", "B.CFG");
        QCOMPARE(Entries(Folder), QStringList{"LASTFNM.DAT"});
    }

    void Summary_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("texts");  // frequency, five delays, title
        QTest::addColumn<QList<int>>("numbers"); // unit, divider, five delay units
        // With no keys the frequency is "59.94", the first delay "0" and the other four "10"; the
        // numbers are 0.
        QTest::newRow("no keys") << QByteArray()
                                 << QStringList{"59.94", "0", "10", "10", "10", "10", ""}
                                 << QList<int>{0, 0, 0, 0, 0, 0, 0};
        // A key that is present but empty gives an empty text and not the default, whereas an
        // empty number reads as 0.
        QTest::newRow("empty values")
            << QByteArray("CameraFreq=\r\nCameraDelay=\r\nAux2Delay=\r\nTitleName=\r\n"
                          "CameraFUnit=\r\nExtClkDiv=\r\n")
            << QStringList{"", "", "10", "10", "10", "", ""} << QList<int>{0, 0, 0, 0, 0, 0, 0};
        // The title "a=b" shows that the first '=' ends the name, and "$1" that units may be
        // written in hexadecimal.
        QTest::newRow("values, any case")
            << QByteArray("camerafreq=1.5\r\nCAMERAFUNIT=1\r\nCameraDelay=3\r\nCameraDlyUnit=1\r\n"
                          "Laser1Delay=4\r\nLaser1Unit=2\r\nLaser2Delay=5\r\nAux1Delay=6\r\n"
                          "Aux2Delay=7\r\nAux2Unit=$1\r\nExtClkDiv=5\r\nTitleName=a=b\r\n")
            << QStringList{"1.5", "3", "4", "5", "6", "7", "a=b"}
            << QList<int>{1, 5, 1, 2, 0, 0, 1};
        // A divider of 9 is replaced by 0, while the 5 in the row above is kept. "x" is no number
        // and gives 0 as well.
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
        // Puts the fields in the order of the table's columns, so one comparison covers them and
        // also the number of delays.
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

// Makes a main without an application object, as these tests need no event loop.
QTEST_APPLESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
