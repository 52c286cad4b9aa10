// The steps of the file menu's open and save commands and of closing on the panel model, no
// window: opening switches every output off first (the all-off line to the controller
// simulator) and loads the chosen file recounted; saving under a new name; where closing keeps
// the settings; the caption.
#include "panel/PanelModel.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "protocol/DisplayText.h"
#include "tests/settings/SettingsTestFiles.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/SimFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QString OutputsOn(const PanelModel &model) {
    QString on;
    for (int ch = 0; ch < ChannelCount; ++ch)
        on += model.OutputOn(ch) ? '1' : '0';
    return on;
}

QByteArray Record(const QByteArray &name) {
    return name + '\0';
}

// The panel as the program's start-up leaves it, with no controller to find: the file chosen in
// the start-up list (shorter than 4 characters: INITSET.DAT) loaded and counted.
void Start(PanelModel &model, const QString &chosen) {
    model.LoadStartSettings(PanelModel::SettingsPathOfChosen(chosen));
    model.StartConnected();
}

} // namespace

class PanelOpenSaveTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempSettingsFolder> Folder;

    QString File(const QString &name) const { return Folder->File(name); }

  private slots:
    void init() { Folder = std::make_unique<TempSettingsFolder>(); }
    void cleanup() { Folder.reset(); }

    // Connected: the outputs go off on both sides before the operator picks a file; the file
    // picked is loaded and recounted, and nothing of it is sent.
    void OpeningSwitchesOutputsOffFirst() {
        ModelWire w;
        PanelModel &model = w.Model();
        QVERIFY(SessionOf(model).IsIdentified());
        QVERIFY(model.SwitchOutput(1, true, Operator).Done());
        QVERIFY(model.SwitchOutput(4, true, Operator).Done());
        QCOMPARE(OutputsOn(model), QString("01001"));
        w.Wire();
        PutFile(w.Folder().File("A.CFG"), "TitleName=t\r\nLaser1Delay=3\r\n");
        QSignalSpy history(&model, &PanelModel::SendHistoryLine);

        model.BeginOpeningFile(Operator);
        QCOMPARE(OutputsOn(model), QString("00000"));
        QCOMPARE(model.SettingsFileName(), QString());
        QCOMPARE(QString::fromStdString(w.Wire()), QString("O 00000\r"));
        QCOMPARE(history.count(), 1);
        QCOMPARE(history.at(0).at(0).value<std::string>(), ToDisplayText("O 00000\r"));

        model.OpenChosenFile("A.CFG");
        QCOMPARE(model.Caption(), QString("[t]:A.CFG"));
        QCOMPARE(model.SettingsFileName(), QString("A.CFG"));
        QVERIFY(model.Delay(1) == 30000); // recounted
        QCOMPARE(QString::fromStdString(w.Wire()), QString());
        QCOMPARE(history.count(), 1);
    }

    // Not connected: the outputs go off and nothing is sent or recorded.
    void OpeningWithoutConnection_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("initSetExists");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("frequency"); // mHz, recounted
        QTest::newRow("new: INITSET.DAT") << "" << true << "[init]:INITSET.DAT"
                                          << "INITSET.DAT" << 25000;
        QTest::newRow("new without INITSET.DAT") << "" << false << "[]:INITSET.DAT"
                                                 << "INITSET.DAT" << 59940;
        QTest::newRow("a name shorter than 4 characters: INITSET.DAT")
            << "a.c" << true << "[init]:INITSET.DAT"
            << "INITSET.DAT" << 25000;
        QTest::newRow("A.CFG") << "A.CFG" << true << "[a]:A.CFG"
                               << "A.CFG" << 7000;
    }
    void OpeningWithoutConnection() {
        QFETCH(QString, chosen);
        QFETCH(bool, initSetExists);
        QFETCH(QString, caption);
        QFETCH(QString, fileName);
        QFETCH(int, frequency);
        if (initSetExists) PutFile(File("INITSET.DAT"), "TitleName=init\r\nCameraFreq=25\r\n");
        PutFile(File("A.CFG"), "TitleName=a\r\nCameraFreq=7\r\n");
        PanelModel model;
        Start(model, "A.CFG");
        for (int ch = 0; ch < ChannelCount; ++ch)
            QVERIFY(model.SwitchOutput(ch, true, Operator).Done());
        QCOMPARE(OutputsOn(model), QString("11111"));
        QSignalSpy history(&model, &PanelModel::SendHistoryLine);
        model.BeginOpeningFile(Operator);
        QCOMPARE(OutputsOn(model), QString("00000"));
        model.OpenChosenFile(chosen);
        QCOMPARE(history.count(), 0);
        QCOMPARE(model.Caption(), caption);
        QCOMPARE(model.SettingsFileName(), fileName);
        QVERIFY(model.FrequencyMilliHz() == frequency);
    }

    // Where closing keeps the settings: the current file's name in the settings folder, or
    // LASTSETA.DAT without one; nothing (the save-as command asks) for INITSET.DAT.
    void ClosingSavePath_data() {
        QTest::addColumn<QString>("how"); // how the current file came to be
        QTest::addColumn<QString>("path");
        QTest::newRow("started with new") << "start"
                                          << "";
        QTest::newRow("INITSET.DAT loaded") << "load INITSET.DAT"
                                            << "";
        QTest::newRow("initset.dat is another file") << "load initset.dat"
                                                     << "initset.dat";
        QTest::newRow("a file loaded") << "load A.CFG"
                                       << "A.CFG";
        QTest::newRow("a file chosen at start-up") << "start A.CFG"
                                                   << "A.CFG";
        QTest::newRow("a file loaded from elsewhere") << "load <other>A.CFG"
                                                      << "A.CFG";
        QTest::newRow("saved from the list") << "save B.CFG"
                                             << "B.CFG";
        QTest::newRow("saved through the dialog elsewhere") << "save <other>X.CFG"
                                                            << "X.CFG";
        QTest::newRow("save-as begun") << "forget"
                                       << "LASTSETA.DAT";
        QTest::newRow("opening begun") << "open"
                                       << "LASTSETA.DAT";
        QTest::newRow("started from an unreadable file: the defaults") << "load"
                                                                       << "LASTSETA.DAT";
    }
    void ClosingSavePath() {
        QFETCH(QString, how);
        QFETCH(QString, path);
        QTemporaryDir other;
        PanelModel model;
        Start(model, "A.CFG");
        const QString file = how.section(' ', 1).replace("<other>", other.path() + '/');
        const QString verb = how.section(' ', 0, 0);
        if (verb == "start") {
            PanelModel started;
            Start(started, file);
            QCOMPARE(started.ClosingSavePath(), path.isEmpty() ? path : File(path));
            return;
        }
        if (verb == "load")
            model.LoadSettings(file.isEmpty() || file.contains('/') ? file : File(file));
        if (verb == "save") model.SaveSettingsAs(file, "t", Operator);
        if (verb == "forget") model.ForgetSettingsFile();
        if (verb == "open") model.BeginOpeningFile(Operator);
        QCOMPARE(model.ClosingSavePath(), path.isEmpty() ? path : File(path));
    }

    // Saving under a new name: a file of the list is a file of the settings folder, the dialog's
    // a path; either becomes the current file, and the caption shows it.
    void SaveAsFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("from the list") << "B.CFG"
                                       << "<folder>B.CFG" << QByteArray("B.CFG");
        QTest::newRow("through the dialog") << "<other>X.CFG"
                                            << "<other>X.CFG" << QByteArray("X.CFG");
        QTest::newRow("through the dialog into the settings folder")
            << "<folder>Y.CFG"
            << "<folder>Y.CFG" << QByteArray("Y.CFG");
    }
    void SaveAsFile() {
        QFETCH(QString, file);
        QFETCH(QString, written);
        QFETCH(QByteArray, record);
        QTemporaryDir other;
        const auto place = [&](QString name) {
            return name.replace("<other>", other.path() + '/').replace("<folder>", Folder->Path());
        };
        PutFile(File("A.CFG"), "TitleName=t\r\n");
        PanelModel model;
        Start(model, "A.CFG");
        model.ForgetSettingsFile();
        QVERIFY(model.SaveSettingsAs(place(file), "u", Operator).Done());
        QCOMPARE(model.SettingsFileName(), place(file));
        QVERIFY(FileBytes(place(written)).startsWith("MainFormTop="));
        QVERIFY(FileBytes(place(written)).contains("\r\nTitleName=u\r\n"));
        QCOMPARE(FileBytes(File("LASTFNM.DAT")), Record(record));
        QCOMPARE(FileBytes(File("A.CFG")), QByteArray("TitleName=t\r\n"));
        QCOMPARE(model.Caption(), "[u]:" + NamePart(place(file)));
    }

    // The title as the title input box gives it back: an unchanged title keeps its bytes (also
    // where they are not valid code page 932), a changed one is encoded.
    void TitleText_data() {
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QString>("typed"); // "<same>": the title as shown, unchanged
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("unchanged, not code page 932")
            << QByteArray("\x81\x20\xFF") << "<same>" << QByteArray("\x81\x20\xFF");
        QTest::newRow("unchanged Japanese")
            << QByteArray("\x95\xCA") << "<same>" << QByteArray("\x95\xCA");
        QTest::newRow("changed to Japanese")
            << QByteArray("\x81\x20\xFF") << QString::fromUtf8("別") << QByteArray("\x95\xCA");
        QTest::newRow("a character code page 932 lacks")
            << QByteArray("t") << QString::fromUtf8("a\u00E9") << QByteArray("a?");
        QTest::newRow("emptied") << QByteArray("t") << "" << QByteArray();
    }
    void TitleText() {
        QFETCH(QByteArray, loaded);
        QFETCH(QString, typed);
        QFETCH(QByteArray, saved);
        PutFile(File("A.CFG"), "TitleName=" + loaded + "\r\n");
        PanelModel model;
        Start(model, "A.CFG");
        model.SetSettingsTitle(typed == "<same>" ? FromSjis(model.SettingsTitle()) : typed);
        QCOMPARE(QByteArray::fromStdString(model.SettingsTitle()), saved);
        model.SaveSettingsAs("B.CFG", FromSjis(model.SettingsTitle()), Operator);
        QVERIFY(FileBytes(File("B.CFG"))
                    .contains(saved.isEmpty() ? QByteArray("\r\nTitleName=\r\n")
                                              : "TitleName=" + saved + "\r\n"));
    }

    void CaptionFor_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("a name") << "A.CFG"
                                << "[t]:A.CFG";
        QTest::newRow("no name") << ""
                                 << "[t]:";
        QTest::newRow("code page 932 bytes") << FileNameFromBytes("\x93\xFA\x96\x7B\x8C\xEA.CFG")
                                             << QString::fromUtf8("[t]:日本語.CFG");
    }
    void CaptionFor() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        PutFile(File("A.CFG"), "TitleName=t\r\n");
        PanelModel model;
        Start(model, "A.CFG");
        QSignalSpy told(&model, &PanelModel::CaptionChanged);
        model.ShowCaptionFor(name);
        QCOMPARE(model.Caption(), caption);
        QCOMPARE(told.count(), 1);
    }
};

QTEST_GUILESS_MAIN(PanelOpenSaveTest)
#include "tst_panelopensave.moc"
