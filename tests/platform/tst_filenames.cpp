// File names as the window carries and shows them: the name part of a path, names that keep
// their bytes through a QString, and how a name that is not UTF-8 is shown.
#include "platform/Paths.h"
#include "platform/Sjis.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace {

const QByteArray Cp932Name = "\x93\xFA\x96\x7B\x8C\xEA.CFG"; // 日本語.CFG in code page 932

} // namespace

class FileNamesTest : public QObject {
    Q_OBJECT

  private slots:
    void NameIsAfterTheLastSlashOnly_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder and name") << "/p/q/A.CFG"
                                         << "A.CFG";
        QTest::newRow("bare name") << "A.CFG"
                                   << "A.CFG";
        QTest::newRow("colon is a name character") << "/p/a:b.CFG"
                                                   << "a:b.CFG";
        QTest::newRow("backslash is a name character") << "/p/x\\y.CFG"
                                                       << "x\\y.CFG";
        QTest::newRow("folder only") << "/p/"
                                     << "";
    }
    void NameIsAfterTheLastSlashOnly() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(NamePart(path), name);
    }

    // Whatever the bytes, they come back from the QString exactly; valid UTF-8 becomes the
    // text it stands for.
    void BytesSurviveTheQString_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ASCII") << QByteArray("/p/A.CFG") << true;
        QTest::newRow("UTF-8 Japanese") << QByteArray("/p/設定.CFG") << true;
        QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80.CFG") << true;
        QTest::newRow("code page 932") << "/p/" + Cp932Name << false;
        QTest::newRow("code page 932 beside UTF-8") << "/設定/" + Cp932Name << false;
        QTest::newRow("lone continuation bytes") << QByteArray("a\x80\xBF") << false;
        QTest::newRow("cut sequence at the end") << QByteArray("a\xE6\x97") << false;
        QTest::newRow("overlong NUL") << QByteArray("\xC0\x80") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << false;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("every high byte") << [] {
            QByteArray all;
            for (int b = 0x80; b <= 0xFF; ++b)
                all += char(b);
            return all;
        }() << false;
    }
    void BytesSurviveTheQString() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        const std::string raw = bytes.toStdString();
        const QString name = FileNameFromBytes(raw);
        QCOMPARE(QByteArray::fromStdString(FileNameBytes(name)), bytes);
        if (utf8) QCOMPARE(name, QString::fromUtf8(bytes));
        // Qt's own conversion would lose the bytes of every name that is not UTF-8.
        QCOMPARE(QString::fromUtf8(bytes).toUtf8() == bytes, utf8);
    }

    void ShownAsUtf8OrCodePage932_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << QByteArray("設定.CFG") << QString::fromUtf8("設定.CFG");
        QTest::newRow("code page 932") << Cp932Name << QString::fromUtf8("日本語.CFG");
        QTest::newRow("each part on its own")
            << "/設定/" + Cp932Name << QString::fromUtf8("/設定/日本語.CFG");
        QTest::newRow("neither") << QByteArray("a\xFF.CFG") << QString::fromUtf8("a\uFFFD.CFG");
    }
    void ShownAsUtf8OrCodePage932() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(ShownFileName(FileNameFromBytes(bytes.toStdString())), shown);
    }

    // A name that Qt's file dialog gave back with U+FFFD for the bytes it could not show is the
    // file it stands for, when only one file is shown so.
    void DialogPathOnDisk_data() {
        QTest::addColumn<QByteArrayList>("files");
        QTest::addColumn<QString>("picked");    // the name as the dialog gives it back
        QTest::addColumn<QByteArray>("onDisk"); // empty: the path stays as picked
        const QString shown = QFile::decodeName(Cp932Name);
        QTest::newRow("code page 932 name")
            << QByteArrayList{Cp932Name, "A.CFG"} << shown << Cp932Name;
        QTest::newRow("two names shown alike")
            << QByteArrayList{Cp932Name, "\x94\xFA\x96\x7B\x8C\xEA.CFG"} << shown << QByteArray();
        QTest::newRow("no such file") << QByteArrayList{"A.CFG"} << shown << QByteArray();
        QTest::newRow("UTF-8 name")
            << QByteArrayList{"設定.CFG"} << QString::fromUtf8("設定.CFG") << QByteArray();
    }
    void DialogPathOnDisk() {
        QFETCH(QByteArrayList, files);
        QFETCH(QString, picked);
        QFETCH(QByteArray, onDisk);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        for (const QByteArray &name : files)
            std::ofstream(folder + name.toStdString()) << "x";
        const QString path = dir.path() + "/" + picked;
        bool existing = true;
        const QString mapped = ::DialogPathOnDisk(path, &existing);
        std::filesystem::remove_all(folder); // QTemporaryDir cannot name them
        QCOMPARE(existing, !onDisk.isEmpty());
        if (onDisk.isEmpty())
            QCOMPARE(mapped, path);
        else
            QCOMPARE(QByteArray::fromStdString(FileNameBytes(mapped)),
                     QByteArray::fromStdString(folder) + onDisk);
    }

    // Typed text, which never holds a lone surrogate, goes to the file system as UTF-8.
    void TypedNamesAreUtf8() {
        const QString typed = QString::fromUtf8("新しい設定😀.CFG");
        QCOMPARE(QByteArray::fromStdString(FileNameBytes(typed)), typed.toUtf8());
    }
};

QTEST_APPLESS_MAIN(FileNamesTest)
#include "tst_filenames.moc"
